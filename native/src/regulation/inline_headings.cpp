#include "kavo/regulation/inline_headings.hpp"

#include <algorithm>

#include "article_choice_parts.hpp"
#include "kavo/regulation/numerals.hpp"
#include "kavo/regulation/text_ops.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::regulation {

namespace {

// The number of an article heading as written, from its first digit; none when
// its digits are not ASCII, as no heading number is.
std::optional<std::u32string_view> heading_number(std::u32string_view heading) noexcept {
  const std::size_t digit = heading.find_first_of(U"0123456789");
  if (digit == std::u32string_view::npos) return std::nullopt;
  return strip(heading.substr(digit));
}

// A keyword followed by a dot leader ("BAB X...", "Pasal 10 . . .") repeats the next page's
// heading at a page foot: a catchword, not a heading.
bool starts_dot_leader(std::u32string_view rest) noexcept {
  const std::size_t first = rest.find_first_not_of(U" \t");
  if (first == std::u32string_view::npos) return false;
  if (rest[first] == U'\u2026') return true;
  if (rest[first] != U'.') return false;
  const std::size_t second = rest.find_first_not_of(U" \t", first + 1);
  return second != std::u32string_view::npos && (rest[second] == U'.' || rest[second] == U'\u2026');
}

// One past the last page number ("- 20 -") in a text; 0 for none.
std::size_t last_page_number_end(std::u32string_view text) noexcept {
  for (std::size_t end = text.size(); end > 0; --end) {
    if (page_number_ends_at(text, end)) return end;
  }
  return 0;
}

}  // namespace

InlineHeadingScanner::InlineHeadingScanner(const Engine& engine, const TextChoice& choice, std::size_t offset,
                                           std::u32string_view text, bool before_heading, GroupSequence& groups,
                                           std::vector<std::u32string>& parts)
    : engine_(engine),
      patterns_(engine.patterns_),
      choice_(choice),
      text_(text),
      offset_(offset),
      before_heading_(before_heading),
      subject_(text),
      groups_(groups),
      parts_(parts) {}

void InlineHeadingScanner::run() {
  open();
  const text::Pattern& inline_heading = *patterns_.article_inline_heading;
  const auto& groups = engine_.inline_heading_groups_;
  // The pattern's next candidate, searched again only once the scan has passed its start, so that
  // the chosen headings before it cost no search each.
  std::optional<text::MatchSpans> found;
  bool searched = false;
  while (scan_from_ < text_.size()) {
    if (!searched || (found && static_cast<std::size_t>((*found)[0].first) < scan_from_)) {
      found = inline_heading.search(subject_, {.pos = scan_from_});
      searched = true;
    }
    // A chosen heading before the pattern's next candidate: one that stands after any text.
    const std::size_t found_at = found ? static_cast<std::size_t>((*found)[groups.heading].first) : text_.size();
    // Of a chosen Arabic and a chosen Roman heading, the one that comes first ("Pasal II" before the
    // "Pasal 1." its item quotes).
    const auto roman = next_chosen_roman(scan_from_, found_at);
    if (const auto heading = next_chosen(scan_from_, roman ? roman->first : found_at)) {
      take_chosen(*heading);
      continue;
    }
    if (roman) {
      take_roman(roman->first, roman->second);
      scan_from_ = roman->second;
      continue;
    }
    if (!found) break;
    searched = false;
    scan_from_ = static_cast<std::size_t>((*found)[0].second);
    const auto [heading, heading_end] = (*found)[groups.heading];
    if (const auto number = group_text(text_, *found, groups.number)) {
      take_article(static_cast<std::size_t>(heading), static_cast<std::size_t>(heading_end), *number);
    } else {
      take_structural(static_cast<std::size_t>(heading), static_cast<std::size_t>(heading_end));
    }
  }
  take_trailing_chapter();
  keep(text_.substr(piece_start_));
}

