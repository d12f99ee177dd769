#include "kavo/regulation/tagging/enactment_tail.hpp"

#include <vector>

#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation::tagging {

namespace {

// The longest closing sentence; the words a mark may have after it before the next mark (a place
// and a date, or an office of several lines); the words that end a part after its closing mark (a
// signatory's name with its titles after "ttd.", a gazette's year and number).
constexpr std::size_t kSentenceWords = 60;
constexpr std::size_t kWordsAfterMark = 20;
constexpr std::size_t kNameWords = 10;
// What a scan's text layer leaves after a name: the stamp's letters, the rest of a name the stamp cut.
constexpr std::size_t kWordsAfterName = 3;

}  // namespace

void EnactmentTail::open(std::u32string_view text) {
  in_sentence_ = true;
  sentence_words_ = 0;
  words_left_ = kWordsAfterMark;
  awaits_name_ = signed_ = false;
  holds(text);
}

bool EnactmentTail::holds(std::u32string_view text) {
  stray_ = false;
  if (picture_.fullmatch(strip(text))) return true;
  std::size_t from = 0;
  bool marked = false;
  for (const text::Span& found : mark_.find_all_spans(text)) {
    marked = true;
    const auto at = static_cast<std::size_t>(found.first);
    if (!takes(text.substr(from, at - from))) return false;
    const std::u32string_view mark = text.substr(at, static_cast<std::size_t>(found.second) - at);
    in_sentence_ = closing_.match(mark).has_value();
    sentence_words_ = 0;
    words_left_ = kWordsAfterMark;
    awaits_name_ = part_closing_.match(mark).has_value();
    signed_ = false;
    from = static_cast<std::size_t>(found.second);
  }
  const bool held = takes(text.substr(from));
  if (marked) stray_ = false;
  return held;
}

// The closing sentence runs to its full stop; after it, and after a mark, only a few words stand;
// after a closing mark the words that end its part, and after those hardly a word before the next mark.
bool EnactmentTail::takes(std::u32string_view text) {
  const std::vector<std::u32string_view> words = split_whitespace(text);
  if (words.empty()) return true;
  if (awaits_name_) {
    awaits_name_ = false;
    signed_ = true;
    words_left_ = kWordsAfterName;
    return words.size() <= kNameWords;
  }
  if (signed_) {
    if (words.size() > words_left_) return false;
    words_left_ -= words.size();
    stray_ = true;
    return true;
  }
  for (const std::u32string_view word : words) {
    if (in_sentence_) {
      if (++sentence_words_ > kSentenceWords) return false;
      in_sentence_ = word.back() != U'.';
      continue;
    }
    if (words_left_ == 0) return false;
    --words_left_;
  }
  return true;
}

}  // namespace kavo::regulation::tagging
