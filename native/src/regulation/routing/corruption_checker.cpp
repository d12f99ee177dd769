/*
 * Looks for scan damage in a regulation: chapter and article headings, gaps in the chapter
 * numbers, near-miss keywords, and odd characters in the title fields. The heading scans read an
 * element with a loose pattern and then a strict one; what the strict one rejects or reads
 * differently becomes a finding, unless it is page furniture, print style or an inserted article.
 * Cheap tests of place and first letter come before most patterns. Patterns and settings are fixed
 * at construction; the article scan's one running state is a flag held by the caller, which needs
 * the elements in order.
 */
#include "kavo/regulation/routing/corruption_checker.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "kavo/regulation/numerals.hpp"
#include "kavo/regulation/routing/similarity.hpp"
#include "kavo/regulation/text_ops.hpp"
#include "kavo/text/translate.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::regulation::routing {

namespace {

// These names match the constructor's lookups one for one. A pattern added there must be listed
// here too, or a caller that gathers its sources from pattern_names() will run into the exception
// in source_of.
constexpr std::string_view kPatternNames[] = {
    "_GLUED_CHAPTER_RE", "_LOOSE_CHAPTER_RE", "_INSERTED_CHAPTER_SUFFIX_RE", "_ARABIC_CHAPTER_RE", "_LOOSE_PASAL_RE",
    "_ROMAN_TOKEN_RE",   "_HAS_DIGIT_RE",               "_IMPOSSIBLE_TITLE_CHARS_RE", "_MIDWORD_PUNCT_RE",
    "_YEAR_LIKE_RE",     "CHAPTER_RE",                  "ARTICLE_ROMAN_RE",   "ARTICLE_HEADER_RE",
    "_MISREAD_PASAL_RE",
};

// The result refers into `sources`, so it is valid only as long as that map keeps the entry. A
// missing name throws instead of leaving a check switched off.
const PatternSource& source_of(const PatternSources& sources, std::string_view name) {
  const auto found = sources.find(name);
  if (found == sources.end()) {
    throw std::invalid_argument("the corruption checker needs the pattern " + std::string(name) +
                                "; pass it from the checker module and the regulation vocabulary");
  }
  return found->second;
}

std::unique_ptr<const text::Pattern> compile(const PatternSources& sources, std::string_view name) {
  const PatternSource& source = source_of(sources, name);
  return std::make_unique<const text::Pattern>(source.source, source.flags);
}


bool is_ascii_letter(char32_t c) noexcept { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

char32_t ascii_lower(char32_t c) noexcept { return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c; }

// The spans are offsets into the text that was matched, so `text` must be that same view and the
// group must have taken part in the match. The result borrows from it and copies nothing.
std::u32string_view group_text(std::u32string_view text, const text::MatchSpans& spans, std::size_t group) {
  const auto [start, end] = spans[group];
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool starts_with(std::u32string_view text, std::u32string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// str.isspace() of one character, without a table lookup for ASCII.
bool is_space(char32_t c) noexcept {
  // Python counts the separators 0x1C to 0x1F as spaces, which a plain C isspace does not.
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r') || (c >= 0x1C && c <= 0x1F);
  return text::is_python_space(c);
}

// The first run of non-space characters, trailing ':' and '.' removed.
std::u32string_view first_word(std::u32string_view text) {
  // Text that begins with a space gives an empty word, so callers strip the left side first.
  std::size_t end = 0;
  while (end < text.size() && !is_space(text[end])) ++end;
  std::u32string_view word = text.substr(0, end);
  while (!word.empty() && (word.back() == U':' || word.back() == U'.')) word.remove_suffix(1);
  return word;
}

// The callback is optional: without one, no element counts as furniture.
bool furniture(const ElementAccess& access, std::size_t index) { return access.is_furniture && access.is_furniture(index); }

std::u32string_view lstrip(std::u32string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_space(text[start])) ++start;
  return text.substr(start);
}

std::u32string_view stripped(std::span<const CheckedElement> elements, std::size_t i) { return strip(elements[i].text); }

std::size_t length_difference(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

// Print ends some article headings with a dot ("Pasal 5.") and sets some in capitals ("PASAL 5");
// neither is damage, and neither is the page-foot catchword that repeats a heading with an ellipsis
// ("Pasal 12…."). The article patterns read such a heading in its plain form.
constexpr std::u32string_view kCapitalKeyword = U"PASAL";
constexpr char32_t kEllipsis = U'\u2026';

bool is_closing_mark(char32_t c) noexcept { return c == U'.' || c == kEllipsis; }

bool is_printed_variant(std::u32string_view text) {
  // This cheap test spares the copy made by printed_heading_form for texts that have neither a
  // closing mark nor the capital keyword.
  return (!text.empty() && is_closing_mark(text.back())) || starts_with(text, kCapitalKeyword);
}

// A single dot closes a heading; more dots or an ellipsis make a catchword.
std::u32string printed_heading_form(std::u32string_view text) {
  std::u32string form(text);
  // "Pasal 12…." contains an ellipsis and loses both closing marks, while "Pasal 5." loses just
  // its one dot. A text ending in ".." is treated like the first.
  const bool catchword = form.find(kEllipsis) != std::u32string::npos ||
                         (form.size() >= 2 && form.ends_with(U".."));
  if (catchword) {
    while (!form.empty() && is_closing_mark(form.back())) form.pop_back();
  } else if (!form.empty() && form.back() == U'.') {
    form.pop_back();
  }
  // The P stays and the four letters after it are replaced, so "PASAL 5" becomes "Pasal 5" with
  // its length unchanged.
  if (starts_with(form, kCapitalKeyword)) form.replace(1, kCapitalKeyword.size() - 1, U"asal");
  return form;
}

// Older print sets a chapter heading in title case ("Bab  I."); the chapter pattern reads it in capitals.
constexpr std::u32string_view kTitleCaseChapterKeyword = U"Bab";

std::u32string chapter_heading_form(std::u32string_view text) {
  std::u32string form(text);
  // Both keywords have three letters, so offsets in the form equal offsets in the original text.
  // Spacing and closing dot are left for the pattern to judge.
  if (starts_with(form, kTitleCaseChapterKeyword)) form.replace(0, kTitleCaseChapterKeyword.size(), U"BAB");
  return form;
}

// An article inserted by an amending article is numbered with a letter after the number, in older print
// in lower case ("Pasal 4a."), and follows the amending directive or another inserted article of the
// same amending article; a consolidated text keeps it right after its base article. The base's number.
std::optional<std::int64_t> inserted_article_base(std::u32string_view text) {
  // Cuts five characters without looking at them, so the caller must already know that the text
  // opens with the keyword. "Pasal 4a." becomes "4a.", then "4a", and gives 4.
  std::u32string_view rest = lstrip(text.substr(std::min(text.size(), kCapitalKeyword.size())));
  if (!rest.empty() && rest.back() == U'.') rest.remove_suffix(1);
  // The minimum of two characters leaves at least one before the letter; without it a lone "a"
  // would reach the digit test as an empty string, which all_of accepts. Capital suffixes such as
  // "4A" are not taken as insertions here.
  if (rest.size() < 2 || rest.back() < U'a' || rest.back() > U'z') return std::nullopt;
  rest.remove_suffix(1);
  if (!std::all_of(rest.begin(), rest.end(), text::is_ascii_digit)) return std::nullopt;
  return decimal_value(rest);
}

// A footnote mark of one or two asterisks closes a title line ("SEBAGAI UNDANG-UNDANG *)"): with its
// bracket wherever the title's lines were joined, without it at the title's end.
bool is_footnote_mark(std::u32string_view text, std::size_t at) {
  constexpr std::size_t kLongestMark = 2;
  // Both loops grow the run of asterisks around `at` and stop once it holds three, which is enough
  // to reject it without walking a long row of them.
  std::size_t start = at, end = at;
  while (start > 0 && text[start - 1] == U'*' && end - start <= kLongestMark) --start;
  while (end < text.size() && text[end] == U'*' && end - start <= kLongestMark) ++end;
  if (end - start > kLongestMark) return false;
  const bool bracket = end < text.size() && text[end] == U')';
  const std::u32string_view after = text.substr(end + (bracket ? 1 : 0));
  const std::size_t next = after.find_first_not_of(U" \t");
  if (next == std::u32string_view::npos || after[next] == U'\n') return true;
  // With more text on the same line, only a bracketed mark directly followed by a space counts:
  // "*) TENTANG" passes, "* TENTANG" does not.
  return bracket && is_space(after.front());
}

// A ministry's slash number writes its codes with dots ("41/PER/M.KOMINFO/10/2009"): punctuation inside a
// word of the number is print. Matches come left to right, so each word is measured once.
class SlashNumberWords {
 public:
  explicit SlashNumberWords(std::u32string_view text) : text_(text) {}

  bool holds(std::size_t start, std::size_t end) {
    // A match that starts before the end of the measured word reuses the stored answer. This is
    // right only while starts never go backwards, so a new series of matches needs a new object.
    if (start >= word_end_) {
      word_start_ = start;
      while (word_start_ > 0 && !is_space(text_[word_start_ - 1])) --word_start_;
      word_end_ = std::max(end, start + 1);
      while (word_end_ < text_.size() && !is_space(text_[word_end_])) ++word_end_;
      slash_ = text_.substr(word_start_, word_end_ - word_start_).find(U'/') != std::u32string_view::npos;
    }
    return slash_;
  }

 private:
  std::u32string_view text_;
  std::size_t word_start_ = 0, word_end_ = 0;
  bool slash_ = false;
};

// Straight double quotes printed in pairs quote a name ("TREATY OF ..."); an odd one out is damage.
bool quotes_pair(std::u32string_view text) {
  // Zero quotes count as paired. Only the number is tested, so one stray quote in the text makes
  // every quote in it a candidate for a finding.
  return std::count(text.begin(), text.end(), U'"') % 2 == 0;
}

// Whether the element before `i` leaves a sentence open, so that a "Pasal 4."
// at `i` is the reference ending it rather than a damaged heading. A heading
// opens no sentence: one the tagger found, one in capitals ("KETENTUAN UMUM")
// or a lone article header.
bool continues_sentence(std::span<const CheckedElement> elements, std::size_t i, const text::Pattern& article_heading) {
  if (i == 0 || elements[i - 1].is_heading) return false;
  const std::u32string_view previous = stripped(elements, i - 1);
  if (previous.empty() || is_upper_text(previous) || article_heading.match(previous)) return false;
  const char32_t last = previous.back();
  // Only the last character decides: a full stop, colon or semicolon closes the sentence, while a
  // comma or a plain word leaves it open.
  return last != U'.' && last != U':' && last != U';';
}

// The directive of an amending article names its verb ("ditambah lagi sebagai berikut:", "diubah dan
// ditambah sehingga berbunyi:") and ends in a colon; the verb stands within the directive's last words.
constexpr std::u32string_view kAmendingVerbStems[] = {U"diubah", U"ditambah", U"disisip"};
constexpr std::size_t kDirectiveTailLength = 300;

bool ends_amending_directive(std::span<const CheckedElement> elements, std::size_t i) {
  const std::u32string_view text = stripped(elements, i);
  if (text.empty() || text.back() != U':') return false;
  // Only the end of a long element is copied and lowered: of 1000 characters, the last 300. A verb
  // earlier in the article's text therefore does not turn a closing colon into an amending
  // directive. The stems are found inside longer words as well.
  std::u32string tail(text.substr(text.size() > kDirectiveTailLength ? text.size() - kDirectiveTailLength : 0));
  std::transform(tail.begin(), tail.end(), tail.begin(), ascii_lower);
  return std::any_of(std::begin(kAmendingVerbStems), std::end(kAmendingVerbStems),
                     [&tail](std::u32string_view stem) { return tail.find(stem) != std::u32string::npos; });
}

}  // namespace

// Reads the letter a pattern must start with from its source, "^" followed by an ASCII letter. Any
// other opening gives no letter, which turns the filter off. The letter has to be mandatory: with
// a pattern like "^a?b", or one with a second alternative, the filter would drop texts that the
// pattern matches.
CorruptionChecker::LeadLetter CorruptionChecker::LeadLetter::of(const PatternSource& source) {
  const std::u32string_view text = source.source;
  if (text.size() < 2 || text[0] != U'^' || !is_ascii_letter(text[1])) return {};
  return {text[1], (source.flags & text::kIgnoreCase) != 0};
}

bool CorruptionChecker::LeadLetter::admits(std::u32string_view text) const noexcept {
  // The filter may only reject what the pattern surely rejects. With no letter, an empty text or a
  // non-ASCII first character it therefore says yes and leaves the decision to the pattern.
  if (!letter || text.empty() || text.front() > 0x7F) return true;
  return caseless ? ascii_lower(text.front()) == ascii_lower(*letter) : text.front() == *letter;
}

// Each lead letter is taken from the same source as its loose pattern, so a changed pattern
// changes its filter with it. The first name missing from `sources` makes construction throw.
CorruptionChecker::CorruptionChecker(const PatternSources& sources, CheckerSettings settings)
    : settings_(std::move(settings)),
      chapter_lead_(LeadLetter::of(source_of(sources, "_LOOSE_CHAPTER_RE"))),
      pasal_lead_(LeadLetter::of(source_of(sources, "_LOOSE_PASAL_RE"))),
      glued_chapter_(compile(sources, "_GLUED_CHAPTER_RE")),
      loose_chapter_(compile(sources, "_LOOSE_CHAPTER_RE")),
      inserted_chapter_suffix_(compile(sources, "_INSERTED_CHAPTER_SUFFIX_RE")),
      arabic_chapter_(compile(sources, "_ARABIC_CHAPTER_RE")),
      loose_pasal_(compile(sources, "_LOOSE_PASAL_RE")),
      roman_token_(compile(sources, "_ROMAN_TOKEN_RE")),
      has_digit_(compile(sources, "_HAS_DIGIT_RE")),
      impossible_title_chars_(compile(sources, "_IMPOSSIBLE_TITLE_CHARS_RE")),
      midword_punct_(compile(sources, "_MIDWORD_PUNCT_RE")),
      year_like_(compile(sources, "_YEAR_LIKE_RE")),
      chapter_(compile(sources, "CHAPTER_RE")),
      article_roman_(compile(sources, "ARTICLE_ROMAN_RE")),
      article_header_(compile(sources, "ARTICLE_HEADER_RE")),
      misread_pasal_(compile(sources, "_MISREAD_PASAL_RE")) {}

std::vector<std::string_view> CorruptionChecker::pattern_names() {
  return {std::begin(kPatternNames), std::end(kPatternNames)};
}

CorruptionFindings CorruptionChecker::find_corruption(std::span<const CheckedElement> elements,
                                                      std::u32string_view title, std::u32string_view about,
                                                      const ElementAccess& access) const {
  // The three element scans share one pass.
  CorruptionFindings findings;
  // Remembers from one element to the next that an amending article's insertions are running.
  // glued_pasal_finding both sets and clears it, so that method has to be called for every
  // element, in order, even where the other scans find something.
  bool inside_insertion = false;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (auto found = glued_pasal_finding(elements, i, access, inside_insertion)) {
      findings.glued_pasal.push_back(std::move(*found));
    }
    if (auto found = chapter_header_finding(elements, i, access)) findings.corrupted_chapters.push_back(std::move(*found));
    if (auto found = keyword_finding(elements, i, access)) findings.keyword_scan_error.push_back(std::move(*found));
  }
  // Gaps depend on the last chapter counted rather than on a single element, so this scan walks
  // the elements by itself.
  findings.chapter_gaps = find_chapter_sequence_gaps(elements);
  findings.corrupt_title_chars = find_corrupt_title_chars(title, about);
  return findings;
}

// Runs the chapter check alone and gives the same findings as the `corrupted_chapters` of
// find_corruption, since both rest on chapter_header_finding.
std::vector<ChapterHeaderFinding> CorruptionChecker::find_corrupted_chapter_headers(
    std::span<const CheckedElement> elements, const ElementAccess& access) const {
  std::vector<ChapterHeaderFinding> findings;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (auto found = chapter_header_finding(elements, i, access)) findings.push_back(std::move(*found));
  }
  return findings;
}

std::optional<ChapterHeaderFinding> CorruptionChecker::chapter_header_finding(std::span<const CheckedElement> elements,
                                                                             std::size_t i,
                                                                             const ElementAccess& access) const {
  if (!may_head_chapter(elements, i)) return std::nullopt;
  const std::u32string_view text = stripped(elements, i);
  const auto loose = loose_chapter_->match(text);
  if (!loose) return std::nullopt;
  const std::u32string_view full_token = group_text(text, *loose, 1);
  // Arabic chapter numbers and inserted-chapter suffixes are accepted numbering, so they leave
  // before the strict comparison, which could otherwise report them as damage.
  if (arabic_chapter_->match(full_token) || inserted_chapter_suffix_->match(full_token)) return std::nullopt;
  std::optional<std::u32string> matched_token;
  const std::u32string form = chapter_heading_form(text);
  if (const auto strict = chapter_->match(form)) matched_token = std::u32string(group_text(form, *strict, 1));
  // A strict match is not enough; it must also read the whole token. If the loose pattern took
  // "IIl" and the strict one only "II", the heading is reported with both. The furniture callback
  // is asked last, when a finding is otherwise certain.
  if ((matched_token && *matched_token == full_token) || furniture(access, i)) return std::nullopt;
  return ChapterHeaderFinding{i, std::u32string(text), std::u32string(full_token), std::move(matched_token)};
}

// Compares each counted chapter with the one counted before it. Chapter 2 followed by chapter 5
// gives one finding that lists 3 and 4 and the indexes of both headings. A repeated or lower
// number is no gap, and missing chapters before the first one counted are not reported.
std::vector<ChapterGapFinding> CorruptionChecker::find_chapter_sequence_gaps(
    std::span<const CheckedElement> elements) const {
  std::vector<ChapterGapFinding> findings;
  std::optional<std::int64_t> previous;
  std::size_t previous_index = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    std::optional<std::int64_t> number;
    if (elements[i].is_chapter_header) {
      number = elements[i].chapter_number;
    } else if (const auto glued = glued_chapter_number(elements, i); glued && *glued == previous.value_or(0) + 1) {
      // A glued heading counts only when it continues the sequence: after chapter 3 it must read
      // 4, and with no previous number it must read 1. Any other value is ignored, so a doubtful
      // reading cannot create a gap of its own.
      number = glued;
    } else {
      continue;
    }
    if (number && previous && *number > *previous + 1) {
      ChapterGapFinding gap{previous_index, i, {}};
      for (std::int64_t missing = *previous + 1; missing < *number; ++missing) gap.missing_chapter_numbers.push_back(missing);
      findings.push_back(std::move(gap));
    }
    // A chapter header without a number clears `previous`, so no gap is measured across it and the
    // next numbered header starts a new comparison.
    previous = number;
    previous_index = i;
  }
  return findings;
}

