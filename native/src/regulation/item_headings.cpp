#include "kavo/regulation/item_headings.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "kavo/regulation/article_choice.hpp"
#include "kavo/regulation/text_ops.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::regulation {

namespace {

constexpr std::u32string_view kKeyword = U"Angka";
constexpr std::size_t kMaxNumberDigits = 6;

bool is_inline_blank(char32_t c) noexcept { return text::is_python_space(c) && !is_line_boundary(c); }

std::size_t skip_inline_blanks_back(std::u32string_view text, std::size_t end) noexcept {
  while (end > 0 && is_inline_blank(text[end - 1])) --end;
  return end;
}

std::u32string_view letters_before(std::u32string_view text, std::size_t end) noexcept {
  std::size_t start = end;
  while (start > 0 && is_alpha(text[start - 1])) --start;
  return text.substr(start, end - start);
}

// Whether "Cukup jelas", a full stop after it allowed, ends the text at `end`, blanks aside.
bool ends_with_cukup_jelas(std::u32string_view text, std::size_t end) {
  end = skip_inline_blanks_back(text, end);
  if (end > 0 && text[end - 1] == U'.') --end;
  const std::u32string_view jelas = letters_before(text, end);
  if (to_lower(jelas) != U"jelas") return false;
  std::size_t before = end - jelas.size();
  const std::size_t blanks_end = before;
  while (before > 0 && text::is_python_space(text[before - 1])) --before;
  return before < blanks_end && to_lower(letters_before(text, before)) == U"cukup";
}

// A table row's last cell ends the text at `end`: an amount or count ("Rp 1.000,00"), not the number of a
// citation ("Pasal 5", "ayat 2"), or an upper-case word ("TABEL LIHAT FISIK").
bool ends_a_row(std::u32string_view text, std::size_t end) {
  std::size_t start = end;
  while (start > 0 && !text::is_python_space(text[start - 1])) --start;
  const std::u32string_view word = text.substr(start, end - start);
  if (text::is_ascii_digit(word.back())) {
    static constexpr std::array<std::u32string_view, 6> kNumbered{U"pasal", U"ayat",  U"angka",
                                                                   U"huruf", U"nomor", U"tahun"};
    const std::size_t before = skip_inline_blanks_back(text, start);
    const std::u32string lead = to_lower(letters_before(text, before));
    return std::find(kNumbered.begin(), kNumbered.end(), lead) == kNumbered.end();
  }
  return word.size() >= 2 && is_upper_text(word);
}

// Whether what stands before the heading at `at` has ended: a sentence or clause, a "Cukup jelas", a row, or
// a line that leads no citation on ("... sebagaimana dimaksud dalam" / "Angka 3" goes on with it).
bool ends_before(std::u32string_view text, std::size_t at) {
  const std::size_t end = skip_inline_blanks_back(text, at);
  if (end == 0) return true;
  const char32_t last = text[end - 1];
  if (is_line_boundary(last)) return !ends_as_citation_lead(text.substr(0, end));
  if (std::u32string_view(U".;!?)\"\u201d").find(last) != std::u32string_view::npos) return true;
  return ends_with_cukup_jelas(text, end) || ends_a_row(text, end);
}

// The number of an item heading "Angka N" at `at` that ends its line or comes before its article.
std::optional<std::int64_t> heading_number(std::u32string_view text, std::size_t at) {
  const std::size_t keyword_end = at + kKeyword.size();
  std::size_t digits = keyword_end;
  while (digits < text.size() && is_inline_blank(text[digits])) ++digits;
  std::size_t number_end = digits;
  while (number_end < text.size() && number_end - digits < kMaxNumberDigits && text::is_ascii_digit(text[number_end])) {
    ++number_end;
  }
  if (digits == keyword_end || number_end == digits) return std::nullopt;
  std::size_t next = number_end;
  while (next < text.size() && is_inline_blank(text[next])) ++next;
  const bool ends_line = next == text.size() || is_line_boundary(text[next]);
  if (!ends_line && !(next > number_end && text.substr(next).starts_with(U"Pasal"))) return std::nullopt;
  return decimal_value(text.substr(digits, number_end - digits));
}

}  // namespace

std::vector<std::size_t> JoinedItemHeadings::operator()(std::u32string_view piece) {
  std::vector<std::size_t> starts;
  for (std::size_t at = piece.find(kKeyword); at != std::u32string_view::npos; at = piece.find(kKeyword, at + 1)) {
    if (at > 0 && !text::is_python_space(piece[at - 1])) continue;
    const auto number = heading_number(piece, at);
    if (!number) continue;
    // An item of its own text, or one that opens the items again under the next Roman article.
    const bool next_item = *number == last_item_ + 1 || *number == 1;
    if (at == 0 || (next_item && ends_before(piece, at))) {
      if (at > 0) starts.push_back(at);
      last_item_ = *number;
    }
  }
  return starts;
}

}  // namespace kavo::regulation
