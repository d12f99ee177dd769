/*
 * Maps the index of each content text that lies inside an amending article to its host article and
 * the target its citation resolves to. Tagger::resolve_amending_articles cleans the texts, feeds
 * them in document order to AmendingArticleResolver::consume and takes the finished map. Between
 * calls the resolver keeps the latest article header, the open amending article and the scope of
 * its last directive. Its constructor reads the texts backwards beforehand, so that a group
 * heading can be judged by the article header that follows it.
 */
#include <algorithm>

#include "kavo/regulation/tagging/tagger.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation::tagging {

namespace {

// All digits or nothing: "12A" gives no value, so a lettered number never passes as the successor
// of a host article.
std::optional<std::int64_t> plain_integer(std::u32string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; })) {
    return std::nullopt;
  }
  return decimal_value(text);
}

}  // namespace

std::vector<OptionalText> Tagger::build_next_article_numbers(std::span<const Text> texts) const {
  std::vector<OptionalText> next(texts.size());
  OptionalText seen_after;
  for (std::size_t index = texts.size(); index-- > 0;) {
    // Stored before this text's own number is read, so a header sees the one after it and not
    // itself.
    next[index] = seen_after;
    if (auto number = engine_.article_header_number(texts[index])) seen_after = std::move(number);
  }
  return next;
}

std::map<std::size_t, AmendingArticle> Tagger::resolve_amending_articles(std::span<const Text> texts,
                                                                         const ReferenceResolver& resolve) const {
  std::vector<Text> normalised;
  normalised.reserve(texts.size());
  for (const Text& text : texts) {
    std::u32string_view rest = text;
    if (const auto page_number = base_.leading_page_number->match(rest)) {
      // Cut before the strip, which then also removes the space left behind the page number.
      rest = rest.substr(static_cast<std::size_t>((*page_number)[0].second));
    }
    normalised.emplace_back(strip(rest));
  }
  AmendingArticleResolver resolver(*this, normalised, resolve);
  for (std::size_t index = 0; index < normalised.size(); ++index) resolver.consume(index, normalised[index]);
  return resolver.take();
}

AmendingArticleResolver::AmendingArticleResolver(const Tagger& tagger, std::span<const Text> texts,
                                                 const ReferenceResolver& resolve)
    : tagger_(tagger), resolve_(resolve), next_article_(tagger.build_next_article_numbers(texts)) {}

void AmendingArticleResolver::consume(std::size_t index, std::u32string_view text) {
  const Patterns& patterns = tagger_.base_;
  const Engine& engine = tagger_.engine_;
  if (patterns.explanation->match(text) || tagger_.roman_heading_numeral(text) || engine.is_enactment_tail_start(text)) {
    active_.reset();
    return;
  }
  const OptionalText number = engine.article_header_number(text);
  if (active_) {
    // Asked before the number joins directive_seen_articles_: a directive's article is quoted text
    // the first time and may be the next host only when it comes again.
    if (number && is_next_host_article(*number)) {
      active_.reset();
      host_article_ = number;
      return;
    }
    if (number) {
      // A quoted header moves host_article_ as well, while active_->host_article keeps the article
      // that opened the amendment.
      host_article_ = number;
      directive_seen_articles_.insert(*number);
    }
    consume_inside_amending_article(index, text);
    return;
  }
  if (number) {
    host_article_ = number;
    return;
  }
  if (!host_article_) return;
  const auto citation = engine.match_amendment_container(text);
  if (!citation) return;
  open_amending_article(text, *citation);
  if (active_) amending_articles_.emplace(index, *active_);
}

void AmendingArticleResolver::consume_inside_amending_article(std::size_t index, std::u32string_view text) {
  const Engine& engine = tagger_.engine_;
  if (const auto citation = engine.match_amendment_container(text)) {
    open_amending_article(text, *citation);
  } else if (engine.is_amendment_directive(text)) {
    read_directive_scope(text);
  } else if (engine.match_amendment_group_header(text)) {
    if (closes_at_group_heading(index)) {
      active_.reset();
      // With no host, no citation opens an amending article until another article header is read.
      host_article_.reset();
      return;
    }
    // The directive's group covers one heading; the next is judged by the article that follows it.
    directive_targets_group_ = false;
  }
  if (active_) amending_articles_.emplace(index, *active_);
}

void AmendingArticleResolver::open_amending_article(std::u32string_view text, std::u32string_view citation) {
  if (!host_article_) return;
  active_ = AmendingArticle{*host_article_, resolve_ ? resolve_(citation) : std::nullopt};
  read_directive_scope(text);
}

void AmendingArticleResolver::read_directive_scope(std::u32string_view text) {
  const auto [operation, verb_end] = tagger_.resolve_amendment_operation(text);
  DirectiveScope scope = tagger_.engine_.directive_scope(text, operation == Operation::kInsert, verb_end);
  directive_articles_ = std::set<Text>(std::make_move_iterator(scope.articles.begin()),
                                       std::make_move_iterator(scope.articles.end()));
  directive_targets_group_ = scope.targets_group;
  directive_seen_articles_.clear();
}

bool AmendingArticleResolver::is_next_host_article(const Text& article_number) const {
  if (!active_) return false;
  // With host 5 and a directive on article 6, the first "6" is quoted text; a second "6" is 5 + 1
  // and closes the amendment.
  if (directive_articles_.contains(article_number) && !directive_seen_articles_.contains(article_number)) return false;
  const auto number = plain_integer(article_number);
  const auto host = plain_integer(active_->host_article);
  return number && host && *number == *host + 1;
}

bool AmendingArticleResolver::closes_at_group_heading(std::size_t index) const {
  if (directive_targets_group_) return false;
  const OptionalText& next = next_article_[index];
  // No header ahead, or one the directive does not name, means the heading belongs to the host
  // regulation.
  return !next || !directive_articles_.contains(*next);
}

}  // namespace kavo::regulation::tagging
