// Coverage-guided fuzzing of the pattern translator and the compiled patterns.
// Input: one byte choosing the re flags, then the pattern; bytes from 0x80 on
// stand for non-ASCII code points that case folding and classes treat specially.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kavo/text/pattern.hpp"
#include "kavo/text/translate.hpp"

namespace {

using kavo::text::PythonFlag;

constexpr std::uint32_t kFlagChoices[] = {
    0,
    PythonFlag::kIgnoreCase,
    PythonFlag::kMultiline,
    PythonFlag::kDotAll,
    PythonFlag::kVerbose,
    PythonFlag::kAscii,
    PythonFlag::kIgnoreCase | PythonFlag::kAscii,
    PythonFlag::kIgnoreCase | PythonFlag::kMultiline | PythonFlag::kDotAll,
    PythonFlag::kUnicode | PythonFlag::kVerbose,
};

constexpr char32_t kWide[] = {0xE9, 0x130, 0x131, 0x17F, 0x212A, 0x3C3, 0x3C2, 0x1F600, 0x2028, 0xA0, 0xDF, 0x660, 0xD800};

constexpr std::u32string_view kSubjects[] = {
    U"Pasal 5 ayat (2) huruf a, b.",
    U"aab abc\nabab <ok> 12/2023\n",
    U"Caf\u00e9 \u0130stanbul \u0131i \u212a \u017f \u03a3\u03c3\u03c2 \U0001F600",
    U"",
};

std::u32string decode(const std::uint8_t* data, std::size_t size) {
  std::u32string pattern;
  pattern.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    pattern += byte < 0x80 ? static_cast<char32_t>(byte) : kWide[byte % std::size(kWide)];
  }
  return pattern;
}

void exercise(const kavo::text::Pattern& pattern) {
  for (const std::u32string_view subject : kSubjects) {
    if (const auto spans = pattern.search(subject)) (void)pattern.last_index(subject, *spans);
    (void)pattern.match(subject, {1, subject.size()});
    (void)pattern.fullmatch(subject);
    for (const auto& spans : pattern.find_all(subject, {}, 8)) (void)pattern.last_index(subject, spans);
    (void)pattern.split(subject, 3);
    (void)pattern.subn(subject, U"<\\g<0>>", 3);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 512) return 0;
  const std::uint32_t flags = kFlagChoices[data[0] % std::size(kFlagChoices)];
  const std::u32string source = decode(data + 1, size - 1);
  try {
    const kavo::text::Pattern pattern(source, flags);
    exercise(pattern);
  } catch (const std::invalid_argument&) {
    // A pattern or text the engine refuses, as re would: the expected outcome.
  } catch (const std::out_of_range&) {
  } catch (const std::runtime_error&) {
    // A match that ran out of JIT stack or heap: reported, not a crash.
  }
  return 0;
}
