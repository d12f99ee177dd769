/*
 * Checks HTML in one forward pass, without building a tree, and reports the first tag with too
 * many attributes or the first table found to need too many slots. Scanner turns the markup into
 * tags, stepping over comments and declarations; TableBudget keeps a stack of open tables and
 * feeds each finished row that has cells to that table's SpanSizer. The loop in
 * find_markup_excess() drives both and moves the offset on after each tag. Tags hold views into
 * the markup, so it must stay alive during the scan.
 */
#include "kavo/tables/markup_scan.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace kavo::tables {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view lower_b) {
  return a.size() == lower_b.size() && std::equal(a.begin(), a.end(), lower_b.begin(),
                                                   [](char x, char y) { return lower(x) == y; });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) { return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f'); }

// The character a numeric reference stands for, as far as a span value can tell: the ASCII ones it reads and a
// stand-in for any other.
char numeric_reference_character(std::string_view digits, bool hex) {
  std::int64_t code = 0;
  for (const char c : digits) {
    code = std::min<std::int64_t>(code * (hex ? 16 : 10) + (is_digit(c) ? c - '0' : lower(c) - 'a' + 10), 0x110000);
  }
  return code > 0 && code < 0x80 ? static_cast<char>(code) : '?';
}

// An attribute value with the character references the parser decodes that a span value can read: numeric ones
// (the semicolon optional) and the named ones for a tab, a line feed and a plus sign. Other references stay as they
// are, since they read as no digit either way.
std::string decoded_references(std::string_view value) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {{"&Tab;", '\t'}, {"&NewLine;", '\n'}, {"&plus;", '+'}};
  std::string out;
  out.reserve(value.size());
  std::size_t i = 0;
  while (i < value.size()) {
    if (value[i] != '&') {
      out += value[i++];
      continue;
    }
    if (i + 1 < value.size() && value[i + 1] == '#') {
      const bool hex = i + 2 < value.size() && lower(value[i + 2]) == 'x';
      const std::size_t first = i + 2 + (hex ? 1 : 0);
      std::size_t end = first;
      while (end < value.size() && (hex ? is_hex_digit(value[end]) : is_digit(value[end]))) ++end;
      // A reference needs at least one digit: "&#x32;" and "&#x32" both give '2', while "&#;"
      // falls through and its ampersand is copied as it stands.
      if (end > first) {
        out += numeric_reference_character(value.substr(first, end - first), hex);
        i = end < value.size() && value[end] == ';' ? end + 1 : end;
        continue;
      }
    }
    const auto named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                    [&](const auto& entry) { return value.substr(i).starts_with(entry.first); });
    if (named != std::end(kNamed)) {
      out += named->second;
      i += named->first.size();
      continue;
    }
    out += value[i++];
  }
  return out;
}

std::int64_t span_value(std::string_view raw, SpanKind kind) {
  return raw.find('&') == npos ? span_attribute(raw, kind) : span_attribute(decoded_references(raw), kind);
}

// Elements whose content the parser reads as text up to their end tag; plaintext's runs to the end of the markup.
constexpr std::string_view kTextElements[] = {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                                              "noframes"};

struct Tag {
  std::string_view name;
  bool closing = false;
  std::size_t attributes = 0;
  SpanCell spans;
  std::size_t end = 0;  // offset after the tag
};

class Scanner {
 public:
  explicit Scanner(std::string_view html) : html_(html) {}

  // The next tag at or after `from`, skipping comments and declarations; none at the end of the markup.
  std::optional<Tag> next_tag(std::size_t& from) {
    // When a tag is returned, from is at its '<', which the caller reports as the offset; the
    // caller must then move from to the tag's end or it gets the same tag again.
    while ((from = html_.find('<', from)) != npos) {
      const std::size_t start = from;
      if (html_.substr(start, 4) == "<!--") {
        from = comment_end(start + 4);
        continue;
      }
      const char next = start + 1 < html_.size() ? html_[start + 1] : '\0';
      if (next == '!' || next == '?') {
        from = skip_past(start + 2, ">");
        continue;
      }
      const bool closing = next == '/';
      const std::size_t name_start = start + 1 + (closing ? 1 : 0);
      // A '<' that no letter follows is text, as in "a < b", so the search goes on from the next
      // character.
      if (name_start >= html_.size() || !is_letter(html_[name_start])) {
        from = start + 1;
        continue;
      }
      return read_tag(name_start, closing);
    }
    return std::nullopt;
  }

