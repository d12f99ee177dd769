#include <algorithm>
#include <limits>

#include "article_choice_parts.hpp"

namespace kavo::regulation {

namespace {

// What a skipped article number costs the chain: more than the evidence of a heading
// that reads neither as a heading nor as a citation, less than a line start's.
constexpr std::int64_t kGapCost = 3;
// A chain may open past article 1, where a document is given from its middle, at the cost of one gap.
constexpr std::int64_t kOpeningCost = kGapCost;
// A chain resumes after lost pages at the cost of three gaps however many numbers up to a hundred it
// skips, so the articles before the loss keep their headings where strong ones stand there; a longer
// jump pays for every number, so a run of far numbers (an amending text's quoted articles) cannot
// draw the chain away from the document's own.
constexpr std::int64_t kResumeCost = 3 * kGapCost;
constexpr std::int64_t kResumeWindow = 100;

// A chain's running best over a range of key ranks: a segment tree, its leaves from `size` on. Of
// two equal scores the later candidate's wins.
class RangeBest {
 public:
  struct Entry {
    std::int64_t score;
    std::optional<std::size_t> candidate;
    bool beats(const Entry& other) const noexcept {
      return score > other.score || (score == other.score && candidate > other.candidate);
    }
  };
  // `floor`: what a query finds where no entry beats it.
  RangeBest(std::size_t size, std::int64_t floor) : size_(size), floor_(floor), tree_(2 * size, {floor, std::nullopt}) {}
  // The best entry at ranks in [from, to).
  Entry within(std::size_t from, std::size_t to) const {
    Entry best{floor_, std::nullopt};
    for (std::size_t low = from + size_, high = to + size_; low < high; low /= 2, high /= 2) {
      if (low % 2 == 1 && tree_[low].beats(best)) best = tree_[low];
      if (low % 2 == 1) ++low;
      if (high % 2 == 1 && tree_[high - 1].beats(best)) best = tree_[high - 1];
      if (high % 2 == 1) --high;
    }
    return best;
  }
  Entry below(std::size_t rank) const { return within(0, rank); }
  void raise(std::size_t rank, Entry entry) {
    for (std::size_t i = rank + size_; i > 0; i /= 2) {
      if (!tree_[i].beats(entry)) tree_[i] = entry;
    }
  }

 private:
  std::size_t size_;
  std::int64_t floor_;
  std::vector<Entry> tree_;
};

// The best chains by rank, twice: by score plus the gaps' cost up to the number, for a chain that
// pays for each number it skips, and by score alone, for one that resumes after a loss.
struct ChainBests {
  ChainBests(std::size_t size, std::int64_t floor) : by_gaps(size, floor), resumed(size, floor) {}
  RangeBest by_gaps, resumed;
};

// Each candidate's window of ranks for a resumed chain: the first rank whose number is at most
// `kResumeWindow` below the candidate's, and the first whose number is more than that above it.
struct ResumeWindows {
  std::vector<std::size_t> from, to;
};

ResumeWindows resume_windows(std::span<const ArticleCandidate> candidates, const std::vector<std::size_t>& ranks) {
  std::vector<std::int64_t> values;  // each rank's number, ascending
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (ranks[i] >= values.size()) values.resize(ranks[i] + 1);
    values[ranks[i]] = candidates[i].value;
  }
  ResumeWindows windows;
  for (const ArticleCandidate& candidate : candidates) {
    windows.from.push_back(static_cast<std::size_t>(
        std::lower_bound(values.begin(), values.end(), candidate.value - kResumeWindow) - values.begin()));
    windows.to.push_back(static_cast<std::size_t>(
        std::upper_bound(values.begin(), values.end(), candidate.value + kResumeWindow) - values.begin()));
  }
  return windows;
}

// The raises of one place's readings, held until the place is passed, so that no reading chains to another.
class PendingRaises {
 public:
  void add(std::size_t rank, RangeBest::Entry by_gaps, RangeBest::Entry resumed) {
    raises_.push_back({rank, by_gaps, resumed});
  }
  void flush(ChainBests& best) {
    for (const Raise& raise : raises_) {
      best.by_gaps.raise(raise.rank, raise.by_gaps);
      best.resumed.raise(raise.rank, raise.resumed);
    }
    raises_.clear();
  }

