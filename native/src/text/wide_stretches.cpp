#include "kavo/text/wide_stretches.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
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

// What entering 8-bit text costs at a byte of each class: as at the start of a line, and a code page's byte
// inside a wide file is damage.
constexpr std::array<std::uint32_t, kByteClasses> entered_byte_costs() {
  std::array<std::uint32_t, kByteClasses> costs{};
  for (std::size_t now = 0; now < kByteClasses; ++now) {
    costs[now] = kChange + kEightBitCost[kLineEnd][now] + (now == kHigh ? kDamagedByte : 0);
  }
  return costs;
}

constexpr auto kEnteredByte = entered_byte_costs();

constexpr std::array<bool, 256> line_end_bytes() {
  std::array<bool, 256> line_ends{};
  for (unsigned b = 0; b < 256; ++b) line_ends[b] = kByteClassOf[b] == kLineEnd;
  return line_ends;
}

constexpr auto kLineEndByte = line_end_bytes();

// What the group of a unit costs after the groups before it: the first letter or symbol of wide text, in any
// reading, is as uncertain as half a change.
inline std::uint32_t block_change(Groups before, std::uint16_t now) {
  if (before.now == now || now == 0 || before.now == kUndecodedGroup || now == kUndecodedGroup) return 0;
  if (before.now == 0) return kFirstBlock;
  return now == before.before ? kBlockReturn : kBlockChange;
}

// The groups of a state whose cost is a bound: unknown, as the way there may differ, so that no block change is
// counted after it.
constexpr Groups kUnknownGroups{kUndecodedGroup, kUndecodedGroup};

// The least of the values, without branches.
inline std::uint64_t least(std::uint64_t value) { return value; }

template <typename... Values>
inline std::uint64_t least(std::uint64_t first, Values... rest) {
  const std::uint64_t others = least(rest...);
  return others < first ? others : first;
}

constexpr std::uint8_t kAfterStray = 1 << 6;

// A cost is kept as twice itself plus 1 where it is the cost of the cheapest way to a place, 0 where it is only a
// bound below it (after a stretch read in one reading alone, see `Reader::skip`). A bound sorts before a known cost
// of the same amount, so that the least of several is known only where every bound is dearer.
constexpr std::uint64_t known(std::uint64_t cost) { return cost << 1 | 1; }
constexpr std::uint64_t bound(std::uint64_t cost) { return cost << 1; }
constexpr std::uint64_t plus(std::uint64_t cost) { return cost << 1; }
constexpr bool is_known(std::uint64_t kept) { return (kept & 1) != 0; }
// Costs are compared with the state they come from in their low bits: the least is then the first least.
constexpr unsigned kFromBits = 3;
constexpr std::uint64_t kFromMask = (1 << kFromBits) - 1;
constexpr unsigned kFromStray = 4;
// Unreachable, and far from the top so that sums of costs onto it neither wrap nor lose the state bits.
constexpr std::uint64_t kNone = std::uint64_t{1} << 56;
constexpr std::uint64_t kNoneKept = known(kNone);

// Each array one place on: element k - 1 becomes element k. Written out element by element, so that the arrays
// stay in registers.
template <typename... Arrays>
inline void shift(Arrays&... arrays) {
  const auto one = [](auto& array) {
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      ((array[sizeof...(K) - K] = array[sizeof...(K) - K - 1]), ...);
    }(std::make_index_sequence<std::tuple_size_v<std::remove_reference_t<decltype(array)>> - 1>{});
  };
  (one(arrays), ...);
}

// What a byte costs as 8-bit text after the bytes before it, inside a wide file, and entering 8-bit text there.
struct ByteCosts {
  std::uint64_t cost;
  std::uint64_t inside;
  std::uint64_t entered;
};

// The bytes before the one read, none before the first.
struct BytesBefore {
  unsigned before1 = 0x100;
  unsigned before2 = 0x101;
  unsigned before3 = 0x102;
  std::size_t utf8_until = 0;
  ByteClass previous_class = kLineEnd;
  // What a byte that repeats the one two before cost more at the places 1 and 2 back.
  std::uint32_t alternating1 = 0;
  std::uint32_t alternating2 = 0;
};

// The cheapest reading of the bytes in one encoding, in two halves: `read` goes through the bytes once and gives the
// reading's cost, or a bound below it; `reading` gives the stretches, reading a part again where only a bound was
// had. A reading whose bound is dearer than another's cost need not be finished.
class Pass {
 public:
  virtual ~Pass() = default;
  virtual void read() = 0;
  virtual bool cost_known() const = 0;
  virtual std::uint64_t cost() const = 0;
  virtual WideReading reading() = 0;
};

