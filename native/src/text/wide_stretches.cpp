#include "kavo/text/wide_stretches.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kavo/text/character_classes.hpp"

namespace kavo::text {

namespace {

// Costs of a reading, in tenths. A unit that reads as a character costs nothing, whatever its script, but where
// the reading breaks: a letter of another script than the letter before it, or a unit whose zero byte stands in its
// low half (ASCII read one byte off). A unit that decodes to no character costs more than leaving its bytes as
// damage. 8-bit text costs nothing but its zero bytes. A break costs about as much as a change of reading: a
// quotation in another script breaks where it starts and where it ends, and stays text where the 8-bit reading of
// its bytes holds a zero byte (its blanks) or breaks; a run of 8-bit text, read as units, breaks at both ends too,
// and more often inside, and the 8-bit reading wins the tie.
constexpr std::int32_t kUndecodableByte = 8;
constexpr std::int32_t kBreak = 26;
// A unit that 8-bit text gives as well, in a piece that reads as no wide text, costs half a break.
constexpr std::int32_t kAsciiPairInEightBitCost = kBreak / 2;
constexpr std::int32_t kDamagedByte = 3;
// A zero byte among 8-bit text separates records: it is read with them, and dropped.
constexpr std::int32_t kZeroByte = 10;
constexpr std::int32_t kChange = 25;
// Between damage and 8-bit or wide text a change costs more: random bytes hold short runs of ASCII, and short runs
// of units that read as characters, which are damage too.
constexpr std::int32_t kDamageToEightBit = 40;
constexpr std::int32_t kDamageToWide = 40;
constexpr std::int32_t kUnreachable = INT_MAX / 2;
// Around a piece that needs a finer reading, this many bytes of each neighbour are read finely too: the piece
// check looks that far across its edges.
constexpr std::size_t kMarginBytes = 128;
// A long stretch is read finely this many bytes at a time, so that memory stays bounded and in cache.
constexpr std::size_t kWindowBytes = std::size_t{1} << 16;
constexpr std::size_t kLookaheadBytes = 1024;

enum State : std::uint8_t { kWide, kEightBit, kDamaged, kStates };
// The longest token: a UTF-16 surrogate pair, a UTF-32 unit, a UTF-8 sequence.
constexpr std::size_t kLongestToken = 4;

struct Pieces {
  std::string_view bytes;
  WideEncoding encoding;
  std::span<const PieceReading> readings;
  std::size_t piece_bytes;

  bool damaged(std::size_t i) const { return readings[i] == PieceReading::damaged; }
  bool with_run(std::size_t i) const { return readings[i] == PieceReading::with_run; }
  std::size_t shift(std::size_t i) const { return readings[i] == PieceReading::one_byte_off ? 1 : 0; }
  std::size_t piece_at(std::size_t at) const { return std::min(at / piece_bytes, readings.size() - 1); }

