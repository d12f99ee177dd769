#include <utility>

#include "kavo/regulation/chunking/groupers.hpp"
#include "kavo/regulation/numerals.hpp"
#include "kavo/regulation/text_ops.hpp"
#include "tracked.hpp"

namespace kavo::regulation::chunking {

namespace {

class AmendmentWalk {
 public:
  AmendmentWalk(std::span<const ElementView> elements, const GrouperPatterns& patterns)
      : elements_(elements), patterns_(patterns) {}

  Groups run() {
    while (first_roman_ < elements_.size() && !is_roman_header(elements_[first_roman_], false)) ++first_roman_;
    for (std::size_t index = 0; index < elements_.size(); ++index) {
      if (is_stop_tag(elements_[index].tag)) break;
      if (!reached_first_roman_) {
        before_first_roman(index);
      } else if (!after_first_roman(index)) {
        current_.push_back(index);
      }
    }
    if (!reached_first_roman_) {
      if (!preamble_.empty()) emit_front_matter();
    } else {
      flush();
    }
    return std::move(groups_);
  }

 private:
  bool is_roman_header(const ElementView& view, bool check_target) const {
    if (view.tag != Tag::kArticleHeader || !view.article_number || view.article_number->empty()) return false;
    if (!patterns_.roman_article_number.match(*view.article_number)) return false;
    return !check_target || !target_set(view);
  }

  bool is_insert_section_header(const ElementView& view) const {
    if (view.tag == Tag::kAmendmentGroupHeader) return true;
    return view.tag == Tag::kBody && patterns_.insert_section_header.match(strip(view.text)).has_value();
  }

  // The group-context element: the last one that names a group level.
  std::optional<std::size_t> last_group_level(const std::vector<std::size_t>& group) const {
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
      if (elements_[*it].group_level_set) return *it;
    }
    return std::nullopt;
  }

  void emit_front_matter() {
    Group group;
    group.elements = std::exchange(preamble_, {});
    group.extras = ExtrasKind::kAmendment;
    group.group_target = last_group_level(group.elements);
    groups_.push_back(std::move(group));
  }

  // Section headers that no target sub-group took stay in the open group.
  void release_sections() {
    current_.insert(current_.end(), sections_.begin(), sections_.end());
    sections_.clear();
  }

  void flush() {
    // Headings that head no article of their own are no version of the target before them.
    const bool headings_only = current_.empty() && !sections_.empty();
    release_sections();
    if (current_.empty() || roman_.is_null()) return;
    Group group;
    group.article = roman_.ref;
    group.elements = current_;
    group.extras = ExtrasKind::kAmendment;
    group.item_number = item_number_;
    group.operation = operation_from_;
    if (!headings_only) group.target = target_.ref;
    group.group_target = last_group_level(group.elements);
    groups_.push_back(std::move(group));
  }

  void reset_item() {
    insert_pasal_seen_ = false;
    directive_.clear();
    sections_.clear();
  }

  void open_roman_article(std::size_t index) {
    roman_ = Tracked::of(elements_[index], index, Field::kArticleNumber);
    item_number_.reset();
    operation_ = Operation::kNone;
    operation_from_.reset();
    target_ = {};
    reset_item();
    current_ = {index};
  }

  void before_first_roman(std::size_t index) {
    // The first article opens the body in Arabic too, where the print headed it so before its "Pasal II".
    const ElementView& view = elements_[index];
    const bool opens_body = index == first_roman_ ||
                            (index < first_roman_ && first_roman_ < elements_.size() &&
                             view.tag == Tag::kArticleHeader && view.article_number);
    if (!opens_body) {
      preamble_.push_back(index);
      return;
    }
    reached_first_roman_ = true;
    if (!preamble_.empty()) emit_front_matter();
    open_roman_article(index);
  }

