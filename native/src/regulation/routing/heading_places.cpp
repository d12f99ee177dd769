#include "kavo/regulation/routing/heading_places.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "kavo/regulation/article_choice.hpp"
#include "kavo/regulation/tagging/tagger.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation::routing {

namespace {

struct ChosenHeading {
  TextPosition at;
  std::pair<std::int64_t, char32_t> key;
};

// The chosen headings in text order: the body's chain, then the elucidation's.
std::vector<ChosenHeading> chosen_headings(const ArticleChoice& choice, std::span<const std::u32string_view> texts) {
  std::vector<ChosenHeading> chosen;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const TextPosition end{t + 1, 0};
    if (!choice.next_chosen({t, 0}, end)) continue;
    for (const ArticleCandidate& candidate : find_article_candidates(texts[t], t)) {
      if (choice.took(candidate)) chosen.push_back({candidate.at, {candidate.value, candidate.letter}});
    }
  }
  return chosen;
}

// The body's chain stands before the elucidation opens, the elucidation's from there.
std::size_t body_chain_length(const ArticleChoice& choice, const std::vector<ChosenHeading>& chosen) {
  const std::optional<TextPosition> opens = choice.elucidation_opens();
  if (!opens) return chosen.size();
  return static_cast<std::size_t>(std::partition_point(chosen.begin(), chosen.end(),
                                                       [&opens](const ChosenHeading& c) { return c.at < *opens; }) -
                                  chosen.begin());
}

// Where the stripped text starts; none for a blank text.
std::optional<std::size_t> start_of(std::u32string_view text) {
  const std::u32string_view stripped = strip(text);
  if (stripped.empty()) return std::nullopt;
  return static_cast<std::size_t>(stripped.data() - text.data());
}

// A text where the elucidation opens inside it starts in the body.
std::size_t first_elucidation_text(const ArticleChoice& choice, std::size_t count) {
  const std::optional<TextPosition> opens = choice.elucidation_opens();
  if (!opens) return count;
  return std::min(count, opens->offset == 0 ? opens->text : opens->text + 1);
}

void check_fits(const HeadingLayout& layout, std::size_t count) {
  const auto fits = [count](std::size_t text) { return text < count; };
  const bool ascending =
      std::is_sorted(layout.heading_texts.begin(), layout.heading_texts.end()) &&
      std::is_sorted(layout.body_articles.begin(), layout.body_articles.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  if (layout.elucidation > count || (layout.last_article && !fits(*layout.last_article)) || !ascending ||
      !std::all_of(layout.heading_texts.begin(), layout.heading_texts.end(), fits) ||
      !std::all_of(layout.body_articles.begin(), layout.body_articles.end(),
                   [&fits](const auto& article) { return fits(article.first); })) {
    throw std::invalid_argument("the heading layout does not fit a document of " + std::to_string(count) +
                                " elements; pass the layout the tagger gave for these elements");
  }
}

// The layout over the content texts, moved onto the whole list: `content[i]` is the list index of content text i.
HeadingLayout onto_list(HeadingLayout layout, std::span<const std::size_t> content, std::size_t count) {
  layout.elucidation = layout.elucidation < content.size() ? content[layout.elucidation] : count;
  if (layout.last_article) layout.last_article = content[*layout.last_article];
  for (auto& article : layout.body_articles) article.first = content[article.first];
  for (std::size_t& text : layout.heading_texts) text = content[text];
  return layout;
}

}  // namespace

// The chosen Roman headings ("Pasal II.") in text order, of a law numbered in Roman.
std::vector<TextPosition> chosen_roman_headings(const ArticleChoice& choice, std::size_t count) {
  std::vector<TextPosition> chosen;
  if (!choice.roman_numbered()) return chosen;
  for (std::size_t t = 0; t < count; ++t) {
    for (const std::size_t offset : choice.marks_of(t).roman) chosen.push_back({t, offset});
  }
  return chosen;
}

