#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// String operations with the meaning Python's str gives them, so that the
// engine cuts and compares texts exactly where the Python side would.
namespace kavo::regulation {

// str.strip(), str.rstrip(): Python white space.
std::u32string_view strip(std::u32string_view text) noexcept;
std::u32string_view rstrip(std::u32string_view text) noexcept;

// str.split() without arguments: runs of white space separate, empty pieces dropped.
std::vector<std::u32string_view> split_whitespace(std::u32string_view text);
// " ".join(text.split())
std::u32string normalise_whitespace(std::u32string_view text);
// The text itself when it is already normalised (most loaded texts are), else its normal form in `buffer`.
std::u32string_view normalised_whitespace(std::u32string_view text, std::u32string& buffer);
// A line boundary str.splitlines() knows.
bool is_line_boundary(char32_t c) noexcept;
// The dashes around a printed page number ("- 11 -", "\u2013 11 \u2013").
bool is_page_number_dash(char32_t c) noexcept;
// str.splitlines(): every line boundary Python knows, the boundaries dropped.
std::vector<std::u32string_view> split_lines(std::u32string_view text);
// The text itself when it holds no line break, else " ".join of its stripped non-empty lines in `buffer`.
std::u32string_view lines_joined(std::u32string_view text, std::u32string& buffer);
std::u32string join(const std::vector<std::u32string_view>& pieces, std::u32string_view separator);

std::u32string to_lower(std::u32string_view text);
std::u32string to_upper(std::u32string_view text);

bool is_alpha(char32_t c) noexcept;     // str.isalpha() of one character
bool is_alnum(char32_t c) noexcept;     // str.isalnum() of one character
bool is_upper(char32_t c) noexcept;     // str.isupper() of one character
bool is_lower_or_title(char32_t c) noexcept;  // a character str.isupper() refuses
// str.isupper(): at least one cased character and no lower-case or title-case one.
bool is_upper_text(std::u32string_view text) noexcept;

// More lower-case than capitalised words, as a heading's title has not: of `words` that open with a
// letter, `capitalised` open upper-case.
constexpr bool reads_as_prose(std::size_t words, std::size_t capitalised) noexcept {
  return words > 0 && 2 * capitalised < words;
}
// The same, counting the words of a text (str.split()).
bool reads_as_prose(std::u32string_view text);

// The value of a run of Unicode decimal digits, as int() reads it; saturates
// far below the int64 limit so that callers may add small steps safely.
std::int64_t decimal_value(std::u32string_view digits) noexcept;
inline constexpr std::int64_t kDecimalCeiling = INT64_MAX / 4;

std::u32string to_decimal_text(std::int64_t value);

}  // namespace kavo::regulation
