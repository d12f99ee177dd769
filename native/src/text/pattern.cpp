/*
 * Runs Python-style regular expressions on PCRE2. A Pattern translates its source and compiles the
 * unanchored form at once; the anchored and traced forms are compiled on first use. Calls check
 * the text for surrogates, clamp the window, go through run_match with the thread's match context,
 * and turn PCRE2's offsets into spans. Searching, splitting and substituting over a whole text
 * share for_each_match, while last_index runs a finished match again with a callout. The match
 * memory limit is one atomic for the whole process, and contexts, JIT stacks and the match data of
 * single matches belong to a thread.
 */
#include "kavo/text/pattern.hpp"

#include <pcre2.h>
#include <utf8proc.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>

#include "kavo/text/pattern_error.hpp"
#include "kavo/text/replacement.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::text {

namespace {

// The buffer size is given in code units, not bytes. The cast to char32_t holds because PCRE2 is
// used here with 32-bit code units. A negative length means PCRE2 gave no complete text, so the
// bare number is reported.
std::string pcre2_message(int error) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(error, buffer, sizeof buffer / sizeof buffer[0]);
  if (length < 0) return "PCRE2 error " + std::to_string(error);
  return to_utf8(std::u32string_view(reinterpret_cast<const char32_t*>(buffer), static_cast<std::size_t>(length)));
}

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

// Relaxed access is enough, as no other data is published along with the number. run_match reads
// it afresh for each call, so a change reaches other threads without any rebuilding of their
// contexts.
std::atomic<std::size_t> match_memory_limit_bytes{kDefaultMatchMemoryLimit};

struct JitStackFree {
  void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};
using JitStack = std::unique_ptr<pcre2_jit_stack, JitStackFree>;

// The stack starts at 32 KiB and may grow up to max_size.
JitStack make_jit_stack(std::size_t max_size) {
  JitStack stack(pcre2_jit_stack_create(32 * 1024, max_size, nullptr));
  if (!stack) throw std::bad_alloc();
  return stack;
}

// The JIT stack every thread keeps; deeper work gets a stack of its own for the one call.
constexpr std::size_t kThreadJitStack = 8 * 1024 * 1024;

// Each thread has its own match context and JIT stack. Python's re sets no
// limit on backtracking steps, so neither does the context; memory is bounded
// by the match memory limit.
class ThreadMatchContext {
 public:
  ThreadMatchContext() : context_(pcre2_match_context_create(nullptr)), stack_(make_jit_stack(kThreadJitStack)) {
    if (context_ == nullptr) throw std::bad_alloc();
    // With no callback, PCRE2 takes the last argument as the stack itself. The context keeps only
    // the pointer, so the stack has to outlive its assignment.
    pcre2_jit_stack_assign(context_, nullptr, stack_.get());
    pcre2_set_match_limit(context_, std::numeric_limits<std::uint32_t>::max());
    pcre2_set_depth_limit(context_, std::numeric_limits<std::uint32_t>::max());
  }
  ~ThreadMatchContext() { pcre2_match_context_free(context_); }
  ThreadMatchContext(const ThreadMatchContext&) = delete;
  ThreadMatchContext& operator=(const ThreadMatchContext&) = delete;

  pcre2_match_context* get() const noexcept { return context_; }
  // nullptr puts the thread's own stack back. A caller that assigns a temporary stack must do so
  // before freeing it, or the next match on this thread would run on freed memory.
  void use_stack(pcre2_jit_stack* stack) const noexcept {
    pcre2_jit_stack_assign(context_, nullptr, stack == nullptr ? stack_.get() : stack);
  }

 private:
  pcre2_match_context* context_;
  JitStack stack_;
};

const ThreadMatchContext& thread_match_context() {
  thread_local const ThreadMatchContext context;
  return context;
}

// A callout for the length of one call, removed again however the call ends.
class CalloutScope {
 public:
  CalloutScope(const ThreadMatchContext& context, int (*callout)(pcre2_callout_block*, void*), void* data)
      : context_(context) {
    // The context serves every match of this thread, so a callout left behind would hold a pointer
    // to a local variable that is gone.
    pcre2_set_callout(context_.get(), callout, data);
  }
  ~CalloutScope() { pcre2_set_callout(context_.get(), nullptr, nullptr); }
  CalloutScope(const CalloutScope&) = delete;
  CalloutScope& operator=(const CalloutScope&) = delete;

