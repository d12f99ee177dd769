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
// A foreign character that goes on a run of its kind (a word of another script, a row of emoji) costs next to
// nothing: 8-bit text read as units changes kind from unit to unit.
constexpr std::int32_t kRunByte = 1;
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

// What a window's reading knows of each byte from the pieces around it, as bits.
// The byte is in a unit that reads as a character in the alignment of a piece that reads in step with its
// neighbours: text, never damage.
constexpr std::uint8_t kInText = 1;
// The unit that starts at the byte goes on a run of foreign characters of one kind.
constexpr std::uint8_t kOnRun = 2;

// Whether the character is one that text holds: assigned, no half of a surrogate pair, no control but blanks and
// line ends.
bool reads_as_character(char32_t c) {
  if (c == 0 || c == 0xFFFD) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CS:
      return false;
    case UTF8PROC_CATEGORY_CC:
      return c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f';
    default:
      return true;
  }
}

// The kinds of runs: a letter's script, else its class of category; marks go on the run before them.
enum RunKind : std::uint32_t { kNoRun, kMark, kSymbol, kNumber, kPunctuation, kSpace, kLetter, kScripts };

std::uint32_t run_kind(char32_t c, std::uint32_t classes) {
  const std::uint32_t script = classes >> kScriptShift;
  if (script != 0) return kScripts + script;
  // utf8proc orders its categories by class: letters, marks, numbers, punctuation, symbols, separators.
  static constexpr std::array<std::pair<utf8proc_category_t, RunKind>, 6> kLastOfClass{{
      {UTF8PROC_CATEGORY_LO, kLetter},
      {UTF8PROC_CATEGORY_ME, kMark},
      {UTF8PROC_CATEGORY_NO, kNumber},
      {UTF8PROC_CATEGORY_PO, kPunctuation},
      {UTF8PROC_CATEGORY_SO, kSymbol},
      {UTF8PROC_CATEGORY_ZS, kSpace},
  }};
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  if (category == UTF8PROC_CATEGORY_CN) return kNoRun;
  for (const auto& [last, kind] : kLastOfClass) {
    if (category <= last) return kind;
  }
  return kNoRun;  // line and paragraph separators, controls, format characters, private use
}

bool is_text_byte(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r';
}

// Marks, in one alignment of [begin, end), the units that read as characters in the alignment of in-step pieces
// (kInText) and the units after the first of each run of foreign characters of one kind (kOnRun). A run only of
// units made of two ASCII text bytes reads better as 8-bit text: it is no run.
void mark_alignment(const Pieces& pieces, const std::vector<bool>& in_step, const Profile& profile, std::size_t begin,
                    std::size_t end, std::size_t alignment, std::vector<std::uint8_t>& marks) {
  CharacterClasses& classes = CharacterClasses::instance();
  const std::string_view bytes = pieces.bytes.substr(0, end);
  const std::size_t unit = unit_bytes(pieces.encoding);
  struct Run {
    std::uint32_t kind = kNoRun;
    std::size_t second = 0;  // where its second unit starts
    std::size_t end = 0;
    bool anchored = false;  // holds a unit that 8-bit text does not give
  } run;
  const auto close = [&] {
    if (run.kind != kNoRun && run.anchored) {
      for (std::size_t at = run.second; at < run.end; at += wide_character_at(bytes, at, pieces.encoding).bytes) {
        marks[at - begin] |= kOnRun;
      }
    }
    run = {};
  };
  for (std::size_t at = begin + (alignment + unit - begin % unit) % unit;;) {
    const WideCharacter c = wide_character_at(bytes, at, pieces.encoding);
    if (c.bytes == 0) break;
    const std::size_t piece = pieces.piece_at(at);
    const bool text = in_step[piece] && at % unit == pieces.shift(piece) && reads_as_character(c.character);
    std::uint32_t kind = kNoRun;
    if (text) {
      for (std::size_t b = at; b < at + c.bytes; ++b) marks[b - begin] |= kInText;
      const std::uint32_t character_classes = classes.of(c.character);
      if (!profile.owns(c.character, character_classes)) kind = run_kind(c.character, character_classes);
      if (kind == kMark) kind = run.kind;
    }
    if (kind != run.kind || kind == kNoRun) {
      close();
      run.kind = kind;
      run.second = at + c.bytes;
    }
    run.end = at + c.bytes;
    run.anchored = run.anchored || !(c.bytes == 2 && is_text_byte(bytes[at]) && is_text_byte(bytes[at + 1]));
    at += c.bytes;
  }
  close();
}

std::vector<std::uint8_t> marks_of(const Pieces& pieces, const std::vector<bool>& in_step, const Profile& profile,
                                   std::size_t begin, std::size_t end) {
  std::vector<std::uint8_t> marks(end - begin, 0);
  const std::size_t alignments = unit_bytes(pieces.encoding) == 2 ? 2 : 1;
  for (std::size_t alignment = 0; alignment < alignments; ++alignment) {
    mark_alignment(pieces, in_step, profile, begin, end, alignment, marks);
  }
  return marks;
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
State read_finely(const Pieces& pieces, const std::vector<bool>& in_step, const Profile& profile, std::size_t begin,
                  std::size_t end, std::optional<State> first, std::optional<State> last,
                  std::vector<Stretch>& stretches) {
  const std::size_t length = end - begin;
  const std::string_view bytes = pieces.bytes.substr(0, end);
  CharacterClasses& classes = CharacterClasses::instance();
  const std::vector<std::uint8_t> marks = marks_of(pieces, in_step, profile, begin, end);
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
    const auto wide_bytes = static_cast<std::int32_t>(wide.bytes);
    const std::int32_t wide_cost =
        wide_token && profile.owns(wide.character, classes.of(wide.character)) ? 0 : kForeignByte * wide_bytes;
    // A run goes on from a unit read as wide text only.
    const std::int32_t on_run_cost = (marks[p] & kOnRun) != 0 ? std::min(wide_cost, kRunByte * wide_bytes) : wide_cost;
    const bool may_be_damage = (marks[p] & kInText) == 0;
    const auto [eight_bit_bytes, eight_bit_cost] = eight_bit_token(bytes, begin + p);
    for (std::uint8_t s = 0; s < kStates; ++s) {
      const std::int32_t cost = here[s];
      if (cost >= kUnreachable) continue;
      if (wide_token) relax(wide.bytes, kWide, cost + (s == kWide ? on_run_cost : wide_cost) + change(s, kWide), s);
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
  const Profile profile = profile_of(pieces);
  std::vector<bool> in_step(readings.size());
  for (std::size_t i = 0; i < readings.size(); ++i) in_step[i] = reads_in_step(pieces, i);
  std::vector<Stretch> stretches;
  std::size_t position = 0;
  for (const Region& region : regions_of(pieces, pieces_to_read_finely(pieces, profile))) {
    append(stretches, position, region.begin, StretchKind::wide);
    std::optional<State> state = region.from_wide ? std::optional(kWide) : std::nullopt;
    for (std::size_t begin = region.begin; begin < region.end;) {
      const std::size_t end = window_end(pieces, begin, region.end);
      const std::optional<State> last = end == region.end && region.to_wide ? std::optional(kWide) : std::nullopt;
      state = read_finely(pieces, in_step, profile, begin, end, state, last, stretches);
      begin = end;
    }
    position = region.end;
  }
  append(stretches, position, bytes.size(), StretchKind::wide);
  return stretches;
}

}  // namespace kavo::text
