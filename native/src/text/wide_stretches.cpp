#include "kavo/text/wide_stretches.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "kavo/text/character_classes.hpp"

namespace kavo::text {

namespace {

// Costs are in quarters of a bit.
constexpr std::uint32_t kBit = 4;
// A unit that decodes to no character text holds: unassigned, half a surrogate pair, a control but blanks and line
// ends, NUL.
constexpr std::uint32_t kUndecoded = 40 * kBit;
// What text seldom holds but a wrong reading often gives: private use, format characters, U+FFFD.
constexpr std::uint32_t kRareCharacter = 20 * kBit;
// A character costs log2 of the characters of its block, at most this: the ideographs and syllables of a text are
// mostly a few thousand frequent ones.
constexpr double kMostBitsPerCharacter = 12;
// A character whose block (a letter's script) is not the block of the unit before it in the same reading.
constexpr std::uint32_t kBlockChange = 14 * kBit;
// A change back to the block of the text before the last change: text of one script quotes a word of another and
// goes on, a wrong reading jumps on to a third.
constexpr std::uint32_t kBlockReturn = kBlockChange / 2;
// The block of the first letter or symbol of wide text.
constexpr std::uint32_t kFirstBlock = kBlockChange / 2;
// A change between a wide reading and 8-bit text.
constexpr std::uint32_t kChange = 16 * kBit;
// Random bytes hold short runs that read as 8-bit text or as units: leaving a damaged stretch costs this much more,
// so that only a run long enough to be text leaves it.
constexpr std::uint32_t kLeavingDamage = 24 * kBit;
// A byte dropped into wide text, which then goes on one byte off: less than leaving the wide reading for damage and
// back, and two of them more than a character of another script between two changes of block, which they would
// otherwise read around.
constexpr std::uint32_t kStrayByte = 20 * kBit;
// 8-bit text before a wide file's first unit or damage that is not a whole line: a file starts in step with its
// encoding.
constexpr std::uint32_t kCutBeforeWide = 24 * kBit;
// A byte of a stretch that reads as neither (random bytes).
constexpr std::uint32_t kDamagedByte = 25;  // 6.25 bits
constexpr std::uint32_t kUnmarkedWide = 48 * kBit;
constexpr std::uint64_t kUnreachable = std::numeric_limits<std::uint64_t>::max() / 4;

// What a unit of the basic plane costs, and its group: 0 for blanks, digits and punctuation, which sit between the
// characters of any script, else its script when it is a letter or a mark, else its block.
struct UnitInfo {
  std::uint16_t cost = 0;
  std::uint16_t group = 0;
};

constexpr std::uint16_t kScriptGroups = 0x1000;
constexpr std::uint16_t kUndecodedGroup = 0xFFFF;

// The group of the text read last, and the group it changed from.
struct Groups {
  std::uint16_t now = 0;
  std::uint16_t before = 0;

  // The groups after a unit of the group: a blank, a digit or punctuation changes none.
  Groups after(std::uint16_t group) const {
    return group == 0 || group == now ? *this : Groups{group, now};
  }
};

bool is_blank_or_line_end(char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f'; }

// Blanks, digits and punctuation that text of any script writes: Latin-1's, the dashes, quotes, bullets and ellipsis
// of General Punctuation, CJK and full-width punctuation. The rest sits in its own block's text.
bool is_common_punctuation(char32_t c) {
  return c < 0x100 || (c >= 0x2010 && c <= 0x2027) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF65);
}

class Characters {
 public:
  static const Characters& instance() {
    static const Characters characters;
    return characters;
  }

  UnitInfo of(char32_t c) const { return c < 0x10000 ? basic_plane_[c] : info_of(c); }
  UnitInfo basic(std::uint32_t unit) const { return basic_plane_[unit]; }

 private:
  Characters() : block_bits_(UBLOCK_COUNT, 0), basic_plane_(0x10000) {
    std::vector<std::uint32_t> counts(UBLOCK_COUNT, 0);
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (is_assigned(c)) ++counts[block_of(c)];
    }
    for (std::size_t block = 0; block < counts.size(); ++block) {
      const double bits = counts[block] > 1 ? std::min(kMostBitsPerCharacter, std::log2(counts[block])) : 1.0;
      block_bits_[block] = static_cast<std::uint16_t>(std::lround(bits * kBit));
    }
    for (char32_t c = 0x100; c < 0x10000; ++c) {
      std::uint16_t& letters = block_letters_[block_of(c)];
      if (letters == 0 && is_assigned(c)) letters = letter_group(c);
    }
    for (char32_t c = 0; c < 0x10000; ++c) basic_plane_[c] = info_of(c);
  }

