/*
 * Gathers the annex elements of a document into groups, one run for each heading, by a single pass
 * in element order. Elements with other tags are passed over without closing the open run.
 */
#include "kavo/regulation/chunking/groupers.hpp"

namespace kavo::regulation::chunking {

namespace {

Group annex_group(std::optional<std::size_t> header, std::vector<std::size_t> elements) {
  Group group;
  group.elements = std::move(elements);
  group.section = SectionType::kAnnex;
  group.annex_number = header;
  return group;
}

}  // namespace

// With the tags kAnnex, kAnnexHeader, kAnnex at 0, 1 and 2, the result is {0} with no annex number
// and {1, 2} with header 1.
Groups group_annex(std::span<const ElementView> elements) {
  Groups groups;
  std::optional<std::size_t> header;
  std::vector<std::size_t> current;
  for (std::size_t index = 0; index < elements.size(); ++index) {
    const Tag tag = elements[index].tag;
    if (tag == Tag::kAnnexHeader) {
      // The old run must be closed before `header` changes, or it would carry the next annex's
      // heading.
      if (!current.empty()) groups.push_back(annex_group(header, std::move(current)));
      header = index;
      current = {index};
    } else if (tag == Tag::kAnnex) {
      // An annex that no heading names, after the enactment tail, is an annex of its own.
      current.push_back(index);
    }
  }
  if (!current.empty()) groups.push_back(annex_group(header, std::move(current)));
  return groups;
}

}  // namespace kavo::regulation::chunking