 private:
  const ThreadMatchContext& context_;
};

char32_t fold_case(char32_t c) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))); }

PCRE2_SPTR subject_of(std::u32string_view text) { return reinterpret_cast<PCRE2_SPTR>(text.data()); }

// One pcre2_match call within the match memory limit: the interpreter's heap is
// capped by it, and where the thread's JIT stack is too small the call is run
// again on a stack that may grow to the limit (its pages are taken only as used).
int run_match(const pcre2_code* code, std::u32string_view text, std::size_t endpos, std::size_t at,
              std::uint32_t options, pcre2_match_data* data) {
  const ThreadMatchContext& context = thread_match_context();
  const std::size_t limit = match_memory_limit_bytes.load(std::memory_order_relaxed);
  // PCRE2 counts the heap limit in KiB, so 64 MiB becomes 65536; the floor of 1 keeps a small
  // limit from turning into 0. The limit is set again on each call because it may have changed
  // since the last one.
  pcre2_set_heap_limit(context.get(), static_cast<std::uint32_t>(std::max<std::size_t>(limit / 1024, 1)));
  const int rc = pcre2_match(code, subject_of(text), endpos, at, options, data, context.get());
  // Retrying helps only if the limit allows more than the 8 MiB the thread's stack could already
  // grow to. Otherwise the stack error goes back to the caller, which reports it as a memory
  // error.
  if (rc != PCRE2_ERROR_JIT_STACKLIMIT || limit <= kThreadJitStack) return rc;
  const JitStack deep = make_jit_stack(limit);
  context.use_stack(deep.get());
  const int retried = pcre2_match(code, subject_of(text), endpos, at, options, data, context.get());
  // Must come before `deep` is freed at the return.
  context.use_stack(nullptr);
  return retried;
}

// Matches run with PCRE2_NO_UTF_CHECK, under which invalid text is undefined behaviour in PCRE2.
// Text therefore has to pass here first, at the cost of one scan over its length.
void check_scalars(std::u32string_view text) {
  if (const auto bad = find_invalid_scalar(text)) {
    throw std::invalid_argument("the text holds a lone surrogate at index " + std::to_string(*bad) +
                                "; remove or replace it before matching");
  }
}

// The window after Python's clamping of pos and endpos; none when endpos < pos,
// where Python finds nothing.
std::optional<Window> clamped_window(std::u32string_view text, Window window) {
  // Positions past the end move to the end: for a text of 5, pos 10 and endpos 3 become 5 and 3,
  // which is no window, while pos 10 and endpos 10 become the empty window at 5.
  window.pos = std::min(window.pos, text.size());
  window.endpos = std::min(window.endpos, text.size());
  if (window.endpos < window.pos) return std::nullopt;
  return window;
}

// The subject checked and the window clamped.
std::optional<Window> checked_window(std::u32string_view text, Window window) {
  check_scalars(text);
  return clamped_window(text, window);
}

// set_pairs is PCRE2's return code, the highest group that took part plus one. The result has a
// slot for every group all the same: (a)|(b)|(c) on "b" returns 3, so group 1 is unset inside the
// loop and group 3 keeps the unset span it was created with.
MatchSpans spans_of(pcre2_match_data* data, int set_pairs, std::size_t group_count) {
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  MatchSpans spans(group_count + 1, kUnsetSpan);
  for (int i = 0; i < set_pairs; ++i) {
    if (ovector[2 * i] == PCRE2_UNSET) continue;
    spans[static_cast<std::size_t>(i)] = {static_cast<std::ptrdiff_t>(ovector[2 * i]),
                                          static_cast<std::ptrdiff_t>(ovector[2 * i + 1])};
  }
  return spans;
}

bool is_memory_error(int error) {
  return error == PCRE2_ERROR_JIT_STACKLIMIT || error == PCRE2_ERROR_HEAPLIMIT || error == PCRE2_ERROR_NOMEMORY;
}