  static bool is_assigned(char32_t c) {
    switch (unicode_category(c)) {
      case UTF8PROC_CATEGORY_CN:
      case UTF8PROC_CATEGORY_CS:
      case UTF8PROC_CATEGORY_CC:
        return false;
      default:
        return true;
    }
  }

  static std::size_t block_of(char32_t c) {
    const auto block = static_cast<std::size_t>(ublock_getCode(static_cast<UChar32>(c)));
    return block < UBLOCK_COUNT ? block : 0;
  }

  UnitInfo info_of(char32_t c) const {
    if (c < 0x80) {
      if (c >= 0x20 && c < 0x7F) {
        const bool letter = (c | 0x20) >= U'a' && (c | 0x20) <= U'z';
        return {block_bits_[block_of(c)], static_cast<std::uint16_t>(letter ? kScriptGroups + script_of_letter(c) : 0)};
      }
      // A tab or line end costs what a blank costs: a blank's unit one byte off is often a line end, and the two
      // readings must not part by it.
      return is_blank_or_line_end(c) ? UnitInfo{block_bits_[block_of(c)], 0} : UnitInfo{kUndecoded, kUndecodedGroup};
    }
    const int category = unicode_category(c);
    if ((CharacterClasses::instance().of(c) & kStray) != 0 && category != UTF8PROC_CATEGORY_CO) {
      return {kUndecoded, kUndecodedGroup};
    }
    const auto block_group = static_cast<std::uint16_t>(1 + block_of(c));
    switch (category) {
      case UTF8PROC_CATEGORY_CO:
      case UTF8PROC_CATEGORY_CF:
        return {kRareCharacter, block_group};
      case UTF8PROC_CATEGORY_ZS:
        // The spaces of fixed widths are typesetting's: a wrong reading gives them from a blank beside a byte.
        return c == 0xA0 || c == 0x3000 ? UnitInfo{block_bits_[block_of(c)], 0} : UnitInfo{kRareCharacter, 0};
      case UTF8PROC_CATEGORY_ZL:
      case UTF8PROC_CATEGORY_ZP:
      case UTF8PROC_CATEGORY_ND:
      case UTF8PROC_CATEGORY_PC:
      case UTF8PROC_CATEGORY_PD:
      case UTF8PROC_CATEGORY_PS:
      case UTF8PROC_CATEGORY_PE:
      case UTF8PROC_CATEGORY_PI:
      case UTF8PROC_CATEGORY_PF:
      case UTF8PROC_CATEGORY_PO:
        return {block_bits_[block_of(c)], is_common_punctuation(c) ? std::uint16_t{0} : block_group};
      default:
        break;
    }
    if (c == 0xFFFD) return {kRareCharacter, block_group};
    // A combining mark belongs to the letter before it, whatever block it sits in.
    if (category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC || category == UTF8PROC_CATEGORY_ME) {
      return {block_bits_[block_of(c)], 0};
    }
    const std::uint16_t letters = letter_group(c);
    if (letters != 0) return {block_bits_[block_of(c)], letters};
    // A symbol that a script owns is of the letters of its block (a Tibetan mark is Tibetan), else of its block.
    const std::uint16_t block_letters = ownerless(c) ? 0 : block_letters_[block_of(c)];
    return {block_bits_[block_of(c)], block_letters != 0 ? block_letters : block_group};
  }

  static bool ownerless(char32_t c) {
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode owner = uscript_getScript(static_cast<UChar32>(c), &error);
    return U_FAILURE(error) || owner == USCRIPT_COMMON || owner == USCRIPT_INHERITED;
  }

  // The group of a letter: its script; the letters that no script owns (the letterlike and mathematical symbols) are
  // of their block, but those that East Asian text writes among its own. 0 for what is no letter.
  std::uint16_t letter_group(char32_t c) const {
    const std::uint32_t script = script_of_letter(c);
    if (script == 0) return 0;
    return ownerless(c) && script != cjk_script_ ? static_cast<std::uint16_t>(1 + block_of(c))
                                              : static_cast<std::uint16_t>(kScriptGroups + script);
  }