HeadingLayout lay_out_headings(const ArticleChoice& choice, std::span<const std::u32string_view> texts) {
  const std::vector<ChosenHeading> chosen = chosen_headings(choice, texts);
  const std::size_t body = body_chain_length(choice, chosen);
  HeadingLayout layout;
  layout.elucidation = first_elucidation_text(choice, texts.size());
  std::vector<TextPosition> openings;
  // In the body of a law numbered in Roman an Arabic heading is the text of the article that quotes it. A first
  // article headed in Arabic ("Pasal 1." before "Pasal II.") is article 1 of the body, and opens as a Roman one.
  const bool roman_numbered = choice.roman_numbered();
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (i < body) layout.body_articles.emplace_back(chosen[i].at.text, chosen[i].key.first);
    if (!roman_numbered || i >= body) openings.push_back(chosen[i].at);
  }
  if (const std::optional<TextPosition> first = choice.first_article_in_arabic()) {
    const auto at = std::partition_point(layout.body_articles.begin(), layout.body_articles.end(),
                                         [&first](const auto& article) { return article.first < first->text; });
    layout.body_articles.emplace(at, first->text, 1);
  }
  // A Roman article opens its text as an Arabic one does; its numeral counts in no Arabic sequence.
  const std::vector<TextPosition> romans = chosen_roman_headings(choice, texts.size());
  std::optional<TextPosition> last;
  if (body > 0) last = chosen[body - 1].at;
  for (const TextPosition at : romans) {
    if (at < choice.elucidation_opens().value_or(TextPosition{texts.size(), 0}) && (!last || *last < at)) last = at;
  }
  if (last) layout.last_article = last->text;
  openings.insert(openings.end(), romans.begin(), romans.end());
  std::sort(openings.begin(), openings.end());
  for (const TextPosition at : openings) {
    const bool opens_text = at.offset == start_of(texts[at.text]);
    if (opens_text && (layout.heading_texts.empty() || layout.heading_texts.back() != at.text)) {
      layout.heading_texts.push_back(at.text);
    }
  }
  return layout;
}

HeadingLayout lay_out_headings(const Engine& engine, std::span<const std::u32string_view> texts) {
  return lay_out_headings(ArticleChoice(engine, texts), texts);
}

HeadingLayout lay_out_headings(const tagging::ElementList& elements, std::span<const tagging::TaggedElement> tagging) {
  // Only a walk over split sub-points gives pieces; without them both readings hold the same texts.
  const bool split = std::any_of(tagging.begin(), tagging.end(),
                                 [](const tagging::TaggedElement& element) { return element.piece.has_value(); });
  const tagging::Document& document = elements.document(split);
  const std::vector<std::u32string_view> texts(document.content_texts.begin(), document.content_texts.end());
  std::vector<std::size_t> content;
  for (std::size_t i = 0; i < tagging.size(); ++i) {
    if (!tagging[i].boilerplate) content.push_back(i);
  }
  if (content.size() != texts.size()) {
    throw std::logic_error("the tagging does not come from the element list's own reading");
  }
  return onto_list(lay_out_headings(elements.article_choice(split), texts), content, tagging.size());
}

std::vector<HeadingPlace> place_headings(const HeadingLayout& layout, const std::vector<bool>& annex) {
  const std::size_t count = annex.size();
  check_fits(layout, count);
  std::vector<HeadingPlace> places(count);
  std::size_t next_article = 0, next_heading = 0;
  std::optional<std::int64_t> article;
  for (std::size_t t = 0; t < count; ++t) {
    HeadingPlace& place = places[t];
    const bool among_articles = layout.last_article && t <= *layout.last_article;
    place.in_body = t < layout.elucidation && !(annex[t] && !among_articles);
    place.before_last_article = !layout.last_article || among_articles;
    place.article_before = article;
    for (; next_heading < layout.heading_texts.size() && layout.heading_texts[next_heading] == t; ++next_heading) {
      place.chosen_heading = true;
    }
    for (; next_article < layout.body_articles.size() && layout.body_articles[next_article].first == t; ++next_article) {
      article = layout.body_articles[next_article].second;
    }
  }
  std::optional<std::int64_t> after;
  auto chosen = layout.body_articles.rbegin();
  for (std::size_t t = count; t-- > 0;) {
    for (; chosen != layout.body_articles.rend() && chosen->first >= t; ++chosen) after = chosen->second;
    places[t].article_after = after;
  }
  return places;
}

}  // namespace kavo::regulation::routing
