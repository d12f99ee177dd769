/*
 * Converts Indonesian number words and Roman numerals to integers, writes integers back as Roman
 * numerals, and tidies article numbers and inline titles. Number words are folded from left to
 * right into a total that stops at a ceiling instead of overflowing. Reading and writing Roman
 * numerals share one table of spellings, so both accept the same canonical forms. Input that
 * cannot be read comes back as an empty optional, and a value outside the Roman range as an empty
 * string.
 */
#include "kavo/regulation/numerals.hpp"

#include <array>

#include "kavo/regulation/text_ops.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::regulation {

namespace {

constexpr std::int64_t kMaxTotal = kDecimalCeiling;

std::int64_t saturating_add(std::int64_t total, std::int64_t value) noexcept {
  // Comparing against the remaining room avoids computing a sum that could overflow; this relies
  // on `value` not being negative.
  return total > kMaxTotal - value ? kMaxTotal : total + value;
}

std::int64_t saturating_times_ten(std::int64_t total) noexcept {
  return total > kMaxTotal / 10 ? kMaxTotal : total * 10;
}

std::int64_t word_value(const NumberWords& words, std::u32string_view word) {
  for (const auto& [name, value] : words.values) {
    if (name == word) return value;
  }
  // An unknown word counts as 0, so the caller's total passes over it unchanged.
  return 0;
}

// One decimal place of a Roman numeral: the accepted spellings, largest value first.
struct RomanPlace {
  std::array<std::u32string_view, 9> spellings;  // the spelling of 9, 8, ..., 1
  std::int64_t unit;
};

// Within a place, a longer spelling must come before its own prefix, as VIII before VII and IX
// before I, because the parser takes the first one that fits. Index i holds the digit 9 - i, which
// both directions rely on.
constexpr std::array<RomanPlace, 3> kRomanPlaces{{
    {{U"CM", U"DCCC", U"DCC", U"DC", U"D", U"CD", U"CCC", U"CC", U"C"}, 100},
    {{U"XC", U"LXXX", U"LXX", U"LX", U"L", U"XL", U"XXX", U"XX", U"X"}, 10},
    {{U"IX", U"VIII", U"VII", U"VI", U"V", U"IV", U"III", U"II", U"I"}, 1},
}};
constexpr std::size_t kMaxRomanThousands = 4;

}  // namespace

bool starts_with_part_keyword(std::u32string_view text) noexcept {
  if (!text.starts_with(U"Bagian") && !text.starts_with(U"BAGIAN")) return false;
  // The keyword must be the whole text or be followed by whitespace, so a longer word that merely
  // begins with it is refused.
  return text.size() == kPartKeywordSize || text::is_python_space(text[kPartKeywordSize]);
}

// Words act on the running total in order: a word worth 2, the tens word and a word worth 3 give
// 2, 20, then 23. The ordinal prefix is removed once, from the start of the phrase.
std::optional<std::int64_t> parse_indonesian_part_number(const NumberWords& words, std::u32string_view text) {
  const std::u32string lowered = to_lower(text);
  std::u32string_view phrase = strip(lowered);
  if (phrase.starts_with(words.ordinal_prefix)) phrase.remove_prefix(words.ordinal_prefix.size());
  std::int64_t total = 0;
  for (const std::u32string_view word : split_whitespace(phrase)) {
    if (word == words.tens_word) {
      total = saturating_times_ten(total);
    } else if (word == words.teen_word) {
      total = saturating_add(total, words.teen_value);
    } else if (word == words.first_ordinal_word) {
      total = saturating_add(total, 1);
    } else {
      total = saturating_add(total, word_value(words, word));
    }
  }
  // A total of 0 means that no word added anything, so it is reported as no number.
  if (total == 0) return std::nullopt;
  return total;
}

// Takes up to four M's, then at most one spelling for each lower place: MCMXCIV gives 1000 + 900 +
// 90 + 4 = 1994. A lone N reads as 0.
std::optional<std::int64_t> parse_roman_numeral(std::u32string_view text) {
  const std::u32string numeral = to_upper(strip(text));
  if (numeral.empty()) return std::nullopt;
  if (numeral == U"N") return 0;
  std::u32string_view rest = numeral;
  std::int64_t value = 0;
  std::size_t thousands = 0;
  while (thousands < kMaxRomanThousands && rest.starts_with(U'M')) {
    rest.remove_prefix(1);
    ++thousands;
  }
  value += 1000 * static_cast<std::int64_t>(thousands);
  for (const RomanPlace& place : kRomanPlaces) {
    for (std::size_t i = 0; i < place.spellings.size(); ++i) {
      if (rest.starts_with(place.spellings[i])) {
        rest.remove_prefix(place.spellings[i].size());
        value += place.unit * static_cast<std::int64_t>(9 - i);
        break;
      }
    }
  }
  // Leftover characters mean a non-canonical form: IIII matches III and leaves an I, so it is
  // refused.
  if (!rest.empty()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parse_scanned_roman_numeral(std::u32string_view numeral) {
  std::u32string read(numeral);
  bool capital = false;
  for (char32_t& c : read) {
    if (c == U'l') {
      // This must happen before parse_roman_numeral upper-cases the text: "Xl" is meant to read as
      // XI, 11, but upper-casing alone would make it XL, 40.
      c = U'I';
    } else if (std::u32string_view(U"IVXLCDM").find(c) != std::u32string_view::npos) {
      capital = true;
    } else {
      return std::nullopt;
    }
  }
  // At least one real capital is required, so a text made up of the letter l alone is not taken
  // for a numeral.
  if (!capital) return std::nullopt;
  return parse_roman_numeral(read);
}

std::u32string roman_numeral_text(std::int64_t value) {
  if (value < 1 || value >= 1000 * static_cast<std::int64_t>(kMaxRomanThousands + 1)) return {};
  std::u32string text(static_cast<std::size_t>(value / 1000), U'M');
  value %= 1000;
  for (const RomanPlace& place : kRomanPlaces) {
    const std::int64_t digit = value / place.unit;
    // A zero digit has no spelling, and its index of 9 would lie past the end of the array.
    if (digit > 0) text += place.spellings[static_cast<std::size_t>(9 - digit)];
    value %= place.unit;
  }
  return text;
}

// Drops hyphens and whitespace, so "12 - A" and "12A" give the same number.
std::u32string article_number_text(std::u32string_view written) {
  std::u32string number;
  number.reserve(written.size());
  for (const char32_t c : written) {
    if (c != U'-' && !text::is_python_space(c)) number += c;
  }
  return number;
}

bool is_meaningful_title(std::u32string_view text) noexcept {
  for (const char32_t c : text) {
    if (is_alnum(c)) return true;
  }
  return false;
}

std::optional<std::u32string> resolve_inline_title(std::optional<std::u32string_view> inline_title) {
  if (!inline_title || inline_title->empty() || !is_meaningful_title(*inline_title)) return std::nullopt;
  return std::u32string(strip(*inline_title));
}

std::optional<std::u32string> num_to_str(std::optional<std::int64_t> value) {
  if (!value) return std::nullopt;
  return to_decimal_text(*value);
}

}  // namespace kavo::regulation
