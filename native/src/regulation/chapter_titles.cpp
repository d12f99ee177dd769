#include "kavo/regulation/inline_headings.hpp"
#include "kavo/regulation/text_ops.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::regulation {

namespace {

// A title's few words: a longer stretch is the chapter's text or a sentence that cites it.
constexpr std::size_t kTitleChars = 120;
constexpr std::size_t kTitleWords = 8;

}  // namespace

bool is_sentence_title(std::u32string_view title) {
  if (title.size() > kTitleChars) return false;
  title = strip(title);
  if (title.starts_with(U'.')) title = strip(title.substr(1));
  if (title.size() < 2 || !is_upper(title.front()) || title.back() != U'.') return false;
  // One sentence: no other stop or clause end before its full stop.
  if (title.substr(0, title.size() - 1).find_first_of(U".;:") != std::u32string_view::npos) return false;
  return split_whitespace(title).size() <= kTitleWords;
}

}  // namespace kavo::regulation
