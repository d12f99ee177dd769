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

// Costs of a reading, in tenths. The text's own characters and 8-bit text cost nothing. A foreign character costs
// more than leaving its bytes as damage, so that random bytes are replaced rather than read as characters, but a
// few of them together cost less than two changes of reading, so that a stray symbol stays in the text.
constexpr std::int32_t kForeignByte = 8;
constexpr std::int32_t kDamagedByte = 6;
// A zero byte among 8-bit text separates records: it is read with them, and dropped.
constexpr std::int32_t kZeroByte = 10;
constexpr std::int32_t kChange = 25;
// Between 8-bit text and damage a change costs more: random bytes hold short runs of ASCII, which are damage too.
constexpr std::int32_t kDamageToEightBit = 40;
constexpr std::int32_t kUnreachable = INT_MAX / 2;
// A character is the text's own when its script, or its block of 256 code points, holds at least this share (its
// inverse) of the text's characters.
constexpr std::size_t kOwnShareInverse = 64;
// Around a piece that needs a finer reading, this many bytes of each neighbour are read finely too: the piece
// check looks that far across its edges.
constexpr std::size_t kMarginBytes = 128;
// A long stretch is read finely this many bytes at a time, so that memory stays bounded and in cache.
constexpr std::size_t kWindowBytes = std::size_t{1} << 16;
constexpr std::size_t kBins = 0x100 + 1;

enum State : std::uint8_t { kWide, kEightBit, kDamaged, kStates };
// The longest token: a UTF-16 surrogate pair, a UTF-32 unit, a UTF-8 sequence.
constexpr std::size_t kLongestToken = 4;

// Which characters are the text's own: those of a script, or of a block of 256 code points (the characters beyond
// the basic plane in one), that holds a share of its characters.
class Profile {
 public:
  void add(char32_t c, std::uint32_t classes) {
    ++characters_;
    ++bins_[bin(c)];
    const std::uint32_t script = classes >> kScriptShift;
    if (script == 0) return;
    if (script >= scripts_.size()) scripts_.resize(script + 1);
    ++scripts_[script];
  }

  bool empty() const { return characters_ == 0; }

  bool owns_block(char32_t c) const { return characters_ != 0 && bins_[bin(c)] * kOwnShareInverse >= characters_; }

  bool owns(char32_t c, std::uint32_t classes) const {
    if (c == 0 || (classes & kStray) != 0 || characters_ == 0) return false;
    if (owns_block(c)) return true;
    const std::uint32_t script = classes >> kScriptShift;
    return script != 0 && script < scripts_.size() && scripts_[script] * kOwnShareInverse >= characters_;
  }

 private:
  static std::size_t bin(char32_t c) { return c > 0xFFFF ? kBins - 1 : c >> 8; }

  std::array<std::size_t, kBins> bins_{};
  std::vector<std::size_t> scripts_;
  std::size_t characters_ = 0;
};

struct Pieces {
  std::string_view bytes;
  WideEncoding encoding;
  std::span<const PieceReading> readings;
  std::size_t piece_bytes;

