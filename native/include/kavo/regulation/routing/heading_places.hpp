#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kavo::regulation {
class Engine;
}

namespace kavo::regulation::routing {

// Where a text stands against the article headings chosen over the whole document: a damaged
// heading of the body can only be where the body's headings are. The defaults read every text
// as a place of the body, as a document without a chosen article sequence is read.
struct HeadingPlace {
  // Before the elucidation's chosen headings.
  bool in_body = true;
  // At or before the text of the body's last chosen article, where a chapter heading can stand.
  bool before_last_article = true;
  // Opens with an article heading the choice took.
  bool chosen_heading = false;
  // The number of the body article chosen last before the text.
  std::optional<std::int64_t> article_before;
};

// One place per text, the texts a document's elements in order.
std::vector<HeadingPlace> place_headings(const Engine& engine, std::span<const std::u32string_view> texts);

}  // namespace kavo::regulation::routing