// The cheapest reading in one encoding of `Width` bytes a unit. The states at the last places a step reaches back
// to are kept in arrays that shift by one each byte (index k is the place k bytes back), small enough to stay in
// registers.
template <std::size_t Width, bool Little>
class Reader final : public Pass {
 public:
  Reader(std::string_view bytes, WideEncoding encoding, bool marked, bool alone, bool may_bound)
      : data_(reinterpret_cast<const unsigned char*>(bytes.data())),
        size_(bytes.size()),
        encoding_(encoding),
        marked_(marked),
        alone_(alone),
        may_bound_(may_bound),
        characters_(Characters::instance()) {}

  // Reads the bytes once through. Where the cheapest state at the end is only a bound, `cost` is that bound and
  // `reading` reads the last stretch read alone again first.
  void read() override {
    // A marked text too short for one unit holds no way to read it: it is a cut unit.
    if (marked_ && size_ != 0 && size_ < Width) return;
    came_from_.assign(size_ + 1, 0);
    Frontier& frontier = frontier_;
    frontier.wide.fill(kNoneKept);
    frontier.leading.fill(kNoneKept);
    frontier.eight_bit.fill(kNoneKept);
    frontier.damaged.fill(kNoneKept);
    // Text without a mark is far more often 8-bit than wide: the wide reading starts at the cost of that prior.
    frontier.wide[1] = known(marked_ ? 0 : kUnmarkedWide);
    if (!marked_) {
      frontier.leading[1] = known(0);
      frontier.damaged[1] = known(kUnmarkedWide + 2 * kChange);
    }
    checkpoint_ = frontier;
    checkpoint_place_ = 1;
    // Stretches near the end are read in every state, so that the last places' costs are known again.
    const std::size_t skip_until = size_ > kTail ? size_ - kTail : 0;
    std::size_t next_try = kFirstTry;
    std::size_t wait = kShortestWait;
    // The places read in every state.
    std::size_t every_state = 0;
    for (std::size_t q = 1; q <= size_;) {
      if (alone_ && q == next_try && q < skip_until) {
        next_try += kShortestWait;
        // Where no state is known, none can be again; where a reading read in every state most of the time is one
        // of several, it is most likely the dearer one, whose bound is enough to leave it: the rest is bounds.
        const bool hopeless = !any_known(frontier);
        if (Width == 2 && (hopeless || (may_bound_ && every_state > kMostInEveryState && 4 * every_state > q))) {
          if (!hopeless && all_known(frontier)) {
            checkpoint_ = frontier;
            checkpoint_place_ = q;
          }
          skip<true>(frontier, q, size_ + 1);
          break;
        }
        if (one_leads(frontier)) {
          const Frontier before = frontier;
          const std::size_t to = skip<false>(frontier, q, skip_until);
          // The last place all of whose costs are known, to read again from.
          if (to != q && all_known(before)) {
            checkpoint_ = before;
            checkpoint_place_ = q;
          }
          // A reading that soon stops leading is not tried again for a while.
          wait = to - q < kLongRun ? std::min(2 * wait, kLongestWait) : kShortestWait;
          next_try = to + wait;
          q = to;
          continue;
        }
      }
      step(frontier, q, marked_, came_from_.data());
      ++every_state;
      ++q;
    }
    last_ = {frontier.wide[1], frontier.leading[1], frontier.eight_bit[1], frontier.damaged[1]};
  }

  bool cost_known() const override { return short_marked() || is_known(last_[cheapest_last(last_)]); }
  std::uint64_t cost() const override { return short_marked() ? 0 : last_[cheapest_last(last_)] >> 1; }

