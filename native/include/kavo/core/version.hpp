#pragma once

#include <string_view>

namespace kavo::core {

// Version of the engine, checked by the package at import.
std::string_view engine_version() noexcept;

}  // namespace kavo::core
