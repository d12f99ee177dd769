#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavo/regulation/patterns.hpp"
#include "kavo/regulation/routing/heading_places.hpp"
#include "kavo/text/pattern.hpp"

namespace kavo::regulation::routing {

// What the scans need of one tagged element; the caller owns the text.
struct CheckedElement {
  std::u32string_view text;
  bool is_chapter_header = false;
  bool is_explanation = false;
  // The chapter number read as an integer; none when missing or unreadable.
  std::optional<std::int64_t> chapter_number{};
  bool is_heading = false;  // a header or title of the body's hierarchy, chapter headers included
  // Where the element stands against the body's chosen headings; outside the body (the elucidation,
  // an annex past the body's articles) no text is a damaged chapter or article heading.
  HeadingPlace place{};
};

struct ChapterHeaderFinding {
  std::size_t element_index;
  std::u32string text, full_token;
  std::optional<std::u32string> matched_token;
};

struct ChapterGapFinding {
  std::size_t after_element_index, before_element_index;
  std::vector<std::int64_t> missing_chapter_numbers;
};

enum class GluedKind { kRoman, kNumeral };

struct GluedPasalFinding {
  std::size_t element_index;
  std::u32string text;
  GluedKind kind;
};

struct KeywordFinding {
  std::size_t element_index;
  std::u32string text;
  std::size_t keyword;  // index into the checker's keywords
  double similarity;    // unrounded
};

enum class TitleCharKind { kImpossibleChar, kMidwordPunctuation, kLetterOInYear };

struct TitleCharFinding {
  TitleCharKind kind;
  std::u32string match, context;
};

struct FieldFinding {
  std::size_t field;  // 0 title, 1 subject line
  TitleCharFinding finding;
};

struct CorruptionFindings {
  std::vector<ChapterHeaderFinding> corrupted_chapters;
  std::vector<ChapterGapFinding> chapter_gaps;
  std::vector<GluedPasalFinding> glued_pasal;  // both kinds, in element order
  std::vector<KeywordFinding> keyword_scan_error;
  std::vector<FieldFinding> corrupt_title_chars;
};

// Whether the element at an index is page boilerplate that the tagger left in
// the list, such as the catchword repeating the next page's first words:
// printed, not damaged. Asked only for elements that would give a finding.
using FurnitureTest = std::function<bool(std::size_t)>;

// The callback of one call; it may be empty.
struct ElementAccess {
  FurnitureTest is_furniture;
};

struct CheckerSettings {
  std::vector<std::u32string> keywords;
  double similarity_threshold = 0.85;
  std::size_t max_len_diff = 3;
  std::size_t context_chars = 15;
};

// The five scans for a damaged text layer over tagged regulation elements.
// Immutable after construction; safe to share between threads.
class CorruptionChecker {
 public:
  // Throws std::invalid_argument naming the first pattern `sources` lacks.
  CorruptionChecker(const PatternSources& sources, CheckerSettings settings);

  // The names of every pattern the checker reads.
  static std::vector<std::string_view> pattern_names();

  const CheckerSettings& settings() const noexcept { return settings_; }

  CorruptionFindings find_corruption(std::span<const CheckedElement> elements, std::u32string_view title,
                                     std::u32string_view about, const ElementAccess& access = {}) const;

  std::vector<ChapterHeaderFinding> find_corrupted_chapter_headers(std::span<const CheckedElement> elements,
                                                                   const ElementAccess& access = {}) const;
  // A chapter heading printed without its space ("BABV" closing its line) takes its place in the
  // sequence when its number is the next one.
  std::vector<ChapterGapFinding> find_chapter_sequence_gaps(std::span<const CheckedElement> elements) const;
  std::vector<GluedPasalFinding> find_glued_pasal_headers(std::span<const CheckedElement> elements,
                                                          const ElementAccess& access = {}) const;
  std::vector<KeywordFinding> find_keyword_scan_error(std::span<const CheckedElement> elements,
                                                      const ElementAccess& access = {}) const;

  std::optional<GluedKind> classify_glued_pasal(std::u32string_view text) const;
  std::optional<std::size_t> match_scan_error_keyword(std::u32string_view word) const;

  std::vector<TitleCharFinding> find_char_corruption(std::u32string_view text) const;
  std::vector<TitleCharFinding> find_year_o_corruption(std::u32string_view text) const;
  std::vector<FieldFinding> find_corrupt_title_chars(std::u32string_view title, std::u32string_view about) const;

 private:
  using Ptr = std::unique_ptr<const text::Pattern>;

  // The ASCII letter an anchored pattern must start with, read from its source:
  // a text whose first character is another ASCII character cannot match, so
  // the pattern need not run (a non-ASCII first character always runs it, as
  // case folding may map it onto the letter).
  struct LeadLetter {
    std::optional<char32_t> letter;
    bool caseless = false;
    static LeadLetter of(const PatternSource& source);
    bool admits(std::u32string_view text) const noexcept;
  };

  // One element's finding of each element scan, from its stripped text.
  std::optional<ChapterHeaderFinding> chapter_header_finding(std::span<const CheckedElement> elements, std::size_t i,
                                                             const ElementAccess& access) const;
  // `inside_insertion` carries, from element to element, whether an amending article's inserted
  // articles are being read.
  std::optional<GluedPasalFinding> glued_pasal_finding(std::span<const CheckedElement> elements, std::size_t i,
                                                       const ElementAccess& access, bool& inside_insertion) const;
  std::optional<KeywordFinding> keyword_finding(std::span<const CheckedElement> elements, std::size_t i,
                                                const ElementAccess& access) const;

  // Whether the element stands where a chapter heading of the body can, and opens as one might.
  bool may_head_chapter(std::span<const CheckedElement> elements, std::size_t i) const;
  // The number of a chapter heading without its space at the element's start, in a place of the body.
  std::optional<std::int64_t> glued_chapter_number(std::span<const CheckedElement> elements, std::size_t i) const;
  // Whether a line of the text is an article heading the text layer glued or misread ("Pasal5", "PasaJ 8")
  // whose number falls between the body articles chosen before the text and at or after it.
  bool misread_heading_fills_gap(std::u32string_view text, const HeadingPlace& place) const;

  CheckerSettings settings_;
  LeadLetter chapter_lead_, pasal_lead_;
  Ptr glued_chapter_, loose_chapter_, inserted_chapter_suffix_, arabic_chapter_, loose_pasal_, roman_token_, has_digit_,
      impossible_title_chars_, midword_punct_, year_like_, chapter_, article_roman_, article_header_,
      misread_pasal_;
};

}  // namespace kavo::regulation::routing
