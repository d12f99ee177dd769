#pragma once

// The Google Docs document walk: tabs, sections, paragraphs, lists and tables into element
// records. The walk runs twice over a document: first it lists the images it reaches, then,
// given each image's media id (or none after a failed download), it composes the elements.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavo/google_docs/json_node.hpp"

namespace kavo::google_docs {

inline constexpr std::string_view kDefaultNamedStyle = "NORMAL_TEXT";
inline constexpr std::string_view kPlaceholderEquation = "[EQUATION]";
inline constexpr std::string_view kSheetsChartBaseUrl = "https://docs.google.com/spreadsheets/d/{spreadsheet_id}";
inline constexpr std::string_view kVariantDefault = "default";
inline constexpr std::string_view kVariantFirstPage = "first_page";
inline constexpr std::string_view kVariantEvenPage = "even_page";
inline constexpr std::string_view kHeader = "header";
inline constexpr std::string_view kFooter = "footer";
inline constexpr std::string_view kBody = "uncategorized";
inline constexpr std::string_view kImage = "image";
inline constexpr std::string_view kTable = "table";
// A list has nine nesting levels, 0 to 8.
inline constexpr std::int64_t kMaxListNestingLevel = 8;
// Glyph types that make a list nesting level a bulleted one.
inline constexpr std::array<std::string_view, 3> kUnorderedGlyphTypes{"", "GLYPH_TYPE_UNSPECIFIED", "NONE"};

// A parse failure: the JSON text is malformed, not UTF-8, or nested past the reader's depth.
class ParseError : public std::runtime_error {
 public:
  enum class Reason { Syntax, Utf8, Depth, Unsupported };
  ParseError(Reason reason, const std::string& message) : std::runtime_error(message), reason_(reason) {}
  Reason reason() const noexcept { return reason_; }

 private:
  Reason reason_;
};

// An embedded image that the walk reached, in document order.
struct ImageRef {
  std::string object_id;
  std::string content_uri;
  std::string title;
  std::string description;
};

// Extra metadata of a section on top of the extra it was handed (document title and id).
struct SectionExtra {
  std::optional<std::string> tab_title;
  std::optional<std::string> section_variant;
  bool operator==(const SectionExtra&) const = default;
};

enum class ElementKind { Text, Image, Table };

struct Element {
  ElementKind kind = ElementKind::Text;
  std::string text;
  std::string_view structure;
  std::size_t extra = 0;  // index into WalkResult::extras
  std::string named_style_type;
  std::optional<std::string> heading_id;
  std::optional<std::pair<std::string, std::int64_t>> list;  // list id and nesting level
  std::vector<std::size_t> media;  // indices of the paragraph's images in the image list
  std::vector<std::string> links;
  std::vector<std::vector<std::string>> raw_table;  // a table's trimmed grid
  std::size_t header_row = 0;  // its header row within raw_table
};

struct Fragment {
  std::string text;
  std::optional<std::size_t> media;
  std::optional<std::string> link;
};

struct ParagraphText {
  std::string text;
  std::vector<std::size_t> media;
  std::vector<std::string> links;
};

// An embedded object's placeholder or link text and its image, when it gives any.
struct Embedded {
  std::optional<std::string> text;
  std::optional<std::size_t> media;
};

using ListCounters = std::map<std::pair<std::string, std::int64_t>, std::int64_t>;
using Grid = std::vector<std::vector<std::string>>;
using RowSpanCarry = std::map<std::pair<std::size_t, std::size_t>, std::string>;

// The document-tab maps that paragraphs and tables read.
struct DocumentMaps {
  IdMap inline_objects;
  IdMap positioned_objects;
  IdMap footnotes;
  IdMap lists;
};

// A parsed JSON text; nodes read from it live as long as it does.
class Json {
 public:
  Json(std::string_view text, std::size_t max_depth);
  Node root(std::string_view name = {}) const { return {root_, nullptr, name, 0, false}; }

 private:
  simdjson::error_code parse(std::string_view text, std::size_t max_depth);

