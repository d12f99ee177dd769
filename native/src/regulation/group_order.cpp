#include <algorithm>

#include "article_choice_parts.hpp"
#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/numerals.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation {

namespace {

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
    const bool group = chapter || starts_with_part_keyword(clause) || clause.starts_with(U"Paragraf ") ||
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
      if (starts_with_part_keyword(heading)) {
        if (ordinal_of(heading.substr(kPartKeywordSize)) != last_part + 1) return false;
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

  const Engine& engine_;
  const Patterns& patterns_;
  std::int64_t last_part_ = 0;
};

}  // namespace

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

}  // namespace kavo::regulation
