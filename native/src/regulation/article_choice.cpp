#include "kavo/regulation/article_choice.hpp"

#include <algorithm>
#include <array>

#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/numerals.hpp"
#include "kavo/regulation/text_ops.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::regulation {

namespace {

// What a skipped article number costs the chain: more than the evidence of a heading
// that reads neither as a heading nor as a citation, less than a line start's.
constexpr std::int64_t kGapCost = 3;
// A chain may open past article 1, where a document is given from its middle, at the cost of one gap.
constexpr std::int64_t kOpeningCost = kGapCost;
// Longer numbers are no article's.
constexpr std::size_t kMaxNumberDigits = 6;

constexpr int kLineStart = 4;
constexpr int kAfterClosedText = 2;
constexpr int kAfterTitleWord = 1;
constexpr int kAfterCitationLead = -3;
constexpr int kAloneOnLine = 2;
constexpr int kBeforeClause = 1;  // "(1)" or a list
constexpr int kBeforeCitationText = -5;
// A revocation article opens with the instrument it revokes; a citation names one more often.
constexpr int kBeforeInstrument = -3;

constexpr std::array<std::u32string_view, 14> kCitationLeads{
    U"dalam", U"pada", U"dimaksud", U"dan", U"atau", U"tentang", U"dengan",
    U"oleh",  U"menurut", U"ketentuan", U"terhadap", U"berdasarkan", U"sesuai", U"lihat"};
// The words that open a cited instrument's name after its article ("Pasal 2 Undang-undang ...").
constexpr std::array<std::u32string_view, 13> kInstrumentWords{
    U"Undang", U"UNDANG", U"Peraturan", U"PERATURAN", U"UU", U"Keputusan", U"KEPUTUSAN",
    U"Ordonansi", U"ORDONANSI", U"Penetapan", U"Instruksi", U"Staatsblad", U"Wetboek"};
constexpr std::array<std::u32string_view, 3> kClauseWords{U"ayat", U"huruf", U"angka"};

bool is_blank(char32_t c) noexcept { return text::is_python_space(c) && !is_line_boundary(c); }

bool is_ascii_lower(char32_t c) noexcept { return c >= U'a' && c <= U'z'; }

bool contains(std::span<const std::u32string_view> words, std::u32string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// The word of letters that ends at `end`.
std::u32string_view word_before(std::u32string_view text, std::size_t end) {
  std::size_t start = end;
  while (start > 0 && is_alpha(text[start - 1])) --start;
  return text.substr(start, end - start);
}

std::u32string_view word_at(std::u32string_view text, std::size_t start) {
  std::size_t end = start;
  while (end < text.size() && is_alpha(text[end])) ++end;
  return text.substr(start, end - start);
}

std::size_t skip_blanks_back(std::u32string_view text, std::size_t end) {
  while (end > 0 && is_blank(text[end - 1])) --end;
  return end;
}

std::size_t skip_blanks(std::u32string_view text, std::size_t start) {
  while (start < text.size() && is_blank(text[start])) ++start;
  return start;
}

// "- 11 -" ends at `end`.
bool closes_clause(char32_t c) noexcept {
  return c == U'.' || c == U';' || c == U':' || c == U'\u2026' || is_line_boundary(c);
}

void read_lead(std::u32string_view text, std::size_t start, ArticleCandidate& candidate) {
  const std::size_t end = skip_blanks_back(text, start);
  if (end == 0 || is_line_boundary(text[end - 1])) {
    candidate.line_start = true;
    // "... sebagaimana dimaksud dalam\nPasal 3 ...": the line before ends as a citation's lead.
    candidate.lead = ends_as_citation_lead(text, end) ? kLineStart + kAfterCitationLead : kLineStart;
    return;
  }
  const char32_t last = text[end - 1];
  if (closes_clause(last) || page_number_ends_at(text, end)) {
    candidate.lead = kAfterClosedText;
  } else if (last == U',') {
    candidate.lead = kAfterCitationLead;
  } else if (const std::u32string_view word = word_before(text, end); !word.empty()) {
    const std::u32string lower = to_lower(word);
    const std::size_t before_word = skip_blanks_back(text, end - word.size());
    if (contains(kCitationLeads, lower)) {
      candidate.lead = kAfterCitationLead;
    } else if ((lower == U"jelas" && to_lower(word_before(text, before_word)) == U"cukup") || word == U"PASAL") {
      candidate.lead = kAfterClosedText;  // "Cukup jelas. Pasal 2", "PASAL DEMI PASAL Pasal 1"
    } else if (word.size() >= 2 && is_upper_text(word)) {
      candidate.lead = kAfterTitleWord;
    }
  }
}

// What follows a dot after the number: a heading's dot before the article's text or the line end.
void read_dot_follower(std::u32string_view text, std::size_t after_dot, ArticleCandidate& candidate) {
  const std::size_t next = skip_blanks(text, after_dot);
  if (next == text.size() || is_line_boundary(text[next])) {
    candidate.follower = kAloneOnLine;
  } else if (next == after_dot || is_ascii_lower(text[next]) ||
             std::u32string_view(U".\u2026,;").find(text[next]) != std::u32string_view::npos) {
    candidate.excluded = true;
  } else {
    candidate.follower = kBeforeClause;
  }
}

// "Undang-undang ini", "Peraturan Pemerintah ini": the regulation itself, as its closing articles name it.
bool names_itself(std::u32string_view text, std::size_t start) {
  constexpr int kNameWords = 3;
  std::size_t i = start;
  for (int word = 0; word < kNameWords && i < text.size(); ++word) {
    const std::size_t word_start = i;
    while (i < text.size() && (is_alpha(text[i]) || text[i] == U'-')) ++i;
    if (to_lower(text.substr(word_start, i - word_start)) == U"ini") return true;
    if (i == word_start) return false;
    i = skip_blanks(text, i);
  }
  return false;
}

void read_word_follower(std::u32string_view text, std::size_t start, ArticleCandidate& candidate) {
  const std::u32string_view word = word_at(text, start);
  const std::size_t after = start + word.size();
  if (contains(kClauseWords, word)) {
    candidate.excluded = true;
  } else if (to_lower(word) == U"cukup") {
    candidate.explained = true;  // "Pasal 2 Cukup jelas."
  } else if (word == U"butir" ||
             (word.size() == 1 && after < text.size() && (text[after] == U'.' || text[after] == U')'))) {
    candidate.follower = kBeforeClause;  // a list: "Pasal 190 a. Selama ...", "Pasal 31 butir 1"
  } else if (!is_upper(word.front())) {
    candidate.follower = kBeforeCitationText;
  } else {
    const bool instrument = std::any_of(kInstrumentWords.begin(), kInstrumentWords.end(),
                                        [word](std::u32string_view name) { return word.starts_with(name); });
    // "Pasal 9 Undang-undang ini mulai berlaku ...": the regulation's own closing article.
    if (instrument) candidate.follower = names_itself(text, start) ? kBeforeClause : kBeforeInstrument;
  }
}

void read_follower(std::u32string_view text, std::size_t end, ArticleCandidate& candidate) {
  const std::size_t next = skip_blanks(text, end);
  if (next == text.size() || is_line_boundary(text[next])) {
    candidate.follower = kAloneOnLine;
    return;
  }
  const char32_t c = text[next];
  if (c == U'.' && next - end <= 1) {
    read_dot_follower(text, next + 1, candidate);
  } else if (std::u32string_view(U".\u2026,;").find(c) != std::u32string_view::npos) {
    candidate.excluded = true;
  } else if (c == U'(') {
    candidate.follower = kBeforeClause;
  } else if (is_alpha(c)) {
    read_word_follower(text, next, candidate);
  }
}

constexpr std::u32string_view kKeywords[] = {U"Pasal", U"PASAL"};

// The number after the keyword at `keyword_end`, as [start, end) of its digits and letter.
std::optional<std::pair<std::size_t, std::size_t>> number_after(std::u32string_view text, std::size_t keyword_end) {
  std::size_t i = keyword_end;
  while (i < text.size() && text::is_python_space(text[i])) ++i;
  if (i == keyword_end) return std::nullopt;
  const std::size_t start = i;
  while (i < text.size() && text::is_ascii_digit(text[i])) ++i;
  if (i == start) {
    while (i < text.size() && std::u32string_view(U"IVXLCDM").find(text[i]) != std::u32string_view::npos) ++i;
  } else if (i < text.size() && text[i] >= U'A' && text[i] <= U'Z') {
    ++i;
  }
  if (i == start || (i < text.size() && is_alnum(text[i]))) return std::nullopt;
  return std::pair{start, i};
}

// A chain's running best at each key rank: the prefix maximum of a Fenwick tree.
class PrefixBest {
 public:
  struct Entry {
    std::int64_t score;
    std::optional<std::size_t> candidate;
  };
  // `floor`: what a query finds where no entry beats it.
  PrefixBest(std::size_t size, std::int64_t floor) : floor_(floor), tree_(size + 1, Entry{floor, std::nullopt}) {}
  // The best entry at ranks below `rank`.
  Entry below(std::size_t rank) const {
    Entry best{floor_, std::nullopt};
    for (std::size_t i = rank; i > 0; i -= i & (~i + 1)) {
      if (tree_[i].score > best.score) best = tree_[i];
    }
    return best;
  }
  void raise(std::size_t rank, Entry entry) {
    for (std::size_t i = rank + 1; i < tree_.size(); i += i & (~i + 1)) {
      if (entry.score >= tree_[i].score) tree_[i] = entry;
    }
  }

 private:
  std::int64_t floor_;
  std::vector<Entry> tree_;
};

// Far below any score and safe to add a few gap costs to.
constexpr std::int64_t kNoScore = INT64_MIN / 4;

std::int64_t skipped_before(const ArticleCandidate& candidate) noexcept {
  return candidate.value - (candidate.letter == U'\0' ? 1 : 0);
}

// What a chain pays to open at a candidate: the articles before it, at most one gap's cost.
std::int64_t opening_cost(const ArticleCandidate& candidate) noexcept {
  return std::min(kGapCost * skipped_before(candidate), kOpeningCost);
}

struct ChainScores {
  std::vector<std::int64_t> score;  // of the best chain ending at each candidate
  std::vector<std::optional<std::size_t>> previous;
};

// score(i) = evidence(i) - G * skipped(j, i) + score(j) over earlier j with a smaller number,
// where skipped(j, i) = value(i) - value(j) - (i plain ? 1 : 0); so score(i) + G * value(i) is
// what a later candidate reads from a prefix maximum over the number ranks.
ChainScores forward_scores(std::span<const ArticleCandidate> candidates, const std::vector<std::size_t>& ranks,
                           bool elucidation) {
  PrefixBest best(candidates.size(), 0);
  ChainScores chains{std::vector<std::int64_t>(candidates.size(), kNoScore),
                     std::vector<std::optional<std::size_t>>(candidates.size())};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const ArticleCandidate& candidate = candidates[i];
    if (candidate.excluded) continue;
    const PrefixBest::Entry before = best.below(ranks[i]);
    const std::int64_t evidence = candidate.evidence(elucidation);
    std::int64_t& score = chains.score[i];
    score = evidence - kGapCost * skipped_before(candidate) + before.score;
    chains.previous[i] = before.candidate;
    if (const std::int64_t opening = evidence - opening_cost(candidate); opening > score) {
      score = opening;
      chains.previous[i].reset();
    }
    best.raise(ranks[i], {score + kGapCost * candidate.value, i});
  }
  return chains;
}

// For each candidate, the best chain that opens there and runs on through later candidates,
// less its opening cost: the same programme read backwards.
std::vector<std::int64_t> opening_scores(std::span<const ArticleCandidate> candidates,
                                         const std::vector<std::size_t>& ranks, bool elucidation) {
  const std::size_t top = candidates.empty() ? 0 : *std::max_element(ranks.begin(), ranks.end());
  PrefixBest best(candidates.size(), kNoScore);
  std::vector<std::int64_t> opening(candidates.size(), kNoScore);
  for (std::size_t i = candidates.size(); i-- > 0;) {
    const ArticleCandidate& candidate = candidates[i];
    if (candidate.excluded) continue;
    const std::size_t mirrored = top - ranks[i];
    const std::int64_t after = best.below(mirrored).score;
    const std::int64_t onward = after == kNoScore ? 0 : std::max<std::int64_t>(0, after + kGapCost * candidate.value);
    const std::int64_t chain = candidate.evidence(elucidation) + onward;
    opening[i] = chain - opening_cost(candidate);
    best.raise(mirrored, {chain - kGapCost * skipped_before(candidate), i});
  }
  return opening;
}

std::vector<std::size_t> key_ranks(std::span<const ArticleCandidate> candidates) {
  using Key = std::pair<std::int64_t, char32_t>;
  std::vector<Key> keys;
  keys.reserve(candidates.size());
  for (const ArticleCandidate& candidate : candidates) keys.emplace_back(candidate.value, candidate.letter);
  std::vector<Key> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<std::size_t> ranks;
  ranks.reserve(keys.size());
  for (const Key& key : keys) {
    ranks.push_back(static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), key) - sorted.begin()));
  }
  return ranks;
}

}  // namespace