// The heading the text opens with, after a page number or stray glyph if any: like a line's
// first heading, the group order does not judge it.
void InlineHeadingScanner::open() {
  std::size_t start = 0;
  if (const auto noise = patterns_.heading_lead_noise->match(subject_)) {
    start = static_cast<std::size_t>((*noise)[0].second);
  }
  const std::u32string_view rest = text_.substr(start);
  // A chapter heading after a page number that stands first ("- 4 - BAB II") opens its chapter on its own.
  bool chapter_after_noise = false;
  if (const auto chapter = patterns_.chapter->match(rest)) {
    const std::u32string_view numeral = *group_text(rest, *chapter, 1);
    chapter_after_noise = start > 0 && groups_.continues_chapter(numeral) &&
                          !starts_dot_leader(rest.substr(static_cast<std::size_t>((*chapter)[1].second)));
    groups_.advance_chapter(numeral);
  }
  if (const auto part = patterns_.part->match(rest)) {
    const auto ordinal = parse_indonesian_part_number(engine_.number_words(), *group_text(rest, *part, 1));
    if (ordinal) groups_.advance_part(*ordinal);
  }
  if (engine_.match_article_header(rest)) {
    piece_start_ = start;
    keep(text_.substr(0, start));
    return;
  }
  // A Roman heading stands alone, as inside the text.
  if (const auto roman_end = roman_heading_end(rest); roman_end && chosen(start)) {
    keep(text_.substr(0, start));
    keep(rest.substr(0, *roman_end));
    piece_start_ = scan_from_ = start + *roman_end;
    return;
  }
  const auto fused = engine_.match_article_structural_trailing(rest);
  if (!fused) {
    if (chapter_after_noise) {
      keep(text_.substr(0, start));
      piece_start_ = start;
    }
    return;
  }
  const auto& groups = engine_.groups_;
  if (starts_dot_leader(rest.substr(static_cast<std::size_t>((*fused)[groups.title_body].first)))) return;
  if (!heading_number(*group_text(rest, *fused, groups.pasal))) return;
  const auto [title_start, title_end] = (*fused)[groups.title];
  const auto [pasal_start, pasal_end] = (*fused)[groups.pasal];
  cut_at_article(start + static_cast<std::size_t>(title_start), start + static_cast<std::size_t>(title_end),
                 start + static_cast<std::size_t>(pasal_start), start + static_cast<std::size_t>(pasal_end));
}

bool InlineHeadingScanner::chosen(std::size_t heading) const {
  return choice_.choice.chosen({choice_.index, offset_ + heading});
}

std::optional<std::size_t> InlineHeadingScanner::next_chosen(std::size_t from, std::size_t to) const {
  const auto found = choice_.choice.next_chosen({choice_.index, offset_ + from}, {choice_.index, offset_ + to});
  if (!found) return std::nullopt;
  return found->offset - offset_;
}

std::optional<std::pair<std::size_t, std::size_t>> InlineHeadingScanner::next_chosen_roman(std::size_t from,
                                                                                          std::size_t to) const {
  // A place the choice took as Roman may be headed in Arabic ("Pasal 1." before "Pasal II."): the next one is read.
  for (auto found = choice_.choice.next_chosen_roman({choice_.index, offset_ + from}, {choice_.index, offset_ + to});
       found; found = choice_.choice.next_chosen_roman({found->text, found->offset + 1}, {choice_.index, offset_ + to})) {
    const std::size_t heading = found->offset - offset_;
    if (const auto end = roman_heading_end(text_.substr(heading))) return std::pair{heading, heading + *end};
  }
  return std::nullopt;
}

void InlineHeadingScanner::take_chosen(std::size_t heading) {
  // A page's running header and number before a title at the page's head stand apart from it.
  const std::u32string_view before = text_.substr(piece_start_, heading - piece_start_);
  const std::size_t page_end = last_page_number_end(before);
  keep(before.substr(0, page_end));
  keep(before.substr(page_end));
  piece_start_ = heading;
  scan_from_ = heading + 1;
}

void InlineHeadingScanner::take_article(std::size_t heading, std::size_t heading_end, std::u32string_view number) {
  if (!chosen(heading)) return;
  if (!text::is_ascii_digit(number.front())) {
    take_roman(heading, heading_end);
    return;
  }
  keep(text_.substr(piece_start_, heading - piece_start_));
  piece_start_ = heading;
}

// A Roman article heading stands alone on its line, a scan's comma after it kept.
void InlineHeadingScanner::take_roman(std::size_t heading, std::size_t heading_end) {
  keep(text_.substr(piece_start_, heading - piece_start_));
  heading_end = heading + roman_heading_end(text_.substr(heading)).value_or(heading_end - heading);
  keep(text_.substr(heading, heading_end - heading));
  piece_start_ = heading_end;
}

