#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavo/chunking/marked_text.hpp"

namespace kavo::chunking {

// First and last element (inclusive) that a piece of the marked text came from.
struct ElementRange {
  std::size_t first = 0;
  std::size_t last = 0;

  bool operator==(const ElementRange&) const = default;
};

// The piece is not a substring of the marked text from the current range on.
class PieceNotFound : public std::runtime_error {
 public:
  explicit PieceNotFound(std::u32string_view piece);
  [[nodiscard]] const std::u32string& piece() const { return piece_; }

 private:
  std::u32string piece_;
};

// Maps the pieces of a split marked text, given in text order, back to the
// elements they came from. Each piece is attributed by containment: its range
// grows from the previous piece's range to the first end whose slice contains
// it, then its start moves to the last element from which that slice still
// contains it. The locator also follows where each piece stands in the text;
// when repeated text makes the containment range miss that place (or find
// nothing), the elements under the piece's own place are taken instead, so a
// piece that is in the text is always mapped.
class PieceLocator {
 public:
  explicit PieceLocator(MarkedText marked);

  [[nodiscard]] const MarkedText& marked() const { return marked_; }
  ElementRange locate(std::u32string_view piece);
  // Each piece's range, one after the other: a piece that is a view into the
  // marked text (as the recursive splitter cuts them) is taken at its own
  // place, any other one where locate finds it.
  std::vector<ElementRange> locate_all(std::span<const std::u32string_view> pieces);

 private:
  ElementRange locate_at(std::u32string_view piece, std::size_t place);
  [[nodiscard]] std::optional<std::size_t> place_in_text(std::u32string_view piece) const;
  [[nodiscard]] ElementRange placed_after_last(std::u32string_view piece, std::size_t place) const;
  [[nodiscard]] std::pair<std::size_t, ElementRange> placed_elsewhere(std::u32string_view piece) const;
  [[nodiscard]] std::size_t element_at(std::size_t position) const;
  [[nodiscard]] ElementRange elements_under(std::size_t offset, std::size_t length) const;
  [[nodiscard]] bool covers(ElementRange range, std::size_t offset, std::size_t length) const;

  MarkedText marked_;
  ElementRange range_;
  std::optional<std::size_t> last_offset_;
};

}  // namespace kavo::chunking
