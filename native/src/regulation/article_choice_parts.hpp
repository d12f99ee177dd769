#pragma once

// The parts of the article choice that its files share: reading candidates, the chains, the group order.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kavo/regulation/article_choice.hpp"

namespace kavo::regulation {

// A candidate's evidence after a finished sentence, clause or page number, or after its group's heading.
inline constexpr int kAfterClosedText = 2;

// A Roman article heading's keyword and numeral at `keyword` ("Pasal II", "PASAL II"; "Pasal Tunggal", the
// only article, counts as I): its value and the end of its numeral.
struct RomanHeading {
  std::int64_t value;
  std::size_t end;
  std::optional<std::int64_t> misread;  // another value a scan's numeral may stand for ("LI" for II)
  bool single = false;                  // "Pasal Tunggal"
};
std::optional<RomanHeading> read_roman_heading(std::u32string_view text, std::size_t keyword);
// Where a Roman article heading that opens the text ends, after its dot if any ("Pasal I. (1) ...").
std::optional<std::size_t> roman_heading_end(std::u32string_view text);

// Roman article headings ("Pasal II", "PASAL II", "Pasal II.") where a heading can stand: at a
// line start or after a closed clause, and not followed by a clause word or punctuation.
std::vector<ArticleCandidate> find_roman_candidates(std::span<const std::u32string_view> texts);

struct ChainScores {
  std::vector<std::int64_t> score;  // of the best chain ending at each candidate
  std::vector<std::optional<std::size_t>> previous;
};

// Each candidate's rank among the distinct (number, letter) keys.
std::vector<std::size_t> key_ranks(std::span<const ArticleCandidate> candidates);
ChainScores forward_scores(std::span<const ArticleCandidate> candidates, const std::vector<std::size_t>& ranks,
                           bool elucidation);
// For each candidate, the best chain that opens there and runs on through later candidates,
// less its opening cost: the same programme read backwards.
std::vector<std::int64_t> opening_scores(std::span<const ArticleCandidate> candidates,
                                         const std::vector<std::size_t>& ranks, bool elucidation);
// Of a Roman run printed from II before `end`, the first article headed in Arabic ("Pasal 1." ... "Pasal II."): the
// index of that heading among the Arabic candidates; none where an I stands before II or no such heading does.
std::optional<std::size_t> first_article_headed_in_arabic(std::span<const ArticleCandidate> romans,
                                                          std::span<const ArticleCandidate> arabic, TextPosition end);
// Each Roman heading that is the next by number, from I.
std::vector<TextPosition> roman_chain(std::span<const ArticleCandidate> candidates);
// Whether a Roman article numbered `value` goes on from the one numbered `previous`: the next number, or the one
// after it where `previous` was printed twice (the repeat stood for the next). The chain and the tagger's reading
// of a scan's numeral both decide by it.
bool roman_goes_on(std::int64_t value, std::int64_t previous, bool after_repeat) noexcept;
// "Pasal Tunggal" between a Roman chain's first article and its second: the only article of the law the first
// quotes, as an enacting law's "Pasal I" quotes the articles of the law it enacts.
std::optional<ArticleCandidate> quoted_single_article(std::span<const ArticleCandidate> candidates,
                                                      std::span<const TextPosition> chain);

// The article after its chapter's, part's or paragraph's heading and title reads as a heading.
void weigh_group_headings(const Engine& engine, std::span<const std::u32string_view> texts,
                          std::span<ArticleCandidate> candidates);

}  // namespace kavo::regulation
