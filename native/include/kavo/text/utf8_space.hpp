#pragma once

// Python's white space (str.isspace) over UTF-8 and UTF-32 text.

#include <string_view>

namespace kavo::text {

// `text` without its trailing white space, as str.rstrip() gives it; `text` must be valid UTF-8.
std::string_view rstrip_space(std::string_view text) noexcept;

// Whether `text` is empty or white space only, as not str.strip() tells.
bool is_blank(std::string_view text) noexcept;
bool is_blank(std::u32string_view text) noexcept;

}  // namespace kavo::text
