#pragma once

#include <string_view>

namespace kavo::regulation::routing {

// The ratio of Python's difflib.SequenceMatcher(None, a, b): Ratcliff/Obershelp
// matching without a junk function, with its automatic popularity rule for a
// `b` of 200 or more code points.
double similarity_ratio(std::u32string_view a, std::u32string_view b);

}  // namespace kavo::regulation::routing
