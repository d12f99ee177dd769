#include "kavo/regulation/article_choice.hpp"

#include <algorithm>
#include <limits>

#include "article_choice_parts.hpp"
#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/text_ops.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::regulation {

namespace {

using Key = std::pair<std::int64_t, char32_t>;

Key key_of(const ArticleCandidate& candidate) { return {candidate.value, candidate.letter}; }

void keep_chain(std::span<const ArticleCandidate> candidates, bool elucidation, std::vector<TextPosition>& chosen,
                std::vector<Key>& keys) {
  for (const std::size_t i : choose_article_chain(candidates, elucidation)) {
    chosen.push_back(candidates[i].at);
    keys.push_back(key_of(candidates[i]));
  }
}

// The first candidate at or after a position.
std::size_t first_at(std::span<const ArticleCandidate> candidates, TextPosition at) {
  return static_cast<std::size_t>(
      std::partition_point(candidates.begin(), candidates.end(), [at](const ArticleCandidate& c) { return c.at < at; }) -
      candidates.begin());
}

// The elucidation's headings inside the body's texts, after their texts' starts, and its "PASAL DEMI
// PASAL" where no heading of it was read before: a heading the scan lost ("Memori - Penjelasan" in
// title case) leaves that place where it opens.
std::vector<TextPosition> inline_elucidation_headings(const Engine& engine, std::span<const std::u32string_view> texts,
                                                      std::size_t body_end) {
  std::vector<TextPosition> headings;
  for (std::size_t t = 0; t < body_end; ++t) {
    for (const text::Span& found : engine.patterns().article_by_article->find_all_spans(texts[t])) {
      headings.push_back({t, static_cast<std::size_t>(found.first)});
    }
    for (const text::Span& found : engine.patterns().explanation_inline_heading->find_all_spans(texts[t])) {
      if (found.first > 0) headings.push_back({t, static_cast<std::size_t>(found.first)});
    }
  }
  std::sort(headings.begin(), headings.end());
  return headings;
}

}  // namespace

std::vector<HeadingMarks> marks_onto_parts(std::u32string_view text, const HeadingMarks& marks,
                                           std::span<const std::u32string_view> parts) {
  std::vector<HeadingMarks> moved(parts.size());
  if (marks.empty()) return moved;
  // Every mark in text order: its offset, its kind (0 chosen, 1 Roman, 2 refused, 3 elucidation, 4 the first
  // article in Arabic) and its entry.
  struct Mark {
    std::size_t offset;
    int kind;
    std::size_t entry;
  };
  std::vector<Mark> all;
  for (std::size_t i = 0; i < marks.chosen.size(); ++i) all.push_back({marks.chosen[i].offset, 0, i});
  for (std::size_t i = 0; i < marks.roman.size(); ++i) all.push_back({marks.roman[i], 1, i});
  for (std::size_t i = 0; i < marks.refused.size(); ++i) all.push_back({marks.refused[i], 2, i});
  if (marks.elucidation) all.push_back({*marks.elucidation, 3, 0});
  if (marks.first_in_arabic) all.push_back({*marks.first_in_arabic, 4, 0});
  std::stable_sort(all.begin(), all.end(), [](const Mark& a, const Mark& b) { return a.offset < b.offset; });
  const auto put = [&marks](HeadingMarks& into, const Mark& mark, std::size_t offset) {
    switch (mark.kind) {
      case 0: into.chosen.push_back({offset, marks.chosen[mark.entry].value, marks.chosen[mark.entry].letter}); break;
      case 1: into.roman.push_back(offset); break;
      case 2: into.refused.push_back(offset); break;
      case 3: into.elucidation = offset; break;
      default: into.first_in_arabic = offset;
    }
  };
  const auto blank = [](char32_t c) { return text::is_python_space(c); };
  std::size_t next = 0, cursor = 0;
  std::vector<std::pair<std::size_t, std::size_t>> found;  // (mark, offset in the part) of the part being read
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const std::u32string_view part = parts[p];
    std::size_t k = cursor;
    while (k < text.size() && blank(text[k])) ++k;
    found.clear();
    std::size_t m = next;
    for (; m < all.size() && all[m].offset < k; ++m) found.emplace_back(m, 0);
    std::size_t j = 0;
    bool matched = true;
    while (j < part.size()) {
      if (k < text.size() && blank(part[j]) && blank(text[k])) {
        const std::size_t at = j;
        while (j < part.size() && blank(part[j])) ++j;
        while (k < text.size() && blank(text[k])) ++k;
        for (; m < all.size() && all[m].offset < k; ++m) found.emplace_back(m, at);
      } else if (k < text.size() && part[j] == text[k]) {
        for (; m < all.size() && all[m].offset <= k; ++m) found.emplace_back(m, j);
        ++j;
        ++k;
      } else {
        matched = false;
        break;
      }
    }
    if (!matched) continue;
    for (const auto& [mark, offset] : found) put(moved[p], all[mark], offset);
    next = m;
    cursor = k;
  }
  return moved;
}

