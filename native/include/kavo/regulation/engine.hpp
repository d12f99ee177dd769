#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavo/regulation/article_choice.hpp"
#include "kavo/regulation/numerals.hpp"
#include "kavo/regulation/patterns.hpp"
#include "kavo/text/pattern.hpp"

namespace kavo::regulation {

struct FurnitureSettings {
  std::size_t min_pages = 3;
  double min_page_share = 0.5;
  double position_tolerance = 0.03;
  double max_occurrences_per_page = 1.5;
  std::size_t max_text_length = 200;
  double image_size_bucket = 10;
};

struct ListRunSettings {
  std::size_t min_list_run = 3;
  std::int64_t max_marker_gap = 2;
};

// [left, right, bottom, top] in page units, y growing downward.
using Coordinates = std::array<double, 4>;

// What the running-furniture search reads of one element: its page (0 for
// none) and, when it has usable coordinates, those and its text.
struct FurnitureElement {
  std::int64_t page = 0;
  std::optional<Coordinates> coordinates;
  std::u32string text;
};

struct Occurrence {
  std::int64_t page = 0;
  double top = 0;
  std::size_t index = 0;
  bool operator==(const Occurrence&) const = default;
};

enum class AnnexForm : std::uint8_t { kBare, kReference, kLoose };

// The annex heading form that matched, and the candidate text (a span of the
// argument) it matched on.
struct AnnexHeading {
  AnnexForm form;
  std::size_t start;
  std::size_t end;
};

enum class MarkerKind : std::uint8_t { kPoint, kOrdinal };

// Group levels numbered by depth, the outermost first.
enum class GroupLevel : std::uint8_t { kChapter, kPart, kParagraph, kSubparagraph };

struct GroupHeader {
  GroupLevel level;
  std::optional<std::u32string> number;
  std::optional<std::u32string> title;
};

struct GroupReference {
  GroupLevel level;
  std::optional<std::u32string> number;
};

struct GroupTarget {
  GroupLevel level;
  std::u32string number;
  std::optional<std::u32string> parent_chapter_number;
  std::optional<std::u32string> parent_part_number;
  std::optional<std::u32string> parent_paragraph_number;
};

struct DirectiveScope {
  std::vector<std::u32string> articles;  // in order of appearance, repeats kept
  bool targets_group = false;
};

// The chapters and parts a document has opened so far, to tell a group heading inside a line,
// whose number comes next, from a citation. Article numbers are the document's choice's.
class GroupSequence {
 public:
  // Chapters, by their Roman numbers: the numeral is the next chapter's.
  bool continues_chapter(std::u32string_view numeral) const;
  // A chapter numbers its parts again from the first.
  void advance_chapter(std::u32string_view numeral);
  // Parts, by their ordinal value within the chapter: the value is the next part's.
  bool continues_part(std::int64_t ordinal) const noexcept { return ordinal == last_part_ + 1; }
  void advance_part(std::int64_t ordinal) noexcept { last_part_ = ordinal; }

 private:
  std::int64_t last_chapter_ = 0;
  std::int64_t last_part_ = 0;
};

class ArticleChoice;

// One text of a document, with the article headings chosen over the whole document.
struct TextChoice {
  const ArticleChoice& choice;
  std::size_t index;
  std::u32string_view text;
};

// A text cut at its article headings: the parts of a real split, none when it stays whole, and
// what the document's article choice took inside each part (inside the text when it stays whole).
struct MarkedSplit {
  std::optional<std::vector<std::u32string>> parts;
  std::vector<HeadingMarks> marks;
};

// The parts of a real split, two or more; none when the text stays whole.
std::optional<std::vector<std::u32string>> as_split(std::vector<std::u32string> parts);

// The stateless pre-processing of regulation texts: page boilerplate, running
// furniture, pre-splitting, annex headings, list markers, section predicates
// and amendment directives. Immutable after construction; share it freely.
class Engine {
 public:
  Engine(const PatternSources& sources, NumberWords words, FurnitureSettings furniture, ListRunSettings list_run);

  const Patterns& patterns() const noexcept { return patterns_; }
  const NumberWords& number_words() const noexcept { return words_; }

  // Page boilerplate and elucidation page chrome.
  bool is_page_boilerplate(std::u32string_view text) const;
  bool is_explanation_page_chrome(std::u32string_view text) const;
  std::optional<std::int64_t> explanation_angka_number(std::u32string_view text) const;

  // Running page headers and footers: the indexes of the elements to flag, ascending.
  std::vector<std::size_t> find_page_furniture(std::span<const FurnitureElement> elements) const;
  std::optional<std::u32string> page_furniture_key(std::u32string_view text, const Coordinates& coordinates) const;
  // Throws std::invalid_argument unless `tolerance` is finite and at least 0.
  static std::vector<Occurrence> densest_page_band(std::vector<Occurrence> occurrences, double tolerance);

  // Pre-splitters: none, or a single part holding the text, means no split;
  // `as_split` turns the single part into none.
  std::optional<std::vector<std::u32string>> split_at_article_boundaries(std::u32string_view text) const;
  // The texts of one document in order, cut at the article headings chosen over all of them.
  std::vector<std::optional<std::vector<std::u32string>>> split_each_at_article_boundaries(
      std::span<const std::u32string> texts) const;
  std::vector<std::optional<std::vector<std::u32string>>> split_each_at_article_boundaries(
      std::span<const std::u32string_view> texts) const;
  // The same cuts by the one choice made over the texts that are no page boilerplate and that `skip`
  // leaves in (page furniture left out), with that choice's marks, so that later steps read the same choice.
  std::vector<MarkedSplit> split_and_mark_each_at_article_boundaries(std::span<const std::u32string_view> texts,
                                                                     const std::vector<bool>& skip) const;
  std::vector<std::u32string> split_at_bare_annex_heading(std::u32string_view text) const;
  std::optional<std::vector<std::u32string>> split_inline_sub_points(std::u32string_view text) const;

