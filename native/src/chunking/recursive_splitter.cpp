/*
 * Splits text into pieces by trying separators in order, going on to later ones only for splits
 * that are still too long. Short neighbouring splits are gathered into runs and merged up to the
 * chunk size, with whole splits repeated as overlap. The pieces are views into the input text,
 * which must outlive them.
 */
#include "kavo/chunking/recursive_splitter.hpp"

#include <utility>

#include "kavo/text/utf32.hpp"

namespace kavo::chunking {

namespace {

std::u32string_view strip_space(std::u32string_view text) {
  std::size_t first = 0;
  std::size_t end = text.size();
  while (first < end && text::is_python_space(text[first])) ++first;
  while (end > first && text::is_python_space(text[end - 1])) --end;
  return text.substr(first, end - first);
}

// `text` cut before every occurrence of `separator`, found left to right
// without overlap; empty splits are dropped.
std::vector<std::u32string_view> split_keeping_separator(std::u32string_view text, std::u32string_view separator) {
  std::vector<std::u32string_view> splits;
  if (separator.empty()) {
    splits.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) splits.push_back(text.substr(i, 1));
    return splits;
  }
  std::size_t start = 0;
  std::size_t at = text.find(separator);
  while (at != std::u32string_view::npos) {
    // A separator at the very start gives no empty split: ",a,b" cut at "," yields ",a" and ",b".
    if (at > start) splits.push_back(text.substr(start, at - start));
    start = at;
    at = text.find(separator, at + separator.size());
  }
  if (start < text.size()) splits.push_back(text.substr(start));
  return splits;
}

class Splitter {
 public:
  explicit Splitter(const SplitSettings& settings) : settings_(settings) {}

  void split(std::u32string_view text, std::span<const std::u32string> separators) {
    // Needs a non-empty list. When no separator occurs in the text, the last one stands and deeper
    // stays empty, so the text comes through as one split.
    std::u32string_view separator = separators.back();
    std::span<const std::u32string> deeper;
    for (std::size_t i = 0; i < separators.size(); ++i) {
      if (separators[i].empty()) {
        separator = separators[i];
        break;
      }
      if (text.find(separators[i]) != std::u32string_view::npos) {
        separator = separators[i];
        deeper = separators.subspan(i + 1);
        break;
      }
    }
    const std::vector<std::u32string_view> splits = split_keeping_separator(text, separator);
    std::span<const std::u32string_view> short_run;
    for (std::size_t i = 0; i < splits.size(); ++i) {
      // A split of exactly chunk_size counts as long.
      if (splits[i].size() < settings_.chunk_size) {
        short_run = std::span(splits).subspan(i - short_run.size(), short_run.size() + 1);
        continue;
      }
      // Flushing the run before the long split keeps the pieces in text order.
      merge(short_run);
      short_run = {};
      if (deeper.empty()) {
        // With no separators left, the split is kept whole and unstripped, even above chunk_size.
        pieces_.push_back(splits[i]);
      } else {
        split(splits[i], deeper);
      }
    }
    merge(short_run);
  }

  std::vector<std::u32string_view> take() { return std::move(pieces_); }

 private:
  // Adjacent splits are adjacent in the text, so a merge is the span from its
  // first split to its last.
  void emit(std::span<const std::u32string_view> run, std::size_t first, std::size_t last) {
    if (first > last) return;
    const char32_t* begin = run[first].data();
    const char32_t* end = run[last].data() + run[last].size();
    const std::u32string_view piece = strip_space(std::u32string_view(begin, static_cast<std::size_t>(end - begin)));
    if (!piece.empty()) pieces_.push_back(piece);
  }

  void merge(std::span<const std::u32string_view> run) {
    if (run.empty()) return;
    const std::size_t size = settings_.chunk_size;
    std::size_t first = 0;
    std::size_t total = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      const std::size_t length = run[i].size();
      if (total + length > size) {
        if (first < i) {
          emit(run, first, i - 1);
          // Drops splits from the front until the rest fits the overlap and leaves room for the
          // next one. With size 10, overlap 4 and lengths 4, 3, 3, 5, the first three are emitted,
          // then total falls from 10 to 6 to 3, so the next piece starts at the third split.
          while (total > settings_.chunk_overlap || (total + length > size && total > 0)) {
            total -= run[first].size();
            ++first;
          }
        }
      }
      // Here total is the summed length of the splits from first through i.
      total += length;
    }
    emit(run, first, run.size() - 1);
  }

  const SplitSettings& settings_;
  std::vector<std::u32string_view> pieces_;
};

}  // namespace

std::vector<std::u32string_view> split_recursively(std::u32string_view text, const SplitSettings& settings) {
  Splitter splitter(settings);
  if (!settings.separators.empty()) {
    splitter.split(text, settings.separators);
  }
  return splitter.take();
}

}  // namespace kavo::chunking