  WideReading reading() override {
    if (short_marked()) return {encoding_, {{0, size_, StretchKind::damaged}}, 0, 0};
    if (!cost_known()) {
      // A bound is cheapest: the last stretch read alone is read again in every state.
      frontier_ = checkpoint_;
      for (std::size_t q = checkpoint_place_; q <= size_; ++q) step(frontier_, q, marked_, came_from_.data());
      last_ = {frontier_.wide[1], frontier_.leading[1], frontier_.eight_bit[1], frontier_.damaged[1]};
    }
    State state = cheapest_last(last_);
    WideReading reading{encoding_, {}, last_[state] >> 1, 0};
    const std::vector<std::uint8_t>& came_from = came_from_;
    for (std::size_t q = size_; q > 0;) {
      if (state == kWide) {
        // A run of units each going on from the one before is one stretch.
        const std::size_t end = q;
        while (true) {
          if (unit_info(unit_at(q - Width), q - Width).cost == kUndecoded) reading.undecoded_bytes += Width;
          if ((came_from[q] & (3 | kAfterStray)) != 0 || q < 2 * Width) break;
          q -= Width;
        }
        if (q != end) prepend(reading.stretches, q, end, StretchKind::wide);
      }
      const std::size_t start = state == kWide ? q - Width : q - 1;
      prepend(reading.stretches, start, q, kind_of(state));
      if (state == kWide && (came_from[q] & kAfterStray) != 0) {
        prepend(reading.stretches, start - 1, start, StretchKind::damaged);
        q = start - 1;
        continue;
      }
      // The states each state is reached from, in the order `step` gives them.
      static constexpr std::array<std::array<State, 4>, kStates> kFrom{{
          {kWide, kLeading, kEightBit, kDamaged},    // wide
          {kLeading, kLeading, kLeading, kLeading},  // leading
          {kEightBit, kEightBit, kWide, kDamaged},   // eight-bit
          {kDamaged, kLeading, kWide, kEightBit},    // damaged
      }};
      static constexpr std::array<int, kStates> kShift{0, 0, 2, 4};
      state = kFrom[state][came_from[q] >> kShift[state] & 3];
      q = start;
    }
    std::reverse(reading.stretches.begin(), reading.stretches.end());
    return reading;
  }

 private:
  // How far a stretch read alone stops before the end; where the first try to read alone comes, how often one
  // comes, and how long a try that read less than a long run waits at most.
  static constexpr std::size_t kTail = 64;
  static constexpr std::size_t kFirstTry = 16;
  static constexpr std::size_t kShortestWait = 4;
  static constexpr std::size_t kLongRun = 32;
  static constexpr std::size_t kLongestWait = 1024;
  // How many places a reading that may end as a bound is read in every state before it may.
  static constexpr std::size_t kMostInEveryState = 1 << 14;
  // How often a stretch read alone stops to see that its reading still leads.
  static constexpr std::size_t kStop = 64;

  // The states at the last places: index k is place q - k while place q is read. A unit reaches back `Width`
  // places, a stray byte one more.
  struct Frontier {
    std::array<std::uint64_t, Width + 2> wide;
    std::array<std::uint64_t, Width + 1> leading;
    std::array<std::uint64_t, Width + 1> eight_bit;
    std::array<std::uint64_t, Width + 1> damaged;
    // The group of the unit that ends at each place, and where that is a blank, a digit or punctuation, of the unit
    // before it: a character of another script between two blanks is a change of block too. 0 where the cost is a
    // bound: a block change is then not counted.
    std::array<Groups, Width + 2> groups{};
    // The group an 8-bit or damaged stretch carries: that of the wide text before it.
    std::array<Groups, Width + 1> eight_bit_groups{};
    std::array<Groups, Width + 1> damaged_groups{};
    // The unit that ends at each place.
    std::array<std::uint32_t, Width + 1> units{};
    BytesBefore bytes;
  };

  static State cheapest_last(const std::array<std::uint64_t, kStates>& last) {
    State state = kWide;
    for (const State s : {kLeading, kEightBit, kDamaged}) {
      if (last[s] < last[state]) state = s;
    }
    return state;
  }

  static bool all_known(const Frontier& f) {
    std::uint64_t all = 1;
    for (std::size_t k = 1; k < f.wide.size(); ++k) all &= f.wide[k];
    for (std::size_t k = 1; k < f.leading.size(); ++k) all &= f.leading[k] & f.eight_bit[k] & f.damaged[k];
    return all != 0;
  }

  // Whether any wide, 8-bit or damaged state at the last places has a known cost.
  static bool any_known(const Frontier& f) {
    std::uint64_t any = 0;
    for (std::size_t k = 1; k < f.wide.size(); ++k) any |= f.wide[k];
    for (std::size_t k = 1; k < f.leading.size(); ++k) any |= f.eight_bit[k] | f.damaged[k];
    return (any & 1) != 0;
  }

  // How many places back the cheapest unit of the last `Width` places ends.
  static std::size_t leading_place(const Frontier& f) {
    std::size_t best = 1;
    for (std::size_t k = 2; k <= Width; ++k) {
      if (f.wide[k] < f.wide[best]) best = k;
    }
    return best;
  }

