/*
 * Checks rounding, box reordering and containment on small shapes whose answers can be worked out
 * by hand. Boxes are written as two x values and then two y values, the larger y first, so {0, 10,
 * 10, 0} covers 0 to 10 both ways. The covered share of an object is tested first, then the
 * threshold on that share, and last the answers for several objects and boxes at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "kavo/geometry/containment.hpp"
#include "kavo/geometry/coordinates.hpp"

using kavo::geometry::Coordinates;
namespace geo = kavo::geometry;

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(geo::round_half_even(0.5), 0);
  EXPECT_EQ(geo::round_half_even(1.5), 2);
  EXPECT_EQ(geo::round_half_even(2.5), 2);
  EXPECT_EQ(geo::round_half_even(-2.5), -2);
  EXPECT_EQ(geo::round_half_even(-3.5), -4);
  EXPECT_EQ(geo::round_half_even(100.49), 100);
  EXPECT_EQ(geo::round_half_even(540.51), 541);
  EXPECT_EQ(geo::round_half_even(-0.4), 0);
}

TEST(RoundHalfEven, RejectsValuesWithoutAnInteger) {
  EXPECT_THROW(geo::round_half_even(std::nan("")), std::domain_error);
  EXPECT_THROW(geo::round_half_even(std::numeric_limits<double>::infinity()), std::overflow_error);
  // 1e19 is finite but above the int64 maximum of about 9.22e18, so it fails like infinity, while
  // NaN has its own error type.
  EXPECT_THROW(geo::round_half_even(1e19), std::overflow_error);
}

TEST(BboxToCoordinates, ReordersAndRounds) {
  // The input runs x0, y0, x1, y1 and the result x0, x1, y1, y0; the halves go to the even side,
  // so 10.5 gives 10 and 30.5 gives 30.
  EXPECT_EQ(geo::bbox_to_coordinates({10.5, 20.5, 30.5, 40.5}), (std::array<std::int64_t, 4>{10, 30, 40, 20}));
  EXPECT_EQ(geo::bbox_to_coordinates({72.0, 100.49, 540.51, 700.5}),
            (std::array<std::int64_t, 4>{72, 541, 700, 100}));
}

struct RatioCase {
  const char* name;
  Coordinates object;
  double expected;
};

class RatioAgainstTenByTen : public ::testing::TestWithParam<RatioCase> {};

TEST_P(RatioAgainstTenByTen, MatchesTheCoveredShare) {
  const Coordinates box{0, 10, 10, 0};
  EXPECT_DOUBLE_EQ(geo::intersection_over_object_area(GetParam().object, box), GetParam().expected);
}

// For a rectangle the share is by area: the 20 by 20 object overlaps in 100 of 400, hence 0.25. A
// line has no area, so its length decides, 10 of 30 in vertical_a_third, and a point gives 1 or 0,
// with the border counting as inside. GoogleTest needs these names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RatioAgainstTenByTen,
    ::testing::Values(RatioCase{"wholly_inside", {2, 8, 8, 2}, 1.0},
                      RatioCase{"equal_to_box", {0, 10, 10, 0}, 1.0},
                      RatioCase{"half_out_right", {5, 15, 10, 0}, 0.5},
                      RatioCase{"box_is_a_quarter", {0, 20, 20, 0}, 0.25},
                      RatioCase{"beside", {12, 20, 8, 2}, 0.0},
                      RatioCase{"point_inside", {5, 5, 5, 5}, 1.0},
                      RatioCase{"point_on_corner", {10, 10, 10, 10}, 1.0},
                      RatioCase{"point_outside", {11, 11, 5, 5}, 0.0},
                      RatioCase{"vertical_half", {5, 5, 20, 0}, 0.5},
                      RatioCase{"horizontal_half", {0, 20, 5, 5}, 0.5},
                      RatioCase{"vertical_below", {5, 5, 20, 11}, 0.0},
                      RatioCase{"vertical_a_third", {5, 5, 20, -10}, 1.0 / 3.0}),
    [](const ::testing::TestParamInfo<RatioCase>& info) { return std::string(info.param.name); });

TEST(IsInside, ThresholdIsInclusive) {
  const Coordinates box{0, 10, 10, 0};
  EXPECT_FALSE(geo::is_inside({5, 15, 10, 0}, box, 1));
  EXPECT_TRUE(geo::is_inside({5, 15, 10, 0}, box, 0.5));
  // This object lies beside the box with a share of 0, which still meets a threshold of 0.
  EXPECT_TRUE(geo::is_inside({12, 20, 8, 2}, box, 0));
}

TEST(Containment, ListsObjectsPerBoxInObjectOrder) {
  const std::vector<Coordinates> objects{{1, 2, 2, 1}, {50, 60, 60, 50}, {3, 4, 4, 3}, {5, 6, 6, 5}};
  const std::vector<Coordinates> boxes{{0, 10, 10, 0}, {0, 100, 100, 40}, {200, 300, 300, 200}};
  const auto inside = geo::objects_inside_boxes(objects, boxes, 1);
  ASSERT_EQ(inside.size(), 3u);
  EXPECT_EQ(inside[0], (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_EQ(inside[1], (std::vector<std::size_t>{1}));
  EXPECT_TRUE(inside[2].empty());
}

TEST(Containment, FirstHolderWinsAndStrayObjectsHaveNone) {
  const std::vector<Coordinates> objects{{1, 2, 2, 1}, {500, 600, 600, 500}};
  const std::vector<Coordinates> boxes{{0, 50, 50, 0}, {0, 10, 10, 0}};
  const auto holder = geo::first_box_holding(objects, boxes, 1);
  ASSERT_EQ(holder.size(), 2u);
  // Object 0 fits in both boxes; the lower index wins although box 1 is the tighter one.
  EXPECT_EQ(holder[0], std::optional<std::size_t>{0});
  EXPECT_FALSE(holder[1].has_value());
  EXPECT_TRUE(geo::first_box_holding(objects, {}, 1)[0] == std::nullopt);
}
