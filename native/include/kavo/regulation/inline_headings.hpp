#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavo/regulation/article_choice.hpp"
#include "kavo/regulation/engine.hpp"
#include "kavo/text/pattern.hpp"

namespace kavo::regulation {

// An older law's chapter title, one short sentence in sentence case after the chapter's numeral
// ("Perbuatan-perbuatan yang dilarang."), a full stop after the numeral allowed.
bool is_sentence_title(std::u32string_view title);

// Cuts a text that starts a line at the headings inside it, in one pass: an article heading
// the document's choice took, or a chapter, part or paragraph heading whose title runs up to
// such an article heading (a part only when it is the chapter's next) after a finished
// sentence, clause or list item. The chosen headings and the pattern's candidates are read
// in text order, each once, so the work grows with the text.
class InlineHeadingScanner {
 public:
  // `text` is the piece of `choice.text` at `offset`; `before_heading` when a line with an article heading follows it.
  InlineHeadingScanner(const Engine& engine, const TextChoice& choice, std::size_t offset, std::u32string_view text,
                       bool before_heading, GroupSequence& groups, std::vector<std::u32string>& parts);
  void run();

 private:
  // The first article heading after a point: where the title before it ends, and the heading.
  struct Ahead {
    std::size_t title_end, pasal_start, pasal_end;
  };
  struct WordTotals {
    std::uint32_t words = 0, capitalised = 0, lower = 0;  // `lower`: lower- or title-case characters
  };
  // A chapter heading that the pattern does not find, where a text or its part heading's stretch ends.
  struct TrailingChapter {
    std::size_t heading;
    std::u32string_view numeral;
  };
  // One past the last upper-case and the last lower- or title-case character; 0 for none.
  struct CasedEnds {
    std::size_t upper = 0, lower = 0;
  };

  void open();
  void take_article(std::size_t heading, std::size_t heading_end, std::u32string_view number);
  void take_chosen(std::size_t heading);
  void take_roman(std::size_t heading, std::size_t heading_end);
  bool chosen(std::size_t heading) const;
  std::optional<std::size_t> next_chosen(std::size_t from, std::size_t to) const;
  // A chosen Roman heading that the pattern does not find, after a title without its full stop: its offset and end.
  std::optional<std::pair<std::size_t, std::size_t>> next_chosen_roman(std::size_t from, std::size_t to) const;
  void take_structural(std::size_t heading, std::size_t keyword_end);
  std::optional<std::u32string_view> chapter_numeral(std::size_t heading, std::size_t keyword_end) const;
  std::optional<std::int64_t> part_ordinal(std::u32string_view keyword) const;
  void take_closing_headings(std::size_t heading, std::optional<std::u32string_view> chapter,
                             std::optional<std::int64_t> part);
  void take_closing_chapter(std::size_t heading, std::size_t keyword_end, std::u32string_view numeral);
  // The next chapter by number, its title in [keyword_end, title_end) an older law's sentence.
  bool opens_with_sentence_title(std::optional<std::u32string_view> chapter, std::size_t keyword_end,
                                 std::size_t title_end) const;
  void take_trailing_chapter();
  std::optional<TrailingChapter> chapter_ending_at(std::size_t end);
  std::size_t chapter_keyword_from(std::size_t from);
  void cut_at_chapter(const TrailingChapter& chapter);
  void cut_at_article(std::size_t title_start, std::size_t title_end, std::size_t pasal_start, std::size_t pasal_end);
  std::optional<Ahead> article_after(std::size_t from);
  bool reads_as_prose(std::size_t from, std::size_t to);
  // No lower- or title-case character in [from, to).
  bool no_lower_case(std::size_t from, std::size_t to);
  // One past the last lower- or title-case character before `end`; 0 for none.
  std::size_t lower_case_end(std::size_t end);
  // A chapter (the next by number, its own title upper case) or a part at a text's end, its article after it.
  bool opens_closing_group(std::size_t keyword_end, std::optional<std::u32string_view> chapter,
                           std::optional<std::int64_t> part);
  std::optional<std::size_t> inner_heading_after(std::size_t from);
  void count_words();
  bool upper_case_to_end(std::size_t from);
  // The last cased characters, found once, so that no candidate reads the rest of the text again.
  const CasedEnds& cased_ends();
  void keep(std::u32string_view piece);
  void keep_headings(std::u32string_view headings);

  const Engine& engine_;
  const Patterns& patterns_;
  const TextChoice& choice_;
  std::u32string_view text_;
  std::size_t offset_;  // of the text in the choice's
  bool before_heading_;
  text::CheckedSubject subject_;
  GroupSequence& groups_;
  std::vector<std::u32string>& parts_;
  std::size_t piece_start_ = 0;
  std::size_t scan_from_ = 0;
  bool ahead_searched_ = false;
  std::optional<Ahead> ahead_;
  bool inner_searched_ = false;
  std::optional<std::size_t> inner_;
  bool chapter_keyword_searched_ = false;
  std::size_t chapter_keyword_searched_from_ = 0;
  std::size_t chapter_keyword_ = std::u32string_view::npos;  // the first at or after the search's start
  std::vector<WordTotals> word_totals_;  // totals before each index, filled on first use
  std::optional<CasedEnds> last_cased_;  // found on first use
};

}  // namespace kavo::regulation
