#include "kavo/regulation/routing/similarity.hpp"

#include <array>
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace kavo::regulation::routing {

namespace {

using Positions = std::unordered_map<char32_t, std::vector<std::size_t>>;

struct Block {
  std::size_t i, j, size;
};

struct Range {
  std::size_t alo, ahi, blo, bhi;
};

// Grows a block over equal neighbours on both sides, as difflib does (no code point is junk).
void extend(std::u32string_view a, std::u32string_view b, const Range& r, Block& best) {
  while (best.i > r.alo && best.j > r.blo && a[best.i - 1] == b[best.j - 1]) {
    --best.i;
    --best.j;
    ++best.size;
  }
  while (best.i + best.size < r.ahi && best.j + best.size < r.bhi && a[best.i + best.size] == b[best.j + best.size]) {
    ++best.size;
  }
}

// Where each code point of `b` occurs, without the popular ones as difflib drops them.
Positions index_of(std::u32string_view b) {
  Positions positions;
  for (std::size_t j = 0; j < b.size(); ++j) positions[b[j]].push_back(j);
  const std::size_t n = b.size();
  if (n >= 200) {
    const std::size_t popular = n / 100 + 1;
    std::erase_if(positions, [popular](const auto& entry) { return entry.second.size() > popular; });
  }
  return positions;
}

// difflib's find_longest_match: the earliest longest block, extended over equal
// neighbours (no code point is junk, so popular ones extend the block too).
Block longest_match(std::u32string_view a, std::u32string_view b, const Positions& positions, const Range& r,
                    std::vector<std::size_t>& lengths, std::vector<std::size_t>& next) {
  Block best{r.alo, r.blo, 0};
  std::vector<std::size_t> touched, next_touched;
  for (std::size_t i = r.alo; i < r.ahi; ++i) {
    next_touched.clear();
    const auto found = positions.find(a[i]);
    if (found != positions.end()) {
      for (const std::size_t j : found->second) {
        if (j < r.blo) continue;
        if (j >= r.bhi) break;
        const std::size_t k = (j > 0 ? lengths[j - 1] : 0) + 1;
        next[j] = k;
        next_touched.push_back(j);
        if (k > best.size) best = {i + 1 - k, j + 1 - k, k};
      }
    }
    for (const std::size_t j : touched) lengths[j] = 0;
    for (const std::size_t j : next_touched) {
      lengths[j] = next[j];
      next[j] = 0;
    }
    touched.swap(next_touched);
  }
  for (const std::size_t j : touched) lengths[j] = 0;
  extend(a, b, r, best);
  return best;
}

// The same matching for strings short enough to keep on the stack: below
// 200 code points nothing is popular, so scanning `b` in order visits the
// positions difflib's index would give, in the same order.
constexpr std::size_t kShort = 32;

std::size_t short_longest_match(std::u32string_view a, std::u32string_view b, const Range& r, Block& best) {
  std::array<std::size_t, kShort + 1> lengths{}, next{};
  best = {r.alo, r.blo, 0};
  for (std::size_t i = r.alo; i < r.ahi; ++i) {
    next.fill(0);
    for (std::size_t j = r.blo; j < r.bhi; ++j) {
      if (b[j] != a[i]) continue;
      const std::size_t k = (j > 0 ? lengths[j - 1] : 0) + 1;
      next[j] = k;
      if (k > best.size) best = {i + 1 - k, j + 1 - k, k};
    }
    lengths = next;
  }
  extend(a, b, r, best);
  return best.size;
}

double short_ratio(std::u32string_view a, std::u32string_view b) {
  std::array<Range, kShort + 2> stack;
  std::size_t depth = 0, matched = 0;
  stack[depth++] = {0, a.size(), 0, b.size()};
  while (depth > 0) {
    const Range r = stack[--depth];
    Block block{};
    if (short_longest_match(a, b, r, block) == 0) continue;
    matched += block.size;
    if (r.alo < block.i && r.blo < block.j) stack[depth++] = {r.alo, block.i, r.blo, block.j};
    if (block.i + block.size < r.ahi && block.j + block.size < r.bhi) {
      stack[depth++] = {block.i + block.size, r.ahi, block.j + block.size, r.bhi};
    }
  }
  return 2.0 * static_cast<double>(matched) / static_cast<double>(a.size() + b.size());
}

}  // namespace

double similarity_ratio(std::u32string_view a, std::u32string_view b) {
  const std::size_t total = a.size() + b.size();
  if (total == 0) return 1.0;
  if (a.size() <= kShort && b.size() <= kShort) return short_ratio(a, b);
  const Positions positions = index_of(b);
  std::vector<std::size_t> lengths(b.size() + 1, 0), next(b.size() + 1, 0);
  std::vector<Range> queue{{0, a.size(), 0, b.size()}};
  std::size_t matched = 0;
  while (!queue.empty()) {
    const Range r = queue.back();
    queue.pop_back();
    const Block block = longest_match(a, b, positions, r, lengths, next);
    if (block.size == 0) continue;
    matched += block.size;
    if (r.alo < block.i && r.blo < block.j) queue.push_back({r.alo, block.i, r.blo, block.j});
    if (block.i + block.size < r.ahi && block.j + block.size < r.bhi) {
      queue.push_back({block.i + block.size, r.ahi, block.j + block.size, r.bhi});
    }
  }
  return 2.0 * static_cast<double>(matched) / static_cast<double>(total);
}

}  // namespace kavo::regulation::routing
