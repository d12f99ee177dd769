#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavo/regulation/chunking/text_rules.hpp"

namespace kavo::regulation::chunking {

// One slice of a group: element positions within the group, or one element
// whose text alone exceeds the limit and is cut by the caller.
struct Slice {
  std::vector<std::size_t> positions;
  bool oversize = false;
  bool operator==(const Slice&) const = default;
};

// Packs the trimmed texts into slices whose joined text fits the limit; an
// element is never divided, except one longer than the limit alone. With at
// most one slice and no oversized element, the one slice holds every position.
std::vector<Slice> pack_slices(std::span<const std::u32string> texts, std::size_t limit);

struct GroupInput {
  std::vector<std::u32string> texts;
  std::optional<std::u32string> section_type;
  std::optional<std::u32string> article_number;
};

struct ChunkPart {
  std::u32string text;
  Structure structure;
};

struct GroupPlan {
  std::u32string section_type;
  std::vector<Slice> slices;
  // Per slice: its own text and structure; none for an oversized slice.
  std::vector<std::optional<ChunkPart>> parts;
  // The whole group's text and structure, where the chunks use them: an unsplit
  // group, the primary sub-chunk of a split body group, or a group whose
  // oversized element decides only after the cut whether it is split.
  std::optional<ChunkPart> whole;
  bool cut_pending() const noexcept;
};

// Section types whose chunks reproduce source material: no clause or citation scan.
inline constexpr std::u32string_view kSectionTypesWithoutOwnStructure[] = {U"annex", U"explanation"};
// Section types whose split groups give the whole group's structure to the primary sub-chunk.
inline constexpr std::u32string_view kSectionTypesWithPrimaryOnlyStructure[] = {U"body"};

bool has_own_structure(std::u32string_view section_type) noexcept;
bool primary_owns_structure(std::u32string_view section_type) noexcept;

// The group's explicit section type, "front_matter" without an article number, else "closing" or "body" by its text.
std::u32string resolve_section_type(const TextPatterns& patterns, const GroupInput& group);

GroupPlan plan_group(const TextPatterns& patterns, const GroupInput& group, std::size_t limit);

// The structure of one text as the assembly scans it for a section type.
Structure scan_structure(const TextPatterns& patterns, std::u32string_view text, std::u32string_view section_type,
                         std::optional<std::u32string_view> article_number);

}  // namespace kavo::regulation::chunking
