#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace kavo::regulation {
class ArticleChoice;
class Engine;
}

namespace kavo::regulation::tagging {
class ElementList;
struct TaggedElement;
}

namespace kavo::regulation::routing {

// Where a text stands against the article headings chosen over the whole document: a damaged
// heading of the body can only be where the body's headings are. The defaults read every text
// as a place of the body, as a document without a chosen article sequence is read.
struct HeadingPlace {
  // Before the elucidation opens.
  bool in_body = true;
  // At or before the text of the body's last chosen article, where a chapter heading can stand.
  bool before_last_article = true;
  // Opens with an article heading the choice took.
  bool chosen_heading = false;
  // The number of the body article chosen last before the text.
  std::optional<std::int64_t> article_before;
  // The number of the first body article chosen in the text or after it.
  std::optional<std::int64_t> article_after;
};

// What the article choice says of a document's texts, by text index: enough to place every text.
struct HeadingLayout {
  // The first text of the elucidation; the text count when it opens nowhere.
  std::size_t elucidation = 0;
  // The text of the body's last chosen article, Arabic or Roman; none without a chosen body article.
  std::optional<std::size_t> last_article;
  // The body's chosen articles: (text, number), in text order.
  std::vector<std::pair<std::size_t, std::int64_t>> body_articles;
  // The texts that open with a chosen heading, ascending.
  std::vector<std::size_t> heading_texts;
};

HeadingLayout lay_out_headings(const ArticleChoice& choice, std::span<const std::u32string_view> texts);
// Runs the choice over the texts.
HeadingLayout lay_out_headings(const Engine& engine, std::span<const std::u32string_view> texts);
// The layout of a tagged document, read from the choice its tagger made over the content texts.
HeadingLayout lay_out_headings(const tagging::ElementList& elements, std::span<const tagging::TaggedElement> tagging);

// One place per text of `count`. `annex` marks the texts the tagger read as an annex: the choice
// cannot say where an annex opens, so such a text holds no body heading where the choice places
// no body article at or after it. Throws std::invalid_argument for a layout that does not fit.
std::vector<HeadingPlace> place_headings(const HeadingLayout& layout, const std::vector<bool>& annex);

}  // namespace kavo::regulation::routing