  // Calls visit(character) for each character of a piece that reads as text, in its alignment.
  template <typename Visit>
  void each_character(std::size_t i, Visit&& visit) const {
    const std::size_t end = std::min((i + 1) * piece_bytes + shift(i), bytes.size());
    const bool utf16 = unit_bytes(encoding) == 2;
    const std::size_t high = encoding == WideEncoding::utf16_le ? 1 : 0;
    for (std::size_t at = i * piece_bytes + shift(i); at < end;) {
      // Units outside the surrogates read here, the rest through the decoder.
      if (utf16 && at + 2 <= bytes.size()) {
        const auto unit = static_cast<char32_t>(static_cast<unsigned char>(bytes[at + high]) << 8 |
                                                static_cast<unsigned char>(bytes[at + 1 - high]));
        if (unit < 0xD800 || unit > 0xDFFF) {
          visit(unit);
          at += 2;
          continue;
        }
      }
      const WideCharacter c = wide_character_at(bytes, at, encoding);
      if (c.bytes == 0) return;
      visit(c.character);
      at += c.bytes;
    }
  }
};

// A piece beside damage or a change of alignment may hold units read out of step.
bool reads_in_step(const Pieces& pieces, std::size_t i) {
  const auto same = [&](std::size_t neighbour) {
    return !pieces.damaged(neighbour) && pieces.shift(neighbour) == pieces.shift(i);
  };
  return !pieces.damaged(i) && (i == 0 || same(i - 1)) && (i + 1 == pieces.readings.size() || same(i + 1));
}

// Whether the character is one that text holds: assigned, no half of a surrogate pair, not for private use, no
// control but blanks and line ends.
bool reads_as_character(char32_t c) {
  if (c < 0x80) return (c >= 0x20 && c < 0x7F) || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f';
  if (c == 0xFFFD) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
      return false;
    case UTF8PROC_CATEGORY_CC:
      return c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f';
    default:
      return true;
  }
}

bool is_text_byte(unsigned byte) { return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r'; }

// A unit beyond U+00FF whose two bytes are ASCII text, as 8-bit text read as UTF-16 gives.
bool is_ascii_pair(char32_t c) { return c > 0xFF && c <= 0xFFFF && is_text_byte(c >> 8) && is_text_byte(c & 0xFF); }

// A unit that decodes to no character, or two units in a row that each break the reading, could be two bytes of
// ASCII or hold a zero byte in their low half alone: a damaged unit, 8-bit text written into the piece, or text one
// byte off, too few for the piece check to see. The fine reading tells.
bool holds_units_to_check(const Pieces& pieces, std::size_t i) {
  bool previous = false;
  bool found = false;
  std::uint32_t previous_script = 0;
  pieces.each_character(i, [&](char32_t c) {
    const std::uint32_t script = script_of_letter(c);
    const bool breaks = script != 0 && previous_script != 0 && script != previous_script;
    if (script != 0) previous_script = script;
    const bool to_check = breaks || is_ascii_pair(c) || (c > 0xFF && c <= 0xFFFF && (c & 0xFF) == 0);
    found = found || !reads_as_character(c) || (to_check && previous);
    previous = to_check;
  });
  return found;
}

// The pieces to read finely: damaged ones, those that may hold 8-bit text, and both sides of a change of alignment.
std::vector<bool> pieces_to_read_finely(const Pieces& pieces) {
  const std::size_t count = pieces.readings.size();
  std::vector<bool> fine(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    if (pieces.damaged(i) || pieces.with_run(i) || holds_units_to_check(pieces, i)) {
      fine[i] = true;
    } else if (i == 0 ? pieces.shift(0) != 0 : !pieces.damaged(i - 1) && pieces.shift(i) != pieces.shift(i - 1)) {
      fine[i] = true;
      if (i > 0) fine[i - 1] = true;
    }
  }
  return fine;
}

struct Region {
  std::size_t begin;
  std::size_t end;
  bool from_wide;  // wide text before it
  bool to_wide;    // wide text after it
};

std::vector<Region> regions_of(const Pieces& pieces, const std::vector<bool>& fine) {
  const std::size_t count = fine.size();
  const std::size_t size = pieces.bytes.size();
  const std::size_t margin = std::min(kMarginBytes, pieces.piece_bytes) / 4 * 4;
  std::vector<Region> regions;
  for (std::size_t first = 0; first < count;) {
    if (!fine[first]) {
      ++first;
      continue;
    }
    std::size_t last = first;
    while (last < count && fine[last]) ++last;
    // Each edge on a unit boundary of the neighbour's alignment.
    Region region{0, size, first > 0, false};
    if (first > 0) region.begin = first * pieces.piece_bytes - margin + pieces.shift(first - 1);
    if (last < count) {
      const std::size_t end = last * pieces.piece_bytes + margin + pieces.shift(last);
      region.to_wide = end <= size;
      region.end = std::min(end, size);
    }
    if (!regions.empty() && region.begin < regions.back().end) {
      regions.back().end = region.end;
      regions.back().to_wide = region.to_wide;
    } else {
      regions.push_back(region);
    }
    first = last;
  }
  return regions;
}

// What a window's reading knows of each byte from the pieces around it, as bits.
// The byte is in a unit that reads as a character in the alignment of a piece that reads in step with its
// neighbours: text, never damage.
constexpr std::uint8_t kInText = 1;
// The unit that starts at the byte breaks a wide reading that goes on into it from the unit before: a letter of
// another script than the letter before it.
constexpr std::uint8_t kBreaks = 2;
// The unit that starts at the byte holds its zero byte in its low half alone where the same bytes read one byte over
// are mostly Latin: ASCII read one byte off, which breaks any wide reading.
constexpr std::uint8_t kZeroInLowHalf = 4;
// The unit that starts at the byte is made of two ASCII text bytes, in a piece that reads as no wide text: 8-bit
// text there reads it as well, and the piece's own reading says which is likelier.
constexpr std::uint8_t kAsciiPairInEightBit = 8;
// The units around a unit, on each side, that tell whether the bytes one byte over read as Latin.
constexpr std::size_t kNeighbourBytes = 32;

bool zero_in_low_half(std::string_view bytes, std::size_t at, WideEncoding encoding) {
  if (unit_bytes(encoding) != 2) return false;
  const std::size_t low = encoding == WideEncoding::utf16_le ? at : at + 1;
  return bytes[low] == '\0' && bytes[at + at + 1 - low] != '\0';
}

// Marks, in one alignment of [begin, end), the units that read as characters in the alignment of in-step pieces
// (kInText) and the units that break the reading (kBreaks, kZeroInLowHalf, kAsciiPairInEightBit).
void mark_alignment(const Pieces& pieces, const std::vector<bool>& in_step, std::size_t begin, std::size_t end,
                    std::size_t alignment, std::vector<std::uint8_t>& marks) {
  const std::string_view bytes = pieces.bytes.substr(0, end);
  const std::size_t unit = unit_bytes(pieces.encoding);
  // The letter before the window in this alignment, so that a window's first unit breaks as it would inside.
  const std::size_t first = begin + (alignment + unit - begin % unit) % unit;
  std::uint32_t previous_script = 0;
  if (first >= unit) previous_script = script_of_letter(wide_character_at(pieces.bytes, first - unit, pieces.encoding).character);
  for (std::size_t at = first;;) {
    const WideCharacter c = wide_character_at(bytes, at, pieces.encoding);
    if (c.bytes == 0) break;
    const std::size_t piece = pieces.piece_at(at);
    if (in_step[piece] && at % unit == pieces.shift(piece) && reads_as_character(c.character)) {
      for (std::size_t b = at; b < at + c.bytes; ++b) marks[b - begin] |= kInText;
    }
    const std::uint32_t script = script_of_letter(c.character);
    if (script != 0 && previous_script != 0 && script != previous_script) marks[at - begin] |= kBreaks;
    if (zero_in_low_half(bytes, at, pieces.encoding)) marks[at - begin] |= kZeroInLowHalf;
    if (pieces.damaged(piece) && is_ascii_pair(c.character)) marks[at - begin] |= kAsciiPairInEightBit;
    if (script != 0) previous_script = script;
    at += c.bytes;
  }
}

// Clears kZeroInLowHalf where the units one byte over are not mostly below U+0100: a zero low byte in step, as in
// U+3000 and U+4E00 among CJK text, breaks nothing.
void keep_zero_marks_one_byte_off(const Pieces& pieces, std::size_t begin, std::size_t end,
                                  std::vector<std::uint8_t>& marks) {
  const std::size_t length = end - begin;
  const std::size_t high = pieces.encoding == WideEncoding::utf16_le ? 1 : 0;
  // The Latin units (a zero high byte, a low byte that is not) that start before each byte, per parity of place.
  std::array<std::vector<std::uint32_t>, 2> latin{std::vector<std::uint32_t>(length + 1, 0),
                                                  std::vector<std::uint32_t>(length + 1, 0)};
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t at = begin + i;
    const bool is_latin =
        at + 2 <= pieces.bytes.size() && pieces.bytes[at + high] == '\0' && pieces.bytes[at + 1 - high] != '\0';
    for (std::size_t parity = 0; parity < 2; ++parity) {
      latin[parity][i + 1] = latin[parity][i] + (is_latin && at % 2 == parity ? 1 : 0);
    }
  }
  for (std::size_t i = 0; i < length; ++i) {
    if ((marks[i] & kZeroInLowHalf) == 0) continue;
    const std::size_t from = i - std::min(i, kNeighbourBytes);
    const std::size_t to = std::min(length, i + kNeighbourBytes + 2);
    const std::size_t other = (begin + i + 1) % 2;
    const std::size_t latin_units = latin[other][to] - latin[other][from];
    if (4 * latin_units < to - from) marks[i] &= static_cast<std::uint8_t>(~kZeroInLowHalf);
  }
}

std::vector<std::uint8_t> marks_of(const Pieces& pieces, const std::vector<bool>& in_step, std::size_t begin,
                                   std::size_t end) {
  std::vector<std::uint8_t> marks(end - begin, 0);
  const std::size_t alignments = unit_bytes(pieces.encoding) == 2 ? 2 : 1;
  for (std::size_t alignment = 0; alignment < alignments; ++alignment) {
    mark_alignment(pieces, in_step, begin, end, alignment, marks);
  }
  if (alignments == 2) keep_zero_marks_one_byte_off(pieces, begin, end, marks);
  return marks;
}

std::int32_t change(std::uint8_t from, std::uint8_t to) {
  if (from == to) return 0;
  if (from == kWide || to == kWide) return from == kDamaged || to == kDamaged ? kDamageToWide : kChange;
  return kDamageToEightBit;
}

StretchKind kind_of(State state) {
  switch (state) {
    case kWide:
      return StretchKind::wide;
    case kEightBit:
      return StretchKind::eight_bit;
    default:
      return StretchKind::damaged;
  }
}

void append(std::vector<Stretch>& stretches, std::size_t begin, std::size_t end, StretchKind kind) {
  if (begin == end) return;
  if (!stretches.empty() && stretches.back().kind == kind && stretches.back().end == begin) {
    stretches.back().end = end;
  } else {
    stretches.push_back({begin, end, kind});
  }
}

// The length and cost of 8-bit text at `at`, a token of 0 bytes where it holds none.
std::pair<std::size_t, std::int32_t> eight_bit_token(std::string_view bytes, std::size_t at) {
  const auto byte = static_cast<unsigned char>(bytes[at]);
  if (byte == 0) return {1, kZeroByte};
  if (byte < 0x80) {
    const bool text = (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f';
    return {text ? 1 : 0, 0};
  }
  utf8proc_int32_t code_point = 0;
  const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data() + at),
                                       static_cast<utf8proc_ssize_t>(bytes.size() - at), &code_point);
  return {length > 0 ? static_cast<std::size_t>(length) : 0, 0};
}