  std::uint32_t cjk_script_ = script_of_letter(U'\u4E00');
  // The group of the first letter of each block of the basic plane.
  std::vector<std::uint16_t> block_letters_ = std::vector<std::uint16_t>(UBLOCK_COUNT, 0);
  std::vector<std::uint16_t> block_bits_;
  std::vector<UnitInfo> basic_plane_;
};

// The classes of 8-bit bytes.
enum ByteClass : std::uint8_t {
  kLower,
  kUpper,
  kDigit,
  kBlank,
  kLineEnd,
  kPunctuation,
  kSeparator,  // the quotes and separators of delimited text
  kZero,
  kControl,
  kUtf8Lead,
  kUtf8Continuation,
  kHigh,  // beyond ASCII and no UTF-8: a code page's
  kByteClasses,
};

constexpr std::array<ByteClass, 256> byte_classes() {
  std::array<ByteClass, 256> classes{};
  for (unsigned b = 0; b < 256; ++b) {
    if (b >= 'a' && b <= 'z') {
      classes[b] = kLower;
    } else if (b >= 'A' && b <= 'Z') {
      classes[b] = kUpper;
    } else if (b >= '0' && b <= '9') {
      classes[b] = kDigit;
    } else if (b == ' ' || b == '\t') {
      classes[b] = kBlank;
    } else if (b == '\n' || b == '\r' || b == '\f') {
      classes[b] = kLineEnd;
    } else if (b == 0) {
      classes[b] = kZero;
    } else if (b == 0x1B) {
      // Terminals' escapes start with it: a log holds them among its text.
      classes[b] = kPunctuation;
    } else if (b < 0x20 || b == 0x7F) {
      classes[b] = kControl;
    } else if (b == '"' || b == ',' || b == ';' || b == '|') {
      classes[b] = kSeparator;
    } else if (b < 0x80) {
      classes[b] = kPunctuation;
    } else {
      classes[b] = kHigh;
    }
  }
  return classes;
}

constexpr std::array<ByteClass, 256> kByteClassOf = byte_classes();

// What an 8-bit byte costs by its class, in bits, and what it costs more after a byte of each class: words, numbers
// and blanks between them are cheap; a digit or a capital inside a word, punctuation between letters and classes
// that change at every byte dear, as UTF-16 read byte by byte gives.
constexpr std::array<double, kByteClasses> kClassBits{4, 5, 3.5, 2, 2.5, 4, 2.5, 14, 40, 5, 0.25, 4.5};
constexpr double kAnyBits = 2;
// Rows: the class before; columns: this byte's class.
constexpr std::array<std::array<double, kByteClasses>, kByteClasses> kAfterBits{{
    //  a    A    0    _    \n   .    ,    \0   ^A   lead cont high
    {0.2, 5.0, 5.0, 2.5, 4.0, 2.5, 0.5, 0.0, 0.0, 2.0, 9.0, 2.5},  // lower
    {1.0, 1.5, 5.0, 3.0, 4.0, 3.0, 0.5, 0.0, 0.0, 2.0, 9.0, 2.5},  // upper
    {5.0, 5.0, 0.5, 2.5, 4.0, 3.0, 0.5, 0.0, 0.0, 3.0, 9.0, 3.0},  // digit
    {1.5, 2.5, 3.0, 2.0, 3.0, 3.5, 2.0, 0.0, 0.0, 1.5, 9.0, 2.0},  // blank
    {3.0, 2.0, 3.0, 3.0, 1.0, 3.0, 1.0, 0.0, 0.0, 2.0, 9.0, 2.0},  // line end
    {2.5, 3.0, 3.0, 1.0, 3.0, 2.5, 3.0, 0.0, 0.0, 2.0, 9.0, 2.5},  // punctuation
    {0.5, 0.5, 0.5, 1.5, 1.0, 3.0, 1.0, 0.0, 0.0, 2.0, 9.0, 2.5},  // separator
    {kAnyBits, kAnyBits, kAnyBits, kAnyBits, kAnyBits, kAnyBits, kAnyBits, 0.0, 0.0, kAnyBits, 9.0, kAnyBits},  // zero
    {kAnyBits, kAnyBits, kAnyBits, kAnyBits, kAnyBits, kAnyBits, kAnyBits, 0.0, 0.0, kAnyBits, 9.0, kAnyBits},  // control
    {9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 9.0, 0.0, 9.0},  // lead: a continuation follows
    {1.0, 1.5, 2.0, 1.0, 2.0, 1.5, 1.5, 0.0, 0.0, 0.5, 0.0, 2.0},  // continuation
    {2.5, 2.5, 3.0, 2.0, 2.0, 2.5, 2.5, 0.0, 0.0, 2.0, 9.0, 0.5},  // high
}};
// A byte that repeats the byte two before it but not the one before, as text of one block read byte by byte gives:
// 8-bit text does so now and then, but seldom again and again, so each such byte in a row of them costs this much
// more than the one two before, up to the most.
constexpr double kAlternatingBits = 2;
constexpr double kMostAlternatingBits = 8;

constexpr std::array<std::array<std::uint16_t, kByteClasses>, kByteClasses> eight_bit_costs() {
  std::array<std::array<std::uint16_t, kByteClasses>, kByteClasses> costs{};
  for (std::size_t before = 0; before < kByteClasses; ++before) {
    for (std::size_t now = 0; now < kByteClasses; ++now) {
      costs[before][now] = static_cast<std::uint16_t>((kClassBits[now] + kAfterBits[before][now]) * kBit + 0.5);
    }
  }
  return costs;
}

constexpr auto kEightBitCost = eight_bit_costs();
constexpr auto kAlternating = static_cast<std::uint32_t>(kAlternatingBits * kBit);
constexpr auto kMostAlternating = static_cast<std::uint32_t>(kMostAlternatingBits * kBit);
// A byte that repeats the one before, or the two before (rules, runs of digits, "x,x,x"), costs this little. A unit
// that repeats the one before costs more than its two bytes would so: one unit repeated is as well 8-bit text of
// two bytes repeated, which is the commoner.
constexpr std::uint32_t kRepeated = kBit;
constexpr std::uint32_t kRepeatedUnit = 3 * kBit;
// A unit of another row of 256 code points than the unit before it but with the same low byte: text of one row read
// in the other byte order gives it at every unit, text in its own order seldom.
constexpr std::uint32_t kSameLowByte = kAlternating;

// The length of the UTF-8 sequence that starts at `at`, 0 where none does or where it encodes no character of text
// (a C1 control, unassigned) or one that text seldom holds (format, private use): such a sequence is as likely any
// pair of code-page bytes.
std::size_t utf8_sequence(const unsigned char* data, std::size_t size, std::size_t at) {
  const auto available = static_cast<utf8proc_ssize_t>(std::min<std::size_t>(4, size - at));
  utf8proc_int32_t c = 0;
  const utf8proc_ssize_t length = utf8proc_iterate(data + at, available, &c);
  if (length <= 1) return 0;
  switch (unicode_category(static_cast<char32_t>(c))) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CO:
      return 0;
    default:
      return static_cast<std::size_t>(length);
  }
}

