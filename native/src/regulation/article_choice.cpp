#include "kavo/regulation/article_choice.hpp"

#include <algorithm>

#include "article_choice_parts.hpp"
#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/text_ops.hpp"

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

// The elucidation's headings inside the body's texts, after their texts' starts.
std::vector<TextPosition> inline_elucidation_headings(const Engine& engine, std::span<const std::u32string_view> texts,
                                                      std::size_t body_end) {
  std::vector<TextPosition> headings;
  for (std::size_t t = 0; t < body_end; ++t) {
    for (const text::Span& found : engine.patterns().explanation_inline_heading->find_all_spans(texts[t])) {
      if (found.first > 0) headings.push_back({t, static_cast<std::size_t>(found.first)});
    }
  }
  return headings;
}

}  // namespace

// One decision over the document: where the elucidation opens (at its heading after a body
// article, or at none) is the place that gives the best body chain before it and the best
// elucidation chain after it; then each chain is chosen, the elucidation's within the body's numbers.
ArticleChoice::ArticleChoice(const Engine& engine, std::span<const std::u32string_view> texts) {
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

  const std::size_t body_limit = first_at(candidates, {body_end, 0});
  const std::span<const ArticleCandidate> body(candidates.data(), body_limit);
  const ChainScores body_chains = forward_scores(body, key_ranks(body), false);
  const std::vector<std::int64_t> openings = opening_scores(candidates, key_ranks(candidates), true);
  std::vector<std::int64_t> body_before(body_limit + 1, 0);  // best body chain before each candidate
  for (std::size_t i = 0; i < body_limit; ++i) body_before[i + 1] = std::max(body_before[i], body_chains.score[i]);
  std::vector<std::int64_t> explained_from(candidates.size() + 1, 0);  // best elucidation chain from each
  for (std::size_t i = candidates.size(); i-- > 0;) explained_from[i] = std::max(explained_from[i + 1], openings[i]);

  const std::vector<ArticleCandidate> romans = find_roman_candidates(texts);
  const std::vector<TextPosition> body_romans =
      roman_chain(std::span(romans.data(), first_at(romans, {body_end, 0})));
  const bool amending = !body_romans.empty();
  const bool has_whole_heading = body_end < texts.size();
  std::optional<TextPosition> opens;
  std::int64_t best = has_whole_heading ? body_before[body_limit] + explained_from[body_limit] : body_before[body_limit];
  if (has_whole_heading) opens = TextPosition{body_end, 0};
  for (const TextPosition heading : inline_elucidation_headings(engine, texts, body_end)) {
    const std::size_t k = first_at(body, heading);
    if (body_before[k] <= 0 && !(amending && body_romans.back() < heading)) continue;
    if (const std::int64_t score = body_before[k] + explained_from[k]; score > best || (score == best && opens && heading < *opens)) {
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
    if (!candidate.line_start || chosen(candidate.at)) continue;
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
  }
}

std::optional<TextPosition> ArticleChoice::next_chosen(TextPosition from, TextPosition to) const {
  const auto found = std::lower_bound(chosen_.begin(), chosen_.end(), from);
  if (found == chosen_.end() || !(*found < to)) return std::nullopt;
  return *found;
}

bool ArticleChoice::chosen(TextPosition at) const {
  return std::binary_search(chosen_.begin(), chosen_.end(), at) ||
         std::binary_search(chosen_roman_.begin(), chosen_roman_.end(), at);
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