  simdjson::dom::parser parser_;
  simdjson::dom::element root_;
};

// Nesting depth that the JSON reader allows for a walk limited to `max_nesting_depth` levels.
std::size_t json_depth_for(std::size_t max_nesting_depth);

class Walker {
 public:
  // Without media ids the walk lists images and treats each as downloaded; with them it
  // takes one per image reached, in order. The grids of all tables the walk builds, nested
  // ones too, hold at most `max_table_cells` cells and `max_table_text_bytes` bytes of cell
  // text together, a merged cell's text counted at every position it fills.
  Walker(std::size_t max_nesting_depth, std::size_t max_table_cells, std::size_t max_table_text_bytes,
         const std::vector<std::optional<std::string>>* media_ids);

  const std::vector<ImageRef>& images() const { return images_; }
  const std::vector<SectionExtra>& extras() const { return extras_; }
  std::size_t add_extra(SectionExtra extra);

  // Document title and id: the extra that every element carries.
  static std::pair<std::string_view, std::string_view> document_extra(const Node& document);

  std::vector<Element> document(const Node& document);
  std::vector<Element> tab(const Node& tab);
  std::vector<Element> document_tab(const Node& doc_or_tab, const SectionExtra& shared);
  std::vector<Element> section(const std::optional<Node>& content, DocumentMaps& maps, ListCounters& counters,
                               std::string_view structure, std::size_t extra);
  std::vector<Element> paragraph_elements(const Node& paragraph, DocumentMaps& maps, ListCounters& counters,
                                          std::string_view structure, std::size_t extra);
  std::optional<Element> table_element(const Node& table, DocumentMaps& maps, ListCounters& counters,
                                       std::size_t extra);
  Grid table_grid(const Node& table, DocumentMaps& maps, ListCounters& counters);
  void fill_row(const Node& row, std::size_t row_idx, std::size_t n_rows, std::size_t n_cols, Grid& grid,
                RowSpanCarry& carry, DocumentMaps& maps, ListCounters& counters);
  std::string cell_text(const std::optional<Node>& content, DocumentMaps& maps, ListCounters& counters);
  ParagraphText paragraph_text(const std::optional<Node>& elements, DocumentMaps& maps);
  Fragment paragraph_element(const Node& element, DocumentMaps& maps);
  Fragment simple_element(const Node& element);
  Fragment text_run(const Node& text_run);
  static std::string person(const Node& person);
  static Fragment rich_link(const Node& rich_link);
  Embedded inline_object(const Node& element, DocumentMaps& maps);
  Embedded positioned_image(std::string_view object_id, DocumentMaps& maps);
  Embedded embedded_object(const std::optional<Node>& embedded, std::string_view object_id);
  static std::string footnote_text(std::string_view footnote_id, std::string_view footnote_number,
                                   DocumentMaps& maps);
  static std::string bullet_prefix(std::string_view text, const Node& bullet, DocumentMaps& maps,
                                   ListCounters& counters);
  static std::size_t header_row_index(const Node& table);
  // Counts a grid of `rows` rows of `columns` cells against the cell budget (a row is at
  // least one cell), refusing the table at `table` when the budget would pass.
  void count_table_cells(const Node& table, std::size_t rows, std::size_t columns);
  // Counts the text of `cell` written at `positions` grid positions against the text budget.
  void count_table_text(const Node& cell, std::size_t text_bytes, std::size_t positions);

  // The media id of a reached image, and its placeholder in text, "[" + media id + "]".
  std::string media_id(std::size_t image) const;
  std::string placeholder(std::size_t image) const;

 private:
  class Nesting;

  std::size_t max_depth_;
  std::size_t depth_ = 0;
  std::size_t max_table_cells_;
  std::size_t table_cells_ = 0;
  std::size_t max_table_text_bytes_;
  std::size_t table_text_bytes_ = 0;
  const std::vector<std::optional<std::string>>* media_ids_;
  std::vector<ImageRef> images_;
  std::vector<SectionExtra> extras_;
};

// The text of an IMAGE element: the placeholder, then its title and description when given.
std::string image_element_text(std::string_view media_id, std::string_view title, std::string_view description);

}  // namespace kavo::google_docs