// Sorts PCRE2's errors into three exception types: memory, backtracking limits, and the rest.
// Callers handle PCRE2_ERROR_NOMATCH themselves before they come here.
[[noreturn]] void throw_match_error(int error, const std::u32string& pattern) {
  if (is_memory_error(error)) {
    throw MatchMemoryError("matching pattern '" + pattern_excerpt(pattern) + "' needs more than " +
                           std::to_string(match_memory_limit() / (1024 * 1024)) +
                           " MiB, the match memory limit; simplify the pattern, match a shorter text or raise "
                           "the limit");
  }
  if (error == PCRE2_ERROR_MATCHLIMIT || error == PCRE2_ERROR_DEPTHLIMIT) {
    throw MatchLimitError("matching pattern '" + pattern_excerpt(pattern) + "' stopped: " + pcre2_message(error) +
                          "; the pattern backtracks too much on this text: let each repeat take its run once "
                          "(possessive or atomic) or match a shorter text");
  }
  throw std::runtime_error("matching pattern '" + pattern_excerpt(pattern) + "' failed: " + pcre2_message(error) +
                           "; simplify the pattern or match a shorter text");
}

}  // namespace

struct Pattern::Code {
  pcre2_code* handle = nullptr;

  Code(const Translation& translation, const std::u32string& source, std::uint32_t extra_options,
       bool traced = false) {
    // The extra group makes the callout follow the whole pattern: a|b has to become (?:a|b)(?C1),
    // since in a|b(?C1) only the second branch would reach it. As it does not capture, group
    // numbers stay the same.
    const std::u32string text = traced ? U"(?:" + translation.pcre2 + U")(?C1)" : translation.pcre2;
    if (translation.misleads_start_optimisation) extra_options |= PCRE2_NO_START_OPTIMIZE;
    handle = compile(text, translation, source, extra_options);
    // The check needs PCRE2's findings about the compiled code, so the pattern is compiled first
    // and, where the check strikes, compiled again without start optimisation. JIT compilation
    // waits until the final handle is known.
    if (misses_start_at_lookahead(translation)) {
      pcre2_code_free(handle);
      handle = compile(text, translation, source, extra_options | PCRE2_NO_START_OPTIMIZE);
    }
    // Without JIT (an unsupported machine) PCRE2 interprets the pattern, with the same results.
    pcre2_jit_compile(handle, PCRE2_JIT_COMPLETE);
  }
  ~Code() { pcre2_code_free(handle); }
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;

 private:
  // PCRE2 takes a lookahead's first character as the match's first, then looks
  // for the required character only after it, though the lookahead consumed
  // nothing: "(?=a)b?a" misses "a". Where the two can be the same character
  // the pattern goes without start optimisation.
  bool misses_start_at_lookahead(const Translation& translation) const {
    if (!translation.has_lookahead) return false;
    std::uint32_t first_type = 0;
    std::uint32_t last_type = 0;
    pcre2_pattern_info(handle, PCRE2_INFO_FIRSTCODETYPE, &first_type);
    pcre2_pattern_info(handle, PCRE2_INFO_LASTCODETYPE, &last_type);
    // A type of 1 means PCRE2 has found one fixed character, as the first or as the required one.
    // Without both there is nothing to confuse.
    if (first_type != 1 || last_type != 1) return false;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    pcre2_pattern_info(handle, PCRE2_INFO_FIRSTCODEUNIT, &first);
    pcre2_pattern_info(handle, PCRE2_INFO_LASTCODEUNIT, &last);
    // Compared without case, since a caseless pattern may have A as one and a as the other. For
    // "(?=a)b?a" both are a, so the answer is true.
    return fold_case(static_cast<char32_t>(first)) == fold_case(static_cast<char32_t>(last));
  }

