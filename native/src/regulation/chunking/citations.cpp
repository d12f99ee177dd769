/*
 * Finds the citations of articles and clauses in a text and derives its structure from them and
 * its clauses. The text is cut into segments, the preamble before the first marker and then each
 * clause, and each segment is scanned on its own. Three passes run from the most specific form to
 * the least, sharing the spans already taken and the keys already seen. A repeat within one
 * segment is therefore dropped, while the same citation in two clauses is kept for both.
 */
#include <algorithm>
#include <set>
#include <utility>

#include "kavo/regulation/chunking/text_rules.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation::chunking {

namespace {

using Span = std::pair<std::size_t, std::size_t>;

std::u32string_view group_of(std::u32string_view text, const text::MatchSpans& match, std::size_t group) {
  const auto [start, end] = match[group];
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

Span span_of(const text::MatchSpans& match) {
  return {static_cast<std::size_t>(match[0].first), static_cast<std::size_t>(match[0].second)};
}

// One segment's scan: the preamble or one clause, with its own dedup keys and taken spans.
class SegmentScan {
 public:
  SegmentScan(const TextPatterns& patterns, std::u32string_view segment, std::optional<std::u32string> source_clause)
      : patterns_(patterns), segment_(segment), source_clause_(std::move(source_clause)) {}

  // The order of the passes matters: an article with its clause must claim its span before the
  // looser patterns see the same words. The hits come out pass by pass, so they are sorted back
  // into text order. The scan is good for one run, as the hits are moved out.
  std::vector<Citation> run() {
    article_clause_pass();
    article_pass();
    clause_only_pass();
    std::stable_sort(hits_.begin(), hits_.end(),
                     [](const Citation& a, const Citation& b) { return a.start < b.start; });
    return std::move(hits_);
  }

 private:
  bool overlaps_any(Span span) const {
    // Spans are half-open, so neighbours do not overlap: [3, 8) and [8, 12) can both be taken.
    return std::any_of(consumed_.begin(), consumed_.end(),
                       [&](const Span& taken) { return span.first < taken.second && span.second > taken.first; });
  }

  bool is_tax_category_reference(std::size_t start) const {
    return patterns_.citation_tax_term_prefix.search(segment_.substr(0, start)).has_value();
  }

  // A key names the raw text and, for a coordinated clause, the article it inherits,
  // so "dan ayat (3)" after two different articles of one clause stays two citations.
  bool first_time(std::u32string_view raw, std::optional<std::u32string_view> inherited) {
    std::u32string key(raw);
    if (inherited) {
      // The null character parts the raw text from the inherited article, so this key differs from
      // the raw text alone, which the other passes look up.
      key += U'\0';
      key += *inherited;
    }
    return seen_.insert(std::move(key)).second;
  }

  void add(const text::MatchSpans& match, std::optional<std::u32string_view> article,
           std::optional<std::u32string_view> clause) {
    Citation citation;
    citation.raw = std::u32string(group_of(segment_, match, 0));
    if (article) citation.article = std::u32string(*article);
    if (clause) citation.clause = std::u32string(*clause);
    citation.source_clause = source_clause_;
    // The offset counts from the start of the segment, not of the whole text, so it orders
    // citations only within one segment.
    citation.start = span_of(match).first;
    hits_.push_back(std::move(citation));
  }

  void article_clause_pass() {
    for (const text::MatchSpans& match : patterns_.citation_article_clause.find_all(segment_)) {
      // The span is taken even when the match is then rejected or is a repeat; otherwise the later
      // passes would pick up its article or clause as a citation.
      consumed_.push_back(span_of(match));
      if (is_tax_category_reference(span_of(match).first)) continue;
      if (first_time(group_of(segment_, match, 0), std::nullopt)) {
        add(match, group_of(segment_, match, 1), group_of(segment_, match, 2));
      }
      // Runs for a repeated citation too, since the clauses coordinated with this occurrence may
      // be new.
      coordinated_scan(match);
    }
  }

  // Gives the clauses that follow an article's clause that same article. After "Pasal 5 ayat (1)",
  // a match on "dan ayat (3)" is recorded as article 5, clause 3.
  void coordinated_scan(const text::MatchSpans& article_clause) {
    const std::u32string_view article = group_of(segment_, article_clause, 1);
    std::size_t scan_start = span_of(article_clause).second;
    const text::Window window{scan_start};
    for (const text::MatchSpans& match : patterns_.citation_coordinated_clause.find_all(segment_, window)) {
      const Span span = span_of(match);
      // An article keyword between the last accepted match and this one means the clause belongs
      // to another article, so inheritance ends here. Moving scan_start forward keeps the test to
      // the gap since the last match.
      if (patterns_.article_keyword.search(segment_.substr(scan_start, span.first - scan_start))) return;
      consumed_.push_back(span);
      if (first_time(group_of(segment_, match, 0), article)) add(match, article, group_of(segment_, match, 1));
      scan_start = span.second;
    }
  }

  void article_pass() {
    for (const text::MatchSpans& match : patterns_.citation_article.find_all(segment_)) {
      const std::u32string_view raw = group_of(segment_, match, 0);
      // The overlap test keeps out an article already cited with its clause; the key test drops
      // the same wording elsewhere in the segment.
      if (seen_.contains(std::u32string(raw)) || overlaps_any(span_of(match))) continue;
      if (is_tax_category_reference(span_of(match).first)) continue;
      seen_.insert(std::u32string(raw));
      consumed_.push_back(span_of(match));
      add(match, group_of(segment_, match, 1), std::nullopt);
    }
  }

  void clause_only_pass() {
    for (const text::MatchSpans& match : patterns_.citation_clause_only.find_all(segment_)) {
      const std::u32string_view raw = group_of(segment_, match, 0);
      if (seen_.contains(std::u32string(raw)) || overlaps_any(span_of(match))) continue;
      seen_.insert(std::u32string(raw));
      // No article is filled in: the clause was cited without one. The span is not recorded, as no
      // pass follows.
      add(match, std::nullopt, group_of(segment_, match, 1));
    }
  }

  const TextPatterns& patterns_;
  std::u32string_view segment_;
  std::optional<std::u32string> source_clause_;
  std::set<std::u32string> seen_;
  std::vector<Span> consumed_;
  std::vector<Citation> hits_;
};

}  // namespace

namespace {

// The preamble's citations have no source clause and come first, then those of the clauses in
// their given order.
std::vector<Citation> citations_after_preamble(const TextPatterns& patterns, std::u32string_view preamble,
                                               std::span<const Clause> clauses) {
  std::vector<Citation> citations = SegmentScan(patterns, preamble, std::nullopt).run();
  for (const Clause& clause : clauses) {
    for (Citation& citation : SegmentScan(patterns, clause.text, clause.number).run()) {
      citations.push_back(std::move(citation));
    }
  }
  return citations;
}

}  // namespace

// The clauses must come from this same text, because the markers are found again here only to see
// where the preamble ends. Without clauses or markers the whole text is scanned as preamble.
std::vector<Citation> extract_citations(const TextPatterns& patterns, std::u32string_view text,
                                        std::span<const Clause> clauses) {
  std::u32string_view preamble = text;
  if (!clauses.empty()) {
    const std::vector<ClauseMarker> markers = clause_markers(patterns, text);
    if (!markers.empty()) preamble = text.substr(0, markers.front().start);
  }
  return citations_after_preamble(patterns, preamble, clauses);
}

bool has_own_header(std::u32string_view text, std::u32string_view article_number) {
  std::u32string header = U"Pasal ";
  header += article_number;
  for (const std::u32string_view line : split_lines(text)) {
    std::size_t start = 0;
    while (start < line.size() && strip(line.substr(start, 1)).empty()) ++start;
    if (line.substr(start).starts_with(header)) return true;
  }
  return false;
}

Structure derive_structure(const TextPatterns& patterns, std::u32string_view text,
                           std::optional<std::u32string_view> article_number) {
  Structure structure;
  const std::vector<ClauseMarker> markers = clause_markers(patterns, text);
  structure.clauses = clauses_at(text, markers);
  // Markers can exist while no clause does, when all their bodies are blank; the whole text is
  // then scanned so that nothing is missed.
  const std::u32string_view preamble =
      structure.clauses.empty() || markers.empty() ? text : text.substr(0, markers.front().start);
  structure.citations = citations_after_preamble(patterns, preamble, structure.clauses);
  if (article_number && !structure.citations.empty() && has_own_header(text, *article_number)) {
    const Citation& first = structure.citations.front();
    // The article's own heading reads like a citation of itself, so a leading one is removed. One
    // that also names a clause stays, as a heading names none.
    if (first.article == *article_number && !first.clause) structure.citations.erase(structure.citations.begin());
  }
  return structure;
}

}  // namespace kavo::regulation::chunking
