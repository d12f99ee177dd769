/*
 * Gathers the explanation elements of a document into one group per explained article or amendment
 * item. Each element takes the plain or the amendment route, and both fill the same open group,
 * which is flushed when the next one starts. Item markers wait in a prefix until the text or
 * header they introduce arrives. The Roman article and item number in scope outlive a flush, so
 * later groups can still be attributed to them.
 */
#include "kavo/regulation/chunking/groupers.hpp"
#include "tracked.hpp"

namespace kavo::regulation::chunking {

namespace {

bool is_header(Tag tag) noexcept {
  return tag == Tag::kExplanationArticleHeader || tag == Tag::kExplanationAmendmentTargetArticleHeader;
}

bool is_omnibus_amendment_tag(Tag tag) noexcept {
  return tag == Tag::kExplanationAmendmentItem || tag == Tag::kExplanationAmendmentTargetArticleHeader;
}

class ExplanationWalk {
 public:
  ExplanationWalk(std::span<const ElementView> elements, bool is_amendment)
      : elements_(elements), is_amendment_(is_amendment) {}

  Groups run() {
    for (std::size_t index = 0; index < elements_.size(); ++index) {
      const ElementView& view = elements_[index];
      if (!is_explanation_tag(view.tag)) continue;
      // The context is sticky: once a Roman article or item number is in scope, even an ordinary
      // header or body takes the amendment route, until a header without a target clears both.
      const bool amendment_context = is_omnibus_amendment_tag(view.tag) || view.amendment_target.has_value() ||
                                     !pending_roman_.is_null() || pending_angka_.has_value();
      if (is_amendment_ || amendment_context) {
        route_amendment(index);
      } else {
        route_plain(index);
      }
    }
    // The open article goes first, because flushing the markers overwrites current_.
    flush_article();
    flush_orphan_markers();
    Groups result;
    // Unattached elements come out as the first group, even if they were met between or after the
    // articles.
    if (!general_.empty()) result.push_back(make_group({}, std::move(general_), false));
    for (Group& group : groups_) result.push_back(std::move(group));
    return result;
  }

 private:
  // For an amendment group this reads the item number and target from the walk's state, so it must
  // run before that state moves on to the next item.
  Group make_group(std::optional<ValueRef> article, std::vector<std::size_t> elements, bool amendment) const {
    Group group;
    group.article = article;
    group.elements = std::move(elements);
    group.section = SectionType::kExplanation;
    if (amendment) {
      group.extras = ExtrasKind::kExplanation;
      group.item_number = pending_angka_;
      group.target = current_article_.ref;
    }
    return group;
  }

  // With a Roman article in scope the group is filed under it and the explained article becomes
  // its target; otherwise the explained article itself names the group. Only the open article is
  // reset here, as the Roman article and item number may cover further groups.
  void flush_article() {
    if (current_.empty()) return;
    if (!pending_roman_.is_null()) {
      groups_.push_back(make_group(pending_roman_.ref, std::move(current_), true));
    } else {
      groups_.push_back(make_group(current_article_.ref, std::move(current_), false));
    }
    current_ = {};
    current_article_ = {};
  }

  // Waiting markers become a group of their own only if at least one has no item number. Expects
  // current_ to be empty.
  void flush_orphan_markers() {
    bool holds_article_marker = false;
    for (const std::size_t index : pending_prefix_) holds_article_marker |= !elements_[index].has_item_number;
    if (!holds_article_marker) return;
    current_ = std::move(pending_prefix_);
    pending_prefix_ = {};
    flush_article();
  }

  void route_plain(std::size_t index) {
    const ElementView& view = elements_[index];
    if (is_header(view.tag)) {
      // A repeated header with the same number continues the open article. Two null numbers also
      // compare equal, so consecutive numberless headers join.
      if (!current_.empty() && view.article_number == current_article_.value) {
        current_.push_back(index);
        return;
      }
      flush_article();
      current_article_ = Tracked::of(view, index, Field::kArticleNumber);
      current_ = {index};
    } else if (view.tag == Tag::kExplanationBody && !current_.empty()) {
      current_.push_back(index);
    } else {
      general_.push_back(index);
    }
  }

