#include "kavo/regulation/tagging/circular_points.hpp"

#include <utility>

#include "kavo/regulation/tagging/tagger.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation::tagging {

namespace {

constexpr std::size_t kMinRun = 2;

// The styles in the order they are taken: a list numbered with a full stop, then a parenthesis, then a
// lettered list with either.
enum Style : std::size_t { kNumberStop, kNumberParenthesis, kLetterStop, kLetterParenthesis, kStyles };

struct Marker {
  std::size_t content;  // the content text it stands in
  std::size_t offset;   // where the point starts in that text; 0 at its start
  std::int64_t number;  // a letter's place in the alphabet
  Text label;           // as printed: "12", "b"
  std::size_t style;
};

void read_marker(std::u32string_view text, const text::MatchSpans& match, std::size_t content, std::size_t offset,
                 std::vector<Marker>& markers) {
  const std::u32string_view label = *group_text(text, match, 1);
  const bool stop = *group_text(text, match, 2) == U".";
  const bool letter = label.front() >= U'a' && label.front() <= U'z';
  const std::int64_t number = letter ? label.front() - U'a' + 1 : decimal_value(label);
  const std::size_t style = letter ? (stop ? kLetterStop : kLetterParenthesis) : (stop ? kNumberStop : kNumberParenthesis);
  markers.push_back({content, offset, number, Text(label), style});
}

// Every point number in document order: one at each text's start, then those joined inside it.
std::vector<Marker> read_markers(std::span<const Text> texts, const text::Pattern& leading,
                                 const text::Pattern& joined) {
  std::vector<Marker> markers;
  for (std::size_t content = 0; content < texts.size(); ++content) {
    const std::u32string_view text = texts[content];
    if (const auto match = leading.match(text)) read_marker(text, *match, content, 0, markers);
    for (const text::MatchSpans& match : joined.find_all(text)) {
      read_marker(text, match, content, static_cast<std::size_t>(match[1].first), markers);
    }
  }
  return markers;
}

// The longest run of consecutive numbers of one style, as indexes into `markers` in order. The runs are
// read as nested lists: a number continues the innermost open list it follows on, closing the lists
// nested inside that one; any other number opens a list nested in the innermost. Only the innermost few
// open lists are asked, so that a text of many stray numbers costs no more a number.
std::vector<std::size_t> longest_run(const std::vector<Marker>& markers, std::size_t style) {
  constexpr std::size_t kDepthAsked = 8;
  struct List {
    std::vector<std::size_t> markers;
    std::int64_t next;
  };
  std::vector<List> lists;
  std::vector<std::size_t> open;  // indexes into `lists`, the innermost last
  for (std::size_t index = 0; index < markers.size(); ++index) {
    const Marker& marker = markers[index];
    if (marker.style != style) continue;
    std::optional<std::size_t> continued;
    for (std::size_t depth = open.size(); depth > 0 && open.size() - depth < kDepthAsked; --depth) {
      if (lists[open[depth - 1]].next == marker.number) {
        continued = depth - 1;
        break;
      }
    }
    if (continued) {
      open.resize(*continued + 1);
      List& list = lists[open.back()];
      list.markers.push_back(index);
      ++list.next;
    } else {
      lists.push_back({{index}, marker.number + 1});
      open.push_back(lists.size() - 1);
    }
  }
  // The later of two runs as long: a list of addressees before the title gives way to the points.
  const List* longest = nullptr;
  for (const List& list : lists) {
    if (!longest || list.markers.size() >= longest->markers.size()) longest = &list;
  }
  if (!longest || longest->markers.size() < kMinRun) return {};
  return longest->markers;
}

// The document with each content text cut where the run's joined points stand (`joined`: their offsets in
// each content text, in order).
Document cut_at(const Document& document, const std::vector<std::vector<std::size_t>>& joined) {
  Document cut;
  std::vector<std::size_t> origin;  // the entry of `document` each entry of `cut` comes from
  const auto keep = [&](std::size_t index, std::optional<Text> piece) {
    origin.push_back(index);
    cut.sources.push_back(document.sources[index]);
    cut.boilerplate.push_back(document.boilerplate[index]);
    cut.pieces.push_back(std::move(piece));
  };
  std::size_t content = 0;
  for (std::size_t index = 0; index < document.sources.size(); ++index) {
    if (document.boilerplate[index]) {
      keep(index, document.pieces[index]);
      continue;
    }
    const std::vector<std::size_t>& offsets = joined[content];
    if (offsets.empty()) {
      keep(index, document.pieces[index]);
      cut.content_texts.push_back(document.content_texts[content]);
    } else {
      const std::u32string_view text = document.content_texts[content];
      std::size_t start = 0;
      for (std::size_t part = 0; part <= offsets.size(); ++part) {
        const std::size_t end = part < offsets.size() ? offsets[part] : text.size();
        Text piece(strip(text.substr(start, end - start)));
        cut.content_texts.push_back(piece);
        keep(index, std::move(piece));
        start = end;
      }
    }
    ++content;
  }
  // The views are taken once every piece has its place.
  for (std::size_t index = 0; index < cut.sources.size(); ++index) {
    const std::optional<Text>& piece = cut.pieces[index];
    cut.texts.push_back(piece ? std::u32string_view(*piece) : document.texts[origin[index]]);
  }
  return cut;
}

// The markers of the run, in order.
std::vector<Marker> find_run(const Document& document, PointPatterns patterns) {
  const std::vector<Marker> markers = read_markers(document.content_texts, patterns.leading, patterns.joined);
  std::vector<std::size_t> run;
  for (std::size_t style = kNumberStop; style < kStyles && run.empty(); ++style) run = longest_run(markers, style);
  std::vector<Marker> found;
  found.reserve(run.size());
  for (const std::size_t index : run) found.push_back(markers[index]);
  return found;
}

}  // namespace

std::optional<Document> cut_joined_points(const Document& document, PointPatterns patterns) {
  std::vector<std::vector<std::size_t>> joined(document.content_texts.size());
  bool any = false;
  for (const Marker& marker : find_run(document, patterns)) {
    if (marker.offset == 0) continue;
    joined[marker.content].push_back(marker.offset);
    any = true;
  }
  if (!any) return std::nullopt;
  return cut_at(document, joined);
}

std::vector<OptionalText> circular_point_openings(const Document& document, PointPatterns patterns) {
  std::vector<OptionalText> opens(document.content_texts.size());
  for (Marker& marker : find_run(document, patterns)) {
    if (marker.offset == 0) opens[marker.content] = std::move(marker.label);
  }
  return opens;
}

}  // namespace kavo::regulation::tagging