  // Whether a wide reading is cheaper than every 8-bit and damaged one at the last places.
  static bool one_leads(const Frontier& f) {
    const std::uint64_t wide = f.wide[leading_place(f)];
    for (std::size_t k = 1; k < f.leading.size(); ++k) {
      if (f.leading[k] <= wide || f.eight_bit[k] <= wide || f.damaged[k] <= wide) return false;
    }
    return wide < kNoneKept;
  }

  // What the byte at `at` costs, from the bytes before it.
  ByteCosts byte_costs(BytesBefore& b, std::size_t at) const {
    const unsigned byte = data_[at];
    ByteClass now = kByteClassOf[byte];
    if (now == kHigh) [[unlikely]] {
      if (at < b.utf8_until) {
        now = kUtf8Continuation;
      } else if (const std::size_t length = utf8_sequence(at); length != 0) {
        now = kUtf8Lead;
        b.utf8_until = at + length;
      }
    }
    const bool repeated = b.before1 == byte || (b.before2 == byte && b.before3 == b.before1);
    // Delimited text alternates its quotes and separators with fields, now and then of one byte: each such field
    // costs alike, however many stand in a row.
    const std::uint32_t alternation = repeated || b.before2 != byte ? 0
                                      : now == kSeparator           ? kAlternating
                                                                    : std::min(b.alternating2 + kAlternating, kMostAlternating);
    b.alternating2 = b.alternating1;
    b.alternating1 = alternation;
    const std::uint64_t cost = repeated ? kRepeated : kEightBitCost[b.previous_class][now] + alternation;
    b.previous_class = now;
    b.before3 = b.before2;
    b.before2 = b.before1;
    b.before1 = byte;
    // 8-bit text inside a wide file is read as UTF-8: a code page's byte there is damage.
    return {cost, cost + (now == kHigh ? kDamagedByte : 0), kEnteredByte[now]};
  }

  // What entering a wide reading from 8-bit text before the first unit costs, for a unit of `info` at `start`. A
  // wide file starts in step with its encoding: 8-bit text before its first unit is rarer than inside. A unit
  // entered from another reading follows no unit of its own: its block is as uncertain as a change.
  std::uint64_t from_leading(const UnitInfo& info, std::size_t start) const {
    return kUnmarkedWide + kChange + cut_before(start) + kChange + info.cost + block_change(Groups{}, info.group);
  }

  // What a unit of `info` costs after the unit before it in the same reading, whose groups are `before`.
  static std::uint32_t going_on_cost(std::uint32_t previous, std::uint32_t unit, const UnitInfo& info, Groups before) {
    if (previous == unit) return kRepeatedUnit;
    if (is_text_ascii(previous) && is_text_ascii(unit)) return kEightBitCost[kByteClassOf[previous]][kByteClassOf[unit]];
    // A unit of another row of 256 code points than the unit before but with its low byte.
    const std::uint32_t same_low_byte = ((previous ^ unit) & 0xFF) == 0 ? kSameLowByte : 0;
    return info.cost + block_change(before, info.group) + same_low_byte;
  }

  // A bound below `going_on_cost` whatever the groups before.
  static std::uint32_t going_on_floor(std::uint32_t previous, std::uint32_t unit, const UnitInfo& info) {
    if (previous == unit) return kRepeatedUnit;
    if (is_text_ascii(previous) && is_text_ascii(unit)) return kEightBitCost[kByteClassOf[previous]][kByteClassOf[unit]];
    return info.cost;
  }

  // A unit of ASCII that text holds: printable, a blank or a line end. After another such unit it costs what its byte
  // costs after the other's in 8-bit text, so that where a change between the readings falls in ASCII costs nothing.
  static bool is_text_ascii(std::uint32_t unit) { return unit < 0x80 && kByteClassOf[unit] <= kSeparator; }

  // What 8-bit text from the file's start to `at` costs more where a wide reading or damage follows it.
  std::uint32_t cut_before(std::size_t at) const { return at == 0 || kLineEndByte[data_[at - 1]] ? 0 : kCutBeforeWide; }