  static pcre2_code* compile(std::u32string_view text, const Translation& translation, const std::u32string& source,
                             std::uint32_t extra_options) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (context == nullptr) throw std::bad_alloc();
    // Python knows only "\n" as a line end, for ".", "^" and "$" alike.
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    // PCRE2_UCP gives \d, \w and \b their Unicode meaning. PCRE2_ALT_CIRCUMFLEX lets a multiline
    // "^" match after a newline that ends the text, as Python does.
    const std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_CIRCUMFLEX | translation.compile_options | extra_options;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* const code =
        pcre2_compile(subject_of(text), text.size(), options, &error, &offset, context);
    // Freed before the error check, so that a failed compilation leaves nothing behind. `offset`
    // counts in the translated text and would not point to the right place in `source`.
    pcre2_compile_context_free(context);
    if (code == nullptr) {
      throw PatternError("pattern '" + pattern_excerpt(source) + "' cannot be compiled: " + pcre2_message(error));
    }
    return code;
  }
};

// A pattern that cannot be translated or compiled throws here rather than at the first match.
// unanchored_ is built from the other two members, so the class has to declare them before it.
Pattern::Pattern(std::u32string_view pattern, std::uint32_t flags)
    : pattern_(pattern), translation_(translate(pattern, flags)),
      unanchored_(std::make_unique<Code>(translation_, pattern_, 0)) {}

// Defined here because destroying the unique_ptrs needs the complete type Code.
Pattern::~Pattern() = default;

// The reference stays valid as long as the Pattern. call_once lets threads share a Pattern, and if
// compiling throws, the flag stays unset and the next call tries again.
const Pattern::Code& Pattern::code(Anchor anchor) const {
  if (anchor == Anchor::kNone) return *unanchored_;
  const std::size_t slot = anchor == Anchor::kStart ? 0 : anchor == Anchor::kBoth ? 1 : 2;
  std::call_once(anchored_once_[slot], [&] {
    const std::uint32_t options = PCRE2_ANCHORED | (anchor == Anchor::kBoth ? PCRE2_ENDANCHORED : 0);
    anchored_[slot] = std::make_unique<Code>(translation_, pattern_, options, anchor == Anchor::kTraced);
  });
  return *anchored_[slot];
}

namespace {

// Match data of this thread with room for `pairs` offset pairs, reused from call to call:
// one-off matches are made by the thousand and need it only until their spans are read.
pcre2_match_data* thread_match_data(std::uint32_t pairs) {
  thread_local MatchData data;
  thread_local std::uint32_t capacity = 0;
  // The data only grows: 40 pairs after a block of 32 replace it with one of 40. The returned
  // pointer is good until the next call on this thread, which may free the block or overwrite its
  // offsets. After a failed allocation capacity goes back to 0, so a later call does not return
  // null.
  if (pairs > capacity) {
    capacity = std::max<std::uint32_t>(pairs, 32);
    data.reset(pcre2_match_data_create(capacity, nullptr));
    if (!data) {
      capacity = 0;
      throw std::bad_alloc();
    }
  }
  return data.get();
}

}  // namespace

CheckedSubject::CheckedSubject(std::u32string_view text) : text_(text) { check_scalars(text); }

std::optional<MatchSpans> Pattern::run_once(Anchor anchor, std::u32string_view text, Window window) const {
  check_scalars(text);
  return run_checked(anchor, text, window);
}

// The text must have passed check_scalars already, through run_once or a CheckedSubject; this
// spares repeated matches on one text the scan. Passing endpos as the subject's length hides what
// follows it, while text before pos stays visible to lookbehind.
std::optional<MatchSpans> Pattern::run_checked(Anchor anchor, std::u32string_view text, Window window) const {
  const std::optional<Window> checked = clamped_window(text, window);
  if (!checked) return std::nullopt;
  const Code& compiled = code(anchor);
  // With a pair for each group and one for the whole match, PCRE2 has room for all offsets and
  // does not return 0, its sign for too few pairs.
  pcre2_match_data* const data = thread_match_data(static_cast<std::uint32_t>(group_count() + 1));
  const int rc = run_match(compiled.handle, text, checked->endpos, checked->pos, PCRE2_NO_UTF_CHECK, data);
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) throw_match_error(rc, pattern_);
  return spans_of(data, rc, group_count());
}

std::optional<MatchSpans> Pattern::search(std::u32string_view text, Window window) const {
  return run_once(Anchor::kNone, text, window);
}

std::optional<MatchSpans> Pattern::match(std::u32string_view text, Window window) const {
  return run_once(Anchor::kStart, text, window);
}