// One decision over the document: where the elucidation opens (at its heading after a body
// article, or at none) is the place that gives the best body chain before it and the best
// elucidation chain after it; then each chain is chosen, the elucidation's within the body's numbers.
ArticleChoice::ArticleChoice(const Engine& engine, std::span<const std::u32string_view> texts) {
  choose(engine, texts);
}

ArticleChoice::ArticleChoice(const Engine& engine, std::span<const std::u32string_view> texts,
                             const std::vector<bool>& skip) {
  std::vector<std::u32string_view> kept;
  std::vector<std::size_t> index;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    if (t < skip.size() && skip[t]) continue;
    kept.push_back(texts[t]);
    index.push_back(t);
  }
  choose(engine, kept);
  move_texts(index);
}

ArticleChoice::ArticleChoice(std::span<const HeadingMarks> marks) {
  for (std::size_t t = 0; t < marks.size(); ++t) {
    const HeadingMarks& in = marks[t];
    for (const HeadingMarks::Heading& heading : in.chosen) {
      chosen_.push_back({t, heading.offset});
      chosen_keys_.emplace_back(heading.value, heading.letter);
    }
    for (const std::size_t offset : in.roman) chosen_roman_.push_back({t, offset});
    for (const std::size_t offset : in.refused) refused_lines_.push_back({t, offset});
    if (in.first_in_arabic && !first_in_arabic_) first_in_arabic_ = TextPosition{t, *in.first_in_arabic};
    if (in.elucidation && !elucidation_) {
      elucidation_ = TextPosition{t, *in.elucidation};
      if (*in.elucidation > 0) inline_elucidation_ = elucidation_;
    }
  }
}

void ArticleChoice::move_texts(std::span<const std::size_t> index) {
  const auto move = [index](TextPosition& at) { at.text = index[at.text]; };
  for (std::vector<TextPosition>* positions : {&chosen_, &chosen_roman_, &refused_lines_}) {
    for (TextPosition& at : *positions) move(at);
  }
  for (std::optional<TextPosition>* place : {&inline_elucidation_, &elucidation_, &first_in_arabic_}) {
    if (*place) move(**place);
  }
}

HeadingMarks ArticleChoice::marks_of(std::size_t text) const {
  HeadingMarks marks;
  const TextPosition begin{text, 0}, end{text + 1, 0};
  const auto range = [&](const std::vector<TextPosition>& positions) {
    return std::pair{std::lower_bound(positions.begin(), positions.end(), begin),
                     std::lower_bound(positions.begin(), positions.end(), end)};
  };
  for (auto [at, last] = range(chosen_); at != last; ++at) {
    const Key& key = chosen_keys_[static_cast<std::size_t>(at - chosen_.begin())];
    marks.chosen.push_back({at->offset, key.first, key.second});
  }
  for (auto [at, last] = range(chosen_roman_); at != last; ++at) marks.roman.push_back(at->offset);
  for (auto [at, last] = range(refused_lines_); at != last; ++at) marks.refused.push_back(at->offset);
  if (elucidation_ && elucidation_->text == text) marks.elucidation = elucidation_->offset;
  if (first_in_arabic_ && first_in_arabic_->text == text) marks.first_in_arabic = first_in_arabic_->offset;
  return marks;
}

