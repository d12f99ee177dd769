#include "kavo/chunking/piece_locator.hpp"

#include <algorithm>
#include <functional>
#include <utility>

namespace kavo::chunking {

namespace {

constexpr std::size_t kNowhere = std::u32string_view::npos;

}  // namespace

PieceNotFound::PieceNotFound(std::u32string_view piece)
    : std::runtime_error("piece not found in the marked text"), piece_(piece) {}

PieceLocator::PieceLocator(MarkedText marked) : marked_(std::move(marked)) {}

std::size_t PieceLocator::element_at(std::size_t position) const {
  const auto& bounds = marked_.bounds;
  const auto next = std::upper_bound(bounds.begin(), bounds.end() - 1, position);
  return static_cast<std::size_t>(next - bounds.begin()) - 1;
}

ElementRange PieceLocator::elements_under(std::size_t offset, std::size_t length) const {
  const std::size_t first = element_at(offset);
  return {first, length == 0 ? first : element_at(offset + length - 1)};
}

bool PieceLocator::covers(ElementRange range, std::size_t offset, std::size_t length) const {
  return marked_.bounds[range.first] <= offset && offset + length <= marked_.bounds[range.last + 1];
}

// A splitter's next piece starts after the previous one, so its place is its
// first one after the previous place. The places only move forward, so the
// searches of a run together read its text about once.
ElementRange PieceLocator::locate(std::u32string_view piece) {
  if (marked_.element_count() == 0) {
    throw PieceNotFound(piece);
  }
  const std::size_t after_last = last_offset_ ? *last_offset_ + 1 : marked_.bounds[range_.first];
  const std::size_t place = std::u32string_view(marked_.text).find(piece, after_last);
  const auto [placed, range] =
      place == kNowhere ? placed_elsewhere(piece) : std::pair{place, placed_after_last(piece, place)};
  range_ = range;
  last_offset_ = placed;
  return range_;
}

// The range is the one that growing the previous range's end, then moving its
// start, would reach: the end is that of the piece's earliest place from the
// range's start (or the previous end, when that place fits before it), and the
// start is the element holding the latest place that still ends within the
// range; when that range misses the piece's own place, the elements under the
// place are taken. Read off the place, both agree unless the piece ends before
// the previous range's last element, and only then is the text searched, from
// the element after the piece's first one.
ElementRange PieceLocator::placed_after_last(std::u32string_view piece, std::size_t place) const {
  const auto& bounds = marked_.bounds;
  const std::size_t last = range_.last;
  const ElementRange under = elements_under(place, piece.size());
  if (piece.empty()) {
    return covers({last, last}, place, 0) ? ElementRange{last, last} : under;
  }
  if (place + piece.size() > bounds[last + 1] || under.last == last) {
    return under;
  }
  const std::u32string_view range_text = std::u32string_view(marked_.text).substr(0, bounds[last + 1]);
  const bool placed_later = range_text.find(piece, bounds[under.first + 1]) != kNowhere;
  return placed_later ? under : ElementRange{under.first, last};
}

// No place after the previous one: the piece's earliest place from the range's
// start, else its first in the whole text, so a piece taken from the text is
// always placed.
std::pair<std::size_t, ElementRange> PieceLocator::placed_elsewhere(std::u32string_view piece) const {
  const std::u32string_view text(marked_.text);
  const auto& bounds = marked_.bounds;
  const std::size_t length = piece.size();
  const std::size_t earliest = text.find(piece, bounds[range_.first]);
  const std::size_t place = earliest != kNowhere ? earliest : text.find(piece);
  if (place == kNowhere) {
    throw PieceNotFound(piece);
  }
  if (earliest == kNowhere) {
    return {place, elements_under(place, length)};
  }
  const std::size_t earliest_end = earliest + length;
  const std::size_t last = earliest_end <= bounds[range_.last + 1] ? range_.last : element_at(earliest_end - 1);
  const std::size_t latest = text.rfind(piece, bounds[last + 1] - length);
  const ElementRange by_containment{std::min(element_at(latest), last), last};
  return {place, covers(by_containment, place, length) ? by_containment : elements_under(place, length)};
}

std::vector<ElementRange> PieceLocator::locate_all(std::span<const std::u32string_view> pieces) {
  std::vector<ElementRange> ranges;
  ranges.reserve(pieces.size());
  for (const std::u32string_view piece : pieces) {
    const std::optional<std::size_t> place = place_in_text(piece);
    ranges.push_back(place ? locate_at(piece, *place) : locate(piece));
  }
  return ranges;
}

// A piece cut from the marked text stands where it was cut: no search can
// tell it from an equal text nearby (a stripped piece may start where the
// previous one did), and a search that misses runs on to the end.
ElementRange PieceLocator::locate_at(std::u32string_view piece, std::size_t place) {
  range_ = placed_after_last(piece, place);
  last_offset_ = place;
  return range_;
}

std::optional<std::size_t> PieceLocator::place_in_text(std::u32string_view piece) const {
  const std::u32string& text = marked_.text;
  const std::less<const char32_t*> before;
  if (piece.empty() || before(piece.data(), text.data()) || before(text.data() + text.size(), piece.data() + piece.size())) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(piece.data() - text.data());
}

}  // namespace kavo::chunking
