#include <algorithm>
#include <array>

#include "article_choice_parts.hpp"
#include "kavo/regulation/numerals.hpp"
#include "kavo/regulation/text_ops.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::regulation {

namespace {

// Longer numbers are no article's.
constexpr std::size_t kMaxNumberDigits = 6;

constexpr int kLineStart = 4;
constexpr int kAfterTitleWord = 1;
constexpr int kAfterCitationLead = -3;
constexpr int kAloneOnLine = 2;
constexpr int kBeforeClause = 1;  // "(1)" or a list
constexpr int kBeforeCitationText = -5;
// A revocation article opens with the instrument it revokes; a citation names one more often.
constexpr int kBeforeInstrument = -3;

// The words a citation follows ("sebagaimana dimaksud dalam Pasal 44"), lower case.
constexpr std::array<std::u32string_view, 15> kCitationLeads{
    U"dalam", U"pada",     U"dimaksud",  U"dan",      U"atau",        U"serta",  U"tentang", U"dengan",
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

bool is_closing_quotation_mark(char32_t c) noexcept { return c == U'"' || c == U'\u201d'; }

// A quoted text's closing mark and a comma ('... Pemerintah",'): a scan's reading of the mark and full stop.
bool closes_quotation_with_comma(std::u32string_view text, std::size_t end) noexcept {
  return end >= 2 && text[end - 1] == U',' && is_closing_quotation_mark(text[end - 2]);
}

// A sentence's end closed by the quotation mark of the text it quoted ('... terutang." Pasal II').
bool closes_quotation(std::u32string_view text, std::size_t end) noexcept {
  return (end >= 2 && is_closing_quotation_mark(text[end - 1]) &&
          std::u32string_view(U".;\u2026").find(text[end - 2]) != std::u32string_view::npos) ||
         closes_quotation_with_comma(text, end);
}

void read_lead(std::u32string_view text, std::size_t start, bool after_lead, ArticleCandidate& candidate) {
  const std::size_t end = skip_blanks_back(text, start);
  if (end == 0 || is_line_boundary(text[end - 1])) {
    candidate.line_start = true;
    // "... sebagaimana dimaksud dalam\nPasal 3 ...": the line before ends as a citation's lead.
    const bool cited = end == 0 ? after_lead : ends_as_citation_lead(text.substr(0, end));
    candidate.lead = cited ? kLineStart + kAfterCitationLead : kLineStart;
    return;
  }
  if (closes_clause(text[end - 1]) || closes_quotation(text, end) || page_number_ends_at(text, end)) {
    candidate.lead = kAfterClosedText;
  } else if (ends_as_citation_lead(text.substr(0, end))) {
    candidate.lead = kAfterCitationLead;
  } else if (const std::u32string_view word = word_before(text, end); !word.empty()) {
    const std::u32string lower = to_lower(word);
    const std::size_t before_word = skip_blanks_back(text, end - word.size());
    if ((lower == U"jelas" && to_lower(word_before(text, before_word)) == U"cukup") || word == U"PASAL") {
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

// "Undang-undang ini", "Peraturan Otoritas Jasa Keuangan ini", "Peraturan Badan Pengawas Obat dan Makanan
// ini": the regulation itself, as its closing articles name it, by its kind's capitalised name then "ini".
// A citation's name runs into its number instead ("Peraturan Pemerintah Nomor 5").
bool names_itself(std::u32string_view text, std::size_t start) {
  constexpr int kNameWords = 12;
  std::size_t i = start;
  for (int word = 0; word < kNameWords && i < text.size(); ++word) {
    const std::size_t word_start = i;
    while (i < text.size() && (is_alpha(text[i]) || text[i] == U'-' || text[i] == U'/')) ++i;
    if (i == word_start) return false;
    const std::u32string lower = to_lower(text.substr(word_start, i - word_start));
    if (lower == U"ini") return true;
    if (!is_upper(text[word_start]) && lower != U"dan") return false;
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

bool is_ascii_upper(char32_t c) noexcept { return c >= U'A' && c <= U'Z'; }

// The end of an inserted article's letter that follows its number's digits at `at`: glued to them in
// capitals ("81A"), after a hyphen in either case ("7-a"), or a capital after one blank, a word of its
// own ("148 A"); `at` where none stands.
std::size_t inserted_letter_end(std::u32string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  if (is_ascii_upper(text[at])) return at + 1;
  const bool hyphen = text[at] == U'-';
  if (!hyphen && text[at] != U' ' && text[at] != U'\t') return at;
  if (at + 1 >= text.size() || !(is_ascii_upper(text[at + 1]) || (hyphen && is_ascii_lower(text[at + 1])))) return at;
  if (at + 2 < text.size() && (is_alnum(text[at + 2]) || text[at + 2] == U'_')) return at;
  return at + 2;
}

// The number after the keyword at `keyword_end`, as [start, end) of its digits and letter.
std::optional<std::pair<std::size_t, std::size_t>> number_after(std::u32string_view text, std::size_t keyword_end) {
  std::size_t i = keyword_end;
  while (i < text.size() && text::is_python_space(text[i])) ++i;
  if (i == keyword_end) return std::nullopt;
  const std::size_t start = i;
  while (i < text.size() && text::is_ascii_digit(text[i])) ++i;
  if (i == start) {
    // A scan's "l" for an I, or a letter in lower case, stands in a Roman numeral ("Pasal Il.", "Pasal Iv").
    while (i < text.size() && std::u32string_view(U"IVXLCDMlivx").find(text[i]) != std::u32string_view::npos) ++i;
  } else {
    i = inserted_letter_end(text, i);
  }
  if (i == start || (i < text.size() && is_alnum(text[i]))) return std::nullopt;
  return std::pair{start, i};
}

// A scan's reading of the number after the keyword at `keyword_end` with capitals for digits ("1O",
// "2I", "1O1"): O for 0, I for 1. Its value and end; none where no capital stands for a digit, where the
// number opens with no digit, or where it runs on into a word.
std::optional<std::pair<std::int64_t, std::size_t>> misread_number(std::u32string_view text, std::size_t keyword_end) {
  std::size_t i = keyword_end;
  while (i < text.size() && text::is_python_space(text[i])) ++i;
  if (i == keyword_end || i == text.size() || !text::is_ascii_digit(text[i])) return std::nullopt;
  const std::size_t start = i;
  std::int64_t value = 0;
  bool misread = false;
  for (; i < text.size() && i - start <= kMaxNumberDigits; ++i) {
    const char32_t c = text[i];
    if (text::is_ascii_digit(c)) {
      value = value * 10 + (c - U'0');
    } else if (c == U'O' || c == U'I') {
      misread = true;
      value = value * 10 + (c == U'O' ? 0 : 1);
    } else {
      break;
    }
  }
  if (!misread || i - start > kMaxNumberDigits || (i < text.size() && is_alnum(text[i]))) return std::nullopt;
  return std::pair{value, i};
}

// Past a scan's comma that ends a heading's line ("Pasal I,"), where one stands at `end`.
std::size_t comma_line_end(std::u32string_view text, std::size_t end) {
  const std::size_t comma = skip_blanks(text, end);
  if (comma - end > 1 || comma == text.size() || text[comma] != U',') return end;
  const std::size_t next = skip_blanks(text, comma + 1);
  return next == text.size() || is_line_boundary(text[next]) ? comma + 1 : end;
}

}  // namespace

bool ends_as_citation_lead(std::u32string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text::is_python_space(text[end - 1])) --end;
  if (end == 0) return false;
  if (text[end - 1] == U',') return !closes_quotation_with_comma(text, end);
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
  if (i == 0 || !is_page_number_dash(text[i - 1])) return false;
  // Dashes between the digits of one date ("17-8-1945", "17 - 8 - 1945") frame no page number.
  const std::size_t before = skip_blanks_back(text, i - 1);
  const std::size_t after = skip_blanks(text, end);
  return !(before > 0 && text::is_ascii_digit(text[before - 1]) && after < text.size() &&
           text::is_ascii_digit(text[after]));
}

int ArticleCandidate::evidence(bool elucidation) const noexcept {
  if (!explained) return lead + follower;
  return lead + (elucidation ? kAloneOnLine : kBeforeCitationText);
}

std::vector<ArticleCandidate> find_article_candidates(std::u32string_view text, std::size_t text_index,
                                                     bool after_lead) {
  std::vector<ArticleCandidate> candidates;
  std::size_t clause_start = 0;  // after the last sentence or clause end or line break
  for (std::size_t i = 0; i + 5 <= text.size(); ++i) {
    if (closes_clause(text[i])) clause_start = i + 1;
    const std::u32string_view here = text.substr(i, 5);
    if (here != kKeywords[0] && here != kKeywords[1]) continue;
    if (i > 0 && is_alnum(text[i - 1])) continue;
    const auto number = number_after(text, i + 5);
    const bool plain = number && text::is_ascii_digit(text[number->first]);
    const auto misread = misread_number(text, i + 5);
    if (!plain && !misread) continue;
    ArticleCandidate candidate;
    candidate.at = {text_index, i};
    std::size_t end = misread ? misread->second : 0;
    if (plain) {
      const std::u32string_view digits = text.substr(number->first, number->second - number->first);
      const std::size_t digit_count = std::min(digits.find_first_not_of(U"0123456789"), digits.size());
      if (digit_count > kMaxNumberDigits) continue;
      candidate.value = decimal_value(digits.substr(0, digit_count));
      candidate.letter = digit_count == digits.size() ? U'\0' : digits.back();
      end = number->second;
    }
    read_lead(text, i, after_lead, candidate);
    if (candidates.empty() || clause_start > candidates.back().at.offset) candidate.clause_start = clause_start;
    read_follower(text, end, candidate);
    if (plain) candidates.push_back(candidate);
    if (misread) {
      candidate.value = misread->first;
      candidate.letter = U'\0';
      candidate.misread = plain;
      candidates.push_back(candidate);
    }
    i = end - 1;
  }
  return candidates;
}

std::optional<RomanHeading> read_roman_heading(std::u32string_view text, std::size_t keyword) {
  if (keyword + 5 > text.size()) return std::nullopt;
  const std::u32string_view here = text.substr(keyword, 5);
  if (here != kKeywords[0] && here != kKeywords[1]) return std::nullopt;
  if (keyword > 0 && is_alnum(text[keyword - 1])) return std::nullopt;
  const std::size_t start = skip_blanks(text, keyword + 5);
  if (start == keyword + 5) return std::nullopt;
  const std::u32string_view word = word_at(text, start);
  if (word == U"Tunggal" || word == U"TUNGGAL" || word == U"tunggal") {
    return RomanHeading{1, start + word.size(), std::nullopt, true};
  }
  const auto number = number_after(text, keyword + 5);
  if (!number || text::is_ascii_digit(text[number->first])) return std::nullopt;
  const std::vector<std::int64_t> readings =
      scanned_roman_readings(text.substr(number->first, number->second - number->first));
  if (readings.empty()) return std::nullopt;
  RomanHeading heading{readings.front(), number->second, std::nullopt};
  if (readings.size() > 1) heading.misread = readings[1];
  return heading;
}

std::optional<std::u32string> scanned_roman_heading(std::u32string_view text, std::int64_t previous) {
  const std::u32string_view heading = strip(text);
  const auto end = roman_heading_end(heading);
  if (!end || *end != heading.size()) return std::nullopt;
  const auto roman = read_roman_heading(heading, 0);
  // The reading the chain took at a place it chose, which may follow a numeral printed twice: the scan's
  // misread value where that goes on and the numeral's own neither goes on nor repeats the one before.
  const bool misread = roman->misread && roman_goes_on(*roman->misread, previous, true) &&
                       !roman_goes_on(roman->value, previous, true) && roman->value != previous;
  return roman_numeral_text(misread ? *roman->misread : roman->value);
}

bool opens_with_single_article_heading(std::u32string_view text) {
  const auto heading = read_roman_heading(strip(text), 0);
  return heading && heading->single;
}

std::optional<std::size_t> roman_heading_end(std::u32string_view text) {
  const auto heading = read_roman_heading(text, 0);
  if (!heading) return std::nullopt;
  std::size_t end = heading->end;
  const std::size_t dot = skip_blanks(text, end);
  if (dot < text.size() && text[dot] == U'.' && dot - end <= 1) return dot + 1;
  // A scan's comma for the dot at the line's end ("Pasal I,").
  return comma_line_end(text, end);
}

std::vector<ArticleCandidate> find_roman_candidates(std::span<const std::u32string_view> texts) {
  std::vector<ArticleCandidate> candidates;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::u32string_view text = texts[t];
    const bool after_lead = t > 0 && ends_as_citation_lead(texts[t - 1]);
    for (std::size_t i = 0; i + 5 <= text.size(); ++i) {
      const auto roman = read_roman_heading(text, i);
      if (!roman) continue;
      ArticleCandidate candidate;
      candidate.at = {t, i};
      candidate.value = roman->value;
      candidate.single_article = roman->single;
      read_lead(text, i, after_lead, candidate);
      read_follower(text, comma_line_end(text, roman->end), candidate);
      // The first also right after the title the enacting clause ends with, where a page joined them into
      // one block without its full stop ("Menetapkan : UNDANG-UNDANG TENTANG ... BANGUNAN Pasal I Mengubah").
      const bool after_title = candidate.value == 1 && candidate.lead == kAfterTitleWord && candidate.follower >= 0;
      if (candidate.excluded || (candidate.lead < kAfterClosedText && !after_title)) continue;
      candidates.push_back(candidate);
      // The chain takes the reading that goes on with the sequence, at most one of a place.
      if (roman->misread) {
        candidate.value = *roman->misread;
        candidate.misread = true;
        candidates.push_back(candidate);
      }
    }
  }
  return candidates;
}

}  // namespace kavo::regulation