enum State : std::uint8_t { kWide, kLeading, kEightBit, kDamaged, kStates };

StretchKind kind_of(State state) {
  return state == kWide ? StretchKind::wide : state == kDamaged ? StretchKind::damaged : StretchKind::eight_bit;
}

// The least of the costs, and its place among them.
std::pair<std::uint64_t, std::uint8_t> cheapest(const std::array<std::uint64_t, 4>& costs) {
  std::uint8_t best = 0;
  for (std::uint8_t i = 1; i < costs.size(); ++i) {
    if (costs[i] < costs[best]) best = i;
  }
  return {costs[best], best};
}

class Reader {
 public:
  Reader(std::string_view bytes, WideEncoding encoding)
      : data_(reinterpret_cast<const unsigned char*>(bytes.data())),
        size_(bytes.size()),
        width_(unit_bytes(encoding)),
        little_endian_(encoding == WideEncoding::utf16_le || encoding == WideEncoding::utf32_le),
        characters_(Characters::instance()) {}

  WideReading read(WideEncoding encoding, bool marked) {
    // The state each state at each place was reached from, two bits each, and whether the unit there follows a
    // stray byte.
    std::vector<std::uint8_t> came_from(size_ + 1, 0);
    std::array<std::array<std::uint64_t, kRing>, kStates> costs{};
    for (auto& ring : costs) ring.fill(kUnreachable);
    // Text without a mark is far more often 8-bit than wide: the wide reading starts at the cost of that prior.
    costs[kWide][0] = marked ? 0 : kUnmarkedWide;
    if (!marked) {
      costs[kLeading][0] = 0;
      costs[kDamaged][0] = kUnmarkedWide + 2 * kChange;
    }
    // The group of the unit that ends at each place, and where that is a blank, a digit or punctuation, of the unit
    // before it: a character of another script between two blanks is a change of block too.
    std::array<Groups, kRing> groups{};
    // The group an 8-bit or damaged stretch carries: that of the wide text before it.
    std::array<Groups, kRing> eight_bit_groups{};
    std::array<Groups, kRing> damaged_groups{};
    std::size_t utf8_until = 0;
    ByteClass previous_class = kLineEnd;
    // What a byte that repeats the one two before costs more at each of the last two places.
    std::array<std::uint32_t, 2> alternating{};
    for (std::size_t q = 1; q <= size_; ++q) {
      const std::size_t at = q - 1;
      const auto cost_at = [&](State state, std::size_t place) { return costs[state][place % kRing]; };
      std::uint8_t bits = 0;
      // A byte at q - 1, of 8-bit text or of damage.
      ByteClass now = kByteClassOf[data_[at]];
      if (now == kHigh) {
        if (at < utf8_until) {
          now = kUtf8Continuation;
        } else if (const std::size_t length = utf8_sequence(data_, size_, at); length != 0) {
          now = kUtf8Lead;
          utf8_until = at + length;
        }
      }
      std::uint64_t byte_cost = kEightBitCost[previous_class][now];
      std::uint32_t& alternation = alternating[at % 2];
      if (at >= 1 && data_[at - 1] == data_[at]) {
        byte_cost = kRepeated;
        alternation = 0;
      } else if (at >= 3 && data_[at - 2] == data_[at] && data_[at - 3] == data_[at - 1]) {
        byte_cost = kRepeated;
        alternation = 0;
      } else if (at >= 2 && data_[at - 2] == data_[at]) {
        // Delimited text alternates its quotes and separators with fields, now and then of one byte: each such field
        // costs alike, however many stand in a row.
        alternation = now == kSeparator ? kAlternating : std::min(alternation + kAlternating, kMostAlternating);
        byte_cost += alternation;
      } else {
        alternation = 0;
      }
      previous_class = now;
      // A mark says the text starts wide: its first unit is one.
      const std::uint64_t wide_before = marked && at == 0 ? kUnreachable : cost_at(kWide, at);
      // 8-bit text inside a wide file is read as UTF-8: a code page's byte there is damage.
      const std::uint64_t inside_cost = now == kHigh ? byte_cost + kDamagedByte : byte_cost;
      const std::uint64_t entered_byte = kChange + kEightBitCost[kLineEnd][now] + (now == kHigh ? kDamagedByte : 0);
      const auto [eight_bit, from_eight_bit] = cheapest({cost_at(kEightBit, at) + inside_cost, kUnreachable,
                                                         wide_before + entered_byte,
                                                         cost_at(kDamaged, at) + kLeavingDamage + entered_byte});
      const auto [damaged, from_damaged] =
          cheapest({cost_at(kDamaged, at) + kDamagedByte,
                    cost_at(kLeading, at) + kUnmarkedWide + 2 * kChange + cut_before(at) + kDamagedByte,
                    wide_before + kChange + kDamagedByte, cost_at(kEightBit, at) + kChange + kDamagedByte});
      costs[kLeading][q % kRing] = cost_at(kLeading, at) + byte_cost;
      bits |= static_cast<std::uint8_t>(from_eight_bit << 2 | from_damaged << 4);
      // The script of the wide text before an 8-bit or damaged stretch is that of the text after it.
      const Groups eight_bit_group = from_eight_bit == 0 ? eight_bit_groups[at % kRing]
                                            : from_eight_bit == 2 ? groups[at % kRing]
                                                                  : damaged_groups[at % kRing];
      const Groups damaged_group = from_damaged == 0 ? damaged_groups[at % kRing]
                                   : from_damaged == 1   ? Groups{}
                                          : from_damaged == 2   ? groups[at % kRing]
                                                                : eight_bit_groups[at % kRing];
      eight_bit_groups[q % kRing] = eight_bit_group;
      damaged_groups[q % kRing] = damaged_group;
      costs[kEightBit][q % kRing] = eight_bit;
      costs[kDamaged][q % kRing] = damaged;
      // A unit at q - width.
      std::uint64_t wide = kUnreachable;
      if (q >= width_) {
        const std::size_t start = q - width_;
        const UnitInfo info = unit_info(start);
        std::uint64_t going_on = cost_at(kWide, start);
        const Groups before = groups[start % kRing];
        if (going_on < kUnreachable) {
          const std::uint32_t unit = unit_at(start);
          const bool follows = start >= width_;
          const std::uint32_t previous = follows ? unit_at(start - width_) : 0;
          const std::uint32_t same_low_byte = follows && ((previous ^ unit) & 0xFF) == 0 ? kSameLowByte : 0;
          going_on += follows && previous == unit ? kRepeatedUnit
                      : is_text_ascii(unit) && is_text_ascii(previous)
                          ? kEightBitCost[kByteClassOf[previous]][kByteClassOf[unit]]
                          : info.cost + block_change(before, info.group) + same_low_byte;
        }
        // A wide file starts in step with its encoding: 8-bit text before its first unit is rarer than inside.
        // A unit entered from another reading follows no unit of its own: its block is as uncertain as a change.
        const std::uint64_t entered = kChange + info.cost;
        const std::uint64_t cut = cut_before(start);
        const Groups eight_bit_before = eight_bit_groups[start % kRing];
        const Groups damaged_before = damaged_groups[start % kRing];
        auto [best, from] = cheapest(
            {going_on,
             cost_at(kLeading, start) + kUnmarkedWide + kChange + cut + entered +
                 block_change(Groups{}, info.group),
             cost_at(kEightBit, start) + entered + block_change(eight_bit_before, info.group),
             cost_at(kDamaged, start) + kLeavingDamage + entered + block_change(damaged_before, info.group)});
        Groups carried = std::array<Groups, 4>{before, Groups{}, eight_bit_before, damaged_before}[from];
        if (start >= 1 && cost_at(kWide, start - 1) < kUnreachable) {
          const Groups before_stray = groups[(start - 1) % kRing];
          const std::uint64_t stray =
              cost_at(kWide, start - 1) + kStrayByte + info.cost + block_change(before_stray, info.group);
          if (stray < best) {
            best = stray;
            bits |= kAfterStray;
            carried = before_stray;
          }
        }
        wide = best;
        bits |= from;
        // The group a blank carries on is that of the unit before it on the cheapest way here, none after a change.
        groups[q % kRing] = carried.after(info.group);
      }
      costs[kWide][q % kRing] = wide;
      came_from[q] = bits;
    }
    State state = kWide;
    for (const State s : {kLeading, kEightBit, kDamaged}) {
      if (costs[s][size_ % kRing] < costs[state][size_ % kRing]) state = s;
    }
    WideReading reading{encoding, {}, costs[state][size_ % kRing], 0};
    for (std::size_t q = size_; q > 0;) {
      const std::size_t start = state == kWide ? q - width_ : q - 1;
      if (state == kWide && unit_info(start).cost == kUndecoded) reading.undecoded_bytes += width_;
      prepend(reading.stretches, start, q, kind_of(state));
      if (state == kWide && (came_from[q] & kAfterStray) != 0) {
        prepend(reading.stretches, start - 1, start, StretchKind::damaged);
        q = start - 1;
        continue;
      }
      // The states each state is reached from, in the order `cheapest` was given them.
      static constexpr std::array<std::array<State, 4>, kStates> kFrom{{
          {kWide, kLeading, kEightBit, kDamaged},   // wide
          {kLeading, kLeading, kLeading, kLeading},  // leading
          {kEightBit, kEightBit, kWide, kDamaged},  // eight-bit
          {kDamaged, kLeading, kWide, kEightBit},   // damaged
      }};
      static constexpr std::array<int, kStates> kShift{0, 0, 2, 4};
      state = kFrom[state][came_from[q] >> kShift[state] & 3];
      q = start;
    }
    std::reverse(reading.stretches.begin(), reading.stretches.end());
    return reading;
  }