  bool after_first_roman(std::size_t index) {
    const ElementView& view = elements_[index];
    if (view.tag == Tag::kAmendmentItemSkipped) {
      flush();
      current_.clear();
      item_number_ = index;
      operation_ = Operation::kNone;
      operation_from_.reset();
      target_ = {};
      reset_item();
      return true;
    }
    if (is_roman_header(view, true)) {
      flush();
      open_roman_article(index);
      return true;
    }
    if (view.tag == Tag::kAmendmentItemDirective) {
      if (continues_directive(index)) {
        current_.push_back(index);
        directive_.push_back(index);
        return true;
      }
      // A Roman article's one amendment without a number stands with the heading that holds it.
      const bool under_heading =
          !view.has_item_number && current_.size() == 1 && is_roman_header(elements_[current_.front()], true);
      if (!under_heading) flush();
      item_number_ = index;
      operation_ = view.operation;
      operation_from_ = view.operation == Operation::kNone ? std::nullopt : std::optional<std::size_t>(index);
      target_ = Tracked::of(view, index, Field::kAmendmentTarget);
      current_ = under_heading ? std::vector<std::size_t>{current_.front(), index} : std::vector<std::size_t>{index};
      reset_item();
      directive_ = {index};
      return true;
    }
    if (view.tag == Tag::kAmendmentTargetArticleHeader) return target_header(index);
    if (operation_ == Operation::kInsert && is_insert_section_header(view)) {
      if (insert_pasal_seen_) {
        flush();
        current_.clear();
        insert_pasal_seen_ = false;
      }
      sections_.push_back(index);
      return true;
    }
    // A held heading keeps its title lines behind it.
    if (view.tag == Tag::kAmendmentGroupTitle && !sections_.empty() && sections_.back() + 1 == index) {
      sections_.push_back(index);
      return true;
    }
    return false;
  }

  // A directive the loader cut where its line wraps goes on in the next element, of the same item.
  bool continues_directive(std::size_t index) const {
    if (directive_.empty() || directive_.back() + 1 != index || current_ != directive_) return false;
    const std::optional<std::int64_t>& item = elements_[index].item_number;
    return item && item == elements_[directive_.front()].item_number;
  }

  bool target_header(std::size_t index) {
    const ElementView& view = elements_[index];
    // The only article of the law an article quotes ("Pasal Tunggal") stands with the heading that quotes it.
    if (view.amendment_target == kSingleArticleNumber && target_.is_null() && directive_.empty() && !current_.empty() &&
        elements_[current_.front()].tag == Tag::kArticleHeader) {
      current_.push_back(index);
      target_ = Tracked::of(view, index, Field::kAmendmentTarget);
      return true;
    }
    if (!target_set(view) || view.amendment_target == target_.value) {
      release_sections();
      current_.push_back(index);
      return true;
    }
    const bool only_directive = !directive_.empty() && current_ == directive_;
    if (!only_directive) {
      std::vector<std::size_t> held = std::exchange(sections_, {});
      flush();
      sections_ = std::move(held);
    }
    current_.clear();
    current_.insert(current_.end(), directive_.begin(), directive_.end());
    release_sections();
    current_.push_back(index);
    target_ = Tracked::of(view, index, Field::kAmendmentTarget);
    insert_pasal_seen_ = true;
    return true;
  }

  std::span<const ElementView> elements_;
  const GrouperPatterns& patterns_;
  std::vector<std::size_t> preamble_;
  Tracked roman_;
  std::vector<std::size_t> current_;
  std::optional<std::size_t> item_number_;
  Operation operation_ = Operation::kNone;
  std::optional<std::size_t> operation_from_;
  Tracked target_;
  bool insert_pasal_seen_ = false;
  std::vector<std::size_t> directive_;  // the item's directive, in more than one element where it wraps
  std::vector<std::size_t> sections_;  // inserted section headers and their titles since the item's last inserted article
  bool reached_first_roman_ = false;
  std::size_t first_roman_ = 0;  // the first Roman article heading, or the end
  Groups groups_;
};

}  // namespace

Groups group_by_article_amendment(std::span<const ElementView> elements, const GrouperPatterns& patterns) {
  Groups groups = AmendmentWalk(elements, patterns).run();
  for (Group& group : group_explanation(elements, true)) groups.push_back(std::move(group));
  for (Group& group : group_annex(elements)) groups.push_back(std::move(group));
  return groups;
}

}  // namespace kavo::regulation::chunking