 private:
  struct Raise {
    std::size_t rank;
    RangeBest::Entry by_gaps, resumed;
  };
  std::vector<Raise> raises_;
};

// Far below any score and safe to add a few gap costs to.
constexpr std::int64_t kNoScore = INT64_MIN / 4;

std::int64_t skipped_before(const ArticleCandidate& candidate) noexcept {
  return candidate.value - (candidate.letter == U'\0' ? 1 : 0);
}

// What a chain pays to open at a candidate: the articles before it, at most one gap's cost.
std::int64_t opening_cost(const ArticleCandidate& candidate) noexcept {
  return std::min(kGapCost * skipped_before(candidate), kOpeningCost);
}

}  // namespace

// score(i) = evidence(i) - cost(j, i) + score(j) over earlier j with a smaller number, where the cost is
// G * skipped(j, i), skipped(j, i) = value(i) - value(j) - (i plain ? 1 : 0), or R where value(j) is in
// the resume window; so score(i) + G * value(i) is what a later candidate reads from a prefix maximum
// over the number ranks, and score(i) what it reads from a maximum over its window's ranks.
ChainScores forward_scores(std::span<const ArticleCandidate> candidates, const std::vector<std::size_t>& ranks,
                           bool elucidation) {
  ChainBests best(candidates.size(), 0);
  const ResumeWindows windows = resume_windows(candidates, ranks);
  ChainScores chains{std::vector<std::int64_t>(candidates.size(), kNoScore),
                     std::vector<std::optional<std::size_t>>(candidates.size())};
  PendingRaises pending;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const ArticleCandidate& candidate = candidates[i];
    if (!candidate.misread) pending.flush(best);
    if (candidate.excluded) continue;
    const RangeBest::Entry before = best.by_gaps.below(ranks[i]);
    const std::int64_t evidence = candidate.evidence(elucidation);
    std::int64_t& score = chains.score[i];
    score = evidence - kGapCost * skipped_before(candidate) + before.score;
    chains.previous[i] = before.candidate;
    if (const RangeBest::Entry resumed = best.resumed.within(windows.from[i], ranks[i]);
        resumed.candidate && evidence - kResumeCost + resumed.score > score) {
      score = evidence - kResumeCost + resumed.score;
      chains.previous[i] = resumed.candidate;
    }
    if (const std::int64_t opening = evidence - opening_cost(candidate); opening > score) {
      score = opening;
      chains.previous[i].reset();
    }
    pending.add(ranks[i], {score + kGapCost * candidate.value, i}, {score, i});
  }
  return chains;
}

std::vector<std::int64_t> opening_scores(std::span<const ArticleCandidate> candidates,
                                         const std::vector<std::size_t>& ranks, bool elucidation) {
  const std::size_t top = candidates.empty() ? 0 : *std::max_element(ranks.begin(), ranks.end());
  ChainBests best(candidates.size(), kNoScore);
  const ResumeWindows windows = resume_windows(candidates, ranks);
  std::vector<std::int64_t> opening(candidates.size(), kNoScore);
  PendingRaises pending;
  for (std::size_t i = candidates.size(); i-- > 0;) {
    const ArticleCandidate& candidate = candidates[i];
    if (i + 1 == candidates.size() || !candidates[i + 1].misread) pending.flush(best);
    if (candidate.excluded) continue;
    const std::size_t mirrored = top - ranks[i];
    std::int64_t onward = 0;
    if (const std::int64_t after = best.by_gaps.below(mirrored).score; after != kNoScore) {
      onward = std::max(onward, after + kGapCost * candidate.value);
    }
    if (const std::int64_t resumed = best.resumed.within(top + 1 - windows.to[i], mirrored).score;
        resumed != kNoScore) {
      onward = std::max(onward, resumed - kResumeCost);
    }
    const std::int64_t chain = candidate.evidence(elucidation) + onward;
    opening[i] = chain - opening_cost(candidate);
    pending.add(mirrored, {chain - kGapCost * skipped_before(candidate), i}, {chain, i});
  }
  return opening;
}