bool ends_as_citation_lead(std::u32string_view text, std::size_t end) {
  while (end > 0 && text::is_python_space(text[end - 1])) --end;
  if (end == 0) return false;
  if (text[end - 1] == U',') return true;
  const std::u32string_view word = word_before(text, end);
  return !word.empty() && contains(kCitationLeads, to_lower(word));
}

bool page_number_ends_at(std::u32string_view text, std::size_t end) noexcept {
  if (end == 0 || !is_page_number_dash(text[end - 1])) return false;
  std::size_t i = skip_blanks_back(text, end - 1);
  const std::size_t digits_end = i;
  while (i > 0 && text::is_ascii_digit(text[i - 1])) --i;
  if (i == digits_end) return false;
  i = skip_blanks_back(text, i);
  return i > 0 && is_page_number_dash(text[i - 1]);
}

int ArticleCandidate::evidence(bool elucidation) const noexcept {
  if (!explained) return lead + follower;
  return lead + (elucidation ? kAloneOnLine : kBeforeCitationText);
}

std::vector<ArticleCandidate> find_article_candidates(std::u32string_view text, std::size_t text_index) {
  std::vector<ArticleCandidate> candidates;
  std::size_t clause_start = 0;  // after the last sentence or clause end or line break
  for (std::size_t i = 0; i + 5 <= text.size(); ++i) {
    if (closes_clause(text[i])) clause_start = i + 1;
    const std::u32string_view here = text.substr(i, 5);
    if (here != kKeywords[0] && here != kKeywords[1]) continue;
    if (i > 0 && is_alnum(text[i - 1])) continue;
    const auto number = number_after(text, i + 5);
    if (!number || !text::is_ascii_digit(text[number->first])) continue;
    const std::u32string_view digits = text.substr(number->first, number->second - number->first);
    const std::size_t digit_count = digits.find_first_not_of(U"0123456789");
    if ((digit_count == std::u32string_view::npos ? digits.size() : digit_count) > kMaxNumberDigits) continue;
    ArticleCandidate candidate;
    candidate.at = {text_index, i};
    candidate.value = decimal_value(digits.substr(0, digit_count));
    candidate.letter = digit_count == std::u32string_view::npos ? U'\0' : digits[digit_count];
    read_lead(text, i, candidate);
    if (candidates.empty() || clause_start > candidates.back().at.offset) candidate.clause_start = clause_start;
    read_follower(text, number->second, candidate);
    candidates.push_back(candidate);
    i = number->second - 1;
  }
  return candidates;
}