  // Place q read in every state, from the places before it.
  void step(Frontier& f, std::size_t q, bool marked, std::uint8_t* came_from) const {
    const std::size_t at = q - 1;
    const ByteCosts byte = byte_costs(f.bytes, at);
    // A mark says the text starts wide: its first unit is one.
    const std::uint64_t wide_before = marked && at == 0 ? kNoneKept : f.wide[1];
    const std::uint64_t eight = least((f.eight_bit[1] + plus(byte.inside)) << kFromBits,
                                       (wide_before + plus(byte.entered)) << kFromBits | 2,
                                       (f.damaged[1] + plus(kLeavingDamage + byte.entered)) << kFromBits | 3);
    const std::uint64_t damage =
        least((f.damaged[1] + plus(kDamagedByte)) << kFromBits,
               (f.leading[1] + plus(kUnmarkedWide + 2 * kChange + cut_before(at) + kDamagedByte)) << kFromBits | 1,
               (wide_before + plus(kChange + kDamagedByte)) << kFromBits | 2,
               (f.eight_bit[1] + plus(kChange + kDamagedByte)) << kFromBits | 3);
    const unsigned from_eight_bit = eight & kFromMask;
    const unsigned from_damaged = damage & kFromMask;
    f.leading[0] = f.leading[1] + plus(byte.cost);
    f.eight_bit[0] = eight >> kFromBits;
    f.damaged[0] = damage >> kFromBits;
    std::uint8_t bits = static_cast<std::uint8_t>(from_eight_bit << 2 | from_damaged << 4);
    // The script of the wide text before an 8-bit or damaged stretch is that of the text after it.
    const Groups eight_bit_group = from_eight_bit == 0   ? f.eight_bit_groups[1]
                                   : from_eight_bit == 2 ? f.groups[1]
                                                         : f.damaged_groups[1];
    const Groups damaged_group = from_damaged == 0   ? f.damaged_groups[1]
                                 : from_damaged == 1 ? Groups{}
                                 : from_damaged == 2 ? f.groups[1]
                                                     : f.eight_bit_groups[1];
    f.eight_bit_groups[0] = is_known(f.eight_bit[0]) ? eight_bit_group : kUnknownGroups;
    f.damaged_groups[0] = is_known(f.damaged[0]) ? damaged_group : kUnknownGroups;
    // A unit at q - Width.
    f.wide[0] = kNoneKept;
    if (q >= Width) [[likely]] {
      const std::size_t start = q - Width;
      const std::uint32_t unit = unit_at(start);
      f.units[0] = unit;
      const UnitInfo info = unit_info(unit, start);
      const Groups before = f.groups[Width];
      const std::uint64_t going = start >= Width ? going_on_cost(f.units[Width], unit, info, before)
                                                 : info.cost + block_change(before, info.group);
      const std::uint64_t going_on = f.wide[Width] < kNoneKept ? f.wide[Width] + plus(going) : f.wide[Width];
      const std::uint64_t entered = kChange + info.cost;
      const Groups eight_bit_before = f.eight_bit_groups[Width];
      const Groups damaged_before = f.damaged_groups[Width];
      // A byte dropped before the unit, the wide text going on after it one byte off.
      const Groups before_stray = f.groups[Width + 1];
      const std::uint64_t stray =
          start >= 1 && f.wide[Width + 1] < kNoneKept
              ? f.wide[Width + 1] + plus(kStrayByte + info.cost + block_change(before_stray, info.group))
              : kNoneKept;
      const std::uint64_t best = least(
          going_on << kFromBits, (f.leading[Width] + plus(from_leading(info, start))) << kFromBits | 1,
           (f.eight_bit[Width] + plus(entered + block_change(eight_bit_before, info.group))) << kFromBits | 2,
           (f.damaged[Width] + plus(kLeavingDamage + entered + block_change(damaged_before, info.group)))
                   << kFromBits |
               3,
           stray << kFromBits | kFromStray);
      const unsigned from = best & kFromMask;
      const Groups carried = from == 0   ? before
                             : from == 1 ? Groups{}
                             : from == 2 ? eight_bit_before
                             : from == 3 ? damaged_before
                                         : before_stray;
      bits |= from == kFromStray ? kAfterStray : static_cast<std::uint8_t>(from);
      f.wide[0] = best >> kFromBits;
      // The group a blank carries on is that of the unit before it on the cheapest way here, none after a change.
      f.groups[0] = is_known(f.wide[0]) ? carried.after(info.group) : kUnknownGroups;
    }
    came_from[q] = bits;
    shift(f.wide, f.leading, f.eight_bit, f.damaged, f.groups, f.eight_bit_groups, f.damaged_groups, f.units);
  }

