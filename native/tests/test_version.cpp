/*
 * Checks that the engine reports a version that is not empty.
 */
#include <gtest/gtest.h>

#include "kavo/core/version.hpp"

TEST(Version, IsSet) { EXPECT_FALSE(kavo::core::engine_version().empty()); }
