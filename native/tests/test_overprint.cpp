#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "kavo/geometry/overprint.hpp"

namespace geo = kavo::geometry;
using geo::DrawnGlyph;
using Indices = std::vector<std::size_t>;

namespace {

// A glyph 5 points wide and 10 high at (x, y).
DrawnGlyph glyph(std::int64_t key, double x, double y, double width = 5) {
  return {key, {x, y, x + width, y + 10}};
}

Indices redrawn(const std::vector<DrawnGlyph>& glyphs, double tolerance = 1.0) {
  return geo::redrawn_glyphs(glyphs, tolerance);
}

}  // namespace

TEST(RedrawnGlyphs, AGlyphDrawnAgainAHairApartIsReadFromItsLastDrawing) {
  EXPECT_EQ(redrawn({glyph(1, 10, 10), glyph(1, 10.3, 10.2)}), (Indices{0}));
  EXPECT_EQ(redrawn({glyph(1, 10, 10), glyph(1, 10, 10)}), (Indices{0}));
  EXPECT_EQ(redrawn({glyph(1, 10, 10), glyph(1, 10.1, 10), glyph(1, 10.2, 10)}), (Indices{0, 1}));
}

TEST(RedrawnGlyphs, AWordDrawnTwiceKeepsItsLastDrawing) {
  // "Kruger" then "Kruger" again 0.4 points to the right.
  std::vector<DrawnGlyph> glyphs;
  for (int copy = 0; copy < 2; ++copy) {
    for (int letter = 0; letter < 6; ++letter) glyphs.push_back(glyph(letter, 10 + 5 * letter + 0.4 * copy, 10));
  }
  EXPECT_EQ(redrawn(glyphs), (Indices{0, 1, 2, 3, 4, 5}));
  // A drawing cut short gives way to the whole one, before or after it: "K" then "Kr", "Kr" then "K".
  EXPECT_EQ(redrawn({glyph(0, 10, 10), glyph(0, 10, 10), glyph(1, 15, 10)}), (Indices{0}));
  EXPECT_EQ(redrawn({glyph(0, 10, 10), glyph(1, 15, 10), glyph(0, 10, 10)}), (Indices{2}));
}

TEST(RedrawnGlyphs, GlyphsSideBySideStay) {
  // "ll": the same glyph one advance on; a narrow glyph at a small size (1.2 points wide, 0.5 apart
  // would be within the tolerance but not within half its width).
  EXPECT_EQ(redrawn({glyph(1, 10, 10), glyph(1, 15, 10)}), Indices{});
  EXPECT_EQ(redrawn({glyph(1, 10, 10, 1.2), glyph(1, 11.2, 10, 1.2)}), Indices{});
  EXPECT_EQ(redrawn({glyph(1, 10, 10, 1.2), glyph(1, 10.7, 10, 1.2)}), Indices{});
  // The same glyph on the next line.
  EXPECT_EQ(redrawn({glyph(1, 10, 10), glyph(1, 10, 22)}), Indices{});
}

TEST(RedrawnGlyphs, OtherGlyphsAtThePlaceStay) {
  EXPECT_EQ(redrawn({glyph(1, 10, 10), glyph(2, 10, 10)}), Indices{});
}

TEST(RedrawnGlyphs, GlyphsWithoutWidthHaveNoPlaceToCompare) {
  // A font without widths puts every glyph of a line at one point: "tt" there is two letters.
  EXPECT_EQ(redrawn({glyph(1, 10, 10, 0), glyph(1, 10, 10, 0)}), Indices{});
  const double nan = std::nan("");
  EXPECT_EQ(redrawn({{1, {nan, 10, nan, 20}}, {1, {nan, 10, nan, 20}}}), Indices{});
}

TEST(RedrawnGlyphs, CopiesAcrossASquareBorderAreFound) {
  EXPECT_EQ(redrawn({glyph(1, 0.9, 0.95), glyph(1, 1.1, 1.05)}), (Indices{0}));
  EXPECT_EQ(redrawn({glyph(1, -0.1, -0.1), glyph(1, 0.1, 0.1)}), (Indices{0}));
}

TEST(RedrawnGlyphs, ACrowdOfTinyGlyphsIsComparedWithABoundedFew) {
  // Ten thousand glyphs a hundredth of a point wide, each 0.02 points on: none redraws another.
  std::vector<DrawnGlyph> glyphs;
  for (int i = 0; i < 10000; ++i) glyphs.push_back(glyph(1, 0.02 * i, 0, 0.01));
  EXPECT_EQ(redrawn(glyphs), Indices{});
}

TEST(RedrawnGlyphs, RefusesAToleranceThatIsNotAPositiveNumber) {
  EXPECT_THROW(redrawn({}, 0), std::invalid_argument);
  EXPECT_THROW(redrawn({}, std::nan("")), std::invalid_argument);
  EXPECT_THROW(redrawn({}, -1), std::invalid_argument);
}