  // Places from q on read in the wide reading that is cheapest at the last places alone, for as long as each of
  // its units costs no more than any other way to it can and it stays the cheapest: the other readings are kept as
  // bounds below their costs (no block changes), which is enough to show that. Where it stops, it goes back 64 to
  // 128 places, since the way that is cheapest after may have left it a little before; the frontier is left at the
  // place before that, with the other readings as bounds, and the place returned.
  // `Relaxed`: the frontier holds bounds only, none of which can be known again but from the 8-bit text before the
  // first unit; every reading is then kept as a bound to the end, the leading one's units no more than the least
  // way to them.
  template <bool Relaxed>
  std::size_t skip(Frontier& f, std::size_t q, std::size_t until) const {
    if constexpr (Width != 2) {
      // UTF-32 is rare enough to be read in every state throughout.
      return q;
    } else {
      // The places of the leading reading's units are those of this parity.
      const std::size_t lead = (q - leading_place(f)) % 2;
      const bool last_leads = (q - 1) % 2 == lead;
      // A reading that leads from a bound stays one, and its groups unknown, since the cheapest way to it may differ.
      const bool lead_known =
          !Relaxed && is_known(f.wide[last_leads ? 1 : 2]) && (!last_leads || is_known(f.wide[3]));
      // The states at the places 1, 2 and 3 back, the units that end 1 and 2 back, the group of the leading
      // reading's last unit and of the one before it, and the bytes before.
      struct Alone {
        std::size_t r;
        std::uint64_t wide1, wide2, wide3, leading1, leading2, eight_bit1, eight_bit2, damaged1, damaged2;
        std::uint32_t unit1, unit2;
        Groups group, group_before;
        BytesBefore bytes;
      };
      Alone a{q,
              f.wide[1] >> 1,
              f.wide[2] >> 1,
              f.wide[3] >> 1,
              f.leading[1] >> 1,
              f.leading[2] >> 1,
              f.eight_bit[1] >> 1,
              f.eight_bit[2] >> 1,
              f.damaged[1] >> 1,
              f.damaged[2] >> 1,
              f.units[1],
              f.units[2],
              last_leads ? f.groups[1] : f.groups[2],
              last_leads ? f.groups[3] : kUnknownGroups,
              f.bytes};
      // Place a.r read, a unit of the leading reading or of the other alignment; false where the leading reading's
      // unit is not shown the cheapest way there.
      const auto read_place = [&]<bool Leads>() __attribute__((always_inline)) {
        const std::size_t start = a.r - 2;
        const std::uint32_t unit = unit_at(start);
        const UnitInfo info = unit_info(unit, start);
        // Entering from 8-bit text before the first unit, without the costs of a cut or a block: rarely near.
        const std::uint64_t leading_in = a.leading2 + kUnmarkedWide + 2 * kChange + info.cost;
        const std::uint64_t other_in = std::min(a.eight_bit2, a.damaged2 + kLeavingDamage) + kChange + info.cost;
        const std::uint64_t stray_in = a.wide3 + kStrayByte + info.cost;
        std::uint64_t wide0 = 0;
        if constexpr (Leads) {
          wide0 = a.wide2 + going_on_cost(a.unit2, unit, info, a.group);
          if (wide0 > leading_in || wide0 > other_in || wide0 > stray_in) [[unlikely]] {
            if constexpr (!Relaxed) return false;
            wide0 = least(wide0, leading_in, other_in, stray_in);
          }
          a.group_before = a.group;
          a.group = lead_known ? a.group.after(info.group) : kUnknownGroups;
        } else {
          wide0 = least(a.wide2 + going_on_floor(a.unit2, unit, info), leading_in, other_in, stray_in);
        }
        const ByteCosts byte = byte_costs(a.bytes, a.r - 1);
        const std::uint64_t eight_bit0 = least(
            a.eight_bit1 + byte.inside, a.wide1 + byte.entered, a.damaged1 + kLeavingDamage + byte.entered);
        const std::uint64_t damaged0 =
            least(a.damaged1 + kDamagedByte, a.leading1 + kUnmarkedWide + 2 * kChange + kDamagedByte,
                      std::min(a.wide1, a.eight_bit1) + kChange + kDamagedByte);
        a.wide3 = a.wide2;
        a.wide2 = a.wide1;
        a.wide1 = wide0;
        a.leading2 = a.leading1;
        a.leading1 += byte.cost;
        a.eight_bit2 = a.eight_bit1;
        a.eight_bit1 = eight_bit0;
        a.damaged2 = a.damaged1;
        a.damaged1 = damaged0;
        a.unit2 = a.unit1;
        a.unit1 = unit;
        ++a.r;
        return true;
      };
      // Whether the leading reading is still cheaper than every other state at the last places.
      const auto leads = [&] {
        const bool ends_leading = (a.r - 1) % 2 == lead;
        const std::uint64_t wide = ends_leading ? a.wide1 : a.wide2;
        const std::uint64_t other = ends_leading ? a.wide2 : a.wide1;
        return wide < least(other, a.eight_bit1, a.eight_bit2, a.damaged1, a.damaged2, a.leading1);
      };
      // The states at the last two stops, 64 places apart.
      Alone older = a;
      Alone newer = a;
      while (a.r < until) {
        const std::size_t stop = std::min(until, a.r + kStop);
        bool read = true;
        if (a.r < stop && a.r % 2 != lead) read_place.template operator()<false>();
        while (read && a.r + 1 < stop) {
          read = read_place.template operator()<true>();
          if (read) read_place.template operator()<false>();
        }
        if (read && a.r < stop && a.r % 2 == lead) read = read_place.template operator()<true>();
        if constexpr (!Relaxed) {
          if (!read || !leads()) {
            a = older;
            break;
          }
        }
        older = newer;
        newer = a;
      }
      if (a.r == q) return q;
      const std::size_t r = a.r;
      const bool ends_leading = (r - 1) % 2 == lead;
      const auto lead_kept = [&](std::uint64_t cost) { return lead_known ? known(cost) : bound(cost); };
      f.wide = {kNoneKept, ends_leading ? lead_kept(a.wide1) : bound(a.wide1),
                ends_leading ? bound(a.wide2) : lead_kept(a.wide2), ends_leading ? lead_kept(a.wide3) : bound(a.wide3)};
      f.groups = {kUnknownGroups, ends_leading ? a.group : kUnknownGroups, ends_leading ? kUnknownGroups : a.group,
                  ends_leading ? a.group_before : kUnknownGroups};
      f.leading = {kNoneKept, known(a.leading1), known(a.leading2)};
      f.eight_bit = {kNoneKept, bound(a.eight_bit1), bound(a.eight_bit2)};
      f.damaged = {kNoneKept, bound(a.damaged1), bound(a.damaged2)};
      f.eight_bit_groups.fill(kUnknownGroups);
      f.damaged_groups.fill(kUnknownGroups);
      f.units = {0, a.unit1, a.unit2};
      f.bytes = a.bytes;
      return r;
    }
  }