void ArticleChoice::choose(const Engine& engine, std::span<const std::u32string_view> texts) {
  std::size_t body_end = texts.size();
  for (std::size_t t = 0; t < texts.size() && body_end == texts.size(); ++t) {
    if (engine.elucidation_heading_at(texts[t])) body_end = t;
  }
  std::vector<ArticleCandidate> candidates;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    std::vector<ArticleCandidate> found =
        find_article_candidates(texts[t], t, t > 0 && ends_as_citation_lead(texts[t - 1]));
    candidates.insert(candidates.end(), found.begin(), found.end());
  }
  weigh_group_headings(engine, texts, candidates);

  // The Roman run, with a first article headed in Arabic as its I where the run is printed from II. That heading is
  // no Arabic article: the law it quotes numbers its articles from 1 again.
  std::vector<ArticleCandidate> romans = find_roman_candidates(texts);
  const std::optional<std::size_t> first = first_article_headed_in_arabic(romans, candidates, {body_end, 0});
  if (first) romans.insert(romans.begin() + static_cast<std::ptrdiff_t>(first_at(romans, candidates[*first].at)),
                           candidates[*first]);
  const std::vector<TextPosition> body_romans =
      roman_chain(std::span(romans.data(), first_at(romans, {body_end, 0})));
  if (first && std::binary_search(body_romans.begin(), body_romans.end(), candidates[*first].at)) {
    first_in_arabic_ = candidates[*first].at;
    candidates[*first].excluded = true;
  }
  const bool amending = !body_romans.empty();

  const std::size_t body_limit = first_at(candidates, {body_end, 0});
  const std::span<const ArticleCandidate> body(candidates.data(), body_limit);
  const ChainScores body_chains = forward_scores(body, key_ranks(body), false);
  const std::vector<std::int64_t> openings = opening_scores(candidates, key_ranks(candidates), true);
  std::vector<std::int64_t> body_before(body_limit + 1, 0);  // best body chain before each candidate
  for (std::size_t i = 0; i < body_limit; ++i) body_before[i + 1] = std::max(body_before[i], body_chains.score[i]);
  std::vector<std::int64_t> explained_from(candidates.size() + 1, 0);  // best elucidation chain from each
  for (std::size_t i = candidates.size(); i-- > 0;) explained_from[i] = std::max(explained_from[i + 1], openings[i]);

  const bool has_whole_heading = body_end < texts.size();
  std::optional<TextPosition> opens;
  std::int64_t best = has_whole_heading ? body_before[body_limit] + explained_from[body_limit] : body_before[body_limit];
  if (has_whole_heading) opens = TextPosition{body_end, 0};
  for (const TextPosition heading : inline_elucidation_headings(engine, texts, body_end)) {
    const std::size_t k = first_at(body, heading);
    const bool after_romans = amending && body_romans.back() < heading;
    if (body_before[k] <= 0 && !after_romans) continue;
    // After an amending law's last Roman article an elucidation that quotes no Arabic heading costs its body nothing.
    const std::int64_t score = body_before[k] + explained_from[k];
    if (score > best || (score == best && (opens ? heading < *opens : after_romans))) {
      best = score;
      opens = heading;
      inline_elucidation_ = heading;
    }
  }
  if (opens && opens->offset == 0 && opens->text == body_end) inline_elucidation_.reset();
  elucidation_ = opens;

  const std::size_t explained = opens ? first_at(candidates, *opens) : candidates.size();
  keep_chain(std::span(candidates.data(), std::min(explained, body_limit)), false, chosen_, chosen_keys_);
  std::vector<Key> body_keys = chosen_keys_;
  // The elucidation explains the body's articles, none past its last.
  std::vector<ArticleCandidate> elucidation(candidates.begin() + static_cast<std::ptrdiff_t>(explained), candidates.end());
  if (!body_keys.empty()) {
    for (ArticleCandidate& candidate : elucidation) {
      if (candidate.value > body_keys.back().first) candidate.excluded = true;
    }
  }
  const std::size_t body_count = chosen_.size();
  keep_chain(elucidation, true, chosen_, chosen_keys_);
  std::vector<Key> explained_keys(chosen_keys_.begin() + static_cast<std::ptrdiff_t>(body_count), chosen_keys_.end());
  std::sort(body_keys.begin(), body_keys.end());
  std::sort(explained_keys.begin(), explained_keys.end());
  // A line's heading left out where a chosen heading carries its number is a citation, whatever follows it,
  // and so is one left out with nothing after it that a heading has (its line's end, a clause, "Cukup jelas");
  // under an amending regulation's Roman articles the amended articles may repeat a number, so there
  // only a citation's follower refuses it.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const ArticleCandidate& candidate = candidates[i];
    if (!candidate.line_start || chosen(candidate.at) || candidate.at == first_in_arabic_) continue;
    if (amending && !candidate.excluded && candidate.follower >= 0) continue;
    const std::vector<Key>& keys = i < explained ? body_keys : explained_keys;
    const bool heading_follows = candidate.follower > 0 || candidate.explained;
    if ((!amending && !heading_follows) || std::binary_search(keys.begin(), keys.end(), key_of(candidate))) {
      refused_lines_.push_back(candidate.at);
    }
  }

  // The elucidation numbers its Roman articles again from I.
  const std::size_t explained_roman = opens ? first_at(romans, *opens) : romans.size();
  for (const std::span<const ArticleCandidate> section :
       {std::span(romans.data(), explained_roman), std::span(romans).subspan(explained_roman)}) {
    const std::vector<TextPosition> chain = roman_chain(section);
    chosen_roman_.insert(chosen_roman_.end(), chain.begin(), chain.end());
    if (const auto single = quoted_single_article(section, chain)) {
      const auto at = std::lower_bound(chosen_.begin(), chosen_.end(), single->at);
      chosen_keys_.insert(chosen_keys_.begin() + (at - chosen_.begin()), Key{1, U'\0'});
      chosen_.insert(at, single->at);
    }
  }
}