void InlineHeadingScanner::take_structural(std::size_t heading, std::size_t keyword_end) {
  if (starts_dot_leader(text_.substr(keyword_end))) return;
  const std::optional<std::int64_t> part = part_ordinal(text_.substr(heading, keyword_end - heading));
  // The chapter heading before a part where no clause ends ("... berikut: BAB V PIDANA Bagian Kesatu"),
  // which the pattern does not find: the part is that chapter's.
  const std::optional<TrailingChapter> chapter_before = part ? chapter_ending_at(heading) : std::nullopt;
  GroupSequence order = groups_;
  if (chapter_before) order.advance_chapter(chapter_before->numeral);
  // A part out of its chapter's order is cited ("dalam Bagian Ketiga"), not opened.
  if (part && !order.continues_part(*part)) return;
  const std::optional<std::u32string_view> chapter = chapter_numeral(heading, keyword_end);
  const std::optional<Ahead> ahead = article_after(keyword_end);
  if (!ahead) {
    if ((before_heading_ || opens_closing_group(keyword_end, chapter, part)) &&
        !reads_as_prose(keyword_end, text_.size())) {
      if (chapter_before) cut_at_chapter(*chapter_before);
      take_closing_headings(heading, chapter, part);
    } else if (chapter) {
      take_closing_chapter(heading, keyword_end, *chapter);
    }
    return;
  }
  const std::u32string_view pasal = text_.substr(ahead->pasal_start, ahead->pasal_end - ahead->pasal_start);
  if (!heading_number(pasal) || !chosen(ahead->pasal_start)) return;
  if (reads_as_prose(keyword_end, ahead->title_end) &&
      !opens_with_sentence_title(chapter, keyword_end, ahead->title_end)) {
    return;
  }
  if (chapter_before) cut_at_chapter(*chapter_before);
  // Before the cut, which counts the parts inside the title from the chapter's first.
  if (chapter) groups_.advance_chapter(*chapter);
  if (part) groups_.advance_part(*part);
  cut_at_article(heading, ahead->title_end, ahead->pasal_start, ahead->pasal_end);
}

bool InlineHeadingScanner::opens_with_sentence_title(std::optional<std::u32string_view> chapter,
                                                     std::size_t keyword_end, std::size_t title_end) const {
  return chapter && groups_.continues_chapter(*chapter) &&
         is_sentence_title(text_.substr(keyword_end, title_end - keyword_end));
}

std::optional<std::u32string_view> InlineHeadingScanner::chapter_numeral(std::size_t heading,
                                                                         std::size_t keyword_end) const {
  const std::u32string_view keyword = text_.substr(heading, keyword_end - heading);
  if (!keyword.starts_with(U"BAB")) return std::nullopt;
  return strip(keyword.substr(3));
}

// The ordinal value of a part heading's keyword ("Bagian Kedua" is 2); none for another heading.
std::optional<std::int64_t> InlineHeadingScanner::part_ordinal(std::u32string_view keyword) const {
  if (!starts_with_part_keyword(keyword)) return std::nullopt;
  return parse_indonesian_part_number(engine_.number_words(), keyword.substr(kPartKeywordSize));
}

// Its first article may stand in the next text: a part here is already the chapter's next.
bool InlineHeadingScanner::opens_closing_group(std::size_t keyword_end, std::optional<std::u32string_view> chapter,
                                               std::optional<std::int64_t> part) {
  if (part) return true;
  if (!chapter || !groups_.continues_chapter(*chapter)) return false;
  const std::size_t title_end = inner_heading_after(keyword_end).value_or(text_.size());
  return no_lower_case(keyword_end, title_end);
}

// The start of the first part, paragraph or subparagraph heading after a point. The headings come
// in text order, so one search serves every point before the heading it found.
std::optional<std::size_t> InlineHeadingScanner::inner_heading_after(std::size_t from) {
  if (inner_searched_ && (!inner_ || *inner_ >= from)) return inner_;
  inner_searched_ = true;
  inner_.reset();
  if (const auto found = patterns_.inner_structural_heading->search(subject_, {.pos = from})) {
    inner_ = static_cast<std::size_t>((*found)[0].first);
  }
  return inner_;
}