bool CorruptionChecker::may_head_chapter(std::span<const CheckedElement> elements, std::size_t i) const {
  const HeadingPlace& place = elements[i].place;
  // The letter test skips leading spaces because the patterns later run on the stripped text. A
  // chapter heading is looked for only in the body and not after its last article.
  return place.in_body && place.before_last_article && chapter_lead_.admits(lstrip(elements[i].text));
}

std::optional<std::int64_t> CorruptionChecker::glued_chapter_number(std::span<const CheckedElement> elements,
                                                                    std::size_t i) const {
  if (!may_head_chapter(elements, i)) return std::nullopt;
  const std::u32string_view text = stripped(elements, i);
  const auto glued = glued_chapter_->match(text);
  if (!glued) return std::nullopt;
  // An unreadable numeral gives no value, just as a failed match does, so the caller treats both
  // as no chapter.
  return parse_roman_numeral(group_text(text, *glued, 1));
}

// Returns no kind both for text that is no article heading and for a sound heading. The loose
// pattern finds the number token, and the token chooses the strict pattern, Roman or Arabic, that
// the heading must satisfy. Expects stripped text.
std::optional<GluedKind> CorruptionChecker::classify_glued_pasal(std::u32string_view text) const {
  if (!pasal_lead_.admits(text)) return std::nullopt;
  const auto loose = loose_pasal_->match(text);
  if (!loose) return std::nullopt;
  const std::u32string_view token = group_text(text, *loose, 1);
  const bool roman = roman_token_->match(token).has_value();
  // A token that is neither Roman nor holds a digit is an ordinary word after the keyword, so
  // there is no heading to judge.
  if (!roman && !has_digit_->search(token)) return std::nullopt;
  const text::Pattern& heading = roman ? *article_roman_ : *article_header_;
  // The text is tried as it stands first, and its plain form only for printed variants, so "PASAL
  // 5" gets a second chance as "Pasal 5" before it counts as damaged.
  if (heading.match(text) || (is_printed_variant(text) && heading.match(printed_heading_form(text)))) {
    return std::nullopt;
  }
  return roman ? GluedKind::kRoman : GluedKind::kNumeral;
}

