#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kavo/chunking/marked_text.hpp"
#include "kavo/chunking/piece_locator.hpp"

using kavo::chunking::ElementRange;
using kavo::chunking::mark_elements;
using kavo::chunking::MarkedText;
using kavo::chunking::PieceLocator;
using kavo::chunking::PieceNotFound;

namespace {

MarkedText marked(const std::vector<std::u32string>& texts, const std::vector<int>& marks) {
  return mark_elements(texts, marks);
}

MarkedText body(const std::vector<std::u32string>& texts) {
  return marked(texts, std::vector<int>(texts.size(), 0));
}

}  // namespace

TEST(MarkElements, WritesMarksAndSeparators) {
  const MarkedText run = marked({U"Intro", U"Scope", U"Body", U""}, {1, 2, 0, 7});
  EXPECT_EQ(run.text, U"# Intro\n## Scope\nBody\n\n####### \n");
  EXPECT_EQ(run.bounds, (std::vector<std::size_t>{0, 8, 17, 23, 32}));
  EXPECT_EQ(run.slice(1, 2), U"## Scope\nBody\n\n");
}

TEST(MarkElements, RejectsBadMarks) {
  EXPECT_THROW(marked({U"a"}, {8}), std::invalid_argument);
  EXPECT_THROW(marked({U"a"}, {-1}), std::invalid_argument);
  EXPECT_THROW(marked({U"a", U"b"}, {0}), std::invalid_argument);
}

TEST(PieceLocator, FollowsPiecesThroughTheRun) {
  PieceLocator locator(body({U"alpha beta", U"gamma", U"delta epsilon"}));
  EXPECT_EQ(locator.locate(U"alpha beta"), (ElementRange{0, 0}));
  EXPECT_EQ(locator.locate(U"beta\n\ngamma"), (ElementRange{0, 1}));
  EXPECT_EQ(locator.locate(U"gamma\n\ndelta"), (ElementRange{1, 2}));
  EXPECT_EQ(locator.locate(U"epsilon"), (ElementRange{2, 2}));
}

TEST(PieceLocator, KeepsTheEndOfAWiderPreviousRange) {
  PieceLocator locator(body({U"one", U"two", U"three"}));
  EXPECT_EQ(locator.locate(U"one\n\ntwo\n\nthree"), (ElementRange{0, 2}));
  // Inside the previous range: the end stays, the start moves up.
  EXPECT_EQ(locator.locate(U"two"), (ElementRange{1, 2}));
}

TEST(PieceLocator, RepeatedTextNeverLosesAPiece) {
  // By containment alone "x" goes to element 3, the later copy inside the
  // previous range, and the piece after it is then not found from there.
  PieceLocator locator(body({U"q", U"x", U"y", U"x", U"z"}));
  EXPECT_EQ(locator.locate(U"q\n\nx\n\ny\n\nx"), (ElementRange{0, 3}));
  EXPECT_EQ(locator.locate(U"x"), (ElementRange{1, 1}));
  EXPECT_EQ(locator.locate(U"y\n\nx\n\nz"), (ElementRange{2, 4}));
}

TEST(PieceLocator, AgreeingPlacesKeepTheContainmentRange) {
  PieceLocator locator(body({U"x y", U"z", U"x y", U"w"}));
  EXPECT_EQ(locator.locate(U"x y\n\nz"), (ElementRange{0, 1}));
  EXPECT_EQ(locator.locate(U"z\n\nx y"), (ElementRange{1, 2}));
  EXPECT_EQ(locator.locate(U"x y\n\nw"), (ElementRange{2, 3}));
}

TEST(PieceLocator, RepeatedPiecesMoveOn) {
  PieceLocator locator(body({U"same", U"same", U"same"}));
  EXPECT_EQ(locator.locate(U"same"), (ElementRange{0, 0}));
  EXPECT_EQ(locator.locate(U"same"), (ElementRange{1, 1}));
  EXPECT_EQ(locator.locate(U"same"), (ElementRange{2, 2}));
}

TEST(PieceLocator, UnknownPieceThrowsWithThePiece) {
  PieceLocator locator(body({U"alpha", U"beta"}));
  EXPECT_EQ(locator.locate(U"beta"), (ElementRange{1, 1}));
  EXPECT_EQ(locator.locate(U"alpha"), (ElementRange{0, 0}));  // before the current range, still in the text
  try {
    (void)locator.locate(U"gamma");
    FAIL() << "expected PieceNotFound";
  } catch (const PieceNotFound& error) {
    EXPECT_EQ(error.piece(), U"gamma");
  }
  PieceLocator empty(body({}));
  EXPECT_THROW((void)empty.locate(U"a"), PieceNotFound);
}