std::optional<TextPosition> ArticleChoice::next_chosen(TextPosition from, TextPosition to) const {
  const auto found = std::lower_bound(chosen_.begin(), chosen_.end(), from);
  if (found == chosen_.end() || !(*found < to)) return std::nullopt;
  return *found;
}

std::optional<TextPosition> ArticleChoice::next_chosen_roman(TextPosition from, TextPosition to) const {
  const auto found = std::lower_bound(chosen_roman_.begin(), chosen_roman_.end(), from);
  if (found == chosen_roman_.end() || !(*found < to)) return std::nullopt;
  return *found;
}

bool ArticleChoice::chosen(TextPosition at) const {
  return std::binary_search(chosen_.begin(), chosen_.end(), at) || chosen_as_roman(at);
}

bool ArticleChoice::chosen_as_roman(TextPosition at) const {
  return std::binary_search(chosen_roman_.begin(), chosen_roman_.end(), at);
}

bool ArticleChoice::roman_numbered() const {
  const TextPosition body_end = elucidation_.value_or(TextPosition{std::numeric_limits<std::size_t>::max(), 0});
  const auto before_end = [body_end](const std::vector<TextPosition>& positions) {
    return static_cast<std::size_t>(std::lower_bound(positions.begin(), positions.end(), body_end) - positions.begin());
  };
  const std::size_t romans = before_end(chosen_roman_);
  const std::size_t arabic = before_end(chosen_);
  if (romans == 0 || (arabic > 0 && chosen_.front() < chosen_roman_.front())) return false;
  // However many the quoted ones are, a Roman article after the last of them closes the law that quotes them.
  return arabic < romans || (romans > 1 && chosen_[arabic - 1] < chosen_roman_[romans - 1]);
}

bool ArticleChoice::chose_roman() const {
  return !chosen_roman_.empty() &&
         chosen_roman_.front() < elucidation_.value_or(TextPosition{std::numeric_limits<std::size_t>::max(), 0});
}

bool ArticleChoice::roman_quotes_articles() const {
  return roman_numbered() && !chosen_.empty() &&
         chosen_.front() < elucidation_.value_or(TextPosition{std::numeric_limits<std::size_t>::max(), 0});
}

bool ArticleChoice::took(const ArticleCandidate& candidate) const {
  const auto found = std::lower_bound(chosen_.begin(), chosen_.end(), candidate.at);
  return found != chosen_.end() && *found == candidate.at &&
         chosen_keys_[static_cast<std::size_t>(found - chosen_.begin())] == key_of(candidate);
}

bool ArticleChoice::refused_line_start(TextPosition at) const {
  return std::binary_search(refused_lines_.begin(), refused_lines_.end(), at);
}

std::optional<std::size_t> ArticleChoice::elucidation_opens_in(std::size_t text) const {
  if (!inline_elucidation_ || inline_elucidation_->text != text) return std::nullopt;
  return inline_elucidation_->offset;
}

}  // namespace kavo::regulation