std::vector<GluedPasalFinding> CorruptionChecker::find_glued_pasal_headers(std::span<const CheckedElement> elements,
                                                                           const ElementAccess& access) const {
  std::vector<GluedPasalFinding> findings;
  bool inside_insertion = false;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (auto found = glued_pasal_finding(elements, i, access, inside_insertion)) findings.push_back(std::move(*found));
  }
  return findings;
}

// Accepts a misspelled or glued heading only if its number fits between the chosen articles around
// it. With article 6 before and 8 after, only 7 passes; with none before, the lower bound is 0.
// Without a later article there is no upper bound, and the answer is no.
bool CorruptionChecker::misread_heading_fills_gap(std::u32string_view text, const HeadingPlace& place) const {
  if (!place.article_after) return false;
  const auto fills_gap = [&](const text::MatchSpans& misread) {
    const std::u32string_view word = group_text(text, misread, 1);
    const bool glued = group_text(text, misread, 2).empty();
    std::size_t differences = 0;
    for (std::size_t k = 0; k < word.size(); ++k) {
      // The word is compared letter by letter with the five-letter keyword, so the pattern's first
      // group must not be longer than that.
      differences += ascii_lower(word[k]) != ascii_lower(kCapitalKeyword[k]);
    }
    // One wrong letter is allowed, as in "Pasai 7". With no wrong letter the number must be glued
    // on, as in "Pasal7"; a correct "Pasal 7" is no misreading.
    if (differences > 1 || (differences == 0 && !glued)) return false;
    const std::int64_t number = decimal_value(group_text(text, misread, 3));
    return number > place.article_before.value_or(0) && number < *place.article_after;
  };
  const std::vector<text::MatchSpans> lines = misread_pasal_->find_all(text);
  return std::any_of(lines.begin(), lines.end(), fills_gap);
}