  // The offset after the end tag `</name`, matched in any letter case; the end of the markup when there is none.
  std::size_t skip_raw_text(std::size_t from, std::string_view name) const {
    while ((from = html_.find("</", from)) != npos) {
      const std::string_view candidate = html_.substr(from + 2, name.size());
      const std::size_t after = from + 2 + name.size();
      // A letter right after the match means a longer name, so an end tag named titles does not
      // end a title element.
      if (same_name(candidate, name) && (after >= html_.size() || !is_letter(html_[after]))) return after;
      from += 2;
    }
    return html_.size();
  }

 private:
  // After "<!--": "<!-->" and "<!--->" end at once, else the first "-->" or "--!>" ends the comment.
  std::size_t comment_end(std::size_t from) const {
    const std::string_view rest = html_.substr(from);
    if (rest.starts_with(">")) return from + 1;
    if (rest.starts_with("->")) return from + 2;
    std::size_t at = from;
    while ((at = html_.find("--", at)) != npos) {
      if (html_.substr(at + 2, 1) == ">") return at + 3;
      if (html_.substr(at + 2, 2) == "!>") return at + 4;
      // Steps by one and not two, so that in "a--->" the second and third dashes can still form
      // the end of the comment.
      ++at;
    }
    return html_.size();
  }

  std::size_t skip_past(std::size_t from, std::string_view marker) const {
    const std::size_t found = html_.find(marker, from);
    return found == npos ? html_.size() : found + marker.size();
  }

  std::size_t skip_spaces(std::size_t i) const {
    while (i < html_.size() && is_space(html_[i])) ++i;
    return i;
  }

  // Reads from the first letter of the name to just after the closing '>'. Markup that breaks off
  // inside a tag still yields the tag, with its end at the end of the markup.
  Tag read_tag(std::size_t name_start, bool closing) const {
    Tag tag;
    tag.closing = closing;
    std::size_t i = name_start;
    while (i < html_.size() && !is_space(html_[i]) && html_[i] != '/' && html_[i] != '>') ++i;
    tag.name = html_.substr(name_start, i - name_start);
    if (closing) {
      tag.end = skip_past(i, ">");
      return tag;
    }
    const bool cell = same_name(tag.name, "td") || same_name(tag.name, "th");
    while (true) {
      while (i < html_.size() && (is_space(html_[i]) || html_[i] == '/')) ++i;
      if (i >= html_.size()) break;
      if (html_[i] == '>') {
        ++i;
        break;
      }
      // Takes the first character whatever it is, so a stray '=' starts a name and the loop moves
      // on each time round.
      const std::size_t attribute_start = i++;
      while (i < html_.size() && !is_space(html_[i]) && html_[i] != '/' && html_[i] != '>' && html_[i] != '=') ++i;
      const std::string_view attribute = html_.substr(attribute_start, i - attribute_start);
      ++tag.attributes;
      std::string_view value;
      bool has_value = false;
      i = skip_spaces(i);
      if (i < html_.size() && html_[i] == '=') {
        i = skip_spaces(i + 1);
        has_value = true;
        if (i < html_.size() && (html_[i] == '"' || html_[i] == '\'')) {
          // A '>' inside quotes belongs to the value. Without a matching quote the value runs to
          // the end of the markup.
          const std::size_t close = html_.find(html_[i], i + 1);
          const std::size_t value_end = close == npos ? html_.size() : close;
          value = html_.substr(i + 1, value_end - i - 1);
          i = close == npos ? html_.size() : close + 1;
        } else {
          // A slash does not end an unquoted value: in "rowspan=2/" the value is "2/", which
          // span_attribute() reads as 2.
          const std::size_t value_start = i;
          while (i < html_.size() && !is_space(html_[i]) && html_[i] != '>') ++i;
          value = html_.substr(value_start, i - value_start);
        }
      }
      // Spans are read on td and th alone. An empty value in quotes reads as 1, while a bare
      // "rowspan" leaves the default.
      if (cell && has_value && same_name(attribute, "rowspan")) tag.spans.rowspan = span_value(value, SpanKind::row);
      if (cell && has_value && same_name(attribute, "colspan")) {
        tag.spans.colspan = span_value(value, SpanKind::column);
      }
    }
    tag.end = i;
    return tag;
  }