  void route_amendment(std::size_t index) {
    const ElementView& view = elements_[index];
    if (view.tag == Tag::kExplanationAmendmentItem) {
      apply_amendment_item(index);
    } else if (is_header(view.tag)) {
      // Flush before opening: the old group needs the Roman article and item number that the next
      // call may clear.
      flush_article();
      open_explained_article(index);
      open_with_prefix(index);
    } else if (view.tag == Tag::kExplanationBody) {
      // The text of an item that names no article ("Angka 16" / "Cukup jelas.") opens the item's chunk.
      if (current_.empty() && !pending_prefix_.empty()) {
        open_with_prefix(index);
      } else if (!current_.empty()) {
        current_.push_back(index);
      } else {
        general_.push_back(index);
      }
    } else {
      general_.push_back(index);
    }
  }

  // Puts the waiting markers in front: with 4 and 5 waiting, index 6 opens the group 4, 5, 6.
  // Replaces current_, so flush any open article first.
  void open_with_prefix(std::size_t index) {
    current_ = std::move(pending_prefix_);
    current_.push_back(index);
    pending_prefix_ = {};
  }

  void open_explained_article(std::size_t index) {
    const ElementView& view = elements_[index];
    if (view.amendment_target.has_value()) {
      current_article_ = Tracked::of(view, index, Field::kAmendmentTarget);
      // A Roman number already in scope wins over the header's own; a null or empty one is
      // replaced.
      if (!pending_roman_.is_set()) pending_roman_ = Tracked::of(view, index, Field::kArticleNumber);
    } else {
      pending_roman_ = {};
      pending_angka_.reset();
      current_article_ = Tracked::of(view, index, Field::kArticleNumber);
    }
  }

  // The two values age differently: an element without a Roman number keeps the previous one,
  // while the item number is replaced each time and cleared if the element has none.
  void record_amendment_context(std::size_t index) {
    const ElementView& view = elements_[index];
    if (view.article_number.has_value() && !view.article_number->empty()) {
      pending_roman_ = Tracked::of(view, index, Field::kArticleNumber);
    }
    pending_angka_ = view.has_item_number ? std::optional<std::size_t>(index) : std::nullopt;
  }

  void apply_amendment_item(std::size_t index) {
    const ElementView& view = elements_[index];
    flush_article();
    // A first numbered item joins the article marker waiting before it. Say 10 has no item number
    // and 11 and 12 have one: 11 joins 10, then 12 finds an item in scope, so 10 and 11 are
    // flushed together and 12 waits alone.
    const bool carries = view.has_item_number && !pending_angka_.has_value() && !pending_prefix_.empty();
    if (view.inline_body) {
      std::vector<std::size_t> prefix;
      if (carries) {
        prefix = std::move(pending_prefix_);
      } else {
        flush_orphan_markers();
      }
      record_amendment_context(index);
      current_article_ = Tracked::of(view, index, Field::kAmendmentTarget);
      current_ = std::move(prefix);
      current_.push_back(index);
      pending_prefix_ = {};
      return;
    }
    if (carries) {
      pending_prefix_.push_back(index);
    } else {
      // Must precede record_amendment_context, or the old markers would be filed under the new
      // item's numbers.
      flush_orphan_markers();
      pending_prefix_ = {index};
    }
    record_amendment_context(index);
  }

  std::span<const ElementView> elements_;
  bool is_amendment_;
  std::vector<std::size_t> general_;
  Tracked current_article_;
  std::vector<std::size_t> current_;
  std::vector<std::size_t> pending_prefix_;
  Tracked pending_roman_;
  std::optional<std::size_t> pending_angka_;  // the element whose non-null item number is in scope
  Groups groups_;
};

}  // namespace

Groups group_explanation(std::span<const ElementView> elements, bool is_amendment) {
  return ExplanationWalk(elements, is_amendment).run();
}

}  // namespace kavo::regulation::chunking