// Headings and titles that run to the end of a piece whose next line opens with an article:
// "Isi.\nBAB II\nKETENTUAN LAIN\nBagian Kesatu\nUmum" before "Pasal 3".
void InlineHeadingScanner::take_closing_headings(std::size_t heading, std::optional<std::u32string_view> chapter,
                                                 std::optional<std::int64_t> part) {
  if (chapter) groups_.advance_chapter(*chapter);
  if (part) groups_.advance_part(*part);
  keep(text_.substr(piece_start_, heading - piece_start_));
  keep_headings(text_.substr(heading));
  piece_start_ = text_.size();
  scan_from_ = text_.size();
}

// A chapter heading that ends the text, its first article in the next one: the next chapter by
// number, with an upper-case title or none.
void InlineHeadingScanner::take_closing_chapter(std::size_t heading, std::size_t keyword_end,
                                                std::u32string_view numeral) {
  if (!groups_.continues_chapter(numeral)) return;
  if (!upper_case_to_end(keyword_end) && !opens_with_sentence_title(numeral, keyword_end, text_.size())) return;
  keep(text_.substr(piece_start_, heading - piece_start_));
  groups_.advance_chapter(numeral);
  piece_start_ = heading;
  scan_from_ = text_.size();
}

// A chapter heading and its upper-case title that end the text after any words, its first article in
// the next text: "... dengan penerima pelayanan BAB III PEMBINA DAN PENATA".
void InlineHeadingScanner::take_trailing_chapter() {
  if (const auto chapter = chapter_ending_at(text_.size())) cut_at_chapter(*chapter);
}

// The next chapter's heading with an upper-case title that runs up to `end`, after words that
// lead no citation.
std::optional<InlineHeadingScanner::TrailingChapter> InlineHeadingScanner::chapter_ending_at(std::size_t end) {
  const std::size_t from = std::max(lower_case_end(end), piece_start_ + 1);
  const std::size_t heading = chapter_keyword_from(from);
  if (heading == std::u32string_view::npos || heading + 3 > end || !text::is_python_space(text_[heading - 1])) {
    return std::nullopt;
  }
  // The heading's numeral and the start of its title stand near the keyword: reading a window, not the
  // rest of the line, keeps the work for each part heading after it constant.
  constexpr std::size_t kHeadingWindow = 128;
  const std::u32string_view rest = text_.substr(heading, std::min(end - heading, kHeadingWindow));
  const auto chapter = patterns_.chapter->match(rest);
  if (!chapter || !group_text(rest, *chapter, 2) ||
      starts_dot_leader(rest.substr(static_cast<std::size_t>((*chapter)[1].second)))) {
    return std::nullopt;
  }
  const std::u32string_view numeral = *group_text(rest, *chapter, 1);
  if (!groups_.continues_chapter(numeral) || ends_as_citation_lead(text_.substr(0, heading))) return std::nullopt;
  return TrailingChapter{heading, numeral};
}

// The first chapter keyword at or after `from`. The bounds `from` is taken from only grow from one part
// heading to the next, so one forward search serves every part heading before the keyword it found, and
// a run of part headings with no chapter before them reads the text once.
std::size_t InlineHeadingScanner::chapter_keyword_from(std::size_t from) {
  if (!chapter_keyword_searched_ || from < chapter_keyword_searched_from_ ||
      (chapter_keyword_ != std::u32string_view::npos && chapter_keyword_ < from)) {
    chapter_keyword_ = text_.find(U"BAB", from);
    chapter_keyword_searched_from_ = from;
    chapter_keyword_searched_ = true;
  }
  return chapter_keyword_;
}

void InlineHeadingScanner::cut_at_chapter(const TrailingChapter& chapter) {
  keep(text_.substr(piece_start_, chapter.heading - piece_start_));
  groups_.advance_chapter(chapter.numeral);
  piece_start_ = chapter.heading;
}

void InlineHeadingScanner::cut_at_article(std::size_t title_start, std::size_t title_end, std::size_t pasal_start,
                                          std::size_t pasal_end) {
  keep(text_.substr(piece_start_, title_start - piece_start_));
  keep_headings(text_.substr(title_start, title_end - title_start));
  piece_start_ = pasal_start;
  scan_from_ = pasal_end;
}