  std::string_view html_;
};

struct OpenTable {
  explicit OpenTable(std::size_t at, const SpanLimits& limits) : offset(at), sizer(limits) {}
  std::size_t offset;
  SpanSizer sizer;
  std::vector<SpanCell> row;
  bool in_row = false;
};

// Rows and cells belong to the innermost open table, the last on the stack, so a nested table does
// not disturb the row its parent is in.
class TableBudget {
 public:
  explicit TableBudget(const SpanLimits& limits) : limits_(limits) {}

  std::optional<MarkupViolation> on_tag(const Tag& tag, std::size_t offset) {
    const bool table = same_name(tag.name, "table");
    const bool row = same_name(tag.name, "tr");
    if (table && !tag.closing) {
      open_.emplace_back(offset, limits_);
      return std::nullopt;
    }
    if (open_.empty()) return std::nullopt;
    OpenTable& top = open_.back();
    if (table || row) {
      // A new row tag ends the row before it, so a missing row end tag is tolerated. end_row()
      // must run before the pop, as top refers to the entry removed, and before in_row is set, as
      // it clears that flag.
      auto excess = end_row(top);
      if (table) open_.pop_back();
      if (row && !tag.closing) top.in_row = true;
      return excess;
    }
    if (!tag.closing && top.in_row && (same_name(tag.name, "td") || same_name(tag.name, "th"))) {
      top.row.push_back(tag.spans);
    }
    return std::nullopt;
  }

  // Tables left open at the end of the markup may still hold an unfinished row, which is measured
  // here, outermost table first.
  std::optional<MarkupViolation> at_end() {
    for (OpenTable& table : open_) {
      if (auto excess = end_row(table)) return excess;
    }
    return std::nullopt;
  }

 private:
  std::optional<MarkupViolation> end_row(OpenTable& table) const {
    table.in_row = false;
    if (table.row.empty()) return std::nullopt;
    table.sizer.add_row(table.row);
    table.row.clear();
    const auto rows = static_cast<std::int64_t>(table.sizer.rows());
    // Dividing avoids the overflow that width times rows could bring. With max_slots 10 and 3 rows
    // the quotient is 3, so a width of 4 (12 slots) is reported. The divisor is at least 1, since
    // add_row() has just run.
    if (table.sizer.width() > limits_.max_slots / rows) {
      return MarkupViolation{MarkupExcess::table_slots, table.offset, table.sizer.rows(), table.sizer.width()};
    }
    return std::nullopt;
  }

  SpanLimits limits_;
  std::vector<OpenTable> open_;
};

}  // namespace

std::optional<MarkupViolation> find_markup_excess(std::string_view html, const MarkupLimits& limits) {
  check_limits(limits.spans);
  Scanner scanner(html);
  TableBudget tables(limits.spans);
  std::size_t from = 0;
  while (auto tag = scanner.next_tag(from)) {
    const std::size_t offset = from;
    if (tag->attributes > limits.max_attributes) {
      return MarkupViolation{MarkupExcess::attributes, offset, tag->attributes, 0};
    }
    if (auto excess = tables.on_tag(*tag, offset)) return excess;
    from = tag->end;
    if (tag->closing) continue;
    // Nothing after this tag is markup, but the rows gathered so far still go to at_end().
    if (same_name(tag->name, "plaintext")) break;
    const auto text = std::find_if(std::begin(kTextElements), std::end(kTextElements),
                                   [&](std::string_view name) { return same_name(tag->name, name); });
    if (text != std::end(kTextElements)) from = scanner.skip_raw_text(from, *text);
  }
  return tables.at_end();
}

}  // namespace kavo::tables
