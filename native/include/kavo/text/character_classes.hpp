#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavo::text {

// What the wide-text check counts about a character, as bits; above kScriptShift the number of its script when it
// is a letter beyond Latin-1, 0 otherwise.
// A control character but blanks and line ends, unassigned, private, a surrogate or U+FFFD.
constexpr std::uint32_t kStray = 1;
// One code unit from U+2E00 on, where CJK radicals, kana and ideographs follow.
constexpr std::uint32_t kCjkBlockUnit = 2;
// Such a unit made of two ASCII text bytes.
constexpr std::uint32_t kAsciiPair = 4;
// Beyond the basic plane.
constexpr std::uint32_t kTwoUnits = 8;
constexpr unsigned kScriptShift = 4;

// Names whose letters are written in one word count as one script: Japanese mixes kanji and kana, and East Asian
// text writes full-width Latin letters and half-width kana among them, and the iteration mark 々 after kanji.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kScriptGroups{{
    {"CJK", "CJK"},
    {"IDEOGRAPHIC", "CJK"},
    {"HIRAGANA", "CJK"},
    {"KATAKANA", "CJK"},
    {"KATAKANA-HIRAGANA", "CJK"},
    {"FULLWIDTH", "CJK"},
    {"HALFWIDTH", "CJK"},
}};

// utf8proc's category of the character (a utf8proc_category_t), unassigned for characters added after the version
// of Python 3.11's database.
int unicode_category(char32_t c);

// The classes of every code point, from utf8proc's categories and ICU's names and ages (a letter's script is the
// first word of its name), filled a block at a time when first looked up; safe to use from several threads.
class CharacterClasses {
 public:
  static CharacterClasses& instance();

  std::uint32_t of(char32_t c) {
    const std::size_t block = c / kBlock;
    if (!ready_[block].load(std::memory_order_acquire)) fill(block);
    return classes_[c];
  }

 private:
  static constexpr std::size_t kBlock = 256;
  static constexpr std::size_t kCodePoints = 0x110000;

  CharacterClasses() : classes_(kCodePoints) {}
  void fill(std::size_t block);
  std::uint32_t classify(char32_t c);
  std::uint32_t script_number(std::string_view script);

  std::vector<std::uint32_t> classes_;
  std::array<std::atomic<bool>, kCodePoints / kBlock> ready_{};
  std::mutex filling_;
  std::unordered_map<std::string, std::uint32_t> script_numbers_;
};

}  // namespace kavo::text