// The end is part of the compiled pattern, not a test on the result, so PCRE2 backtracks until it
// fits: a|ab on "ab" gives up the branch a and matches ab.
std::optional<MatchSpans> Pattern::fullmatch(std::u32string_view text, Window window) const {
  return run_once(Anchor::kBoth, text, window);
}

std::optional<MatchSpans> Pattern::search(const CheckedSubject& subject, Window window) const {
  return run_checked(Anchor::kNone, subject.text(), window);
}

std::optional<MatchSpans> Pattern::match(const CheckedSubject& subject, Window window) const {
  return run_checked(Anchor::kStart, subject.text(), window);
}

// Python's rule for successive matches: after an empty match the next one may
// start at the same place only if it is not empty.
template <typename OnMatch>
void Pattern::for_each_match(std::u32string_view text, Window window, std::size_t limit, OnMatch&& on_match) const {
  const std::optional<Window> checked = checked_window(text, window);
  if (!checked) return;
  // Match data of its own, not the thread's: the offsets are read again after on_match returns,
  // and a callback that ran another match would overwrite shared ones.
  const MatchData data(pcre2_match_data_create_from_pattern(unanchored_->handle, nullptr));
  if (!data) throw std::bad_alloc();
  const PCRE2_SIZE* const ovector = pcre2_get_ovector_pointer(data.get());
  std::size_t at = checked->pos;
  std::uint32_t options = PCRE2_NO_UTF_CHECK;
  for (std::size_t found = 0; limit == 0 || found < limit; ++found) {
    const int rc = run_match(unanchored_->handle, text, checked->endpos, at, options, data.get());
    if (rc == PCRE2_ERROR_NOMATCH) return;
    if (rc < 0) throw_match_error(rc, pattern_);
    on_match(data.get(), rc);
    const bool empty = ovector[0] == ovector[1];
    at = ovector[1];
    if (empty && at >= checked->endpos) return;
    // For a* on "baa" the empty match at 0 sets PCRE2_NOTEMPTY_ATSTART, so the next run cannot
    // stop at 0 again and finds 1-3. The option is then dropped, which allows the empty match at
    // 3, and there the loop ends.
    options = PCRE2_NO_UTF_CHECK | (empty ? PCRE2_NOTEMPTY_ATSTART : 0);
  }
}

std::vector<MatchSpans> Pattern::find_all(std::u32string_view text, Window window, std::size_t limit) const {
  std::vector<MatchSpans> matches;
  for_each_match(text, window, limit, [&](pcre2_match_data* data, int rc) {
    matches.push_back(spans_of(data, rc, group_count()));
  });
  return matches;
}

// Reads just the first offset pair of each match, without building a vector for the groups as
// find_all does.
std::vector<Span> Pattern::find_all_spans(std::u32string_view text, Window window) const {
  std::vector<Span> spans;
  for_each_match(text, window, 0, [&](pcre2_match_data* data, int) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    spans.emplace_back(static_cast<std::ptrdiff_t>(ovector[0]), static_cast<std::ptrdiff_t>(ovector[1]));
  });
  return spans;
}

// `last` is where the text not yet handed out begins. Captured groups go between the pieces, unset
// ones as nullopt: (,)|; on "a,b;c" gives a, the comma, b, nullopt, c. Without a match the result
// is the whole text as one piece, and a maxsplit of 0 sets no bound.
std::vector<std::optional<std::u32string>> Pattern::split(std::u32string_view text, std::size_t maxsplit) const {
  std::vector<std::optional<std::u32string>> pieces;
  std::size_t last = 0;
  for_each_match(text, {}, maxsplit, [&](pcre2_match_data* data, int rc) {
    const MatchSpans spans = spans_of(data, rc, group_count());
    const auto start = static_cast<std::size_t>(spans[0].first);
    pieces.emplace_back(text.substr(last, start - last));
    for (std::size_t group = 1; group < spans.size(); ++group) {
      const auto [first, end] = spans[group];
      if (first < 0) {
        pieces.emplace_back(std::nullopt);
      } else {
        pieces.emplace_back(text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first)));
      }
    }
    last = static_cast<std::size_t>(spans[0].second);
  });
  pieces.emplace_back(text.substr(last));
  return pieces;
}