// Where a fine reading stopped, and in which state.
struct Reach {
  State state;
  std::size_t at;
};

// Reads [begin, end) token by token at the least cost (a shortest path over the byte positions, each in one of the
// three states), from `first` (any state when none) to `last`, appending its stretches up to the first token that
// ends at `commit` or after; returns where they end, and the state there.
Reach read_finely(const Pieces& pieces, const std::vector<bool>& in_step, std::size_t begin, std::size_t commit,
                  std::size_t end, std::optional<State> first, std::optional<State> last,
                  std::vector<Stretch>& stretches) {
  const std::size_t length = end - begin;
  const std::string_view bytes = pieces.bytes.substr(0, end);
  const std::vector<std::uint8_t> marks = marks_of(pieces, in_step, begin, end);
  // The costs of the positions a token can reach, in turn; the state and token that reached each position best.
  std::array<std::array<std::int32_t, kStates>, kLongestToken + 1> costs{};
  for (auto& slot : costs) slot.fill(kUnreachable);
  for (std::uint8_t s = 0; s < kStates; ++s) costs[0][s] = first ? change(*first, s) : 0;
  std::vector<std::uint8_t> came_from((length + 1) * kStates, 0);

  for (std::size_t p = 0; p < length; ++p) {
    auto& here = costs[p % costs.size()];
    const auto relax = [&](std::size_t token, State to, std::int32_t cost, std::uint8_t from) {
      std::int32_t& slot = costs[(p + token) % costs.size()][to];
      if (cost >= slot) return;
      slot = cost;
      came_from[(p + token) * kStates + to] = static_cast<std::uint8_t>(from | token << 2);
    };
    const WideCharacter wide = wide_character_at(bytes, begin + p, pieces.encoding);
    const bool wide_token = wide.bytes != 0 && wide.character != 0;
    const std::int32_t entering_cost =
        (reads_as_character(wide.character) ? 0 : kUndecodableByte * static_cast<std::int32_t>(wide.bytes)) +
        ((marks[p] & kZeroInLowHalf) != 0 ? kBreak : 0) +
        ((marks[p] & kAsciiPairInEightBit) != 0 ? kAsciiPairInEightBitCost : 0);
    const std::int32_t going_on_cost = entering_cost + ((marks[p] & kBreaks) != 0 ? kBreak : 0);
    const bool may_be_damage = (marks[p] & kInText) == 0;
    const auto [eight_bit_bytes, eight_bit_cost] = eight_bit_token(bytes, begin + p);
    for (std::uint8_t s = 0; s < kStates; ++s) {
      const std::int32_t cost = here[s];
      if (cost >= kUnreachable) continue;
      if (wide_token) relax(wide.bytes, kWide, cost + (s == kWide ? going_on_cost : entering_cost) + change(s, kWide), s);
      if (eight_bit_bytes != 0) relax(eight_bit_bytes, kEightBit, cost + eight_bit_cost + change(s, kEightBit), s);
      if (may_be_damage) relax(1, kDamaged, cost + kDamagedByte + change(s, kDamaged), s);
    }
    here.fill(kUnreachable);
  }

  const auto& final_costs = costs[length % costs.size()];
  std::uint8_t state = kWide;
  std::int32_t best = kUnreachable;
  for (std::uint8_t s = 0; s < kStates; ++s) {
    const std::int32_t cost = final_costs[s] + (last ? change(s, *last) : 0);
    if (cost < best) {
      best = cost;
      state = s;
    }
  }
  if (length == 0) return {first.value_or(kWide), begin};

  std::vector<std::pair<std::size_t, std::uint8_t>> tokens;  // (start, state), last first
  for (std::size_t p = length; p > 0;) {
    const std::uint8_t step = came_from[p * kStates + state];
    p -= step >> 2;
    tokens.emplace_back(p, state);
    state = step & 3;
  }
  // The tokens up to `commit` are kept; the rest was read only so that the reading up to there sees what follows.
  std::size_t token_end = end;
  std::vector<std::pair<Stretch, State>> found;
  for (const auto& [start, s] : tokens) {
    found.push_back({{begin + start, token_end, kind_of(static_cast<State>(s))}, static_cast<State>(s)});
    token_end = begin + start;
  }
  Reach reach{first.value_or(kWide), begin};
  for (auto token = found.rbegin(); token != found.rend() && token->first.begin < commit; ++token) {
    append(stretches, token->first.begin, token->first.end, token->first.kind);
    reach = {token->second, token->first.end};
  }
  return reach;
}

