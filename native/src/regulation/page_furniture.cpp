/*
 * Detects elements that recur at nearly the same height on many pages, such as running lines and
 * repeated images. Elements with a page and coordinates are grouped by a key that smooths over
 * small differences in text or image size. A group must then reach a minimum number of pages, stay
 * under a limit of occurrences per page, and still reach that minimum inside one narrow vertical
 * band. The indices of the elements in the surviving bands are returned in ascending order.
 */
#include <algorithm>
#include <cmath>
#include <compare>
#include <stdexcept>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation {

namespace {

// `top` is the smaller of the two vertical edges and `bottom` the larger, whichever order the
// coordinates gave them in.
struct Position {
  std::int64_t page;
  double top;
  double bottom;
};

std::optional<Position> page_position(const FurnitureElement& element) {
  // Page 0 stands for an element without a page number, which cannot be placed.
  if (element.page == 0 || !element.coordinates) return std::nullopt;
  const auto& [left, right, bottom, top] = *element.coordinates;
  (void)left;
  (void)right;
  return Position{element.page, std::min(bottom, top), std::max(bottom, top)};
}

// Halves go to the even neighbour, as Python's round() does.
std::int64_t bucket_of(double size, double bucket) {
  // With a bucket of 10, a size of 25 gives 2 and 35 gives 4, under the default rounding mode.
  return static_cast<std::int64_t>(std::nearbyint(size / bucket));
}

std::size_t distinct_pages(const std::vector<Occurrence>& occurrences) {
  std::set<std::int64_t> pages;
  for (const Occurrence& occurrence : occurrences) pages.insert(occurrence.page);
  return pages.size();
}

// Slides a window over the sorted tops and keeps the one that covers the most distinct pages. For
// tops 10, 11, 50, 51, 52 on pages 1, 2, 1, 2, 3 and a tolerance of 2, the last three win with
// three pages. The tolerance must be finite and at least 0, so that the window's start stops at
// its end.
std::vector<Occurrence> band_within(std::vector<Occurrence> occurrences, double tolerance) {
  // IEEE total order, so a NaN edge cannot break the sort.
  std::stable_sort(occurrences.begin(), occurrences.end(),
                   [](const Occurrence& a, const Occurrence& b) { return std::is_lt(std::strong_order(a.top, b.top)); });
  std::map<std::int64_t, std::size_t> pages_in_window;
  std::size_t start = 0;
  std::size_t best_pages = 0;
  std::size_t best_start = 0;
  std::size_t best_end = 0;
  for (std::size_t end = 0; end < occurrences.size(); ++end) {
    ++pages_in_window[occurrences[end].page];
    while (occurrences[end].top - occurrences[start].top > tolerance) {
      const auto page = pages_in_window.find(occurrences[start].page);
      // Pages that drop to zero are erased because the map's size serves as the count of distinct
      // pages.
      if (--page->second == 0) pages_in_window.erase(page);
      ++start;
    }
    // Only a gain in pages moves the best window, so the smallest tops win a tie, and the band
    // ends at the occurrence that brought in its last new page.
    if (pages_in_window.size() > best_pages) {
      best_pages = pages_in_window.size();
      best_start = start;
      best_end = end + 1;
    }
  }
  return {occurrences.begin() + static_cast<std::ptrdiff_t>(best_start),
          occurrences.begin() + static_cast<std::ptrdiff_t>(best_end)};
}

}  // namespace

std::optional<std::u32string> Engine::page_furniture_key(std::u32string_view text,
                                                         const Coordinates& coordinates) const {
  std::u32string buffer;
  const std::u32string_view normalised = normalised_whitespace(text, buffer);
  if (patterns_.image_placeholder_element->fullmatch(normalised)) {
    const auto& [left, right, bottom, top] = coordinates;
    const double bucket = furniture_.image_size_bucket;
    // With a bucket of 10, an image of 102 by 48 gets the key "image:10x5", so slightly different
    // scans of one image can share a group. The prefix keeps image keys apart from text keys.
    return U"image:" + to_decimal_text(bucket_of(std::fabs(right - left), bucket)) + U"x" +
           to_decimal_text(bucket_of(std::fabs(bottom - top), bucket));
  }
  if (normalised.empty() || normalised.size() > furniture_.max_text_length ||
      patterns_.page_furniture_excluded->match(normalised)) {
    return std::nullopt;
  }
  // Lines that differ in case, or in what the pattern replaces with #, fall into one group, as a
  // footer with a changing page number needs.
  return U"text:" + patterns_.page_furniture_digit_run->subn(to_lower(normalised), U"#").first;
}

std::vector<Occurrence> Engine::densest_page_band(std::vector<Occurrence> occurrences, double tolerance) {
  // A negative or infinite height would move the window's start past its end.
  if (!std::isfinite(tolerance) || tolerance < 0) {
    std::ostringstream message;
    message << "the band tolerance must be a finite number of at least 0, got " << tolerance;
    throw std::invalid_argument(message.str());
  }
  return band_within(std::move(occurrences), tolerance);
}

std::vector<std::size_t> Engine::find_page_furniture(std::span<const FurnitureElement> elements) const {
  std::set<std::int64_t> numbered_pages;
  double page_height = 0;
  std::unordered_map<std::u32string, std::vector<Occurrence>> groups;
  for (std::size_t index = 0; index < elements.size(); ++index) {
    const FurnitureElement& element = elements[index];
    // Pages are counted even when their elements have no coordinates, so the required share is
    // measured against every numbered page seen.
    if (element.page != 0) numbered_pages.insert(element.page);
    const auto position = page_position(element);
    if (!position) continue;
    // No page size is given, so the largest bottom edge in the whole document stands in for the
    // page height.
    page_height = std::max(page_height, position->bottom);
    if (auto key = page_furniture_key(element.text, *element.coordinates)) {
      groups[std::move(*key)].push_back(Occurrence{position->page, position->top, index});
    }
  }
  if (numbered_pages.size() < furniture_.min_pages || page_height <= 0) return {};
  // Rounding up makes the share a true minimum: 0.3 of 11 pages is 3.3, so 4 pages are needed
  // unless the fixed minimum is higher.
  const auto min_pages = std::max(
      furniture_.min_pages,
      static_cast<std::size_t>(std::ceil(furniture_.min_page_share * static_cast<double>(numbered_pages.size()))));
  const double tolerance = furniture_.position_tolerance * page_height;
  std::vector<std::size_t> furniture;
  for (auto& [key, occurrences] : groups) {
    const std::size_t pages = distinct_pages(occurrences);
    if (pages < min_pages) continue;
    // More than one and a half lines per page is body text, not a running line.
    if (static_cast<double>(occurrences.size()) > furniture_.max_occurrences_per_page * static_cast<double>(pages)) {
      continue;
    }
    const std::vector<Occurrence> band = band_within(std::move(occurrences), tolerance);
    // A text may recur on enough pages yet at scattered heights, so the page count is checked
    // again within the band.
    if (distinct_pages(band) < min_pages) continue;
    for (const Occurrence& occurrence : band) furniture.push_back(occurrence.index);
  }
  // The groups come out of a hash map in no set order; sorting makes the result repeatable.
  std::sort(furniture.begin(), furniture.end());
  return furniture;
}

}  // namespace kavo::regulation
