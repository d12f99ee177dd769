/*
 * Turns a table node into a rectangular grid of cell texts and then into a table element. The grid
 * is sized from a first pass over the rows, charged against a document-wide limit, and filled row
 * by row, with merged cells repeating their text at the positions they span. A cell that holds a
 * table builds that table's grid through the same methods and flattens it to text, so nested
 * tables count towards the same running totals. Blank cells are trimmed last, and the header row
 * is then renumbered to match.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "kavo/google_docs/walker.hpp"
#include "kavo/tables/trim.hpp"
#include "kavo/text/utf8_space.hpp"
#include "nesting.hpp"

namespace kavo::google_docs {

namespace {

// A missing style or a span of zero or less counts as 1, so a cell covers at least its own
// position.
std::size_t span_member(const std::optional<Node>& style, std::string_view key) {
  if (!style) return 1;
  return static_cast<std::size_t>(std::max<std::int64_t>(integer_member(*style, key, 1), 1));
}

// Rows a, b and c, d become the line a | b followed by the line c | d.
std::string flatten(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += '\n';
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) out += " | ";
      out += rows[r][c];
    }
  }
  return out;
}

}  // namespace

std::optional<Element> Walker::table_element(const Node& table, DocumentMaps& maps, ListCounters& counters,
                                             std::size_t extra) {
  Grid grid = table_grid(table, maps, counters);
  auto trimmed = tables::trim_empty_cells(grid);
  if (trimmed.rows.empty()) return std::nullopt;
  const std::size_t flagged = header_row_index(table);
  const auto kept = std::find(trimmed.kept.begin(), trimmed.kept.end(), flagged);
  Element element;
  element.kind = ElementKind::Table;
  element.structure = kTable;
  element.extra = extra;
  // The flagged index counts the rows before trimming, while header_row counts the kept ones: with
  // rows 0, 2 and 3 kept, flagged row 2 becomes 1. A flagged row that was trimmed away falls back
  // to 0.
  element.header_row = kept == trimmed.kept.end() ? 0 : static_cast<std::size_t>(kept - trimmed.kept.begin());
  element.raw_table = std::move(trimmed.rows);
  return element;
}

Grid Walker::table_grid(const Node& table, DocumentMaps& maps, ListCounters& counters) {
  // Held until the method returns, so it spans the recursion through fill_row and cell_text into
  // nested tables.
  const Nesting nesting(*this);
  require_object(table);
  const auto rows = array_member(table, "tableRows");
  // Rows past `tableRows` are never reached, so they stay blank; the grid holds the reached ones.
  integer_member(table, "rows", 0);  // read for its kind only
  std::vector<Node> row_nodes;
  std::size_t n_cols = 0;
  if (rows) {
    for_each_item(*rows, [&](const Node& row) {
      require_object(row);
      if (const auto cells = array_member(row, "tableCells")) {
        n_cols = std::max(n_cols, cells->as_array().size());
      }
      row_nodes.push_back(row);
    });
  }
  // Must run before the grid is allocated, so that a table over the limit throws without taking
  // the memory.
  count_table_cells(table, row_nodes.size(), n_cols);
  Grid grid(row_nodes.size(), std::vector<std::string>(n_cols));
  // Passed to each row in turn: a row leaves text here for the rows below it, so the rows must be
  // filled from top to bottom.
  RowSpanCarry carry;
  for (std::size_t r = 0; r < row_nodes.size(); ++r) {
    fill_row(row_nodes[r], r, row_nodes.size(), n_cols, grid, carry, maps, counters);
  }
  return grid;
}

void Walker::fill_row(const Node& row, std::size_t row_idx, std::size_t n_rows, std::size_t n_cols, Grid& grid,
                      RowSpanCarry& carry, DocumentMaps& maps, ListCounters& counters) {
  require_object(row);
  const auto cells = array_member(row, "tableCells");
  if (!cells) return;
  std::vector<bool> covered(n_cols, false);
  std::size_t column = 0;
  for_each_item(*cells, [&](const Node& cell) {
    // The column advances for covered cells as well, because they take up a place in the row's
    // list.
    const std::size_t j = column++;
    // Tested before the covered columns, so text carried down from a row above replaces text that
    // a cell to the left has spread over this position.
    if (const auto carried = carry.find({row_idx, j}); carried != carry.end()) {
      grid[row_idx][j] = std::move(carried->second);
      carry.erase(carried);
      return;
    }
    if (j < n_cols && covered[j]) return;
    require_object(cell);
    const auto [content, style] = members<2>(cell, {"content", "tableCellStyle"});
    if (content) require_array(*content);
    if (style) require_object(*style);
    const std::string text = cell_text(content, maps, counters);
    const std::size_t column_span = span_member(style, "columnSpan");
    const std::size_t row_span = span_member(style, "rowSpan");
    // Spans are cut at the grid's edge: in a grid of 4 columns and 3 rows, a cell at column 2, row
    // 1 with both spans 5 ends at column 4 and row 3, which makes 2 * 2 = 4 positions.
    const std::size_t last_column = j + std::min(column_span, n_cols - j);
    const std::size_t last_row = row_idx + std::min(row_span, n_rows - row_idx);
    // Charged before the copies are made, so an oversized merge throws before its text is
    // multiplied.
    count_table_text(cell, text.size(), (last_column - j) * (last_row - row_idx));
    for (std::size_t c = j; c < last_column; ++c) {
      grid[row_idx][c] = text;
      if (c != j) covered[c] = true;
    }
    for (std::size_t r = row_idx + 1; r < last_row; ++r) {
      for (std::size_t c = j; c < last_column; ++c) carry.insert_or_assign({r, c}, text);
    }
  });
}

std::string Walker::cell_text(const std::optional<Node>& content, DocumentMaps& maps, ListCounters& counters) {
  std::vector<std::string> parts;
  if (content) {
    require_array(*content);
    for_each_item(*content, [&](const Node& item) {
      require_object(item);
      const auto [paragraph, table] = members<2>(item, {"paragraph", "table"});
      if (paragraph) {
        require_object(*paragraph);
        const ParagraphText composed = paragraph_text(array_member(*paragraph, "elements"), maps);
        const std::string_view text = text::rstrip_space(composed.text);
        if (!text.empty()) parts.emplace_back(text);
      } else if (table) {
        // Trimming comes before flattening, so blank rows and columns leave no stray separators in
        // the outer cell.
        const auto nested = tables::trim_empty_cells(table_grid(*table, maps, counters));
        if (!nested.rows.empty()) parts.push_back(flatten(nested.rows));
      }
    });
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\n';
    out += parts[i];
  }
  return out;
}

void Walker::count_table_cells(const Node& table, std::size_t rows, std::size_t columns) {
  // A table whose rows have no cells is charged one cell per row, which also keeps the division
  // below from dividing by zero.
  const std::size_t width = std::max<std::size_t>(columns, 1);
  // Dividing the room that is left avoids an overflow in rows * width. With a limit of 100, 40
  // used and a width of 7, 60 / 7 gives 8, so 8 rows pass and 9 throw.
  if (rows > (max_table_cells_ - table_cells_) / width) {
    throw TableTooLarge("Google Docs table at " + table.path() + " makes a grid of " + std::to_string(rows) +
                        " rows by " + std::to_string(columns) + " columns, which with the document's other tables " +
                        "passes the limit of " + std::to_string(max_table_cells_) +
                        " table cells (max_table_cells). Split the table, or raise the limit.");
  }
  table_cells_ += rows * width;
}

void Walker::count_table_text(const Node& cell, std::size_t text_bytes, std::size_t positions) {
  // Empty text costs nothing, and testing it first avoids a division by zero.
  if (text_bytes > 0 && positions > (max_table_text_bytes_ - table_text_bytes_) / text_bytes) {
    throw TableTooLarge("Google Docs table cell at " + cell.path() + " writes its " + std::to_string(text_bytes) +
                        " bytes of text at " + std::to_string(positions) + " grid positions, which with the " +
                        "document's other table text passes the limit of " + std::to_string(max_table_text_bytes_) +
                        " bytes (max_table_text_bytes). Split the merged cell or the table, or raise the limit.");
  }
  table_text_bytes_ += text_bytes * positions;
}

std::size_t Walker::header_row_index(const Node& table) {
  require_object(table);
  const auto rows = array_member(table, "tableRows");
  if (!rows) return 0;
  std::size_t position = 0;
  std::optional<std::size_t> found;
  for_each_item(*rows, [&](const Node& row) {
    // The first flagged row wins; later rows are still visited but no longer inspected.
    if (!found) {
      require_object(row);
      if (const auto style = object_member(row, "tableRowStyle"); style && truthy_member(*style, "tableHeader")) {
        found = position;
      }
    }
    ++position;
  });
  return found.value_or(0);
}

}  // namespace kavo::google_docs