// The end of the window read finely from `begin`: on a unit boundary of the piece it falls in, after a pair of
// surrogates rather than between its halves, so that no character is cut between two windows.
std::size_t window_end(const Pieces& pieces, std::size_t begin, std::size_t region_end) {
  if (region_end - begin <= kWindowBytes + kLongestToken) return region_end;
  std::size_t end = begin + kWindowBytes;
  const std::size_t unit = unit_bytes(pieces.encoding);
  end += (pieces.shift(pieces.piece_at(end)) + unit - end % unit) % unit;
  const WideCharacter before = wide_character_at(pieces.bytes, end - unit, pieces.encoding);
  if (before.bytes > unit) end += unit;
  return end;
}

}  // namespace

std::vector<Stretch> wide_stretches(std::string_view bytes, WideEncoding encoding,
                                    std::span<const PieceReading> readings, std::size_t piece_bytes) {
  if (piece_bytes == 0 || piece_bytes % 4 != 0) {
    throw std::invalid_argument("piece_bytes must be a positive multiple of 4, not " + std::to_string(piece_bytes));
  }
  if (readings.size() != (bytes.size() + piece_bytes - 1) / piece_bytes) {
    throw std::invalid_argument("readings must hold one reading per piece of " + std::to_string(piece_bytes) +
                                " bytes: " + std::to_string(readings.size()) + " for " +
                                std::to_string(bytes.size()) + " bytes");
  }
  const Pieces pieces{bytes, encoding, readings, piece_bytes};
  std::vector<bool> in_step(readings.size());
  for (std::size_t i = 0; i < readings.size(); ++i) in_step[i] = reads_in_step(pieces, i);
  std::vector<Stretch> stretches;
  std::size_t position = 0;
  for (const Region& region : regions_of(pieces, pieces_to_read_finely(pieces))) {
    append(stretches, position, region.begin, StretchKind::wide);
    std::optional<State> state = region.from_wide ? std::optional(kWide) : std::nullopt;
    for (std::size_t begin = region.begin; begin < region.end;) {
      const std::size_t commit = window_end(pieces, begin, region.end);
      // Read on past the window's end, so that its last tokens are read as they go on.
      const std::size_t end = std::min(region.end, commit + kLookaheadBytes);
      const std::optional<State> last = end == region.end && region.to_wide ? std::optional(kWide) : std::nullopt;
      const Reach reach = read_finely(pieces, in_step, begin, commit, end, state, last, stretches);
      state = reach.state;
      begin = reach.at;
    }
    position = region.end;
  }
  append(stretches, position, bytes.size(), StretchKind::wide);
  return stretches;
}

}  // namespace kavo::text
