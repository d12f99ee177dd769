#include "kavo/chunking/piece_locator.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace kavo::chunking {

PieceNotFound::PieceNotFound(std::u32string_view piece)
    : std::runtime_error("piece not found in the marked text"), piece_(piece) {}

PieceLocator::PieceLocator(MarkedText marked) : marked_(std::move(marked)) {}

bool PieceLocator::contains(std::size_t first, std::size_t last, std::u32string_view piece) const {
  return marked_.slice(first, last).find(piece) != std::u32string_view::npos;
}

// Both searches are lower bounds: containment of the piece in slice (a, b)
// can only turn true as b grows and only turn false as a grows.
std::optional<ElementRange> PieceLocator::containment_range(std::u32string_view piece) const {
  const std::size_t count = marked_.element_count();
  const std::size_t first = range_.first;
  std::size_t last = range_.last;
  if (!contains(first, last, piece)) {
    std::size_t lo = last + 1;
    std::size_t hi = count;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (contains(first, mid, piece)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    if (lo == count) {
      return std::nullopt;
    }
    last = lo;
  }
  std::size_t lo = first;
  std::size_t hi = last + 1;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (!contains(mid, last, piece)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return ElementRange{lo - 1, last};
}

// A splitter's next piece starts after the previous one: at its earliest
// place after it, which is the previous piece's tail when the overlap is all
// of the next piece. The looser starts serve splitters that cut otherwise,
// down to the whole text, so a piece taken from the text is always placed.
std::optional<std::size_t> PieceLocator::find_place(std::u32string_view piece) const {
  const std::u32string_view text(marked_.text);
  const std::size_t range_start = marked_.bounds[range_.first];
  const std::size_t after_last = last_offset_ ? *last_offset_ + 1 : range_start;
  for (const std::size_t from : std::array<std::size_t, 3>{after_last, range_start, 0}) {
    const std::size_t at = text.find(piece, from);
    if (at != std::u32string_view::npos) {
      return at;
    }
  }
  return std::nullopt;
}

ElementRange PieceLocator::elements_under(std::size_t offset, std::size_t length) const {
  const auto& bounds = marked_.bounds;
  const auto element_at = [&bounds](std::size_t position) {
    const auto next = std::upper_bound(bounds.begin(), bounds.end() - 1, position);
    return static_cast<std::size_t>(next - bounds.begin()) - 1;
  };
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
  const std::optional<std::size_t> place = find_place(piece);
  if (!place) {
    throw PieceNotFound(piece);
  }
  const std::optional<ElementRange> by_containment = containment_range(piece);
  range_ = by_containment && covers(*by_containment, *place, piece.size())
               ? *by_containment
               : elements_under(*place, piece.size());
  last_offset_ = place;
  return range_;
}

}  // namespace kavo::chunking
