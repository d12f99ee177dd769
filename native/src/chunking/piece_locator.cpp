#include "kavo/chunking/piece_locator.hpp"

#include <algorithm>
#include <utility>

namespace kavo::chunking {

PieceNotFound::PieceNotFound(std::u32string_view piece)
    : std::runtime_error("piece not found in the marked text"), piece_(piece) {}

PieceLocator::PieceLocator(MarkedText marked) : marked_(std::move(marked)) {}

// The range is the one that growing the previous range's end, then moving its
// start, would reach. Both steps are read off the piece's occurrences instead
// of testing slices: the end is that of the earliest occurrence from the
// range's start (or the previous end, when that occurrence fits before it),
// and the start is the element holding the latest occurrence that still ends
// within the range.
std::optional<ElementRange> PieceLocator::containment_range(std::u32string_view piece,
                                                            std::size_t earliest) const {
  const std::u32string_view text(marked_.text);
  const auto& bounds = marked_.bounds;
  if (earliest == std::u32string_view::npos) {
    return std::nullopt;
  }
  const std::size_t earliest_end = earliest + piece.size();
  const std::size_t last =
      earliest_end <= bounds[range_.last + 1] ? range_.last : element_at(earliest_end - 1);
  const std::size_t latest = text.rfind(piece, bounds[last + 1] - piece.size());
  return ElementRange{std::min(element_at(latest), last), last};
}

std::size_t PieceLocator::element_at(std::size_t position) const {
  const auto& bounds = marked_.bounds;
  const auto next = std::upper_bound(bounds.begin(), bounds.end() - 1, position);
  return static_cast<std::size_t>(next - bounds.begin()) - 1;
}

// A splitter's next piece starts after the previous one: at its earliest
// place after it, which is the previous piece's tail when the overlap is all
// of the next piece. The looser starts serve splitters that cut otherwise,
// down to the whole text, so a piece taken from the text is always placed.
// `earliest` is the piece's first place from the range's start, which never
// lies after the previous place, so a search from there often answers the
// first one too.
std::optional<std::size_t> PieceLocator::find_place(std::u32string_view piece, std::size_t earliest) const {
  const std::u32string_view text(marked_.text);
  const std::size_t range_start = marked_.bounds[range_.first];
  const std::size_t after_last = last_offset_ ? *last_offset_ + 1 : range_start;
  if (range_start > after_last || earliest < after_last) {
    const std::size_t at = text.find(piece, after_last);
    if (at != std::u32string_view::npos) {
      return at;
    }
  }
  if (earliest != std::u32string_view::npos) {
    return earliest;
  }
  const std::size_t anywhere = text.find(piece);
  if (anywhere != std::u32string_view::npos) {
    return anywhere;
  }
  return std::nullopt;
}

ElementRange PieceLocator::elements_under(std::size_t offset, std::size_t length) const {
  const std::size_t first = element_at(offset);
  return {first, length == 0 ? first : element_at(offset + length - 1)};
}

bool PieceLocator::covers(ElementRange range, std::size_t offset, std::size_t length) const {
  return marked_.bounds[range.first] <= offset && offset + length <= marked_.bounds[range.last + 1];
}

ElementRange PieceLocator::locate(std::u32string_view piece) {
  if (marked_.element_count() == 0) {
    throw PieceNotFound(piece);
  }
  const std::size_t earliest = std::u32string_view(marked_.text).find(piece, marked_.bounds[range_.first]);
  const std::optional<std::size_t> place = find_place(piece, earliest);
  if (!place) {
    throw PieceNotFound(piece);
  }
  const std::optional<ElementRange> by_containment = containment_range(piece, earliest);
  range_ = by_containment && covers(*by_containment, *place, piece.size())
               ? *by_containment
               : elements_under(*place, piece.size());
  last_offset_ = place;
  return range_;
}

std::vector<ElementRange> PieceLocator::locate_all(std::span<const std::u32string_view> pieces) {
  std::vector<ElementRange> ranges;
  ranges.reserve(pieces.size());
  for (const std::u32string_view piece : pieces) {
    ranges.push_back(locate(piece));
  }
  return ranges;
}

}  // namespace kavo::chunking