std::vector<std::size_t> choose_article_chain(std::span<const ArticleCandidate> candidates, bool elucidation) {
  const std::vector<std::size_t> ranks = key_ranks(candidates);
  const ChainScores chains = forward_scores(candidates, ranks, elucidation);
  std::optional<std::size_t> end;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::int64_t score = chains.score[i];
    // Of two equal chains the later heading wins: a citation of the next article stands before it.
    if (score > 0 && (!end || score > chains.score[*end] || (score == chains.score[*end] && ranks[i] == ranks[*end]))) {
      end = i;
    }
  }
  std::vector<std::size_t> chain;
  for (std::optional<std::size_t> at = end; at; at = chains.previous[*at]) chain.push_back(*at);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

namespace {

// Roman article headings ("Pasal II") of an amending regulation where a heading can stand: at a
// line start or after a closed clause, and not followed by a clause word or punctuation.
std::vector<ArticleCandidate> find_roman_candidates(std::span<const std::u32string_view> texts) {
  std::vector<ArticleCandidate> candidates;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::u32string_view text = texts[t];
    for (std::size_t i = text.find(U"Pasal"); i != std::u32string_view::npos; i = text.find(U"Pasal", i + 1)) {
      if (i > 0 && is_alnum(text[i - 1])) continue;
      const auto number = number_after(text, i + 5);
      if (!number || text::is_ascii_digit(text[number->first])) continue;
      const auto roman = parse_roman_numeral(text.substr(number->first, number->second - number->first));
      if (!roman) continue;
      ArticleCandidate candidate;
      candidate.at = {t, i};
      candidate.value = *roman;
      read_lead(text, i, candidate);
      read_follower(text, number->second, candidate);
      if (!candidate.excluded && candidate.lead >= kAfterClosedText) candidates.push_back(candidate);
    }
  }
  return candidates;
}