  bool damaged(std::size_t i) const { return readings[i] == PieceReading::damaged; }
  std::size_t shift(std::size_t i) const { return readings[i] == PieceReading::one_byte_off ? 1 : 0; }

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

// A piece beside damage or a change of alignment may hold units read out of step: they are left out of the
// profile, unless that leaves nothing.
bool reads_in_step(const Pieces& pieces, std::size_t i) {
  const auto same = [&](std::size_t neighbour) {
    return !pieces.damaged(neighbour) && pieces.shift(neighbour) == pieces.shift(i);
  };
  return !pieces.damaged(i) && (i == 0 || same(i - 1)) && (i + 1 == pieces.readings.size() || same(i + 1));
}

// The shares are told from at most this many pieces spread over the text, so that the profile costs the same on
// any length.
constexpr std::size_t kProfilePieces = 256;

Profile profile_of(const Pieces& pieces) {
  CharacterClasses& classes = CharacterClasses::instance();
  const std::size_t count = pieces.readings.size();
  const std::size_t stride = std::max<std::size_t>(1, count / kProfilePieces);
  for (const bool in_step_only : {true, false}) {
    Profile profile;
    for (std::size_t i = 0; i < count; i += stride) {
      if (pieces.damaged(i) || (in_step_only && !reads_in_step(pieces, i))) continue;
      pieces.each_character(i, [&](char32_t c) { profile.add(c, classes.of(c)); });
    }
    if (!profile.empty()) return profile;
  }
  return {};
}

// Two foreign characters in a row: 8-bit text written into the piece, too short for the piece check to see.
bool holds_foreign_pair(const Pieces& pieces, std::size_t i, const Profile& profile) {
  CharacterClasses& classes = CharacterClasses::instance();
  bool previous_foreign = false;
  bool found = false;
  pieces.each_character(i, [&](char32_t c) {
    // A stray in a block of the text's own is the piece check's to count.
    const bool foreign = !profile.owns_block(c) && !profile.owns(c, classes.of(c));
    found = found || (foreign && previous_foreign);
    previous_foreign = foreign;
  });
  return found;
}

// The pieces to read finely: damaged ones, those with foreign pairs, and both sides of a change of alignment.
std::vector<bool> pieces_to_read_finely(const Pieces& pieces, const Profile& profile) {
  const std::size_t count = pieces.readings.size();
  std::vector<bool> fine(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    if (pieces.damaged(i) || holds_foreign_pair(pieces, i, profile)) {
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

std::int32_t change(std::uint8_t from, std::uint8_t to) {
  if (from == to) return 0;
  return from == kWide || to == kWide ? kChange : kDamageToEightBit;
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

// Reads [begin, end) token by token at the least cost (a shortest path over the byte positions, each in one of the
// three states), from `first` (any state when none) to `last`, appending its stretches; returns the last state.
State read_finely(const Pieces& pieces, const Profile& profile, std::size_t begin, std::size_t end,
                  std::optional<State> first, std::optional<State> last, std::vector<Stretch>& stretches) {
  const std::size_t length = end - begin;
  const std::string_view bytes = pieces.bytes.substr(0, end);
  CharacterClasses& classes = CharacterClasses::instance();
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
    const std::int32_t wide_cost = wide_token && profile.owns(wide.character, classes.of(wide.character))
                                       ? 0
                                       : kForeignByte * static_cast<std::int32_t>(wide.bytes);
    const auto [eight_bit_bytes, eight_bit_cost] = eight_bit_token(bytes, begin + p);
    for (std::uint8_t s = 0; s < kStates; ++s) {
      const std::int32_t cost = here[s];
      if (cost >= kUnreachable) continue;
      if (wide_token) relax(wide.bytes, kWide, cost + wide_cost + change(s, kWide), s);
      if (eight_bit_bytes != 0) relax(eight_bit_bytes, kEightBit, cost + eight_bit_cost + change(s, kEightBit), s);
      relax(1, kDamaged, cost + kDamagedByte + change(s, kDamaged), s);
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
  if (length == 0) return first.value_or(kWide);

  std::vector<std::pair<std::size_t, std::uint8_t>> tokens;  // (start, state), last first
  for (std::size_t p = length; p > 0;) {
    const std::uint8_t step = came_from[p * kStates + state];
    p -= step >> 2;
    tokens.emplace_back(p, state);
    state = step & 3;
  }
  std::size_t token_end = end;
  const auto end_state = static_cast<State>(tokens.front().second);
  std::vector<Stretch> found;
  for (const auto& [start, s] : tokens) {
    found.push_back({begin + start, token_end, kind_of(static_cast<State>(s))});
    token_end = begin + start;
  }
  for (auto token = found.rbegin(); token != found.rend(); ++token) append(stretches, token->begin, token->end, token->kind);
  return end_state;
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
  const Profile profile = profile_of(pieces);
  std::vector<Stretch> stretches;
  std::size_t position = 0;
  for (const Region& region : regions_of(pieces, pieces_to_read_finely(pieces, profile))) {
    append(stretches, position, region.begin, StretchKind::wide);
    std::optional<State> state = region.from_wide ? std::optional(kWide) : std::nullopt;
    for (std::size_t begin = region.begin; begin < region.end;) {
      const std::size_t end = region.end - begin > kWindowBytes ? begin + kWindowBytes : region.end;
      const std::optional<State> last = end == region.end && region.to_wide ? std::optional(kWide) : std::nullopt;
      state = read_finely(pieces, profile, begin, end, state, last, stretches);
      begin = end;
    }
    position = region.end;
  }
  append(stretches, position, bytes.size(), StretchKind::wide);
  return stretches;
}

}  // namespace kavo::text