  static void prepend(std::vector<Stretch>& stretches, std::size_t begin, std::size_t end, StretchKind kind) {
    if (!stretches.empty() && stretches.back().kind == kind && stretches.back().begin == end) {
      stretches.back().begin = begin;
    } else {
      stretches.push_back({begin, end, kind});
    }
  }

  std::uint32_t unit_at(std::size_t at) const {
    if constexpr (Width == 2) {
      return Little ? std::uint32_t{data_[at + 1]} << 8 | data_[at] : std::uint32_t{data_[at]} << 8 | data_[at + 1];
    } else {
      std::uint32_t unit = 0;
      for (std::size_t i = 0; i < Width; ++i) unit = unit << 8 | data_[at + (Little ? Width - 1 - i : i)];
      return unit;
    }
  }

  static bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
  static bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

  static char32_t paired(std::uint32_t high, std::uint32_t low) {
    return static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
  }

  // What the unit at `at` costs. A character beyond the basic plane costs what it costs in its high surrogate, and
  // nothing in its low one.
  [[gnu::always_inline]] UnitInfo unit_info(std::uint32_t unit, std::size_t at) const {
    if constexpr (Width == 4) {
      return unit > 0x10FFFF ? UnitInfo{kUndecoded, kUndecodedGroup} : characters_.of(unit);
    } else {
      if (unit - 0xD800 >= 0x800) [[likely]] return characters_.basic(unit);
      return surrogate_info(unit, at);
    }
  }

  // A half of a surrogate pair: what its character costs, or undecoded alone.
  [[gnu::noinline]] UnitInfo surrogate_info(std::uint32_t unit, std::size_t at) const {
    if (is_high_surrogate(unit)) {
      if (at + 4 <= size_ && is_low_surrogate(unit_at(at + 2))) return characters_.of(paired(unit, unit_at(at + 2)));
    } else if (at >= 2 && is_high_surrogate(unit_at(at - 2))) {
      return {0, characters_.of(paired(unit_at(at - 2), unit)).group};
    }
    return {kUndecoded, kUndecodedGroup};
  }

  // The length of the UTF-8 sequence that starts at `at`, 0 where none does. A lead byte of one is 0xC2-0xF4 and
  // the byte after it a continuation.
  std::size_t utf8_sequence(std::size_t at) const {
    if (data_[at] < 0xC2 || data_[at] > 0xF4 || at + 1 >= size_ || (data_[at + 1] & 0xC0) != 0x80) return 0;
    return kavo::text::utf8_sequence(data_, size_, at);
  }

