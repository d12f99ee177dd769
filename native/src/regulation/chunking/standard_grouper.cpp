#include "kavo/regulation/chunking/groupers.hpp"

#include <utility>

#include "kavo/regulation/text_ops.hpp"

#include "tracked.hpp"

namespace kavo::regulation::chunking {

namespace {

// "Pasal 3" or "Pasal 3." and nothing else; "Pasal" alone for a heading without a number.
bool holds_only_heading(std::u32string_view text, const std::optional<std::u32string>& number) {
  text = strip(text);
  for (const std::u32string_view keyword : {std::u32string_view(U"Pasal"), std::u32string_view(U"PASAL")}) {
    if (!text.starts_with(keyword)) continue;
    std::u32string_view rest = strip(text.substr(keyword.size()));
    if (number) {
      if (!rest.starts_with(*number)) return false;
      rest = strip(rest.substr(number->size()));
    }
    return rest.empty() || rest == U".";
  }
  return false;
}

// A Roman numeral ("VI"): a law that prints one twice ("Pasal VI", "Pasal VI") heads two articles with it.
bool is_roman_number(const std::optional<std::u32string>& number) {
  return number && !number->empty() &&
         number->find_first_not_of(U"IVXLCDM") == std::u32string::npos;
}

class StandardWalk {
 public:
  explicit StandardWalk(std::span<const ElementView> elements) : elements_(elements) {}

  Groups run() {
    for (std::size_t index = 0; index < elements_.size(); ++index) {
      if (is_stop_tag(elements_[index].tag)) break;
      route(index);
    }
    flush_trailing();
    return std::move(groups_);
  }

 private:
  void emit(std::optional<ValueRef> article, std::optional<std::size_t> context, std::vector<std::size_t> elements) {
    Group group;
    group.article = article;
    group.context = context;
    group.elements = std::move(elements);
    groups_.push_back(std::move(group));
  }

  void emit_open_article() { emit(current_article_.ref, current_context_, std::move(current_)); }

  void route(std::size_t index) {
    const Tag tag = elements_[index].tag;
    if (!first_article_seen_ && !is_structural_header_tag(tag)) {
      if (tag != Tag::kArticleHeader) {
        front_matter_.push_back(index);
        return;
      }
      first_article_seen_ = true;
      if (!front_matter_.empty()) emit({}, {}, std::exchange(front_matter_, {}));
    }
    if (is_structural_header_tag(tag)) {
      handle_structural_header(index);
    } else if (tag == Tag::kArticleHeader) {
      handle_article_header(index);
    } else if (current_article_.is_null()) {
      pending_.push_back(index);
    } else {
      current_.push_back(index);
    }
  }

  void handle_article_header(std::size_t index) {
    const ElementView& view = elements_[index];
    if (view.article_number == current_article_.value && !is_roman_number(view.article_number)) {
      // Repeated at a page break: only a bare heading is left out, any other text stays in the article.
      if (!holds_only_heading(view.text, view.article_number)) current_.push_back(index);
      return;
    }
    if (!current_.empty()) emit_open_article();
    current_article_ = Tracked::of(view, index, Field::kArticleNumber);
    current_context_ = index;
    current_ = std::exchange(pending_, {});
    current_.push_back(index);
  }

  void handle_structural_header(std::size_t index) {
    if (!current_.empty()) {
      emit_open_article();
      current_ = {};
      current_article_ = {};
      current_context_.reset();
    }
    pending_.push_back(index);
  }

  // What is still held after the open article, behind a numberless header or
  // after the last article, forms a trailing group rather than being lost.
  void flush_trailing() {
    if (!current_.empty()) {
      emit_open_article();
    } else if (!front_matter_.empty()) {
      emit({}, {}, std::move(front_matter_));
    }
    if (!pending_.empty()) emit({}, {}, std::move(pending_));
  }

  std::span<const ElementView> elements_;
  Tracked current_article_;
  std::optional<std::size_t> current_context_;
  std::vector<std::size_t> current_;
  std::vector<std::size_t> pending_;
  std::vector<std::size_t> front_matter_;
  bool first_article_seen_ = false;
  Groups groups_;
};

}  // namespace

Groups group_by_article(std::span<const ElementView> elements, bool is_amendment_aware_explanation) {
  Groups groups = StandardWalk(elements).run();
  for (Group& group : group_explanation(elements, is_amendment_aware_explanation)) groups.push_back(std::move(group));
  for (Group& group : group_annex(elements)) groups.push_back(std::move(group));
  return groups;
}

}  // namespace kavo::regulation::chunking