std::optional<GluedPasalFinding> CorruptionChecker::glued_pasal_finding(std::span<const CheckedElement> elements,
                                                                       std::size_t i, const ElementAccess& access,
                                                                       bool& inside_insertion) const {
  // A heading of the document's own hierarchy ends the amending article.
  if (elements[i].is_heading) inside_insertion = false;
  const HeadingPlace& place = elements[i].place;
  // This exit stands after the flag has been cleared, so a chosen heading or one outside the body
  // still ends a running insertion.
  if (!place.in_body || place.chosen_heading) return std::nullopt;
  const std::u32string_view text = stripped(elements, i);
  // Comes before the lead-letter filter because the misread letter may be the first one, and the
  // filter could then drop the heading unseen.
  if (misread_heading_fills_gap(text, place) && !furniture(access, i) &&
      !continues_sentence(elements, i, *loose_pasal_)) {
    return GluedPasalFinding{i, std::u32string(text), GluedKind::kNumeral};
  }
  if (!pasal_lead_.admits(text)) return std::nullopt;
  const auto kind = classify_glued_pasal(text);
  if (!kind || furniture(access, i) || continues_sentence(elements, i, *loose_pasal_)) return std::nullopt;
  const auto base = *kind == GluedKind::kNumeral ? inserted_article_base(text) : std::nullopt;
  // The first insertion needs the directive in the element just before it; later ones pass on the
  // flag alone. After "ditambah sebagai berikut:", both "Pasal 4a." and "Pasal 4b." are left out
  // of the findings.
  if (base && (inside_insertion || (i > 0 && ends_amending_directive(elements, i - 1)))) {
    inside_insertion = true;
    return std::nullopt;
  }
  // "Pasal 4a." right after article 4 is the consolidated case. Testing `base` first matters: two
  // empty optionals compare equal, which would hide damaged headings that stand before the first
  // article.
  if (base && base == place.article_before) return std::nullopt;
  return GluedPasalFinding{i, std::u32string(text), *kind};
}