  bool short_marked() const { return marked_ && size_ != 0 && size_ < Width; }

  const unsigned char* data_;
  std::size_t size_;
  WideEncoding encoding_;
  bool marked_;
  // Whether stretches may be read in one reading alone.
  bool alone_;
  // Whether a bound below the cost may be all this reading gives, being one of several.
  bool may_bound_;
  const Characters& characters_;
  std::vector<std::uint8_t> came_from_;
  Frontier frontier_{};
  // The last place all of whose costs were known before a stretch read alone, and the states there.
  Frontier checkpoint_{};
  std::size_t checkpoint_place_ = 1;
  std::array<std::uint64_t, kStates> last_{};
};

bool all_eight_bit(const WideReading& reading) {
  return std::none_of(reading.stretches.begin(), reading.stretches.end(),
                      [](const Stretch& s) { return s.kind == StretchKind::wide; });
}

std::unique_ptr<Pass> pass_in(std::string_view bytes, WideEncoding encoding, bool marked, bool alone,
                              bool may_bound) {
  switch (encoding) {
    case WideEncoding::utf16_le:
      return std::make_unique<Reader<2, true>>(bytes, encoding, marked, alone, may_bound);
    case WideEncoding::utf16_be:
      return std::make_unique<Reader<2, false>>(bytes, encoding, marked, alone, may_bound);
    case WideEncoding::utf32_le:
      return std::make_unique<Reader<4, true>>(bytes, encoding, marked, alone, may_bound);
    case WideEncoding::utf32_be:
      break;
  }
  return std::make_unique<Reader<4, false>>(bytes, encoding, marked, alone, may_bound);
}

WideReading reading_in(std::string_view bytes, WideEncoding encoding, bool marked, bool alone) {
  const std::unique_ptr<Pass> pass = pass_in(bytes, encoding, marked, alone, false);
  pass->read();
  return pass->reading();
}

std::optional<WideReading> cheapest_reading(std::string_view bytes, std::span<const WideEncoding> encodings,
                                            bool marked, bool alone) {
  // Each encoding is read on a thread of its own; the tables are filled before they start.
  Characters::instance();
  std::vector<std::unique_ptr<Pass>> passes;
  for (const WideEncoding encoding : encodings) {
    passes.push_back(pass_in(bytes, encoding, marked, alone, encodings.size() > 1));
  }
  const auto on_threads = [&](const auto& work) {
    std::vector<std::thread> threads;
    threads.reserve(passes.size());
    for (std::size_t i = 0; i < passes.size(); ++i) threads.emplace_back([&, i] { work(i); });
    for (std::thread& thread : threads) thread.join();
  };
  on_threads([&](std::size_t i) { passes[i]->read(); });
  // The cheapest known cost, the first on a tie; a reading with only a bound is finished unless the bound shows it
  // dearer.
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < passes.size(); ++i) {
    if (passes[i]->cost_known() && (!best || passes[i]->cost() < passes[*best]->cost())) best = i;
  }
  std::vector<std::optional<WideReading>> readings(passes.size());
  on_threads([&](std::size_t i) {
    const bool dearer = best && (passes[i]->cost() > passes[*best]->cost() ||
                                 (passes[i]->cost() == passes[*best]->cost() && i > *best));
    if (i == best || (!passes[i]->cost_known() && !dearer)) readings[i] = passes[i]->reading();
  });
  std::optional<WideReading> cheapest;
  for (std::optional<WideReading>& reading : readings) {
    if (reading && (!cheapest || reading->cost < cheapest->cost)) cheapest = std::move(reading);
  }
  if (!cheapest || (!marked && all_eight_bit(*cheapest))) return std::nullopt;
  return cheapest;
}

}  // namespace

WideReading wide_reading(std::string_view bytes, WideEncoding encoding, bool marked) {
  return reading_in(bytes, encoding, marked, true);
}

WideReading wide_reading_in_every_state(std::string_view bytes, WideEncoding encoding, bool marked) {
  return reading_in(bytes, encoding, marked, false);
}

std::optional<WideReading> cheapest_wide_reading(std::string_view bytes, std::span<const WideEncoding> encodings,
                                                 bool marked) {
  return cheapest_reading(bytes, encodings, marked, true);
}

std::optional<WideReading> cheapest_wide_reading_in_every_state(std::string_view bytes,
                                                                std::span<const WideEncoding> encodings, bool marked) {
  return cheapest_reading(bytes, encodings, marked, false);
}

}  // namespace kavo::text
