/*
 * Turns JSON text with Python's extensions into standard JSON in one pass over the text. Strings
 * go through copy_string, which replaces unpaired surrogate escapes; number-like tokens go through
 * standard_token, which swaps NaN, the infinities and numbers out of range for limit values. Other
 * characters are copied one by one. Both paths record a replacement in the same changed flag,
 * which decides whether the caller gets a new text at all.
 */
#include "kavo/google_docs/python_json.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <system_error>

namespace kavo::google_docs {

namespace {

constexpr std::string_view kLargestDouble = "1.7976931348623157e308";
constexpr std::string_view kLargestWhole = "18446744073709551615";
constexpr std::string_view kReplacementEscape = "\\ufffd";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_token_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.';
}

// The parts of a JSON number token; nothing when the token is not one.
struct NumberParts {
  bool negative = false;
  std::string_view whole;     // digits before the point
  std::string_view fraction;  // digits after it
  // Kept apart from the fraction because 1e5 has no point and must still be read as a real number.
  bool has_exponent = false;
};

// Reads the JSON number grammar from left to right and rejects a token that is not used up to its
// end: 01, 1. and 1e give nothing, while -0.5e+3 gives negative, whole 0, fraction 5 and an
// exponent. The views point into the token, so its text must outlive the parts.
std::optional<NumberParts> number_parts(std::string_view token) {
  NumberParts parts;
  std::size_t i = 0;
  if (i < token.size() && token[i] == '-') {
    parts.negative = true;
    ++i;
  }
  const std::size_t whole_start = i;
  while (i < token.size() && is_digit(token[i])) ++i;
  parts.whole = token.substr(whole_start, i - whole_start);
  if (parts.whole.empty() || (parts.whole.size() > 1 && parts.whole[0] == '0')) return std::nullopt;
  if (i < token.size() && token[i] == '.') {
    const std::size_t fraction_start = ++i;
    while (i < token.size() && is_digit(token[i])) ++i;
    parts.fraction = token.substr(fraction_start, i - fraction_start);
    if (parts.fraction.empty()) return std::nullopt;
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    parts.has_exponent = true;
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < token.size() && is_digit(token[i])) ++i;
    if (i == exponent_start) return std::nullopt;
  }
  if (i != token.size()) return std::nullopt;
  return parts;
}

bool whole_fits(const NumberParts& parts) {
  // Digits only, no leading zero: a longer run is larger, one as long compares as text.
  const std::string_view limit = parts.negative ? "9223372036854775808" : kLargestWhole;
  // -9223372036854775808 equals its limit and fits; -9223372036854775809 is as long but greater as
  // text, so it does not.
  if (parts.whole.size() != limit.size()) return parts.whole.size() < limit.size();
  return parts.whole <= limit;
}

// Whether the real number overflows a double (an underflow reads as zero, as Python has it).
bool real_overflows(std::string_view token) {
  double value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc::result_out_of_range) return false;
  // Out of range either way: overflow when the first significant digit stands left of the point.
  const auto exponent_at = token.find_first_of("eE");
  long exponent = 0;
  if (exponent_at != std::string_view::npos) {
    const std::string_view digits = token.substr(exponent_at + 1);
    const bool negative = !digits.empty() && digits[0] == '-';
    for (const char c : digits) {
      // A sign fails is_digit and is skipped. The cap keeps a very long run of exponent digits
      // from overflowing the long.
      if (is_digit(c) && exponent < 100000) exponent = exponent * 10 + (c - '0');
    }
    if (negative) exponent = -exponent;
  }
  const std::string_view mantissa = token.substr(0, exponent_at);
  const auto first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  const auto point = mantissa.find('.');
  const long place = static_cast<long>(point == std::string_view::npos ? mantissa.size() : point);
  // 1e400 gives 400 + 1 - 0 = 401, an overflow; 0.001e-400 gives -400 + 1 - 4 = -403, an
  // underflow. A leading minus shifts place and first by one alike, so it cancels out.
  return exponent + place - static_cast<long>(first) > 0;
}

// What a value token becomes, or nothing when it stays as it is.
std::optional<std::string_view> standard_token(std::string_view token) {
  if (token == "NaN" || token == "Infinity") return kLargestDouble;
  if (token == "-Infinity") return std::string_view("-1.7976931348623157e308");
  const auto parts = number_parts(token);
  if (!parts) return std::nullopt;
  // Without a point or an exponent the number is held to the 64-bit integer limits, otherwise to
  // the range of a double.
  if (parts->fraction.empty() && !parts->has_exponent) {
    if (whole_fits(*parts)) return std::nullopt;
    return kLargestWhole;
  }
  if (!real_overflows(token)) return std::nullopt;
  return parts->negative ? std::string_view("-1.7976931348623157e308") : kLargestDouble;
}

std::optional<unsigned> hex_unit(std::string_view text, std::size_t at) {
  // The length test comes first, so a caller may pass a position past the end, as copy_string does
  // when it looks for a second escape.
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  const auto [end, error] = std::from_chars(text.data() + at + 2, text.data() + at + 6, unit, 16);
  // from_chars stops without an error at the first character that is not a hex digit, so the end
  // is checked to make sure that four digits were read.
  if (error != std::errc() || end != text.data() + at + 6) return std::nullopt;
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Copies the string that opens at `at` into `out`; returns the position after it.
std::size_t copy_string(std::string_view text, std::size_t at, std::string& out, bool& changed) {
  out += text[at++];
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      out += c;
      return at + 1;
    }
    if (c != '\\') {
      out += c;
      ++at;
      continue;
    }
    const auto unit = hex_unit(text, at);
    if (unit && is_high_surrogate(*unit)) {
      const auto next = hex_unit(text, at + 6);
      if (next && is_low_surrogate(*next)) {
        out.append(text.substr(at, 12));
        at += 12;
        continue;
      }
    }
    // A high surrogate followed by another high one loses only the first here; the second is
    // looked at afresh on the next turn.
    if (unit && (is_high_surrogate(*unit) || is_low_surrogate(*unit))) {
      out += kReplacementEscape;
      changed = true;
      at += 6;
      continue;
    }
    // Copying an escape whole keeps an escaped quote from closing the string and an escaped
    // backslash from starting a new escape. When the text ends inside an escape, the position
    // passes the end, which stops this loop and the caller's.
    const std::size_t length = unit ? 6 : 2;
    out.append(text.substr(at, length));
    at += length;
  }
  return at;
}

}  // namespace

std::optional<std::string> standard_json_from_python(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 64);
  bool changed = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      at = copy_string(text, at, out, changed);
    } else if (c == '-' || is_digit(c) || c == 'N' || c == 'I') {
      // The characters that lead here are token characters too, so the token is never empty and
      // the scan moves on. Lower-case words such as true and null take the last branch.
      std::size_t end = at;
      while (end < text.size() && is_token_char(text[end])) ++end;
      const std::string_view token = text.substr(at, end - at);
      const auto replacement = standard_token(token);
      out += replacement ? *replacement : token;
      changed = changed || replacement.has_value();
      at = end;
    } else {
      out += c;
      ++at;
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace kavo::google_docs