  // Annex headings and the body-header look-ahead.
  std::vector<std::pair<std::size_t, std::size_t>> annex_heading_candidates(std::u32string_view text) const;
  std::optional<AnnexHeading> match_annex_heading(std::u32string_view text, bool allow_loose) const;
  // A stripped following text that closes the look-ahead: tail, elucidation or annex heading.
  bool ends_body_look_ahead(std::u32string_view stripped) const;
  bool is_regulation_article_header(std::u32string_view text) const;

  // Section predicates.
  // Where the elucidation's heading opens a text, after a page number if one stands first ("- 4 - PENJELASAN").
  std::optional<std::size_t> elucidation_heading_at(std::u32string_view text) const;
  bool is_enactment_tail_start(std::u32string_view text) const;
  std::optional<text::MatchSpans> match_article_header(std::u32string_view text) const;
  // The number of the numeric article heading the text opens with, as the regulation names it ("148A").
  std::optional<std::u32string> article_header_number(std::u32string_view text) const;
  std::optional<std::u32string> match_explanation_article(std::u32string_view text) const;
  bool is_tetap_only(std::u32string_view text) const;
  // An item that keeps its article and changes only the article's elucidation.
  bool changes_only_elucidation(std::u32string_view text) const;
  bool is_amendment_explanation_item_boundary(std::u32string_view text) const;

  // List markers and runs.
  std::optional<std::int64_t> read_point_marker(std::u32string_view text) const;
  std::optional<std::int64_t> read_ordinal_marker(std::u32string_view text) const;
  std::size_t find_list_body_end(std::span<const std::u32string> texts) const;
  std::size_t find_preamble_block_end(std::span<const std::u32string> texts) const;
  // [start, end) of the texts a run search reads.
  std::pair<std::size_t, std::size_t> marker_scan_window(std::span<const std::u32string> texts) const;
  // The best run over marker positions read from the texts at first_index, first_index + 1, ...
  std::optional<std::size_t> longest_marker_run(std::span<const std::optional<std::int64_t>> positions,
                                                std::size_t first_index) const;
  std::optional<std::size_t> find_longest_marker_run(std::span<const std::u32string> texts, MarkerKind kind) const;

  // Amendment directives; `verb_end` is the end of the operation verb's match.
  bool is_amendment_directive(std::u32string_view text) const;
  std::optional<std::u32string> amendment_target(std::u32string_view text, bool insert,
                                                 std::optional<std::size_t> verb_end) const;
  DirectiveScope directive_scope(std::u32string_view text, bool insert, std::optional<std::size_t> verb_end) const;
  std::optional<std::u32string> match_amendment_container(std::u32string_view text) const;
  std::optional<GroupHeader> match_amendment_group_header(std::u32string_view text) const;
  // The first group that took part decides, in the order chapter, part, subparagraph, paragraph.
  GroupReference parse_group_reference(std::optional<std::u32string_view> chapter,
                                       std::optional<std::u32string_view> part,
                                       std::optional<std::u32string_view> subparagraph,
                                       std::optional<std::u32string_view> paragraph) const;
  std::optional<GroupTarget> extract_amendment_group_subject(std::u32string_view text) const;

  // Heading guards shared with the vocabulary's helpers.
  std::optional<text::MatchSpans> match_article_structural_trailing(std::u32string_view text) const;
  std::optional<text::MatchSpans> match_ordinal_header(const text::Pattern& pattern, std::size_t group,
                                                       std::u32string_view text) const;

 private:
  friend class InlineHeadingScanner;
  struct InlineHeadingGroups {
    std::size_t heading, number;
  };
  struct Groups {
    std::size_t title, title_body, pasal;
    std::size_t clause_number, instruction_number;
    std::size_t part_number, part_title;
  };
  // The groups of the three group-reference patterns: subject, unnumbered subject, locative.
  struct ReferenceGroups {
    std::size_t chapter, part, subparagraph, paragraph;
  };
  static Groups find_groups(const Patterns& patterns);
  std::optional<std::vector<std::u32string>> split_at_article_boundaries(const TextChoice& choice,
                                                                         GroupSequence& groups) const;
  // The pieces of the text's [begin, end): at each line that opens with an article heading, then inside each line.
  void split_at_line_headings(const TextChoice& choice, std::size_t begin, std::size_t end, GroupSequence& groups,
                              std::vector<std::u32string>& parts) const;
  static ReferenceGroups find_reference_groups(const text::Pattern& pattern);
  GroupReference group_reference_of(const ReferenceGroups& groups, std::u32string_view text,
                                    const text::MatchSpans& match) const;
  std::vector<std::u32string> target_articles(std::u32string_view text) const;
  std::u32string_view naming_clause(std::u32string_view text, bool insert, std::optional<std::size_t> verb_end) const;

  Patterns patterns_;
  NumberWords words_;
  FurnitureSettings furniture_;
  ListRunSettings list_run_;
  Groups groups_;
  InlineHeadingGroups inline_heading_groups_;
  std::size_t inner_heading_group_;
  ReferenceGroups subject_groups_, unnumbered_subject_groups_, locative_groups_;
};

// The text of a group, or none when it did not take part.
std::optional<std::u32string_view> group_text(std::u32string_view text, const text::MatchSpans& match,
                                              std::size_t group) noexcept;

}  // namespace kavo::regulation