// Each Roman heading that is the next by number, from I.
std::vector<TextPosition> roman_chain(std::span<const ArticleCandidate> candidates) {
  std::vector<TextPosition> chain;
  std::int64_t value = 0;
  for (const ArticleCandidate& candidate : candidates) {
    if (candidate.value != value + 1) continue;
    value = candidate.value;
    chain.push_back(candidate.at);
  }
  return chain;
}

void keep_chain(std::span<const ArticleCandidate> candidates, bool elucidation, std::vector<TextPosition>& chosen) {
  for (const std::size_t i : choose_article_chain(candidates, elucidation)) chosen.push_back(candidates[i].at);
}

// The chapters' and parts' order in text order, to tell an article after its group's heading
// and title ("Isi. Bagian Kedua Lain Pasal 7") from one after a cited or repeated part.
class GroupOrder {
 public:
  explicit GroupOrder(const Engine& engine) : engine_(engine), patterns_(engine.patterns()) {}

  // A text that is a chapter or part heading and no more.
  void read_heading_text(std::u32string_view text) {
    if (patterns_.chapter->match(text)) last_part_ = 0;
    if (const auto part = patterns_.part->match(text)) {
      if (const auto ordinal = ordinal_of(*group_text(text, *part, 1))) last_part_ = *ordinal;
    }
  }

