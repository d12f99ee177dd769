#include "kavo/tables/markup_scan.hpp"

#include <algorithm>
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

// A span value read as the loaders read it: blanks around, a sign, decimal digits; anything else counts one.
std::int64_t span_value(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 1;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 1;
    value = std::min(value * 10 + (c - '0'), kSpanBound);
  }
  return negative ? -value : value;
}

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
    while ((from = html_.find('<', from)) != npos) {
      const std::size_t start = from;
      if (html_.substr(start, 4) == "<!--") {
        from = skip_past(start + 4, "-->");
        continue;
      }
      const char next = start + 1 < html_.size() ? html_[start + 1] : '\0';
      if (next == '!' || next == '?') {
        from = skip_past(start + 2, ">");
        continue;
      }
      const bool closing = next == '/';
      const std::size_t name_start = start + 1 + (closing ? 1 : 0);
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
      if (same_name(candidate, name) && (after >= html_.size() || !is_letter(html_[after]))) return after;
      from += 2;
    }
    return html_.size();
  }

 private:
  std::size_t skip_past(std::size_t from, std::string_view marker) const {
    const std::size_t found = html_.find(marker, from);
    return found == npos ? html_.size() : found + marker.size();
  }

  std::size_t skip_spaces(std::size_t i) const {
    while (i < html_.size() && is_space(html_[i])) ++i;
    return i;
  }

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
          const std::size_t close = html_.find(html_[i], i + 1);
          const std::size_t value_end = close == npos ? html_.size() : close;
          value = html_.substr(i + 1, value_end - i - 1);
          i = close == npos ? html_.size() : close + 1;
        } else {
          const std::size_t value_start = i;
          while (i < html_.size() && !is_space(html_[i]) && html_[i] != '>') ++i;
          value = html_.substr(value_start, i - value_start);
        }
      }
      if (cell && has_value && same_name(attribute, "rowspan")) tag.spans.rowspan = span_value(value);
      if (cell && has_value && same_name(attribute, "colspan")) tag.spans.colspan = span_value(value);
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
    if (!tag->closing && (same_name(tag->name, "script") || same_name(tag->name, "style"))) {
      from = scanner.skip_raw_text(from, same_name(tag->name, "script") ? "script" : "style");
    }
  }
  return tables.at_end();
}

}  // namespace kavo::tables
