#include "kavo/text/wide_stretches.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace kavo::text {

namespace {

constexpr std::uint64_t kUnreachable = std::numeric_limits<std::uint64_t>::max() / 4;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// The longest step: a surrogate pair, a UTF-32 unit, a UTF-8 sequence; the ring holds the places a step reaches.
constexpr std::size_t kRing = 8;
// The paths' records are compacted when they grow past this many and twice as many as were kept the last time.
constexpr std::size_t kCompactAbove = std::size_t{1} << 16;

// Per code point of the basic plane: whether text holds it not, and the script of a letter.
constexpr std::uint16_t kUndecodedBit = 0x8000;
constexpr std::uint16_t kScriptMask = 0x7FFF;

std::uint16_t info_of(char32_t c) {
  const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
  const std::uint32_t script = surrogate ? 0 : script_of_letter(c);
  return static_cast<std::uint16_t>((is_text_character(c) ? 0 : kUndecodedBit) | (script & kScriptMask));
}

const std::vector<std::uint16_t>& basic_plane() {
  static const std::vector<std::uint16_t> table = [] {
    std::vector<std::uint16_t> info(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c) info[c] = info_of(c);
    return info;
  }();
  return table;
}

bool is_ascii_text_byte(unsigned byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r';
}

bool is_ascii_pair(std::uint32_t unit) { return is_ascii_text_byte(unit >> 8) && is_ascii_text_byte(unit & 0xFF); }

bool is_line_end(unsigned char byte) { return byte == '\n' || byte == '\r'; }

struct Step {
  std::uint64_t cost = 0;
  std::size_t length = 1;
  bool undecoded = false;
  // A byte beyond ASCII that is no UTF-8: code-page text in a file of 8-bit text, damage inside a wide one.
  bool code_page = false;
};

// One way of having read the bytes up to a place: its cost, where its open stretch begins, the record of the
// stretches before it, and its own record once another way branched off it.
struct Entry {
  std::uint64_t cost = kUnreachable;
  std::size_t begin = 0;
  std::uint32_t parent = kNone;
  std::uint32_t node = kNone;
  std::size_t undecoded = 0;
  // Whether the way has read a wide stretch: 8-bit text after the last counts as a stretch between two changes, as
  // inside the file, and before the first as one more, since a file starts in step with its encoding.
  bool been_wide = false;
};

struct Node {
  std::size_t begin;
  std::uint32_t parent;
  StretchKind kind;
};

class Reader {
 public:
  Reader(std::string_view bytes, WideEncoding encoding, const ReadingCosts& costs)
      : bytes_(bytes),
        data_(reinterpret_cast<const unsigned char*>(bytes.data())),
        size_(bytes.size()),
        width_(unit_bytes(encoding)),
        little_endian_(is_little_endian(encoding)),
        costs_(costs),
        basic_plane_(basic_plane()) {}

  WideReading read(WideEncoding encoding, bool marked) {
    ring_[kWide][0].cost = 0;
    ring_[kWide][0].been_wide = true;
    ring_[kEightBit][0].cost = marked ? kUnreachable : 0;
    // A file may start damaged, but a reading that stays off the wide encoding is 8-bit text throughout.
    ring_[kDamaged][0].cost = marked ? kUnreachable : costs_.change;
    for (std::size_t at = 0;; ++at) {
      change(at);
      if (at == size_) break;
      Entry& wide = ring_[kWide][at % kRing];
      Entry& eight_bit = ring_[kEightBit][at % kRing];
      Entry& damaged = ring_[kDamaged][at % kRing];
      if (wide.cost < kUnreachable) relax(kWide, at, wide, wide_step(at));
      if (eight_bit.cost < kUnreachable) relax(kEightBit, at, eight_bit, eight_bit_step(at));
      if (damaged.cost < kUnreachable) relax(kDamaged, at, damaged, {costs_.damaged_byte, 1, false});
      wide = Entry{};
      eight_bit = Entry{};
      damaged = Entry{};
      if (nodes_.size() > compact_above_) compact();
    }
    Entry last = ring_[kWide][size_ % kRing];
    StretchKind kind = StretchKind::wide;
    for (const std::size_t state : {kEightBit, kDamaged}) {
      Entry off = ring_[state][size_ % kRing];
      if (state == kDamaged && !off.been_wide) continue;
      if (off.been_wide) off.cost += costs_.change;
      if (off.cost < last.cost || (off.cost == last.cost && !marked && kind == StretchKind::wide)) {
        last = off;
        kind = kind_of(state);
      }
    }
    return result(encoding, last, kind);
  }

 private:
  static constexpr std::size_t kWide = 0;
  static constexpr std::size_t kEightBit = 1;
  static constexpr std::size_t kDamaged = 2;