  // Whether a clause is a group's heading and title, each part the chapter's next, the title no
  // prose; the clause may open with the upper-case end of a chapter title ("SANKSI Bagian Pertama").
  bool heads_group(std::u32string_view clause) {
    clause = strip(clause);
    const bool chapter = clause.starts_with(U"BAB ");
    const bool group = chapter || clause.starts_with(U"Bagian ") || clause.starts_with(U"Paragraf ") ||
                       clause.starts_with(U"Subparagraf");
    std::int64_t last_part = chapter ? 0 : last_part_;
    const std::u32string spaced = U" " + std::u32string(clause);
    const std::u32string_view view(spaced);
    const std::vector<text::MatchSpans> inner = patterns_.inner_structural_heading->find_all(view);
    if (!group && (inner.empty() || !is_upper_text(view.substr(0, static_cast<std::size_t>(inner.front()[1].first))))) {
      return false;
    }
    std::size_t title_start = 0;
    for (const text::MatchSpans& found : inner) {
      const auto [start, end] = found[1];
      const std::u32string_view heading =
          view.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
      if (heading.starts_with(U"Bagian")) {
        if (ordinal_of(heading.substr(6)) != last_part + 1) return false;
        ++last_part;
      }
      title_start = static_cast<std::size_t>(end);
    }
    if (reads_as_prose(view.substr(title_start))) return false;
    last_part_ = last_part;
    return true;
  }

