#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::regulation::chunking {

// The structure tags the groupers tell apart; every other tag is kOther.
enum class Tag : std::uint8_t {
  kOther,
  kFrontMatter,
  kBody,
  kArticleHeader,
  kChapterHeader,
  kChapterTitle,
  kPartHeader,
  kPartTitle,
  kParagraphHeader,
  kParagraphTitle,
  kSubparagraphHeader,
  kSubparagraphTitle,
  kAmendmentItemDirective,
  kAmendmentItemSkipped,
  kAmendmentTargetArticleHeader,
  kAmendmentGroupHeader,
  kAmendmentGroupTitle,
  kExplanation,
  kExplanationArticleHeader,
  kExplanationAmendmentTargetArticleHeader,
  kExplanationAmendmentItem,
  kExplanationBody,
  kEnactmentTail,
  kAnnexHeader,
  kAnnex,
  kUnknown,
};

// The vocabulary member name of every tag but kOther, indexed by the tag's value;
// the caller maps each name to the tag string its vocabulary writes.
std::vector<std::string_view> tag_member_names();

bool is_stop_tag(Tag tag) noexcept;
bool is_structural_header_tag(Tag tag) noexcept;
bool is_explanation_tag(Tag tag) noexcept;

enum class Operation : std::uint8_t { kNone, kUpdate, kInsert, kDelete, kInvalid };

// What the groupers read of one tagged element. "Set" means truthy, as Python reads it.
struct ElementView {
  Tag tag = Tag::kOther;
  std::optional<std::u32string> article_number;
  std::optional<std::u32string> amendment_target;
  bool has_item_number = false;  // the item number is not null
  std::optional<std::int64_t> item_number;  // its value, when an integer
  Operation operation = Operation::kNone;
  bool group_level_set = false;
  bool has_amendment_regulation_id = false;  // not null
  bool amendment_regulation_id_set = false;
  bool inline_body = false;
  std::u32string text;  // read only where a grouper needs it: article headings, an amendment's body
};

using ElementViews = std::vector<ElementView>;

// The metadata key a group value is read from, on the element it points at.
enum class Field : std::uint8_t { kArticleNumber, kAmendmentTarget };

struct ValueRef {
  std::size_t element;
  Field field;
  bool operator==(const ValueRef&) const = default;
};

enum class SectionType : std::uint8_t { kNone, kExplanation, kAnnex };

enum class ExtrasKind : std::uint8_t {
  kNone,
  kAmendment,    // item number, operation, target, the six group keys
  kExplanation,  // item number, operation (null), target
  kOmnibus,      // item number, operation, target, amended regulation, the six group keys
};

// One group as element indexes and references to the values it carries; the
// caller reads those values from its own element dicts.
struct Group {
  std::optional<ValueRef> article;
  std::optional<std::size_t> context;  // the element whose metadata holds the hierarchy context
  std::vector<std::size_t> elements;
  SectionType section = SectionType::kNone;
  std::optional<std::size_t> annex_number;  // the annex header
  ExtrasKind extras = ExtrasKind::kNone;
  std::optional<std::size_t> item_number;  // the element whose item number the group carries
  std::optional<std::size_t> operation;
  std::optional<ValueRef> target;
  std::optional<std::size_t> group_target;   // the element holding the six group keys
  std::optional<std::size_t> described_by;   // omnibus: the element whose metadata describes the item
  bool described_by_fallback = false;        // omnibus: no target, group or directive was found
  std::optional<std::size_t> attached_regulation;  // the element whose amended regulation id is attached
  bool operator==(const Group&) const = default;
};

using Groups = std::vector<Group>;

}  // namespace kavo::regulation::chunking
