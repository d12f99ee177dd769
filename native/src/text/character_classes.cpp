#include "kavo/text/character_classes.hpp"

#include <unicode/uchar.h>
#include <utf8proc.h>

#include <algorithm>

namespace kavo::text {

namespace {

// Characters added to Unicode after 14.0, the version of Python 3.11's database, count as unassigned: the check
// is as strict on every Python, and text full of them is rarer than bytes that read as them.
constexpr std::uint8_t kLatestMajorVersion = 14;
// The high byte of U+2E00.
constexpr unsigned kFirstCjkBlock = 0x2E;
// The longest character name is 88 bytes.
constexpr std::size_t kNameBytes = 128;
// Python 3.11's database names no Tangut ideograph: they stay a script of their own, apart from Tangut components.
constexpr std::string_view kTangutIdeograph = "TANGUT IDEOGRAPH-";

utf8proc_category_t category(char32_t c) {
  UVersionInfo age;
  u_charAge(static_cast<UChar32>(c), age);
  if (age[0] > kLatestMajorVersion) return UTF8PROC_CATEGORY_CN;
  return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}

bool is_stray(char32_t c, utf8proc_category_t category) {
  if (c == 0xFFFD) return true;
  switch (category) {
    case UTF8PROC_CATEGORY_CC:
      return c != U'\t' && c != U'\n' && c != U'\r' && c != U'\f';
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CS:
      return true;
    default:
      return false;
  }
}

// Python's str.isalpha.
bool is_letter(utf8proc_category_t category) {
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO;
}

bool is_ascii_text_byte(unsigned byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == 0x09 || byte == 0x0A || byte == 0x0D;
}

// The first word of the character's name, or its group.
std::string_view script_of(std::string_view name) {
  if (name.starts_with(kTangutIdeograph)) return kTangutIdeograph;
  const std::string_view script = name.substr(0, name.find(' '));
  const auto* group = std::find_if(kScriptGroups.begin(), kScriptGroups.end(),
                                   [script](const auto& entry) { return entry.first == script; });
  return group == kScriptGroups.end() ? script : group->second;
}

}  // namespace

int unicode_category(char32_t c) { return category(c); }

CharacterClasses& CharacterClasses::instance() {
  static CharacterClasses classes;
  return classes;
}

void CharacterClasses::fill(std::size_t block) {
  const std::lock_guard lock(filling_);
  if (ready_[block].load(std::memory_order_relaxed)) return;
  for (std::size_t c = block * kBlock; c < (block + 1) * kBlock; ++c) classes_[c] = classify(static_cast<char32_t>(c));
  ready_[block].store(true, std::memory_order_release);
}

std::uint32_t CharacterClasses::classify(char32_t c) {
  const utf8proc_category_t kind = category(c);
  std::uint32_t classes = is_stray(c, kind) ? kStray : 0;
  const unsigned high = c >> 8;
  const unsigned low = c & 0xFF;
  if (c > 0xFFFF) {
    classes |= kTwoUnits;
  } else if (high >= kFirstCjkBlock) {
    classes |= kCjkBlockUnit;
    if (is_ascii_text_byte(high) && is_ascii_text_byte(low)) classes |= kAsciiPair;
  }
  if (c > 0xFF && is_letter(kind)) {
    char name[kNameBytes];
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length = u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, name, kNameBytes, &error);
    const std::string_view full = U_SUCCESS(error) ? std::string_view(name, static_cast<std::size_t>(length)) : "";
    classes |= script_number(script_of(full)) << kScriptShift;
  }
  return classes;
}

std::uint32_t CharacterClasses::script_number(std::string_view script) {
  const auto next = static_cast<std::uint32_t>(script_numbers_.size() + 1);
  return script_numbers_.try_emplace(std::string(script), next).first->second;
}

}  // namespace kavo::text