 private:
  // The places a step reaches back: a unit of UTF-32, and the unit before it.
  static constexpr std::size_t kRing = 8;
  static constexpr std::uint8_t kAfterStray = 1 << 6;

  // What 8-bit text from the file's start to `at` costs more where a wide reading or damage follows it.
  std::uint32_t cut_before(std::size_t at) const {
    return at == 0 || kByteClassOf[data_[at - 1]] == kLineEnd ? 0 : kCutBeforeWide;
  }

  static void prepend(std::vector<Stretch>& stretches, std::size_t begin, std::size_t end, StretchKind kind) {
    if (!stretches.empty() && stretches.back().kind == kind && stretches.back().begin == end) {
      stretches.back().begin = begin;
    } else {
      stretches.push_back({begin, end, kind});
    }
  }

  // A unit of ASCII that text holds: printable, a blank or a line end. After another such unit it costs what its byte
  // costs after the other's in 8-bit text, so that where a change between the readings falls in ASCII costs nothing.
  static bool is_text_ascii(std::uint32_t unit) { return unit < 0x80 && kByteClassOf[unit] <= kSeparator; }

  // What the group of a unit costs after the groups before it: the first letter or symbol of wide text, in any
  // reading, is as uncertain as half a change.
  static std::uint32_t block_change(Groups before, std::uint16_t now) {
    if (before.now == now || now == 0 || before.now == kUndecodedGroup || now == kUndecodedGroup) return 0;
    if (before.now == 0) return kFirstBlock;
    return now == before.before ? kBlockReturn : kBlockChange;
  }