// Returns an index into `settings_.keywords`. Only words in capitals are judged, so the same word
// in running text is left alone.
std::optional<std::size_t> CorruptionChecker::match_scan_error_keyword(std::u32string_view word) const {
  if (word.empty() || !is_upper_text(word)) return std::nullopt;
  // A word that spells out a keyword (older spellings are keywords too) is no near-miss of another.
  for (const std::u32string& keyword : settings_.keywords) {
    if (starts_with(word, keyword)) return std::nullopt;
  }
  // The first keyword that reaches the threshold wins, not the most similar one, so the order of
  // the keywords in the settings affects the result. The length test skips the costlier ratio for
  // words that differ too much in size.
  for (std::size_t k = 0; k < settings_.keywords.size(); ++k) {
    const std::u32string_view keyword = settings_.keywords[k];
    if (length_difference(word.size(), keyword.size()) > settings_.max_len_diff) continue;
    if (similarity_ratio(word, keyword) >= settings_.similarity_threshold) return k;
  }
  return std::nullopt;
}

std::vector<KeywordFinding> CorruptionChecker::find_keyword_scan_error(std::span<const CheckedElement> elements,
                                                                      const ElementAccess& access) const {
  std::vector<KeywordFinding> findings;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (auto found = keyword_finding(elements, i, access)) findings.push_back(std::move(*found));
  }
  return findings;
}

