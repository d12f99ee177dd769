#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavo::regulation {

// The Indonesian number words, as the vocabulary defines them.
struct NumberWords {
  std::u32string ordinal_prefix;      // "ke"
  std::u32string tens_word;           // "puluh"
  std::u32string teen_word;           // "belas"
  std::int64_t teen_value = 10;
  std::u32string first_ordinal_word;  // "pertama"
  std::vector<std::pair<std::u32string, std::int64_t>> values;
};

// Whether a part heading's keyword, in title or upper case ("Bagian", "BAGIAN"), opens the text,
// a blank or the end after it; its number words follow `kPartKeywordSize` characters on.
inline constexpr std::size_t kPartKeywordSize = 6;
bool starts_with_part_keyword(std::u32string_view text) noexcept;

// "Kedua puluh satu" is 21; none when the phrase holds no number word.
std::optional<std::int64_t> parse_indonesian_part_number(const NumberWords& words, std::u32string_view text);

// A Roman numeral in standard subtractive form (up to four thousands, "N" for
// zero), any case and surrounding white space; none for anything else.
std::optional<std::int64_t> parse_roman_numeral(std::u32string_view text);

// A heading's Roman numeral as a scan reads it: capitals, where the scan may print an I as "l" ("Il",
// "lI"), at least one capital among them. Its value; none for anything else, a lower-case
// "l" read as fifty included.
std::optional<std::int64_t> parse_scanned_roman_numeral(std::u32string_view numeral);
// The values a scan's Roman numeral may stand for, its own reading first: lower-case letters read as capitals
// ("Iv" is IV), and every L read as an I as well, the scan's misreading of "II" and "III" ("LI", "ILI").
std::vector<std::int64_t> scanned_roman_readings(std::u32string_view numeral);

// The number of a law's only article ("Pasal Tunggal"), and of the one a law's article quotes as a target.
inline constexpr std::u32string_view kSingleArticleNumber = U"Tunggal";

// The standard upper-case Roman numeral of 1 to 4999 ("II" for 2); empty outside that range.
std::u32string roman_numeral_text(std::int64_t value);

// An article heading's number as the regulation names it: an inserted article's letter joined to its
// number, the blank or hyphen a print set between them dropped ("148 A" is "148A", "7-a" is "7a").
std::u32string article_number_text(std::u32string_view written);

bool is_meaningful_title(std::u32string_view text) noexcept;
// The stripped title, or none when it is absent, empty or holds no letter or digit.
std::optional<std::u32string> resolve_inline_title(std::optional<std::u32string_view> inline_title);

std::optional<std::u32string> num_to_str(std::optional<std::int64_t> value);

}  // namespace kavo::regulation