  std::uint32_t unit_at(std::size_t at) const {
    if (width_ == 2) {
      return little_endian_ ? std::uint32_t{data_[at + 1]} << 8 | data_[at]
                            : std::uint32_t{data_[at]} << 8 | data_[at + 1];
    }
    std::uint32_t unit = 0;
    for (std::size_t i = 0; i < 4; ++i) unit = unit << 8 | data_[at + (little_endian_ ? 3 - i : i)];
    return unit;
  }

  static bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
  static bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

  static char32_t paired(std::uint32_t high, std::uint32_t low) {
    return static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
  }

  // A character beyond the basic plane costs what it costs in its high surrogate, and nothing in its low one.
  UnitInfo unit_info(std::size_t at) const {
    const std::uint32_t unit = unit_at(at);
    if (width_ == 4) return unit > 0x10FFFF ? UnitInfo{kUndecoded, kUndecodedGroup} : characters_.of(unit);
    if (unit < 0xD800 || unit > 0xDFFF) return characters_.basic(unit);
    if (is_high_surrogate(unit)) {
      if (at + 4 <= size_ && is_low_surrogate(unit_at(at + 2))) return characters_.of(paired(unit, unit_at(at + 2)));
    } else if (at >= 2 && is_high_surrogate(unit_at(at - 2))) {
      return {0, characters_.of(paired(unit_at(at - 2), unit)).group};
    }
    return {kUndecoded, kUndecodedGroup};
  }