std::pair<std::u32string, std::size_t> Pattern::subn(std::u32string_view text, std::u32string_view replacement,
                                                     std::size_t count) const {
  // The template is parsed before the search starts, so a bad one throws even if nothing matches.
  // Like maxsplit, a count of 0 sets no bound.
  const Replacement parsed(replacement, *this);
  std::u32string out;
  std::size_t last = 0;
  std::size_t made = 0;
  for_each_match(text, {}, count, [&](pcre2_match_data* data, int rc) {
    const MatchSpans spans = spans_of(data, rc, group_count());
    out.append(text.substr(last, static_cast<std::size_t>(spans[0].first) - last));
    parsed.expand(text, spans, out);
    last = static_cast<std::size_t>(spans[0].second);
    ++made;
  });
  out.append(text.substr(last));
  return {std::move(out), made};
}

namespace {

// What the callout at the end of the traced code sees when the run reaches the known match end.
struct LastClosed {
  PCRE2_SIZE end;
  std::uint32_t group = 0;
  bool reached = false;
};

// A positive return makes PCRE2 fail at this point and try its next alternative; 0 lets the match
// finish. capture_last has to be read here, while the run is still going.
int record_last_closed(pcre2_callout_block* block, void* data) {
  auto* const trace = static_cast<LastClosed*>(data);
  // Only the run that ends where the match ended is the match: any other end backtracks.
  if (block->current_position != trace->end) return 1;
  trace->group = block->capture_last;
  trace->reached = true;
  return 0;
}

}  // namespace

// Runs the match again from its known start and notes which group closed last, or returns 0 if
// there is none. For ((a)b) on "ab" group 2 closes first and group 1 last, so the result is 1.
// `text` and `endpos` must be those of the original match.
std::size_t Pattern::last_index(std::u32string_view text, const MatchSpans& spans, std::size_t endpos) const {
  if (spans.size() != translation_.group_count + 1) {
    throw std::invalid_argument("a match of a pattern with " + std::to_string(translation_.group_count) +
                                " groups has " + std::to_string(translation_.group_count + 1) + " spans, not " +
                                std::to_string(spans.size()));
  }
  const auto [start, end] = spans[0];
  if (translation_.group_count == 0 || start < 0 || end < start) return 0;
  const std::optional<Window> checked = checked_window(text, Window{static_cast<std::size_t>(start), endpos});
  if (!checked || static_cast<std::size_t>(end) > checked->endpos) return 0;
  // Python counts the group whose closing parenthesis ran last, which spans alone cannot tell
  // where a group inside a lookahead closes before the text it covers is passed.
  LastClosed trace{static_cast<PCRE2_SIZE>(end)};
  // This form is anchored at the start only. The end is enforced by the callout, so one compiled
  // form serves matches from search, match and fullmatch.
  const Code& traced = code(Anchor::kTraced);
  pcre2_match_data* const data = thread_match_data(static_cast<std::uint32_t>(group_count() + 1));
  int rc = 0;
  {
    // The callout goes onto the same thread context that run_match fetches for itself. The block
    // ends before the error handling, so the callout is gone by the time anything throws.
    const CalloutScope callout(thread_match_context(), record_last_closed, &trace);
    rc = run_match(traced.handle, text, checked->endpos, checked->pos, PCRE2_NO_UTF_CHECK, data);
  }
  if (rc == PCRE2_ERROR_NOMATCH) return 0;
  if (rc < 0) throw_match_error(rc, pattern_);
  return trace.reached ? trace.group : 0;
}

void set_match_memory_limit(std::size_t bytes) {
  if (bytes < 1024 * 1024) {
    throw std::invalid_argument("the match memory limit must be at least 1 MiB (1048576 bytes), got " +
                                std::to_string(bytes));
  }
  match_memory_limit_bytes.store(bytes, std::memory_order_relaxed);
}

std::size_t match_memory_limit() noexcept { return match_memory_limit_bytes.load(std::memory_order_relaxed); }

}  // namespace kavo::text