 private:
  std::optional<std::int64_t> ordinal_of(std::u32string_view words) const {
    return parse_indonesian_part_number(engine_.number_words(), words);
  }
  // More lower-case than capitalised words, as a heading's title has not.
  static bool reads_as_prose(std::u32string_view title) {
    std::size_t words = 0, capitalised = 0;
    for (const std::u32string_view word : split_whitespace(title)) {
      if (!is_alpha(word.front())) continue;
      ++words;
      if (is_upper(word.front())) ++capitalised;
    }
    return words > 0 && 2 * capitalised < words;
  }

  const Engine& engine_;
  const Patterns& patterns_;
  std::int64_t last_part_ = 0;
};

// The article after its chapter's, part's or paragraph's heading and title reads as a heading.
void weigh_group_headings(const Engine& engine, std::span<const std::u32string_view> texts,
                          std::span<ArticleCandidate> candidates) {
  GroupOrder order(engine);
  std::size_t next = 0;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    if (next == candidates.size() || candidates[next].at.text != t) order.read_heading_text(strip(texts[t]));
    for (; next < candidates.size() && candidates[next].at.text == t; ++next) {
      ArticleCandidate& candidate = candidates[next];
      if (!candidate.clause_start) continue;
      const std::u32string_view clause =
          texts[t].substr(*candidate.clause_start, candidate.at.offset - *candidate.clause_start);
      if (order.heads_group(clause)) candidate.lead = std::max(candidate.lead, kAfterClosedText);
    }
  }
}

}  // namespace

namespace {

using Key = std::pair<std::int64_t, char32_t>;

Key key_of(const ArticleCandidate& candidate) { return {candidate.value, candidate.letter}; }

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
    if (engine.patterns().explanation->match(strip(texts[t]))) body_end = t;
  }
  std::vector<ArticleCandidate> candidates;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    std::vector<ArticleCandidate> found = find_article_candidates(texts[t], t);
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

  const std::size_t explained = opens ? first_at(candidates, *opens) : candidates.size();
  keep_chain(std::span(candidates.data(), std::min(explained, body_limit)), false, chosen_);
  std::vector<Key> body_keys;
  for (const TextPosition at : chosen_) body_keys.push_back(key_of(*std::lower_bound(
      candidates.begin(), candidates.end(), at, [](const ArticleCandidate& c, TextPosition p) { return c.at < p; })));
  // The elucidation explains the body's articles, none past its last.
  std::vector<ArticleCandidate> elucidation(candidates.begin() + static_cast<std::ptrdiff_t>(explained), candidates.end());
  if (!body_keys.empty()) {
    for (ArticleCandidate& candidate : elucidation) {
      if (candidate.value > body_keys.back().first) candidate.excluded = true;
    }
  }
  const std::size_t body_count = chosen_.size();
  keep_chain(elucidation, true, chosen_);
  std::vector<Key> explained_keys;
  for (std::size_t i = body_count; i < chosen_.size(); ++i) {
    explained_keys.push_back(key_of(*std::lower_bound(elucidation.begin(), elucidation.end(), chosen_[i],
                                                      [](const ArticleCandidate& c, TextPosition p) { return c.at < p; })));
  }
  std::sort(body_keys.begin(), body_keys.end());
  std::sort(explained_keys.begin(), explained_keys.end());
  // A line's heading left out where a chosen heading carries its number is a citation, whatever follows it;
  // under an amending regulation's Roman articles the amended articles may repeat a number, so there
  // only a citation's follower refuses it.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const ArticleCandidate& candidate = candidates[i];
    if (!candidate.line_start || chosen(candidate.at)) continue;
    if (amending && !candidate.excluded && candidate.follower >= 0) continue;
    const std::vector<Key>& keys = i < explained ? body_keys : explained_keys;
    if (std::binary_search(keys.begin(), keys.end(), key_of(candidate))) refused_lines_.push_back(candidate.at);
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

bool ArticleChoice::refused_line_start(TextPosition at) const {
  return std::binary_search(refused_lines_.begin(), refused_lines_.end(), at);
}

std::optional<std::size_t> ArticleChoice::elucidation_opens_in(std::size_t text) const {
  if (!inline_elucidation_ || inline_elucidation_->text != text) return std::nullopt;
  return inline_elucidation_->offset;
}

}  // namespace kavo::regulation
