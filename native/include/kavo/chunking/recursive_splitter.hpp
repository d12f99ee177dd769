#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::chunking {

// Recursive character splitting with each separator kept at the start of the
// split it opens, lengths counted in code points and every piece stripped of
// Python's white space: the text is cut at the first separator it holds, runs
// of short splits are merged into pieces of at most `chunk_size` that repeat
// up to `chunk_overlap` of the previous piece's tail, and a split too long to
// merge is cut again at the next separators. An empty separator cuts between
// code points.
struct SplitSettings {
  std::span<const std::u32string> separators;
  std::size_t chunk_size = 0;
  std::size_t chunk_overlap = 0;
};

// The pieces are views into `text`. With the separators kept in the splits,
// no merge grows past `chunk_size`, so no piece but a split that could not be
// cut further is longer.
std::vector<std::u32string_view> split_recursively(std::u32string_view text, const SplitSettings& settings);

}  // namespace kavo::chunking
