/*
 * Tests how elements are joined into one marked text and how pieces of that text are traced back
 * to the range of elements they came from. Small cases with offsets that can be worked out by hand
 * come first. Random runs then compare PieceLocator with LiteralLocator, a slow and direct
 * statement of the same rule. Both locators remember their previous answer, so a comparison holds
 * only if they receive the same pieces in the same order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavo/chunking/marked_text.hpp"
#include "kavo/chunking/piece_locator.hpp"
#include "kavo/chunking/recursive_splitter.hpp"

using kavo::chunking::ElementRange;
using kavo::chunking::mark_elements;
using kavo::chunking::MarkedText;
using kavo::chunking::PieceLocator;
using kavo::chunking::PieceNotFound;
using kavo::chunking::split_recursively;
using kavo::chunking::SplitSettings;

namespace {

MarkedText marked(const std::vector<std::u32string>& texts, const std::vector<int>& marks) {
  return mark_elements(texts, marks);
}

// Mark 0 means plain text, so these elements get no "#" prefix and end in a blank line.
MarkedText body(const std::vector<std::u32string>& texts) {
  return marked(texts, std::vector<int>(texts.size(), 0));
}

}  // namespace

TEST(MarkElements, WritesMarksAndSeparators) {
  const MarkedText run = marked({U"Intro", U"Scope", U"Body", U""}, {1, 2, 0, 7});
  EXPECT_EQ(run.text, U"# Intro\n## Scope\nBody\n\n####### \n");
  // Bounds hold one entry more than there are elements. "# Intro\n" is 8 characters, "## Scope\n"
  // 9, "Body\n\n" 6, and the empty heading with seven signs 9, giving 8, 17, 23 and 32.
  EXPECT_EQ(run.bounds, (std::vector<std::size_t>{0, 8, 17, 23, 32}));
  // Both ends of a slice are inclusive: elements 1 and 2 cover offsets 8 to 23.
  EXPECT_EQ(run.slice(1, 2), U"## Scope\nBody\n\n");
}

TEST(MarkElements, RejectsBadMarks) {
  // The highest mark accepted is 7, used in the test above; the last case here has fewer marks
  // than texts.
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
  // The search resumes at offset 1 and finds "x" at 3. Element 1 covers offsets 3 to 6, while
  // element 3 starts at 9 and so misses that place.
  EXPECT_EQ(locator.locate(U"x"), (ElementRange{1, 1}));
  EXPECT_EQ(locator.locate(U"y\n\nx\n\nz"), (ElementRange{2, 4}));
}

TEST(PieceLocator, AgreeingPlacesKeepTheContainmentRange) {
  PieceLocator locator(body({U"x y", U"z", U"x y", U"w"}));
  EXPECT_EQ(locator.locate(U"x y\n\nz"), (ElementRange{0, 1}));
  // "x y" occurs twice, but this piece begins at offset 5, where "z" stands, and the range found
  // by containment covers that place, so it is kept.
  EXPECT_EQ(locator.locate(U"z\n\nx y"), (ElementRange{1, 2}));
  EXPECT_EQ(locator.locate(U"x y\n\nw"), (ElementRange{2, 3}));
}

TEST(PieceLocator, RepeatedPiecesMoveOn) {
  PieceLocator locator(body({U"same", U"same", U"same"}));
  EXPECT_EQ(locator.locate(U"same"), (ElementRange{0, 0}));
  // Element 0 still contains the text, but the search starts one past offset 0 and finds offset 6,
  // which lies in element 1. The third call moves on to 12 in the same way.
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
  // A run without elements has no text to search, so even the first piece is reported as not
  // found.
  PieceLocator empty(body({}));
  EXPECT_THROW((void)empty.locate(U"a"), PieceNotFound);
}

namespace {

// The locator's rule read literally: grow the end one element at a time until
// the slice holds the piece, then move the start while it still does; the
// piece's own place decides when repeated text makes that range miss it.
class LiteralLocator {
 public:
  explicit LiteralLocator(MarkedText marked) : marked_(std::move(marked)) {}

  // Looks for the piece first after the previous place, then from the start of the current range,
  // then in the whole text. The piece must occur in the text, which holds for the test pieces
  // because they are cut from it.
  ElementRange locate(std::u32string_view piece) {
    const std::u32string_view text(marked_.text);
    // One past the last start, not past the last end, since the next piece may overlap the
    // previous one.
    const std::size_t after_last = last_offset_ ? *last_offset_ + 1 : marked_.bounds[range_.first];
    std::size_t place = text.find(piece, after_last);
    if (place == std::u32string_view::npos) place = text.find(piece, marked_.bounds[range_.first]);
    if (place == std::u32string_view::npos) place = text.find(piece);
    return locate_at(piece, place);
  }

  // Takes the place as given, so a caller that knows where a piece was cut can bypass the search.
  // It updates the range and offset that the next call starts from.
  ElementRange locate_at(std::u32string_view piece, std::size_t place) {
    std::optional<ElementRange> by_containment;
    // The end starts at the previous end and only grows here, which is why a piece inside a wide
    // earlier range keeps that range's end.
    for (std::size_t last = range_.last; last < marked_.element_count() && !by_containment; ++last) {
      if (holds(range_.first, last, piece)) {
        std::size_t first = range_.first;
        while (first < last && holds(first + 1, last, piece)) ++first;
        by_containment = ElementRange{first, last};
      }
    }
    const auto covers = [&](ElementRange range) {
      // The upper test allows equality, so an empty piece standing exactly at the end of a range
      // still belongs to it.
      return marked_.bounds[range.first] <= place && place + piece.size() <= marked_.bounds[range.last + 1];
    };
    // Containment may have matched another copy of the text. If its range misses the place, the
    // range is worked out from the offsets alone, and it may then move backwards.
    range_ = by_containment && covers(*by_containment) ? *by_containment : under(place, piece.size());
    last_offset_ = place;
    return range_;
  }

 private:
  bool holds(std::size_t first, std::size_t last, std::u32string_view piece) const {
    return marked_.slice(first, last).find(piece) != std::u32string_view::npos;
  }
  // Finds the element whose bounds enclose the position: with bounds 0, 8, 17, position 8 is in
  // element 1. The position must lie below the final bound, or the loop would run past the end.
  std::size_t element_at(std::size_t position) const {
    std::size_t element = 0;
    while (marked_.bounds[element + 1] <= position) ++element;
    return element;
  }
  ElementRange under(std::size_t offset, std::size_t length) const {
    const std::size_t first = element_at(offset);
    // The last character sits at offset + length - 1; an empty piece has none, so it gets the
    // single element at its offset.
    return {first, length == 0 ? first : element_at(offset + length - 1)};
  }

  MarkedText marked_;
  ElementRange range_;
  std::optional<std::size_t> last_offset_;
};

}  // namespace

TEST(PieceLocator, AgreesWithTheLiteralRuleOnRepetitiveRuns) {
  // Few letters and short elements: pieces recur across elements and straddle separators.
  std::mt19937 random(11);
  const std::u32string letters = U"ab ";
  for (int run = 0; run < 300; ++run) {
    std::vector<std::u32string> texts(1 + random() % 8);
    std::vector<int> marks;
    for (auto& text : texts) {
      for (std::size_t n = 1 + random() % 6; n > 0; --n) text += letters[random() % letters.size()];
      marks.push_back(random() % 4 == 0 ? 1 + static_cast<int>(random() % 3) : 0);
    }
    // Separate instances built from equal input, because each call changes a locator's state.
    PieceLocator locator(mark_elements(texts, marks));
    LiteralLocator literal(mark_elements(texts, marks));
    const std::u32string& text = locator.marked().text;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t length = 1 + random() % 12;
      // substr stops at the end of the text, so the last pieces may be shorter than the chosen
      // length.
      const std::u32string piece = text.substr(start, length);
      ASSERT_EQ(locator.locate(piece), literal.locate(piece)) << "run " << run << " at " << start;
      // For length 5 the step is 1 to 7: up to 4 overlaps, 5 touches, 6 or 7 leaves a gap.
      start += 1 + random() % (length + 2);  // overlaps, touches or skips ahead
    }
  }
}

TEST(PieceLocator, SplitterPiecesAgreeWithTheLiteralRule) {
  // The splitter's own pieces, placed where they stand: runs with one long
  // element among short ones, blank stretches that stripping makes pieces share
  // a start over, and overlaps up to the whole piece. Every fourth run is
  // blanks, line breaks and dots only.
  std::mt19937 random(23);
  const std::u32string words = U"ab  \n.";
  const std::u32string blanks = U"  \n.";
  const std::vector<std::vector<std::u32string>> separator_sets = {
      {U"\n\n", U"\n", U". ", U" ", U""}, {U" ", U""}, {U""}, {U"\n\n", U" "}};
  for (int run = 0; run < 400; ++run) {
    const std::u32string& letters = run % 4 == 0 ? blanks : words;
    std::vector<std::u32string> texts(1 + random() % 6);
    std::vector<int> marks;
    const std::size_t long_one = random() % texts.size();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // The long element has 50 to 349 characters and the others 1 to 8, so many pieces fall
      // inside one element while some span several.
      const std::size_t length = i == long_one ? 50 + random() % 300 : 1 + random() % 8;
      for (std::size_t n = length; n > 0; --n) texts[i] += letters[random() % letters.size()];
      marks.push_back(random() % 4 == 0 ? 1 + static_cast<int>(random() % 3) : 0);
    }
    const std::size_t chunk_size = 1 + random() % 16;
    // Half the runs use the largest overlap that stays below the chunk size; the others draw any
    // value from 0 up to it.
    const std::size_t chunk_overlap = random() % 2 == 0 ? chunk_size - 1 : random() % chunk_size;
    const auto& separators = separator_sets[random() % separator_sets.size()];
    PieceLocator locator(mark_elements(texts, marks));
    LiteralLocator literal(mark_elements(texts, marks));
    // The splitter must work on the locator's own text: the pieces are views into it, and the
    // pointer subtraction below is valid only within that one buffer.
    const auto pieces =
        split_recursively(locator.marked().text, SplitSettings{separators, chunk_size, chunk_overlap});
    const std::vector<ElementRange> ranges = locator.locate_all(pieces);
    ASSERT_EQ(ranges.size(), pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const auto place = static_cast<std::size_t>(pieces[i].data() - locator.marked().text.data());
      // Uses the known place instead of a search, which could settle on another copy of a repeated
      // piece.
      ASSERT_EQ(ranges[i], literal.locate_at(pieces[i], place)) << "run " << run << " piece " << i;
    }
  }
}

TEST(PieceLocator, SplitterPiecesAreTakenWhereTheyWereCut) {
  // Stripping gives two pieces one start: a search after the first finds the
  // text again in the next element. Copies are placed by search.
  const MarkedText run = body({U"a  a", U"a"});
  PieceLocator locator(run);
  const std::u32string_view text(locator.marked().text);
  // The offsets are 0, 0, 3 and 6. Element 0 covers 0 to 6, so only the last view belongs to
  // element 1.
  const std::vector<std::u32string_view> cut = {text.substr(0, 1), text.substr(0, 1), text.substr(3, 1), text.substr(6, 1)};
  EXPECT_EQ(locator.locate_all(cut), (std::vector<ElementRange>{{0, 0}, {0, 0}, {0, 0}, {1, 1}}));
  const std::vector<std::u32string> copies = {U"a", U"a", U"a", U"a"};
  const std::vector<std::u32string_view> searched(copies.begin(), copies.end());
  PieceLocator searching(run);
  // Searching finds offsets 0, 3 and 6. The fourth search, from 7, finds nothing, so it falls back
  // to the start of the current range and gets 6 again.
  EXPECT_EQ(searching.locate_all(searched), (std::vector<ElementRange>{{0, 0}, {0, 0}, {1, 1}, {1, 1}}));
}

TEST(PieceLocator, EmptyPieceAtTheRangesEndStaysInTheRange) {
  PieceLocator locator(body({U"ab", U"cd"}));
  LiteralLocator literal(body({U"ab", U"cd"}));
  for (const std::u32string_view piece : {U"ab", U"\n\n", U"\n", U"", U"", U"cd", U""}) {
    ASSERT_EQ(locator.locate(piece), literal.locate(piece)) << "piece of " << piece.size();
  }
  PieceLocator at_end(body({U"ab", U"cd"}));
  for (const std::u32string_view piece : {U"ab", U"\n\n", U"\n"}) (void)at_end.locate(piece);
  // After "\n" at offset 3 the empty piece is found at 4, which is both the end of element 0 and
  // the start of element 1. The current range wins; a second empty piece would land at 5, in
  // element 1.
  EXPECT_EQ(at_end.locate(U""), (ElementRange{0, 0}));
}