std::vector<std::size_t> key_ranks(std::span<const ArticleCandidate> candidates) {
  using Key = std::pair<std::int64_t, char32_t>;
  std::vector<Key> keys;
  keys.reserve(candidates.size());
  for (const ArticleCandidate& candidate : candidates) keys.emplace_back(candidate.value, candidate.letter);
  std::vector<Key> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<std::size_t> ranks;
  ranks.reserve(keys.size());
  for (const Key& key : keys) {
    ranks.push_back(static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), key) - sorted.begin()));
  }
  return ranks;
}

std::vector<std::size_t> choose_article_chain(std::span<const ArticleCandidate> candidates, bool elucidation) {
  const std::vector<std::size_t> ranks = key_ranks(candidates);
  const ChainScores chains = forward_scores(candidates, ranks, elucidation);
  std::optional<std::size_t> end;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::int64_t score = chains.score[i];
    // Of two equal chains the later heading wins: a citation of the next article stands before it.
    if (score > 0 && (!end || score > chains.score[*end] || (score == chains.score[*end] && ranks[i] == ranks[*end]))) {
      end = i;
    }
  }
  std::vector<std::size_t> chain;
  for (std::optional<std::size_t> at = end; at; at = chains.previous[*at]) chain.push_back(*at);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::optional<std::size_t> first_article_headed_in_arabic(std::span<const ArticleCandidate> romans,
                                                          std::span<const ArticleCandidate> arabic, TextPosition end) {
  const auto second = std::find_if(romans.begin(), romans.end(), [end](const ArticleCandidate& c) {
    return c.at < end && c.value <= 2 && !c.single_article;
  });
  if (second == romans.end() || second->value != 2) return std::nullopt;
  const auto first = std::find_if(arabic.begin(), arabic.end(), [&](const ArticleCandidate& c) {
    return c.at < second->at && c.value == 1 && c.letter == U'\0' && !c.excluded && !c.misread && c.line_start &&
           c.lead >= kAfterClosedText && c.follower >= 0;
  });
  if (first == arabic.end()) return std::nullopt;
  return static_cast<std::size_t>(first - arabic.begin());
}

bool roman_goes_on(std::int64_t value, std::int64_t previous, bool after_repeat) noexcept {
  return value == previous + 1 || (after_repeat && value == previous + 2);
}

std::vector<TextPosition> roman_chain(std::span<const ArticleCandidate> candidates) {
  std::vector<TextPosition> chain;
  std::int64_t value = 0;
  // The last numeral printed again where the next article opens ("Pasal VI" twice): the repeat stood for the
  // next number, so the one after it may come next as well.
  bool repeated = false;
  for (const ArticleCandidate& candidate : candidates) {
    const bool next = roman_goes_on(candidate.value, value, repeated);
    const bool again = !repeated && value > 1 && candidate.value == value && candidate.follower >= 0;
    if (!next && !again) continue;
    repeated = again;
    if (next) value = candidate.value;
    chain.push_back(candidate.at);
  }
  return chain;
}

std::optional<ArticleCandidate> quoted_single_article(std::span<const ArticleCandidate> candidates,
                                                      std::span<const TextPosition> chain) {
  if (chain.empty()) return std::nullopt;
  const TextPosition end = chain.size() > 1 ? chain[1] : TextPosition{std::numeric_limits<std::size_t>::max(), 0};
  for (const ArticleCandidate& candidate : candidates) {
    if (candidate.at >= end) break;
    if (candidate.single_article && chain.front() < candidate.at) return candidate;
  }
  return std::nullopt;
}

}  // namespace kavo::regulation
