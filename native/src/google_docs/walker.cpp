/*
 * Walks a document node and returns its content as one flat list of elements. The document method
 * goes through the tabs, or treats the document itself as a single tab when it has none; each tab
 * yields its own content and then that of its child tabs. Within a tab, document_tab resolves the
 * header and footer ids, runs section over those parts and the body, and joins the results.
 * Elements refer to their tab title and section variant by an index into the shared extras_ list.
 */
#include "kavo/google_docs/walker.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "nesting.hpp"

namespace kavo::google_docs {

namespace {

void append(std::vector<Element>& out, std::vector<Element>&& more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

struct SectionCandidate {
  std::string_view id_key;
  bool is_header;
  std::string_view variant;
  // With a flag set here, a header or footer id counts only while the style turns that flag on.
  std::string_view flag;  // empty: read whenever the id is set
};

// The order here is the order of the output: within the headers, and again within the footers, the
// default variant comes first, then first page, then even page.
constexpr std::array<SectionCandidate, 6> kSectionCandidates{{
    {"defaultHeaderId", true, kVariantDefault, {}},
    {"defaultFooterId", false, kVariantDefault, {}},
    {"firstPageHeaderId", true, kVariantFirstPage, "useFirstPageHeaderFooter"},
    {"firstPageFooterId", false, kVariantFirstPage, "useFirstPageHeaderFooter"},
    {"evenPageHeaderId", true, kVariantEvenPage, "useEvenPageHeaderFooter"},
    {"evenPageFooterId", false, kVariantEvenPage, "useEvenPageHeaderFooter"},
}};

// The content of the header or footer `id` of `map_owner`'s map `map_key`.
std::optional<Node> section_content(const std::optional<Node>& map, std::string_view id) {
  if (!map) return std::nullopt;
  require_object(*map);
  const auto entry = member(*map, id);
  // An id without an entry is no error: the missing content makes section return an empty list.
  if (!entry) return std::nullopt;
  require_object(*entry);
  return array_member(*entry, "content");
}

}  // namespace


// The media ids are kept as a pointer, not copied, so the vector must outlive the walker.
Walker::Walker(std::size_t max_nesting_depth, std::size_t max_table_cells, std::size_t max_table_text_bytes,
               const std::vector<std::optional<std::string>>* media_ids)
    : max_depth_(max_nesting_depth),
      max_table_cells_(max_table_cells),
      max_table_text_bytes_(max_table_text_bytes),
      media_ids_(media_ids) {}

// Equal extras share one entry: the default header and default footer of a tab have the same title
// and variant, so both get the same index. New entries go at the end, which keeps indexes already
// handed out valid.
std::size_t Walker::add_extra(SectionExtra extra) {
  const auto found = std::find(extras_.begin(), extras_.end(), extra);
  if (found != extras_.end()) return static_cast<std::size_t>(found - extras_.begin());
  extras_.push_back(std::move(extra));
  return extras_.size() - 1;
}

std::pair<std::string_view, std::string_view> Walker::document_extra(const Node& document) {
  require_object(document);
  return {truthy_string_member(document, "title"), truthy_string_member(document, "documentId")};
}

std::vector<Element> Walker::document(const Node& document) {
  require_object(document);
  const auto tabs = member(document, "tabs");
  // A missing or falsy tabs member means that the content sits on the document itself. Otherwise
  // the tabs alone are read, and no content is taken from the document's top level.
  if (!tabs || !truthy(tabs->value)) return document_tab(document, SectionExtra{});
  require_array(*tabs);
  std::vector<Element> out;
  for_each_item(*tabs, [&](const Node& item) { append(out, tab(item)); });
  return out;
}

std::vector<Element> Walker::tab(const Node& tab_node) {
  const Nesting nesting(*this);
  require_object(tab_node);
  const auto [properties, document_tab_node, children] =
      members<3>(tab_node, {"tabProperties", "documentTab", "childTabs"});
  // Built afresh for each tab, so a child tab without a title does not inherit its parent's.
  SectionExtra extra;
  if (properties) {
    require_object(*properties);
    const auto title = truthy_string_member(*properties, "title");
    if (!title.empty()) extra.tab_title = std::string(title);
  }
  std::vector<Element> out;
  if (document_tab_node) {
    require_object(*document_tab_node);
    out = document_tab(*document_tab_node, extra);
  }
  if (children) {
    require_array(*children);
    for_each_item(*children, [&](const Node& child) { append(out, tab(child)); });
  }
  return out;
}

std::vector<Element> Walker::document_tab(const Node& doc_or_tab, const SectionExtra& shared) {
  require_object(doc_or_tab);
  const auto [inline_objects, positioned_objects, footnotes, lists, headers, footers, body, style] = members<8>(
      doc_or_tab,
      {"inlineObjects", "positionedObjects", "footnotes", "lists", "headers", "footers", "body", "documentStyle"});
  // One set of maps and, below, one set of list counters serve the headers, footers and body of
  // this tab; another tab starts with new ones.
  DocumentMaps maps{IdMap(inline_objects), IdMap(positioned_objects), IdMap(footnotes), IdMap(lists)};
  std::optional<Node> body_content;
  if (body) {
    require_object(*body);
    body_content = array_member(*body, "content");
  }
  if (style) require_object(*style);

  ListCounters counters;
  std::vector<Element> header_elements;
  std::vector<Element> footer_elements;
  for (const auto& candidate : kSectionCandidates) {
    // Without a style there are no ids to look up, so only the body is read.
    if (!style) break;
    if (!candidate.flag.empty() && !truthy_member(*style, candidate.flag)) continue;
    const auto id = truthy_string_member(*style, candidate.id_key);
    if (id.empty()) continue;
    // Works on a copy, because the body is registered later with the shared extra, which has no
    // variant from here.
    SectionExtra extra = shared;
    extra.section_variant = std::string(candidate.variant);
    const auto content = section_content(candidate.is_header ? headers : footers, id);
    append(candidate.is_header ? header_elements : footer_elements,
           section(content, maps, counters, candidate.is_header ? kHeader : kFooter, add_extra(std::move(extra))));
  }
  // The header list doubles as the result: body and then footers are added to it. The footers were
  // walked before the body, so the list counters have already passed through them when the body is
  // read, although their elements come last.
  append(header_elements, section(body_content, maps, counters, kBody, add_extra(shared)));
  append(header_elements, std::move(footer_elements));
  return header_elements;
}

std::vector<Element> Walker::section(const std::optional<Node>& content, DocumentMaps& maps, ListCounters& counters,
                                     std::string_view structure, std::size_t extra) {
  std::vector<Element> out;
  if (!content) return out;
  for_each_item(*content, [&](const Node& item) {
    require_object(item);
    const auto [section_break, paragraph, table, contents] =
        members<4>(item, {"sectionBreak", "paragraph", "table", "tableOfContents"});
    // Leaves only the lambda, so the walk goes on with the next item. The tests run in a fixed
    // order, and an item with several of these members is handled as the first that matches.
    if (section_break) return;
    if (paragraph) {
      append(out, paragraph_elements(*paragraph, maps, counters, structure, extra));
    } else if (table) {
      // A table that is blank after trimming gives no element.
      if (auto element = table_element(*table, maps, counters, extra)) out.push_back(std::move(*element));
    } else if (contents) {
      // A table of contents holds the same kinds of items as a section, so its content is walked
      // by a recursive call and keeps the caller's structure and extra.
      const Nesting nesting(*this);
      require_object(*contents);
      append(out, section(array_member(*contents, "content"), maps, counters, structure, extra));
    }
  });
  return out;
}

}  // namespace kavo::google_docs
