#pragma once

// A pass over raw HTML markup that finds what would make parsing or table building blow up, before either runs:
// a tag with too many attributes (the parser is quadratic in them) or a table whose span grid exceeds its budget.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kavo/tables/span_grid.hpp"

namespace kavo::tables {

struct MarkupLimits {
  std::size_t max_attributes = 1000;
  SpanLimits spans;
};

enum class MarkupExcess { attributes, table_slots };

struct MarkupViolation {
  MarkupExcess kind;
  std::size_t offset;  // byte offset of the tag that starts the offending tag or table
  std::size_t count;   // attributes of the tag, or rows of the table
  std::int64_t width;  // columns of the table (attributes: 0)
};

// The first excess in document order, or none. Comments, declarations and the text of the elements a browser reads
// as text (script, style, textarea, title, xmp, iframe, noembed, noframes, plaintext) are skipped as it skips them;
// span values are read as the span grid reads them; rows and cells count for the innermost open table.
std::optional<MarkupViolation> find_markup_excess(std::string_view html, const MarkupLimits& limits);

}  // namespace kavo::tables
