/*
 * Checks the recursive text splitter with a table of cases. A text is cut at the first separator
 * it contains, short splits are merged up to the chunk size, and overlong ones are cut again with
 * the separators that follow.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kavo/chunking/recursive_splitter.hpp"

using kavo::chunking::split_recursively;
using kavo::chunking::SplitSettings;

namespace {

// The name becomes part of the test name, so it must be unique and made of letters and digits.
struct SplitCase {
  const char* name;
  std::u32string text;
  std::vector<std::u32string> separators;
  std::size_t chunk_size;
  std::size_t chunk_overlap;
  std::vector<std::u32string> pieces;
};

// Copies the returned views into strings, so that they compare with the expected pieces.
std::vector<std::u32string> split(const SplitCase& c) {
  const std::vector<std::u32string_view> views =
      split_recursively(c.text, SplitSettings{c.separators, c.chunk_size, c.chunk_overlap});
  return {views.begin(), views.end()};
}

class RecursiveSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(RecursiveSplit, GivesThePieces) { EXPECT_EQ(split(GetParam()), GetParam().pieces); }

// A separator stays at the front of the split after it and counts towards the size until the piece
// is stripped. With size 6 and overlap 2, "a b c" is 5 long and " d" would make 7; the tail " c"
// is then carried over, and " c d e" fills 6.
const SplitCase kCases[] = {
    {"SeparatorOpensTheNextSplit", U"aa. bb. cc", {U". ", U""}, 5, 0, {U"aa", U". bb", U". cc"}},
    {"ShortSplitsMerge", U"a b c d e f", {U" "}, 6, 0, {U"a b c", U"d e f"}},
    {"OverlapRepeatsTheTail", U"a b c d e f", {U" "}, 6, 2, {U"a b c", U"c d e", U"e f"}},
    {"SplitAsLongAsTheSizeIsNotMerged", U"a b c d e f", {U" "}, 2, 0, {U"a", U" b", U" c", U" d", U" e", U" f"}},
    {"LongSplitIsCutAtTheNextSeparator", U"aaaa bbbb\n\ncc", {U"\n\n", U" ", U""}, 5, 0, {U"aaaa", U"bbbb", U"cc"}},
    {"LongSplitWithoutDeeperSeparatorsStaysWhole", U"abcdefgh ij", {U" "}, 4, 0, {U"abcdefgh", U"ij"}},
    {"EmptySeparatorCutsCodePoints", U"abcdef", {U""}, 3, 1, {U"abc", U"cde", U"ef"}},
    {"AbsentSeparatorFallsToTheLast", U"ab cd", {U"@", U"#"}, 2, 0, {U"ab cd"}},
    {"PythonSpaceIsStripped", U"\u3000a\u00a0\u2028b\x1c", {U"\u2028"}, 4, 0, {U"a", U"b"}},
    {"BlankPiecesAreDropped", U"aa\n\n   \n\nbb", {U"\n\n"}, 6, 0, {U"aa", U"bb"}},
    {"EmptyText", U"", {U" ", U""}, 3, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecursiveSplit, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace
