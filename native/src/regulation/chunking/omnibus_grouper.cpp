/*
 * Chooses the grouping for a whole document and implements the one for laws whose articles amend
 * several regulations. That grouping starts from the ordinary article groups, then cuts each
 * amending article into one group per amendment item. While an article is cut, elements gather in
 * a lead until a target article header opens the item's body, and emit joins the two parts.
 * Explanation and annex groups are not cut, only linked to a regulation.
 */
#include <algorithm>
#include <utility>

#include "kavo/regulation/chunking/groupers.hpp"
#include "tracked.hpp"

namespace kavo::regulation::chunking {

namespace {

using Indexes = std::vector<std::size_t>;

// Keeps a reference to the container, which must outlive the split. The lead never grows while a
// body is open, so joining lead and body keeps document order.
class ContainerSplit {
 public:
  ContainerSplit(std::span<const ElementView> elements, const Group& container)
      : elements_(elements), container_(container) {}

  // Take directive 3, text 4, target header 5, text 6, directive 7. Elements 3 and 4 form the lead
  // and 5 and 6 the body; 7 finds a body open, so 3 to 6 are emitted and 7 starts the next lead.
  // The groups are moved out at the end, so call this once.
  Groups run() {
    for (const std::size_t index : container_.elements) {
      const Tag tag = elements_[index].tag;
      if (tag == Tag::kAmendmentItemDirective) {
        if (pending_item_complete()) emit();
        lead_.push_back(index);
      } else if (tag == Tag::kAmendmentTargetArticleHeader) {
        // The first target header joins the lead before it; a further one under the same directive
        // starts a separate group.
        if (!current_.empty()) emit();
        current_ = {index};
      } else if (!current_.empty()) {
        current_.push_back(index);
      } else {
        lead_.push_back(index);
      }
    }
    if (!lead_.empty() || !current_.empty()) emit();
    return std::move(groups_);
  }

 private:
  bool any_in_lead(auto&& test) const {
    return std::any_of(lead_.begin(), lead_.end(), [&](std::size_t index) { return test(elements_[index]); });
  }

  // Decides whether a new directive starts another item or continues the lead. A lead is complete
  // once it has a body, names a target article or group, or holds a numbered directive with an
  // operation. Otherwise, as with introductory text, the directive is added to it.
  bool pending_item_complete() const {
    if (!current_.empty()) return true;
    if (any_in_lead([](const ElementView& view) { return target_set(view); })) return true;
    if (any_in_lead([](const ElementView& view) { return view.group_level_set; })) return true;
    return any_in_lead([](const ElementView& view) {
      return view.tag == Tag::kAmendmentItemDirective && view.has_item_number && view.operation != Operation::kNone &&
             !target_set(view);
    });
  }

  std::optional<std::size_t> first(const Indexes& item, auto&& test) const {
    const auto found = std::find_if(item.begin(), item.end(), [&](std::size_t index) { return test(elements_[index]); });
    if (found == item.end()) return std::nullopt;
    return *found;
  }

  // The element whose metadata describes the item: a restated article, a target group, the directive.
  std::optional<std::size_t> describing_element(const Indexes& item) const {
    // A restated article header is preferred to an ordinary one, wherever they stand in the item,
    // and both need a non-empty target.
    for (const Tag tag : {Tag::kAmendmentTargetArticleHeader, Tag::kArticleHeader}) {
      if (auto found = first(item, [tag](const ElementView& view) { return view.tag == tag && target_set(view); })) {
        return found;
      }
    }
    if (auto found = first(item, [](const ElementView& view) { return target_set(view); })) return found;
    if (auto found = first(item, [](const ElementView& view) { return view.group_level_set; })) return found;
    return first(item, [](const ElementView& view) { return view.tag == Tag::kAmendmentItemDirective; });
  }

  // Callers make sure that lead or body holds something, since the fallback reads the item's first
  // element.
  void emit() {
    Indexes item = std::exchange(lead_, {});
    item.insert(item.end(), current_.begin(), current_.end());
    current_.clear();
    Group group;
    group.article = container_.article;
    group.context = container_.context;
    group.extras = ExtrasKind::kOmnibus;
    group.described_by = describing_element(item);
    if (!group.described_by) {
      group.described_by = item.front();
      group.described_by_fallback = true;
    }
    // Searches from the back, so the last group-level element wins, whereas describing_element
    // takes the first.
    for (auto it = item.rbegin(); it != item.rend(); ++it) {
      if (elements_[*it].group_level_set) {
        group.group_target = *it;
        break;
      }
    }
    group.elements = std::move(item);
    groups_.push_back(std::move(group));
  }

  std::span<const ElementView> elements_;
  const Group& container_;
  Indexes lead_;
  Indexes current_;
  Groups groups_;
};

bool amends_any_regulation(std::span<const ElementView> elements, const Indexes& indexes) {
  return std::any_of(indexes.begin(), indexes.end(),
                     [&](std::size_t index) { return elements[index].has_amendment_regulation_id; });
}

}  // namespace

bool is_omnibus(std::span<const ElementView> elements) noexcept {
  return std::any_of(elements.begin(), elements.end(),
                     [](const ElementView& view) { return view.has_amendment_regulation_id; });
}

Groups group_by_article_omnibus(std::span<const ElementView> elements) {
  Groups result;
  for (Group& group : group_by_article(elements, true)) {
    if (group.section != SectionType::kNone) {
      // The first element with a regulation id set speaks for the whole explanation or annex
      // group.
      const auto named = std::find_if(group.elements.begin(), group.elements.end(),
                                      [&](std::size_t index) { return elements[index].amendment_regulation_id_set; });
      if (named != group.elements.end()) group.attached_regulation = *named;
      result.push_back(std::move(group));
    } else if (!amends_any_regulation(elements, group.elements)) {
      // An article that amends no regulation stays whole.
      result.push_back(std::move(group));
    } else {
      // The splitter is a temporary that dies before the loop body runs. This works because run
      // returns its groups by value.
      for (Group& item : ContainerSplit(elements, group).run()) result.push_back(std::move(item));
    }
  }
  return result;
}

namespace {

bool has_roman_article(std::span<const ElementView> elements, const GrouperPatterns& patterns) {
  return std::any_of(elements.begin(), elements.end(), [&patterns](const ElementView& view) {
    return view.tag == Tag::kArticleHeader && view.article_number &&
           patterns.roman_article_number.match(*view.article_number).has_value();
  });
}

bool has_quoted_article(std::span<const ElementView> elements) {
  return std::any_of(elements.begin(), elements.end(),
                     [](const ElementView& view) { return view.tag == Tag::kAmendmentTargetArticleHeader; });
}

}  // namespace

// The order of the tests matters: a document that has both a Roman article and regulation ids is
// grouped by its Roman articles if it is an amendment or quotes articles. An amendment without a
// Roman article can still reach the omnibus grouping.
Groups group_document(std::span<const ElementView> elements, bool is_amendment, const GrouperPatterns& patterns) {
  // An older amending law numbers its articles 1, 2, ... and words its items inside them: it has
  // no "Pasal I" to hold the items, and its articles group as any law's.
  // A law whose Roman article quotes the articles of the law it enacts groups them as amended articles.
  if ((is_amendment || has_quoted_article(elements)) && has_roman_article(elements, patterns)) {
    return group_by_article_amendment(elements, patterns);
  }
  if (is_omnibus(elements)) return group_by_article_omnibus(elements);
  return group_by_article(elements, false);
}

}  // namespace kavo::regulation::chunking