  const unsigned char* data_;
  std::size_t size_;
  std::size_t width_;
  bool little_endian_;
  const Characters& characters_;
};

bool all_eight_bit(const WideReading& reading) {
  return std::none_of(reading.stretches.begin(), reading.stretches.end(),
                      [](const Stretch& s) { return s.kind == StretchKind::wide; });
}

}  // namespace

WideReading wide_reading(std::string_view bytes, WideEncoding encoding, bool marked) {
  return Reader(bytes, encoding).read(encoding, marked);
}

std::optional<WideReading> cheapest_wide_reading(std::string_view bytes, std::span<const WideEncoding> encodings,
                                                 bool marked) {
  // Each encoding is read on a thread of its own; the tables are filled before they start.
  Characters::instance();
  std::vector<WideReading> readings(encodings.size());
  std::vector<std::thread> threads;
  threads.reserve(encodings.size());
  for (std::size_t i = 0; i < encodings.size(); ++i) {
    threads.emplace_back([&, i] { readings[i] = wide_reading(bytes, encodings[i], marked); });
  }
  for (std::thread& thread : threads) thread.join();
  std::optional<WideReading> best;
  for (WideReading& reading : readings) {
    if (!best || reading.cost < best->cost) best = std::move(reading);
  }
  if (!best || (!marked && all_eight_bit(*best))) return std::nullopt;
  return best;
}

}  // namespace kavo::text
