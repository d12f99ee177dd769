/*
 * Returns a view of a string literal, so it never dangles.
 */
#include "kavo/core/version.hpp"

namespace kavo::core {

std::string_view engine_version() noexcept { return "0.1.0"; }

}  // namespace kavo::core
