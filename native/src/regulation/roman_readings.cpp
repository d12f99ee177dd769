/*
 * Reads a scanned Roman numeral, folding lower-case l, i, v and x to capitals. Any other character
 * outside IVXLCDM yields no reading, and so does a numeral without a single true capital.
 */
#include <string>

#include "kavo/regulation/numerals.hpp"

namespace kavo::regulation {

std::vector<std::int64_t> scanned_roman_readings(std::u32string_view numeral) {
  std::u32string read(numeral);
  bool capital = false;
  for (char32_t& c : read) {
    if (c == U'l' || c == U'i') {
      c = U'I';
    } else if (c == U'v' || c == U'x') {
      c = c == U'v' ? U'V' : U'X';
    } else if (std::u32string_view(U"IVXLCDM").find(c) != std::u32string_view::npos) {
      capital = true;
    } else {
      return {};
    }
  }
  std::vector<std::int64_t> readings;
  if (!capital) return readings;
  if (const auto own = parse_roman_numeral(read)) readings.push_back(*own);
  if (read.find(U'L') == std::u32string::npos) return readings;
  for (char32_t& c : read) {
    if (c == U'L') c = U'I';
  }
  // A capital L may be a misread I, so "XL" is also tried as "XI"; an equal second value is
  // dropped.
  if (const auto misread = parse_roman_numeral(read); misread && (readings.empty() || readings.front() != *misread)) {
    readings.push_back(*misread);
  }
  return readings;
}

}  // namespace kavo::regulation