std::optional<KeywordFinding> CorruptionChecker::keyword_finding(std::span<const CheckedElement> elements, std::size_t i,
                                                                 const ElementAccess& access) const {
  if (elements[i].is_explanation) return std::nullopt;
  const std::u32string_view lead = lstrip(elements[i].text);
  if (lead.empty()) return std::nullopt;
  const std::u32string_view word = first_word(lead);
  const auto keyword = match_scan_error_keyword(word);
  if (!keyword || furniture(access, i)) return std::nullopt;
  // The ratio is computed again from the same word and keyword that passed the threshold, because
  // the match hands back only the index.
  return KeywordFinding{i, std::u32string(stripped(elements, i)), *keyword,
                        similarity_ratio(word, settings_.keywords[*keyword])};
}

std::vector<TitleCharFinding> CorruptionChecker::find_char_corruption(std::u32string_view text) const {
  std::vector<TitleCharFinding> findings;
  // One flag per character keeps the two patterns from reporting the same place twice. The
  // impossible characters run first and so win an overlap.
  std::vector<bool> claimed(text.size(), false);
  const std::pair<TitleCharKind, const text::Pattern*> patterns[] = {
      {TitleCharKind::kImpossibleChar, impossible_title_chars_.get()},
      {TitleCharKind::kMidwordPunctuation, midword_punct_.get()},
  };
  const bool paired_quotes = quotes_pair(text);
  for (const auto& [kind, pattern] : patterns) {
    // Made anew for each pattern, because its cached word is valid only for matches coming from
    // left to right.
    SlashNumberWords slash_numbers(text);
    for (const auto& [start_, end_] : pattern->find_all_spans(text)) {
      const auto start = static_cast<std::size_t>(start_);
      const auto end = static_cast<std::size_t>(end_);
      // An exempted match leaves its characters unclaimed, so the second pattern can still report
      // them.
      if (kind == TitleCharKind::kImpossibleChar &&
          ((paired_quotes && text[start] == U'"') || (text[start] == U'*' && is_footnote_mark(text, start)))) {
        continue;
      }
      if (kind == TitleCharKind::kMidwordPunctuation && slash_numbers.holds(start, end)) continue;
      if (std::any_of(claimed.begin() + static_cast<std::ptrdiff_t>(start),
                      claimed.begin() + static_cast<std::ptrdiff_t>(end), [](bool taken) { return taken; })) {
        continue;
      }
      std::fill(claimed.begin() + static_cast<std::ptrdiff_t>(start), claimed.begin() + static_cast<std::ptrdiff_t>(end),
                true);
      // The comparison keeps the unsigned subtraction from wrapping: with a start of 3 and 10
      // context characters, the excerpt begins at 0.
      const std::size_t from = start > settings_.context_chars ? start - settings_.context_chars : 0;
      const std::size_t to = std::min(text.size(), end + settings_.context_chars);
      findings.push_back({kind, std::u32string(text.substr(start, end - start)), std::u32string(text.substr(from, to - from))});
    }
  }
  return findings;
}

