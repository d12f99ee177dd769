/*
 * Checks that the C++ regular expressions behave as Python's re does, from character sets and
 * pattern translation up to matching, splitting and substitution. A pattern is translated and
 * compiled once, then used through const calls that several threads may share. Spans count code
 * points, with the whole match at index 0 and the groups after it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kavo/text/code_point_set.hpp"
#include "kavo/text/pattern.hpp"
#include "kavo/text/pattern_error.hpp"
#include "kavo/text/translate.hpp"
#include "kavo/text/utf32.hpp"

using kavo::text::CodePointSet;
using kavo::text::kUnsetSpan;
using kavo::text::MatchSpans;
using kavo::text::Pattern;
using kavo::text::PatternError;
using kavo::text::Span;
using kavo::text::Window;

namespace {

std::vector<Span> whole_spans(const Pattern& pattern, std::u32string_view text) {
  return pattern.find_all_spans(text);
}

}  // namespace

// Ranges merge when they overlap or merely touch: a, b and c-f are neighbours and e-k overlaps,
// which leaves the single range a-k. The complement reaches up to U+10FFFF but leaves out the
// surrogates.
TEST(CodePointSet, MergesAndComplementsWithoutSurrogates) {
  CodePointSet set;
  set.add(U'c', U'f');
  set.add(U'a');
  set.add(U'b');
  set.add(U'e', U'k');
  ASSERT_EQ(set.ranges().size(), 1u);
  EXPECT_EQ(set.ranges()[0], (CodePointSet::Range{U'a', U'k'}));
  const CodePointSet rest = set.complement();
  EXPECT_FALSE(rest.contains(U'a'));
  EXPECT_TRUE(rest.contains(U'l'));
  EXPECT_FALSE(rest.contains(0xD800));
  EXPECT_TRUE(rest.contains(0x10FFFF));
}

// Python counts the separators U+001C to U+001F as white space, but not U+180E or the zero-width
// space U+200B.
TEST(PythonSpace, ComesFromTheUnicodeDatabase) {
  const auto& space = kavo::text::python_space();
  for (const char32_t c : {U'\t', U'\x1c', U'\x1f', U' ', char32_t{0x85}, char32_t{0xA0}, char32_t{0x2028}, char32_t{0x3000}}) {
    EXPECT_TRUE(space.contains(c)) << static_cast<unsigned>(c);
  }
  for (const char32_t c : {U'a', U'\x1b', char32_t{0x180E}, char32_t{0x200B}}) {
    EXPECT_FALSE(space.contains(c)) << static_cast<unsigned>(c);
  }
}

// Groups are numbered by their opening parenthesis: pasal is 1, the unnamed outer group 2, (a) 3
// and ayat 4. The parent table is indexed by group number, and 0 stands for no enclosing group.
TEST(Translate, RecordsGroupsNamesAndNesting) {
  const auto t = kavo::text::translate(U"(?P<pasal>\\d+)((a)(?P<ayat>b))", 0);
  EXPECT_EQ(t.group_count, 4u);
  ASSERT_EQ(t.group_names.size(), 2u);
  EXPECT_EQ(t.group_names[0].first, U"pasal");
  EXPECT_EQ(t.group_names[1].second, 4u);
  EXPECT_EQ(t.group_parent[3], 2u);
  EXPECT_EQ(t.group_parent[2], 0u);
}

class RejectedPattern : public testing::TestWithParam<std::u32string> {};

// The error must come from the constructor, before any text is matched.
TEST_P(RejectedPattern, ThrowsPatternError) {
  EXPECT_THROW(Pattern(GetParam(), 0), PatternError);
}

// Some of these are legal in Perl-style engines, such as (?<a>b) or (?i) in mid-pattern, so
// acceptance by such an engine is not enough.
INSTANTIATE_TEST_SUITE_P(PythonErrors, RejectedPattern,
                         testing::Values(U"a**", U"*a", U"(a", U"a)", U"[a", U"\\q", U"\\1(a)", U"(a\\1)",
                                         U"(?P<x>a)(?P<x>b)", U"(?P=y)", U"a(?i)b", U"[z-a]", U"\\N{DASH}",
                                         U"(?<a>b)", U"x{3,2}", U"\\x4"));

// An empty match may directly follow a non-empty one, hence {3, 3} after {2, 3}. After an empty
// match, a non-empty one may still start at the same place, as {0, 0} and then {0, 1} show.
TEST(Pattern, EmptyMatchesFollowPythonIteration) {
  const Pattern pattern(U"x*", 0);
  const std::vector<Span> expected{{0, 0}, {1, 1}, {2, 3}, {3, 3}, {4, 4}};
  EXPECT_EQ(whole_spans(pattern, U"abxd"), expected);
  EXPECT_EQ(whole_spans(Pattern(U"|a", 0), U"a"), (std::vector<Span>{{0, 0}, {0, 1}, {1, 1}}));
}

TEST(Pattern, OffsetsAreCodePoints) {
  const Pattern pattern(U"\\w+", 0);
  EXPECT_EQ(whole_spans(pattern, U"Pasal 5 ayat (2) huruf é"),
            (std::vector<Span>{{0, 5}, {6, 7}, {8, 12}, {14, 15}, {17, 22}, {23, 24}}));
}

// A full match has to go on to the second alternative when "a" leaves text over. A window that
// starts past its end finds nothing and raises no error, and ^ still means the start of the text,
// not of the window.
TEST(Pattern, AnchoredCallsAndWindow) {
  const Pattern pattern(U"a|ab", 0);
  EXPECT_EQ(pattern.fullmatch(U"ab")->at(0), (Span{0, 2}));
  EXPECT_FALSE(pattern.match(U"cab").has_value());
  EXPECT_EQ(pattern.match(U"cab", Window{1})->at(0), (Span{1, 2}));
  EXPECT_FALSE(pattern.search(U"cab", Window{2, 1}).has_value());
  EXPECT_FALSE(Pattern(U"^a", 0).search(U"ba", Window{1}).has_value());
}

// The last index is the group that closed last, not the highest number: group 2 closes inside
// group 1, so the answer is 1. In the lookahead pattern both groups cover the same span, and the
// later one wins.
TEST(Pattern, UnmatchedGroupsAndLastIndex) {
  const Pattern pattern(U"((a)b)|(c)", 0);
  const MatchSpans spans = *pattern.search(U"ab");
  EXPECT_EQ(spans, (MatchSpans{{0, 2}, {0, 2}, {0, 1}, kUnsetSpan}));
  EXPECT_EQ(pattern.last_index(U"ab", spans), 1u);
  const Pattern sequence(U"(?=(a))(a)", 0);
  EXPECT_EQ(sequence.last_index(U"a", *sequence.search(U"a")), 2u);
}

// Splitting puts the groups between the pieces, with nullopt for a group that took no part; in a
// replacement such a group is empty text. An escaped hyphen keeps its backslash, while \n becomes
// a line break.
TEST(Pattern, SplitAndSubstitute) {
  const Pattern pattern(U"(x)|(y)", 0);
  const std::vector<std::optional<std::u32string>> expected{U"a", U"x", std::nullopt, U"b", std::nullopt, U"y", U"c"};
  EXPECT_EQ(pattern.split(U"axbyc"), expected);
  EXPECT_EQ(pattern.subn(U"axbyc", U"[\\1\\g<2>]"), (std::pair<std::u32string, std::size_t>{U"a[x]b[y]c", 2}));
  EXPECT_EQ(pattern.subn(U"axbyc", U"-", 1).first, U"a-byc");
  EXPECT_EQ(pattern.subn(U"x", U"\\-\\n").first, U"\\-\n");
  EXPECT_THROW(pattern.subn(U"x", U"\\3"), PatternError);
  EXPECT_THROW(pattern.subn(U"x", U"\\g<nama>"), std::out_of_range);
}

TEST(Pattern, RejectsLoneSurrogatesInText) {
  const std::u32string text{U'a', char32_t{0xD800}};
  EXPECT_THROW(Pattern(U"a", 0).search(text), std::invalid_argument);
}

TEST(Pattern, SharedBetweenThreads) {
  const Pattern pattern(U"(?i)pasal\\s+(\\d+)", 0);
  std::u32string text;
  for (int i = 0; i < 2000; ++i) text += U"PASAL 12 dan Pasal\u00a034\n";
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes to an element of its own and nothing is
  // reallocated.
  std::vector<std::size_t> counts(4);
  for (std::size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([&, t] {
      counts[t] = pattern.find_all(text).size() + (pattern.fullmatch(U"pasal 1") ? 1 : 0);
    });
  }
  for (auto& thread : threads) thread.join();
  // 2000 lines with two matches each, the second across a no-break space, plus 1 for the full
  // match.
  for (const std::size_t count : counts) EXPECT_EQ(count, 4001u);
}

// The group repeats 400000 times and must end up holding the last character.
TEST(Pattern, LongSubjectsOutgrowingTheJitStackStillMatch) {
  std::u32string text;
  for (int i = 0; i < 200000; ++i) text += U"ab";
  const Pattern pattern(U"(a|b)*$", 0);
  const MatchSpans spans = *pattern.search(text);
  EXPECT_EQ(spans[0], (Span{0, static_cast<std::ptrdiff_t>(text.size())}));
  EXPECT_EQ(spans[1], (Span{static_cast<std::ptrdiff_t>(text.size()) - 1, static_cast<std::ptrdiff_t>(text.size())}));
}