  static StretchKind kind_of(std::size_t state) {
    return state == kWide ? StretchKind::wide : state == kEightBit ? StretchKind::eight_bit : StretchKind::damaged;
  }

  // The changes at a place: out of the wide reading as late as a tie allows, into it as early.
  void change(std::size_t at) {
    Entry& wide = ring_[kWide][at % kRing];
    for (const std::size_t state : {kEightBit, kDamaged}) {
      Entry& off = ring_[state][at % kRing];
      if (wide.cost + costs_.change <= off.cost) off = branch(wide, StretchKind::wide, at, costs_.change);
    }
    Entry& eight_bit = ring_[kEightBit][at % kRing];
    Entry& damaged = ring_[kDamaged][at % kRing];
    // Damage is a stretch of a wide file: 8-bit text that no wide stretch precedes does not turn into it.
    if (eight_bit.been_wide && eight_bit.cost + costs_.change < damaged.cost) {
      damaged = branch(eight_bit, StretchKind::eight_bit, at, costs_.change);
    } else if (damaged.cost + costs_.change < eight_bit.cost) {
      eight_bit = branch(damaged, StretchKind::damaged, at, costs_.change);
    }
    for (const std::size_t state : {kEightBit, kDamaged}) {
      Entry& off = ring_[state][at % kRing];
      if (off.cost + entering(off) < wide.cost) {
        wide = branch(off, kind_of(state), at, entering(off));
        wide.been_wide = true;
      }
    }
  }

  std::uint32_t unit_at(std::size_t at) const {
    if (width_ == 2) {
      return little_endian_ ? std::uint32_t{data_[at + 1]} << 8 | data_[at] : std::uint32_t{data_[at]} << 8 | data_[at + 1];
    }
    std::uint32_t unit = 0;
    for (std::size_t i = 0; i < 4; ++i) unit = unit << 8 | data_[at + (little_endian_ ? 3 - i : i)];
    return unit;
  }

  std::uint16_t info(char32_t c) const { return c < 0x10000 ? basic_plane_[c] : info_of(c); }

  Step wide_step(std::size_t at) const {
    if (at + width_ > size_) return {costs_.undecoded, size_ - at, true};
    const std::uint32_t unit = unit_at(at);
    Step step{0, width_, false};
    std::uint16_t classes = 0;
    if (width_ == 4) {
      classes = unit > 0x10FFFF ? kUndecodedBit : info(unit);
    } else if (unit >= 0xD800 && unit <= 0xDBFF && at + 4 <= size_ && unit_at(at + 2) >= 0xDC00 &&
               unit_at(at + 2) <= 0xDFFF) {
      classes = info(0x10000 + ((unit - 0xD800) << 10) + (unit_at(at + 2) - 0xDC00));
      step.length = 4;
    } else {
      classes = basic_plane_[unit];
    }
    if ((classes & kUndecodedBit) != 0) {
      step.cost = costs_.undecoded;
      step.undecoded = true;
    }
    const bool after_unit = at >= width_;
    const std::uint32_t previous = after_unit ? unit_at(at - width_) : 0;
    if (width_ == 2) {
      const unsigned high = unit >> 8;
      const unsigned low = unit & 0xFF;
      // After a character beyond Latin-1 that 8-bit text does not give, or after the line end of 8-bit text read
      // as a unit, such a unit is the text's own.
      const bool after_text =
          after_unit && previous > 0xFF && (!is_ascii_pair(previous) || is_line_end(previous >> 8) || is_line_end(previous & 0xFF));
      if (is_ascii_pair(unit) && !(after_unit && previous >> 8 == high) && !after_text) step.cost += costs_.ascii_pair;
      if (high != 0 && low == 0) step.cost += costs_.zero_low_byte;
      if (after_unit && previous >> 8 != high) step.cost += costs_.block_change;
    }
    const std::uint32_t script = classes & kScriptMask;
    if (script != 0 && after_unit && previous <= 0x10FFFF) {
      const std::uint32_t previous_script = info(previous) & kScriptMask;
      if (previous_script != 0 && previous_script != script) step.cost += costs_.script_change;
    }
    return step;
  }

