/*
 * Plans how a group of element texts becomes chunks under a length limit. The section type is
 * settled first, since it decides whether clauses and citations are scanned at all and whether the
 * joined whole is kept beside its slices. The texts are then packed into slices of whole elements.
 * An element too long for the limit is marked oversize, and its part stays empty in the plan.
 */
#include "kavo/regulation/chunking/assembly.hpp"

#include <algorithm>
#include <numeric>

#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation::chunking {

namespace {

constexpr std::u32string_view kFrontMatter = U"front_matter";

std::vector<std::u32string> texts_at(std::span<const std::u32string> texts, const std::vector<std::size_t>& positions) {
  std::vector<std::u32string> picked;
  picked.reserve(positions.size());
  for (const std::size_t position : positions) picked.push_back(texts[position]);
  return picked;
}

ChunkPart part_of(const TextPatterns& patterns, std::u32string text, std::u32string_view section_type,
                  const std::optional<std::u32string>& article_number) {
  ChunkPart part;
  const std::optional<std::u32string_view> article =
      article_number ? std::optional<std::u32string_view>(*article_number) : std::nullopt;
  // The scan reads `text`, so it must come before the move below.
  part.structure = scan_structure(patterns, text, section_type, article);
  part.text = std::move(text);
  return part;
}

}  // namespace

bool has_own_structure(std::u32string_view section_type) noexcept {
  return std::ranges::find(kSectionTypesWithoutOwnStructure, section_type) == std::end(kSectionTypesWithoutOwnStructure);
}

bool primary_owns_structure(std::u32string_view section_type) noexcept {
  return std::ranges::find(kSectionTypesWithPrimaryOnlyStructure, section_type) !=
         std::end(kSectionTypesWithPrimaryOnlyStructure);
}

// True while a slice holds an element longer than the limit, which packing whole elements cannot
// bring under it.
bool GroupPlan::cut_pending() const noexcept {
  return std::any_of(slices.begin(), slices.end(), [](const Slice& slice) { return slice.oversize; });
}

// Fills each slice greedily and in order, counting the separators that joining adds. With a limit
// of 10 and a one-character separator, lengths 4, 5 and 3 give two slices: 4 + 1 + 5 = 10 still
// fits, while 10 + 1 + 3 = 14 does not.
std::vector<Slice> pack_slices(std::span<const std::u32string> texts, std::size_t limit) {
  const std::size_t separator = kElementJoinSeparator.size();
  std::vector<Slice> slices;
  Slice buffer;
  std::size_t buffer_length = 0;
  const auto flush = [&] {
    if (!buffer.positions.empty()) slices.push_back(std::exchange(buffer, {}));
    buffer_length = 0;
  };
  for (std::size_t position = 0; position < texts.size(); ++position) {
    // Lengths are taken after stripping because join_text strips too; blank elements add neither
    // text nor separator.
    const std::size_t length = strip(texts[position]).size();
    if (length == 0) continue;
    if (length > limit) {
      // The open slice goes out first, so the slices stay in document order.
      flush();
      slices.push_back({{position}, true});
      continue;
    }
    if (!buffer.positions.empty() && buffer_length + separator + length > limit) flush();
    buffer_length += buffer.positions.empty() ? length : separator + length;
    buffer.positions.push_back(position);
  }
  flush();
  const bool oversize = std::any_of(slices.begin(), slices.end(), [](const Slice& slice) { return slice.oversize; });
  // A group that needs no split gets every position back, the blank ones included. An empty group
  // yields one slice without positions, so the result is never empty.
  if (slices.size() <= 1 && !oversize) {
    Slice whole;
    whole.positions.resize(texts.size());
    std::iota(whole.positions.begin(), whole.positions.end(), std::size_t{0});
    return {std::move(whole)};
  }
  return slices;
}

Structure scan_structure(const TextPatterns& patterns, std::u32string_view text, std::u32string_view section_type,
                         std::optional<std::u32string_view> article_number) {
  if (!has_own_structure(section_type)) return {};
  return derive_structure(patterns, text, article_number);
}

// An explicit type wins; without one, a group with no article number is front matter, and an
// article's type is detected from its joined text.
std::u32string resolve_section_type(const TextPatterns& patterns, const GroupInput& group) {
  if (group.section_type) return *group.section_type;
  if (!group.article_number) return std::u32string(kFrontMatter);
  return std::u32string(detect_article_section_type(patterns, join_text(group.texts)));
}

GroupPlan plan_group(const TextPatterns& patterns, const GroupInput& group, std::size_t limit) {
  GroupPlan plan;
  plan.section_type = resolve_section_type(patterns, group);
  plan.slices = pack_slices(group.texts, limit);
  const bool pending = plan.cut_pending();
  const bool split = pending || plan.slices.size() > 1;
  // The whole is scanned when it is the only chunk, when an oversize element still waits to be
  // cut, or when the section type leaves the structure to the primary chunk. Otherwise the scan is
  // skipped, as the parts carry their own.
  if (!split || pending || primary_owns_structure(plan.section_type)) {
    plan.whole = part_of(patterns, join_text(group.texts), plan.section_type, group.article_number);
  }
  if (split) {
    for (const Slice& slice : plan.slices) {
      if (slice.oversize) {
        // An empty part holds the oversize slice's place, so parts[i] goes with slices[i].
        plan.parts.emplace_back();
      } else {
        plan.parts.push_back(
            part_of(patterns, join_text(texts_at(group.texts, slice.positions)), plan.section_type, group.article_number));
      }
    }
  }
  return plan;
}

}  // namespace kavo::regulation::chunking