std::vector<TitleCharFinding> CorruptionChecker::find_year_o_corruption(std::u32string_view text) const {
  std::vector<TitleCharFinding> findings;
  for (const auto& [start, end] : year_like_->find_all_spans(text)) {
    const std::u32string token(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    // The pattern reads letters where digits belong (O, I, l, ...); a token of digits alone is sound.
    if (!std::all_of(token.begin(), token.end(), text::is_ascii_digit)) {
      // The token serves as its own context, so unlike the findings above this one carries no
      // surrounding text.
      findings.push_back({TitleCharKind::kLetterOInYear, token, token});
    }
  }
  return findings;
}

std::vector<FieldFinding> CorruptionChecker::find_corrupt_title_chars(std::u32string_view title,
                                                                      std::u32string_view about) const {
  std::vector<FieldFinding> findings;
  const std::u32string_view fields[] = {title, about};
  // The index stored with a finding is 0 for the title and 1 for `about`. The character and year
  // checks do not share their claims, so one damaged spot can appear under both.
  for (std::size_t field = 0; field < 2; ++field) {
    for (auto& finding : find_char_corruption(fields[field])) findings.push_back({field, std::move(finding)});
    for (auto& finding : find_year_o_corruption(fields[field])) findings.push_back({field, std::move(finding)});
  }
  return findings;
}

}  // namespace kavo::regulation::routing