  Step eight_bit_step(std::size_t at) const {
    const unsigned char byte = data_[at];
    if ((byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f') {
      const bool alternating = at >= 2 && data_[at - 2] == byte && data_[at - 1] != byte;
      return {alternating ? costs_.alternating_byte : 0, 1, false};
    }
    if (byte == 0) {
      const bool line_end = (at > 0 && is_line_end(data_[at - 1])) || (at + 1 < size_ && is_line_end(data_[at + 1]));
      return {line_end ? costs_.undecoded : costs_.zero_byte, 1, false};
    }
    if (byte == 0x1B || byte == 0x0E || byte == 0x0F) return {costs_.zero_byte, 1, false};
    if (byte < 0x80) return {costs_.control_byte, 1, false};
    utf8proc_int32_t c = 0;
    const auto available = static_cast<utf8proc_ssize_t>(std::min<std::size_t>(4, size_ - at));
    const utf8proc_ssize_t length = utf8proc_iterate(data_ + at, available, &c);
    // A sequence that decodes to no character of text is code-page bytes that happen to form one.
    if (length <= 0 || !is_text_character(static_cast<char32_t>(c))) return {0, 1, false, true};
    return {0, static_cast<std::size_t>(length), false};
  }

  void relax(std::size_t state, std::size_t at, const Entry& from, const Step& step) {
    Entry& to = ring_[state][(at + step.length) % kRing];
    const std::uint64_t cost = from.cost + (step.code_page && from.been_wide ? costs_.undecoded : step.cost);
    if (cost >= to.cost) return;
    to = from;
    to.cost = cost;
    if (step.undecoded) to.undecoded += step.length;
  }

  std::uint64_t entering(const Entry& eight_bit) const {
    return eight_bit.been_wide ? costs_.change : 3 * costs_.change;
  }

  Entry branch(Entry& from, StretchKind kind, std::size_t at, std::uint64_t cost) {
    if (from.node == kNone) {
      from.node = static_cast<std::uint32_t>(nodes_.size());
      nodes_.push_back({from.begin, from.parent, kind});
    }
    return {from.cost + cost, at, from.node, kNone, from.undecoded, from.been_wide};
  }

  // Keeps the records that the open ways still reach, in their order: a record's parent comes before it.
  void compact() {
    std::vector<std::uint32_t> kept(nodes_.size(), 0);
    for (auto& state : ring_) {
      for (Entry& entry : state) {
        if (entry.parent != kNone) kept[entry.parent] = 1;
        if (entry.node != kNone) kept[entry.node] = 1;
      }
    }
    for (std::size_t i = nodes_.size(); i-- > 0;) {
      if (kept[i] != 0 && nodes_[i].parent != kNone) kept[nodes_[i].parent] = 1;
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (kept[i] == 0) continue;
      Node node = nodes_[i];
      if (node.parent != kNone) node.parent = kept[node.parent];
      kept[i] = static_cast<std::uint32_t>(next);
      nodes_[next++] = node;
    }
    nodes_.resize(next);
    for (auto& state : ring_) {
      for (Entry& entry : state) {
        if (entry.parent != kNone) entry.parent = kept[entry.parent];
        if (entry.node != kNone) entry.node = kept[entry.node];
      }
    }
    compact_above_ = std::max(kCompactAbove, 2 * next);
  }

  WideReading result(WideEncoding encoding, const Entry& last, StretchKind kind) const {
    WideReading reading{encoding, {}, last.cost, last.undecoded};
    std::size_t end = size_;
    reading.stretches.push_back({last.begin, end, kind});
    end = last.begin;
    for (std::uint32_t node = last.parent; node != kNone; node = nodes_[node].parent) {
      reading.stretches.push_back({nodes_[node].begin, end, nodes_[node].kind});
      end = nodes_[node].begin;
    }
    std::reverse(reading.stretches.begin(), reading.stretches.end());
    std::erase_if(reading.stretches, [](const Stretch& s) { return s.begin == s.end; });
    return reading;
  }

  std::string_view bytes_;
  const unsigned char* data_;
  std::size_t size_;
  std::size_t width_;
  bool little_endian_;
  const ReadingCosts& costs_;
  const std::vector<std::uint16_t>& basic_plane_;
  std::array<std::array<Entry, kRing>, 3> ring_{};
  std::vector<Node> nodes_;
  std::size_t compact_above_ = kCompactAbove;
};

bool all_eight_bit(const WideReading& reading) {
  return std::none_of(reading.stretches.begin(), reading.stretches.end(),
                      [](const Stretch& s) { return s.kind == StretchKind::wide; });
}

}  // namespace

WideReading wide_reading(std::string_view bytes, WideEncoding encoding, bool marked, const ReadingCosts& costs) {
  return Reader(bytes, encoding, costs).read(encoding, marked);
}

std::optional<WideReading> cheapest_wide_reading(std::string_view bytes, std::span<const WideEncoding> encodings,
                                                 bool marked, const ReadingCosts& costs) {
  // Each encoding is read on a thread of its own; the table of the basic plane is filled before they start.
  basic_plane();
  std::vector<WideReading> readings(encodings.size());
  std::vector<std::thread> threads;
  threads.reserve(encodings.size());
  for (std::size_t i = 0; i < encodings.size(); ++i) {
    threads.emplace_back([&, i] { readings[i] = wide_reading(bytes, encodings[i], marked, costs); });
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
