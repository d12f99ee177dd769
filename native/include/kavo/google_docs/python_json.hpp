#pragma once

// JSON as Python's reader takes it, beyond the standard: NaN, Infinity and -Infinity, numbers
// past the 64-bit and double ranges, and lone UTF-16 surrogates in string escapes.

#include <optional>
#include <string>
#include <string_view>

namespace kavo::google_docs {

// Standard JSON of the same shape, where every such value becomes one the standard allows:
// non-finite and out-of-range reals the largest double of their sign, whole numbers beyond 64 bits
// the largest unsigned one (whole, true, and out of reach of a 64-bit read, as the original),
// lone surrogates U+FFFD. Nothing when the text holds none of them.
std::optional<std::string> standard_json_from_python(std::string_view text);

}  // namespace kavo::google_docs
