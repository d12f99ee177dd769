/*
 * Turns one paragraph of Google Docs JSON into a text element followed by one element for each of
 * its images. paragraph_elements composes the text fragment by fragment, adds positioned images,
 * trims the result, then applies the bullet prefix. Images travel as indexes into images_, which
 * embedded_object fills in the order it meets them, while the text carries a bracketed placeholder
 * for each. When media_ids_ is set, its entries are matched to images by that same index, so the
 * order in which objects are visited must not change. List numbers live in the caller's counters.
 */
#include <array>
#include <initializer_list>
#include <string>

#include "kavo/google_docs/walker.hpp"
#include "kavo/text/utf8_space.hpp"

namespace kavo::google_docs {

namespace {

constexpr std::string_view kLinkedChartTitle = "Linked Chart";
constexpr std::string_view kHorizontalRule = "---";

// The pieces in one string (GCC 12 misreads chains of `literal + std::string` as overlapping copies).
std::string concat(std::initializer_list<std::string_view> pieces) {
  // Summing the sizes first lets the result be filled after a single reservation.
  std::size_t size = 0;
  for (const auto piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (const auto piece : pieces) out.append(piece);
  return out;
}

std::string markdown_link(std::string_view display, std::string_view target) {
  return concat({"[", display, "](", target, ")"});
}

std::string anchor_link(std::string_view display, std::string_view anchor) {
  return concat({"[", display, "](#", anchor, ")"});
}

std::string chart_url(std::string_view spreadsheet_id) {
  std::string url(kSheetsChartBaseUrl);
  constexpr std::string_view placeholder = "{spreadsheet_id}";
  // kSheetsChartBaseUrl must contain the placeholder: otherwise find gives npos and replace throws
  // std::out_of_range.
  url.replace(url.find(placeholder), placeholder.size(), spreadsheet_id);
  return url;
}

// The id of a heading or bookmark link: the object form when it is non-empty, else the legacy key.
std::string_view anchor_id(const Node& link, std::string_view object_key, std::string_view legacy_key) {
  const auto object = object_member(link, object_key, true);
  // A non-empty object decides alone: if it has no id, the legacy key is still not consulted.
  if (object && !is_empty_object(*object)) return string_member(*object, "id");
  return string_member(link, legacy_key);
}

void replace_all(std::string& text, std::string_view needle) {
  // The search resumes at the same position because erasing moves the rest of the text there. The
  // needle must not be empty, or the loop would never end; placeholders have at least their
  // brackets.
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) text.erase(at, needle.size());
}

// The bullet's nesting level, which the format bounds to a list's nine levels.
std::int64_t nesting_level(const Node& bullet) {
  const std::int64_t level = integer_member(bullet, "nestingLevel", 0);
  if (level < 0 || level > kMaxListNestingLevel) {
    // The field is present whenever this runs, since the fallback of 0 is within range.
    const auto field = member(bullet, "nestingLevel");
    throw OutOfRange(field->path() + ": expected a list nesting level from 0 to " +
                     std::to_string(kMaxListNestingLevel) + ", got " + std::to_string(level));
  }
  return level;
}

}  // namespace

std::string Walker::media_id(std::size_t image) const {
  // Without a list of ids, an image is named by its index, such as "image 0". With one, the entry
  // must be set; embedded_object hands out no index for an unset entry.
  if (media_ids_ == nullptr) return concat({"image ", std::to_string(image)});
  return *(*media_ids_)[image];
}

std::string Walker::placeholder(std::size_t image) const { return concat({"[", media_id(image), "]"}); }

// With both details the result reads "[image 0] Title: Cat Description: A cat asleep"; an empty
// detail is left out along with its label.
std::string image_element_text(std::string_view media_id, std::string_view title, std::string_view description) {
  std::string out = concat({"[", media_id, "]"});
  if (!title.empty()) out.append(" Title: ").append(title);
  if (!description.empty()) out.append(" Description: ").append(description);
  return out;
}

std::vector<Element> Walker::paragraph_elements(const Node& paragraph, DocumentMaps& maps, ListCounters& counters,
                                                std::string_view structure, std::size_t extra) {
  require_object(paragraph);
  const auto [style, elements, positioned_ids, bullet] =
      members<4>(paragraph, {"paragraphStyle", "elements", "positionedObjectIds", "bullet"});
  std::string_view named_style = kDefaultNamedStyle;
  std::string_view heading_id;
  if (style) {
    require_object(*style);
    named_style = string_member(*style, "namedStyleType", kDefaultNamedStyle);
    heading_id = string_member(*style, "headingId");
  }
  if (elements) require_array(*elements);
  ParagraphText composed = paragraph_text(elements, maps);
  if (positioned_ids) {
    require_array(*positioned_ids);
    // Positioned images come after everything in the paragraph's elements, both in the text and in
    // images_.
    for_each_item(*positioned_ids, [&](const Node& id) {
      if (id.type() != simdjson::dom::element_type::STRING) wrong_kind(id, "a string");
      const Embedded object = positioned_image(id.value.get_string().value_unsafe(), maps);
      if (object.text) composed.text += *object.text;
      if (object.media) composed.media.push_back(*object.media);
    });
  }
  std::string text(text::rstrip_space(composed.text));
  // Leaving before the bullet is handled means that a blank list paragraph does not use up a
  // number.
  if (text.empty()) return {};

  Element element;
  element.kind = ElementKind::Text;
  element.structure = structure;
  element.extra = extra;
  element.named_style_type = std::string(named_style);
  if (!heading_id.empty()) element.heading_id = std::string(heading_id);
  // A null or empty bullet object counts as no bullet.
  if (bullet && truthy(bullet->value)) {
    require_object(*bullet);
    text = bullet_prefix(text, *bullet, maps, counters);
    element.list.emplace(std::string(string_member(*bullet, "listId")), nesting_level(*bullet));
  }

  std::vector<Element> out;
  std::string remaining = text;
  // The paragraph is images only if nothing but whitespace is left once the placeholders are gone.
  // The bullet prefix is already in the text, so "- [image 0]" leaves "- " and keeps its text
  // element.
  for (const std::size_t image : composed.media) replace_all(remaining, placeholder(image));
  const bool images_only = text::is_blank(remaining);
  element.text = std::move(text);
  // Copied rather than moved, because the loop below still reads composed.media.
  element.media = composed.media;
  element.links = std::move(composed.links);
  if (!images_only) out.push_back(std::move(element));
  for (const std::size_t image : composed.media) {
    Element picture;
    picture.kind = ElementKind::Image;
    picture.text = image_element_text(media_id(image), images_[image].title, images_[image].description);
    picture.structure = kImage;
    picture.extra = extra;
    picture.media = {image};
    out.push_back(std::move(picture));
  }
  return out;
}

std::string Walker::bullet_prefix(std::string_view text, const Node& bullet, DocumentMaps& maps,
                                  ListCounters& counters) {
  require_object(bullet);
  const std::string_view list_id = string_member(bullet, "listId");
  const std::int64_t level = nesting_level(bullet);
  const std::string indent(static_cast<std::size_t>(level) * 2, ' ');
  std::optional<Node> levels;
  if (const auto list = maps.lists.find(list_id)) {
    if (const auto properties = object_member(*list, "listProperties")) levels = array_member(*properties, "nestingLevels");
  }
  const std::size_t defined = levels ? levels->as_array().size() : 0;
  // A level that the list does not define, or a list that is not found, gets a plain dash. This
  // test must stay ahead of the unchecked at() below, which needs a position within the array.
  if (static_cast<std::size_t>(level) >= defined) return concat({indent, "- ", text});
  const auto position = static_cast<std::size_t>(level);
  const Node definition = levels->item(position, levels->as_array().at(position).value_unsafe());
  require_object(definition);
  const std::string_view glyph_type = string_member(definition, "glyphType");
  if (std::find(kUnorderedGlyphTypes.begin(), kUnorderedGlyphTypes.end(), glyph_type) != kUnorderedGlyphTypes.end()) {
    const std::string_view symbol = string_member(definition, "glyphSymbol");
    return concat({indent, symbol.empty() ? "-" : symbol, " ", text});
  }
  // Numbers are counted per list and level and continue for as long as the caller passes the same
  // counters. At level 1 a count that reaches 3 gives "  3. " before the text, whatever the
  // ordered glyph type is.
  const std::int64_t number = ++counters[{std::string(list_id), level}];
  return concat({indent, std::to_string(number), ". ", text});
}

ParagraphText Walker::paragraph_text(const std::optional<Node>& elements, DocumentMaps& maps) {
  ParagraphText out;
  if (!elements) return out;
  require_array(*elements);
  for_each_item(*elements, [&](const Node& item) {
    Fragment fragment = paragraph_element(item, maps);
    out.text += fragment.text;
    if (fragment.media) out.media.push_back(*fragment.media);
    // Only fragments with a non-empty link target add to the links; anchors within the document
    // leave it unset.
    if (fragment.link && !fragment.link->empty()) out.links.push_back(std::move(*fragment.link));
  });
  return out;
}

// The first kind present wins, in the order text run, inline object, footnote, then those of
// simple_element.
Fragment Walker::paragraph_element(const Node& element, DocumentMaps& maps) {
  require_object(element);
  const auto [run, inline_element, footnote] =
      members<3>(element, {"textRun", "inlineObjectElement", "footnoteReference"});
  if (run) return text_run(*run);
  if (inline_element) {
    // Takes the whole element, not inline_element, because inline_object looks up the reference
    // itself.
    Embedded object = inline_object(element, maps);
    if (!object.text || object.text->empty()) return {};
    return {std::move(*object.text), object.media, std::nullopt};
  }
  if (footnote) {
    require_object(*footnote);
    return {footnote_text(string_member(*footnote, "footnoteId"), string_member(*footnote, "footnoteNumber"), maps),
            std::nullopt, std::nullopt};
  }
  return simple_element(element);
}

Fragment Walker::simple_element(const Node& element) {
  require_object(element);
  const auto [person_node, rich_link_node, equation, rule] =
      members<4>(element, {"person", "richLink", "equation", "horizontalRule"});
  if (person_node) return {person(*person_node), std::nullopt, std::nullopt};
  if (rich_link_node) return rich_link(*rich_link_node);
  // For equations and rules the key's presence is enough; the value is not read.
  if (equation) return {std::string(kPlaceholderEquation), std::nullopt, std::nullopt};
  if (rule) return {std::string(kHorizontalRule), std::nullopt, std::nullopt};
  return {};
}

// Link targets are tried in the order url, tab, heading, bookmark, and only a url is also reported
// as the fragment's link. Blank content stays plain, so whitespace never becomes a link.
Fragment Walker::text_run(const Node& run) {
  require_object(run);
  const std::string_view content = string_member(run, "content");
  std::optional<Node> link;
  if (const auto style = object_member(run, "textStyle")) link = object_member(*style, "link", true);
  if (!link || is_empty_object(*link) || text::is_blank(content)) return {std::string(content), std::nullopt, std::nullopt};
  // Trailing newlines would put the closing bracket on another line, so they are dropped from the
  // link: "Guide\n" becomes "[Guide](url)". Content is not blank here, so some text remains.
  std::string_view display = content;
  while (display.ends_with('\n')) display.remove_suffix(1);
  if (const auto url = string_member(*link, "url"); !url.empty()) {
    return {markdown_link(display, url), std::nullopt, std::string(url)};
  }
  // A tab id outranks a heading or bookmark given in the same link, so the anchor then names the
  // tab.
  if (const auto tab_id = string_member(*link, "tabId"); !tab_id.empty()) return {anchor_link(display, tab_id), {}, {}};
  if (const auto heading = anchor_id(*link, "heading", "headingId"); !heading.empty()) {
    return {anchor_link(display, heading), std::nullopt, std::nullopt};
  }
  if (const auto bookmark = anchor_id(*link, "bookmark", "bookmarkId"); !bookmark.empty()) {
    return {anchor_link(display, bookmark), std::nullopt, std::nullopt};
  }
  // A link without a usable target leaves the content as it was, newlines included.
  return {std::string(content), std::nullopt, std::nullopt};
}

std::string Walker::person(const Node& person_node) {
  require_object(person_node);
  const auto properties = object_member(person_node, "personProperties");
  if (!properties) return {};
  const std::string_view name = string_member(*properties, "name");
  const std::string_view email = string_member(*properties, "email");
  if (!name.empty() && !email.empty()) return concat({name, " <", email, ">"});
  // With one of the two missing, the other stands alone; with both missing the text is empty.
  return std::string(name.empty() ? email : name);
}

// Unlike most lookups here, the properties and the uri are required, and their absence throws
// MissingKey. An empty title falls back to the uri as the display text.
Fragment Walker::rich_link(const Node& rich_link_node) {
  require_object(rich_link_node);
  const auto properties = member(rich_link_node, "richLinkProperties");
  if (!properties) throw MissingKey("richLinkProperties");
  require_object(*properties);
  const auto uri_node = member(*properties, "uri");
  if (!uri_node) throw MissingKey("uri");
  if (uri_node->type() != simdjson::dom::element_type::STRING) wrong_kind(*uri_node, "a string");
  const std::string_view uri = uri_node->value.get_string().value_unsafe();
  const std::string_view title = string_member(*properties, "title");
  return {markdown_link(title.empty() ? uri : title, uri), std::nullopt, std::string(uri)};
}

Embedded Walker::inline_object(const Node& element, DocumentMaps& maps) {
  require_object(element);
  std::string_view id;
  if (const auto reference = object_member(element, "inlineObjectElement")) id = string_member(*reference, "inlineObjectId");
  std::optional<Node> embedded;
  // An id that resolves to nothing leaves embedded unset, which embedded_object turns into an
  // empty result rather than an error.
  if (const auto entry = maps.inline_objects.find(id)) {
    if (const auto properties = object_member(*entry, "inlineObjectProperties")) {
      embedded = object_member(*properties, "embeddedObject");
    }
  }
  return embedded_object(embedded, id);
}

Embedded Walker::positioned_image(std::string_view object_id, DocumentMaps& maps) {
  std::optional<Node> embedded;
  if (const auto entry = maps.positioned_objects.find(object_id)) {
    if (const auto properties = object_member(*entry, "positionedObjectProperties")) {
      embedded = object_member(*properties, "embeddedObject");
    }
  }
  return embedded_object(embedded, object_id);
}

// Yields a markdown link for a linked chart, a placeholder with its index for an image that has a
// contentUri, and nothing otherwise.
Embedded Walker::embedded_object(const std::optional<Node>& embedded, std::string_view object_id) {
  if (!embedded) return {};
  require_object(*embedded);
  if (const auto linked = object_member(*embedded, "linkedContentReference")) {
    const auto chart = object_member(*linked, "sheetsChartReference", true);
    // The chart test comes first, so a linked chart is never recorded in images_, even if it also
    // has image properties.
    if (chart && !is_empty_object(*chart)) {
      const std::string_view title = string_member(*embedded, "title");
      return {markdown_link(title.empty() ? kLinkedChartTitle : title, chart_url(string_member(*chart, "spreadsheetId"))),
              std::nullopt};
    }
  }
  std::string_view uri;
  if (const auto image = object_member(*embedded, "imageProperties")) uri = string_member(*image, "contentUri");
  if (uri.empty()) return {};
  const std::size_t index = images_.size();
  if (media_ids_ != nullptr && index >= media_ids_->size()) {
    throw std::logic_error("the walk reached more images than it listed");
  }
  // Recorded before the check for an unset id, so that a skipped image still takes up its index
  // and later images stay matched to their entries in media_ids_.
  images_.push_back({std::string(object_id), std::string(uri), std::string(string_member(*embedded, "title")),
                     std::string(string_member(*embedded, "description"))});
  if (media_ids_ != nullptr && !(*media_ids_)[index]) return {};
  return {placeholder(index), index};
}

// Gathers only the text runs of the footnote's paragraphs, so links, images and other elements in
// it add nothing. An unknown footnote id gives empty text.
std::string Walker::footnote_text(std::string_view footnote_id, std::string_view footnote_number, DocumentMaps& maps) {
  const auto footnote = maps.footnotes.find(footnote_id);
  if (!footnote) return {};
  std::string body;
  if (const auto content = array_member(*footnote, "content")) {
    for_each_item(*content, [&](const Node& item) {
      require_object(item);
      const auto paragraph = member(item, "paragraph");
      if (!paragraph) return;
      require_object(*paragraph);
      const auto elements = array_member(*paragraph, "elements");
      if (!elements) return;
      for_each_item(*elements, [&](const Node& element) {
        require_object(element);
        if (const auto run = member(element, "textRun")) {
          require_object(*run);
          body += string_member(*run, "content");
        }
      });
    });
  }
  // The result is a view into body, so body must outlive it. With number 2, "See page 4\n" becomes
  // "[^2: See page 4]"; without a number, "[See page 4]".
  const std::string_view trimmed = text::rstrip_space(body);
  if (trimmed.empty()) return {};
  if (footnote_number.empty()) return concat({"[", trimmed, "]"});
  return concat({"[^", footnote_number, ": ", trimmed, "]"});
}

}  // namespace kavo::google_docs