std::optional<InlineHeadingScanner::Ahead> InlineHeadingScanner::article_after(std::size_t from) {
  // The headings come in text order, so one search serves every heading before the article it found.
  if (ahead_searched_ && (!ahead_ || ahead_->title_end >= from)) return ahead_;
  ahead_searched_ = true;
  ahead_.reset();
  const text::Pattern& pattern = *patterns_.article_heading_ahead;
  if (const auto found = pattern.search(subject_, {.pos = from})) {
    const auto [pasal_start, pasal_end] = (*found)[1];
    ahead_ = Ahead{static_cast<std::size_t>((*found)[0].first), static_cast<std::size_t>(pasal_start),
                   static_cast<std::size_t>(pasal_end)};
  }
  return ahead_;
}

// As the opening heading's guard reads a title, from running totals, so that no title is read twice.
bool InlineHeadingScanner::reads_as_prose(std::size_t from, std::size_t to) {
  if (word_totals_.empty()) count_words();
  const WordTotals& before = word_totals_[from];
  const WordTotals& upto = word_totals_[to];
  return regulation::reads_as_prose(upto.words - before.words, upto.capitalised - before.capitalised);
}

bool InlineHeadingScanner::no_lower_case(std::size_t from, std::size_t to) {
  if (word_totals_.empty()) count_words();
  return word_totals_[to].lower == word_totals_[from].lower;
}

// At the text's end from its last cased characters, which need no totals; elsewhere a search over the
// running totals, which never fall: the first index with all of them before it.
std::size_t InlineHeadingScanner::lower_case_end(std::size_t end) {
  if (end == text_.size()) return cased_ends().lower;
  if (word_totals_.empty()) count_words();
  const std::uint32_t total = word_totals_[end].lower;
  const auto begin = word_totals_.begin();
  const auto past = std::partition_point(begin, begin + static_cast<std::ptrdiff_t>(end),
                                         [total](const WordTotals& before) { return before.lower < total; });
  return static_cast<std::size_t>(past - begin);
}

void InlineHeadingScanner::count_words() {
  word_totals_.resize(text_.size() + 1);
  WordTotals totals;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    word_totals_[i] = totals;
    const char32_t c = text_[i];
    const bool starts_word = !text::is_python_space(c) && (i == 0 || text::is_python_space(text_[i - 1]));
    if (starts_word && is_alpha(c)) {
      ++totals.words;
      if (is_upper(c)) ++totals.capitalised;
    }
    if (is_lower_or_title(c)) ++totals.lower;
  }
  word_totals_[text_.size()] = totals;
}

// Whether the text from `from` on is blank or upper case (str.isupper()), from the last cased
// characters found once, so that no candidate reads the rest of the text again.
bool InlineHeadingScanner::upper_case_to_end(std::size_t from) {
  const CasedEnds& ends = cased_ends();
  const bool blank = strip(text_.substr(from)).empty();
  return ends.lower <= from && (blank || ends.upper > from);
}

const InlineHeadingScanner::CasedEnds& InlineHeadingScanner::cased_ends() {
  if (!last_cased_) {
    CasedEnds ends;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (is_upper(text_[i])) ends.upper = i + 1;
      if (is_lower_or_title(text_[i])) ends.lower = i + 1;
    }
    last_cased_ = ends;
  }
  return *last_cased_;
}

void InlineHeadingScanner::keep(std::u32string_view piece) {
  const std::u32string_view stripped = strip(piece);
  if (!stripped.empty()) parts_.emplace_back(stripped);
}

// A chapter or part title followed by the next level's heading: one piece per heading.
void InlineHeadingScanner::keep_headings(std::u32string_view headings) {
  std::size_t start = 0;
  for (const text::MatchSpans& found : patterns_.inner_structural_heading->find_all(headings)) {
    const auto [heading, heading_end] = found[engine_.inner_heading_group_];
    const std::u32string_view keyword =
        headings.substr(static_cast<std::size_t>(heading), static_cast<std::size_t>(heading_end - heading));
    const std::optional<std::int64_t> part = part_ordinal(keyword);
    // An upper-case part out of its chapter's order is words of a title ("BAB III BAGIAN KEDUA DARI IZIN").
    if (part && keyword.starts_with(U"BAGIAN") && !groups_.continues_part(*part)) continue;
    if (part) groups_.advance_part(*part);
    if (static_cast<std::size_t>(heading) <= start) continue;
    keep(headings.substr(start, static_cast<std::size_t>(heading) - start));
    start = static_cast<std::size_t>(heading);
  }
  keep(headings.substr(start));
}

}  // namespace kavo::regulation
