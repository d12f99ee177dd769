/*
 * Rewrites a Python regular expression as PCRE2 source that behaves the same, or throws
 * PatternError where that cannot be done. Translator reads the pattern once by recursive descent:
 * run handles leading flags, then parse_alternation, parse_sequence and parse_item call each other
 * through the groups and append to out_. Scope holds the flags in force at the current place and
 * decides how literals, classes and boundaries are spelled. The result also carries group names
 * and parents, compile options, and hints on when PCRE2's start optimisation must be off.
 */
#include "kavo/text/translate.hpp"

#include <pcre2.h>
#include <utf8proc.h>

#include <algorithm>
#include <optional>

#include "kavo/text/code_point_set.hpp"
#include "kavo/text/pattern_error.hpp"
#include "kavo/text/utf32.hpp"

namespace kavo::text {

namespace {

// At most one of these may be in force; parse_inline_flags uses the mask to spot two in one group.
constexpr std::uint32_t kTypeFlags = kAscii | kLocale | kUnicode;
constexpr std::uint64_t kMaxRepeat = 0xFFFFFFFFull;
// Groups nest by recursion; PCRE2 refuses deeper nesting than this anyway.
constexpr std::size_t kMaxNesting = 250;
// PCRE2 reports at most 65535 offset pairs, the whole match's among them.
constexpr std::size_t kMaxGroups = 65534;

// Python's IGNORECASE treats i, I, dotless i and dotted capital I as one letter;
// PCRE2's case folding does not.
constexpr char32_t kIFamily[] = {U'I', U'i', 0x130, 0x131};

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_octal_digit(char32_t c) { return c >= U'0' && c <= U'7'; }
bool is_i_family(char32_t c) { return std::find(std::begin(kIFamily), std::end(kIFamily), c) != std::end(kIFamily); }
bool is_verbose_space(char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r'); }
bool is_category_escape(char32_t c) { return std::u32string_view(U"dDsSwW").find(c) != std::u32string_view::npos; }

// Returns -1 for anything that is not a hex digit, which hex_escape reports as an incomplete
// escape.
int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return -1;
}

// Letters, letter numbers and the underscore may stand anywhere, while digits, marks and
// connectors may not come first: "a1" passes, "1a" does not. The empty name fails, which
// parse_conditional relies on when it goes on to try a number.
bool is_identifier(std::u32string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char32_t c = name[i];
    if (c == U'_') continue;
    if (!utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(c))) return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
      case UTF8PROC_CATEGORY_LU:
      case UTF8PROC_CATEGORY_LL:
      case UTF8PROC_CATEGORY_LT:
      case UTF8PROC_CATEGORY_LM:
      case UTF8PROC_CATEGORY_LO:
      case UTF8PROC_CATEGORY_NL:
        continue;
      case UTF8PROC_CATEGORY_MN:
      case UTF8PROC_CATEGORY_MC:
      case UTF8PROC_CATEGORY_ND:
      case UTF8PROC_CATEGORY_PC:
        if (i > 0) continue;
        return false;
      default:
        return false;
    }
  }
  return true;
}

// 0 means the letter is no flag, and callers use it as that test.
std::uint32_t flag_of(char32_t letter) {
  switch (letter) {
    case U'a': return kAscii;
    case U'i': return kIgnoreCase;
    case U'L': return kLocale;
    case U'm': return kMultiline;
    case U's': return kDotAll;
    case U'u': return kUnicode;
    case U'x': return kVerbose;
    default: return 0;
  }
}

// The do loop makes 0 come out as "0". Going through a number also drops leading zeros, so a
// minimum written 007 becomes 7.
std::u32string number_text(std::uint64_t n) {
  std::u32string digits;
  do {
    digits.insert(digits.begin(), static_cast<char32_t>(U'0' + n % 10));
    n /= 10;
  } while (n != 0);
  return digits;
}

// The flags in effect at one point of the pattern.
struct Scope {
  bool ignorecase = false;
  bool multiline = false;
  bool dotall = false;
  bool verbose = false;
  bool ascii = false;

  static Scope from(std::uint32_t flags) {
    // Filled by position, so the order here must follow the order of the fields above.
    return {(flags & kIgnoreCase) != 0, (flags & kMultiline) != 0, (flags & kDotAll) != 0,
            (flags & kVerbose) != 0, (flags & kAscii) != 0};
  }
  // ASCII-only case folding is spelled out in classes, so PCRE2 folds only in Unicode mode.
  bool pcre2_caseless() const { return ignorecase && !ascii; }
};

struct InlineFlags {
  std::uint32_t add = 0;
  std::uint32_t remove = 0;
  // True for the form (?i), which applies to the whole pattern, and false for (?i:...), which
  // applies to its group.
  bool global = false;
};

// What the last item of a sequence was, for Python's rules on quantifiers.
enum class Item { kNone, kAssertion, kAtom, kRepeat, kUnchanged };

// One member of a character class: a code point, or a category such as \d.
struct ClassItem {
  // At most one of the three is filled. Readers test `literal` first, then `set`, and otherwise
  // take `token`, a PCRE2 escape that goes into the output as it is.
  std::optional<char32_t> literal;
  // Points to one of the shared static sets, so it does not go stale.
  const CodePointSet* set = nullptr;
  std::u32string_view token;
};

class Translator {
 public:
  Translator(std::u32string_view source, std::uint32_t flags) : src_(source), flags_(flags) {}

  // Can run once per object, as it moves the output and the result out at the end.
  Translation run() {
    check_flags(flags_);
    scope_ = Scope::from(flags_);
    parse_global_flags();
    scope_ = Scope::from(flags_);
    parse_alternation();
    // parse_alternation stops at a closing parenthesis without reading it. Inside a group the
    // caller takes it; here no group is open to claim it.
    if (!at_end()) fail("unbalanced parenthesis");
    // A conditional may name a group by number before that group appears, so these numbers can be
    // checked only when the total is known.
    for (const std::size_t group : condition_refs_) {
      if (group > result_.group_count) fail("invalid group reference " + std::to_string(group));
    }
    result_.pcre2 = std::move(out_);
    result_.flags = (flags_ & kAscii) ? flags_ : (flags_ | kUnicode);
    // Scoped groups have restored scope_ by now, so it holds the flags of the whole pattern. Their
    // own changes are already in the output as (?i:...) and the like.
    if (scope_.pcre2_caseless()) result_.compile_options |= PCRE2_CASELESS;
    if (scope_.multiline) result_.compile_options |= PCRE2_MULTILINE;
    if (scope_.dotall) result_.compile_options |= PCRE2_DOTALL;
    return std::move(result_);
  }

 private:
  std::u32string_view src_;
  // Index of the next character to read.
  std::size_t pos_ = 0;
  std::uint32_t flags_;
  Scope scope_;
  std::u32string out_;
  Translation result_;
  // Numbers of the capturing groups now open, innermost last; the last one becomes the parent of
  // the next group.
  std::vector<std::size_t> open_groups_;
  // Whether a group has been closed, indexed by its number. The entry for 0 only keeps index and
  // number equal.
  std::vector<bool> closed_{false};
  std::vector<std::size_t> condition_refs_;
  // Raised and lowered by Nesting alone; it bounds the recursion and with it the use of the call
  // stack.
  std::size_t depth_ = 0;

  // Counts one level of group nesting while it is open.
  class Nesting {
   public:
    explicit Nesting(Translator& translator) : translator_(translator) {
      if (++translator_.depth_ > kMaxNesting) {
        translator_.fail("groups are nested more than " + std::to_string(kMaxNesting) + " levels deep");
      }
    }
    ~Nesting() { --translator_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    Translator& translator_;
  };

  bool at_end() const { return pos_ >= src_.size(); }
  char32_t next() {
    if (at_end()) fail("unexpected end of pattern");
    return src_[pos_++];
  }
  // Moves on only if the next character is the expected one, so it can be used to test for
  // optional syntax.
  bool accept(char32_t c) {
    if (at_end() || src_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // pos_ usually stands behind the character that caused the error, since characters are consumed
  // before they are judged.
  [[noreturn]] void fail(const std::string& message) const {
    throw PatternError(message + " at position " + std::to_string(pos_) + " in pattern '" +
                       pattern_excerpt(src_) + "'");
  }

  // Out of line: the message would otherwise widen every frame of the group recursion.
  [[noreturn, gnu::noinline]] void fail_too_many_groups() const {
    fail("the pattern has more than " + std::to_string(kMaxGroups) +
         " capturing groups; use (?:...) for groups whose text is not needed");
  }

  void check_flags(std::uint32_t flags) const {
    if (flags & kLocale) fail("cannot use LOCALE flag with a str pattern");
    if (flags & (kDebug | kTemplate)) fail("the DEBUG and TEMPLATE flags are not supported");
    if (flags & ~(kIgnoreCase | kMultiline | kDotAll | kUnicode | kVerbose | kAscii)) {
      fail("unknown flag bits " + std::to_string(flags));
    }
    // Called again after each leading flag group, so (?u) in a pattern that was given the ASCII
    // flag fails too.
    if ((flags & kAscii) && (flags & kUnicode)) fail("ASCII and UNICODE flags are incompatible");
  }

  // Python takes inline flags as global only before the first item of the pattern.
  void parse_global_flags() {
    while (true) {
      // Tested anew on each round, as the group just read may have switched verbose mode on: in
      // "(?x) (?i)a" the space is skipped and both groups count as leading.
      if (scope_.verbose) skip_verbose_space();
      if (src_.substr(pos_, 3) == U"(?#") {
        pos_ += 3;
        skip_comment_group();
        continue;
      }
      if (src_.substr(pos_, 2) != U"(?" || pos_ + 2 >= src_.size()) return;
      const char32_t first = src_[pos_ + 2];
      if (flag_of(first) == 0 && first != U'-') return;
      const std::size_t start = pos_;
      pos_ += 3;
      const InlineFlags flags = parse_inline_flags(first);
      // A group like (?i:a) is an ordinary item. The position goes back to its parenthesis so that
      // parse_group reads it in full.
      if (!flags.global) {
        pos_ = start;
        return;
      }
      flags_ |= flags.add;
      check_flags(flags_);
      scope_ = Scope::from(flags_);
    }
  }

  void skip_verbose_space() {
    while (!at_end()) {
      if (is_verbose_space(src_[pos_])) {
        ++pos_;
      } else if (src_[pos_] == U'#') {
        skip_line_comment();
      } else {
        return;
      }
    }
  }

  void skip_line_comment() {
    while (!at_end()) {
      const char32_t c = src_[pos_++];
      if (c == U'\n') return;
      // A backslash takes the next character with it, so one in front of a line end keeps the
      // comment open.
      if (c == U'\\') next();
    }
  }

  void skip_comment_group() {
    while (true) {
      if (at_end()) fail("missing ), unterminated comment");
      const char32_t c = src_[pos_++];
      if (c == U')') return;
      // An escaped parenthesis does not close the comment. A backslash as the last character fails
      // in next().
      if (c == U'\\') next();
    }
  }

  // `c` is the first character after "(?", already consumed by the caller. On return the closing
  // ")" or ":" has been consumed as well, and `global` tells which of the two it was.
  InlineFlags parse_inline_flags(char32_t c) {
    InlineFlags flags;
    if (c != U'-') {
      while (true) {
        if (c == U'L') fail("bad inline flags: cannot use 'L' flag with a str pattern");
        flags.add |= flag_of(c);
        const std::uint32_t type = flags.add & kTypeFlags;
        // type & (type - 1) clears the lowest set bit, so something remains only if two different
        // type flags are present: "aa" passes, "au" fails.
        if (type != 0 && (type & (type - 1)) != 0) {
          fail("bad inline flags: flags 'a', 'u' and 'L' are incompatible");
        }
        if (at_end()) fail("missing -, : or )");
        c = src_[pos_++];
        if (c == U')' || c == U'-' || c == U':') break;
        if (flag_of(c) == 0) fail(is_ascii_letter(c) ? "unknown flag" : "missing -, : or )");
      }
    }
    if (c == U')') {
      flags.global = true;
      return flags;
    }
    if (c == U'-') {
      if (at_end()) fail("missing flag");
      c = src_[pos_++];
      if (flag_of(c) == 0) fail(is_ascii_letter(c) ? "unknown flag" : "missing flag");
      // A removal ends only with ":", so (?-i) fails with "missing :": flags can be turned off for
      // a group but not for the whole pattern.
      while (true) {
        if (flag_of(c) & kTypeFlags) fail("bad inline flags: cannot turn off flags 'a', 'u' and 'L'");
        flags.remove |= flag_of(c);
        if (at_end()) fail("missing :");
        c = src_[pos_++];
        if (c == U':') break;
        if (flag_of(c) == 0) fail(is_ascii_letter(c) ? "unknown flag" : "missing :");
      }
    }
    if (flags.add & flags.remove) fail("bad inline flags: flag turned on and off");
    return flags;
  }

  void parse_alternation() {
    parse_sequence();
    while (accept(U'|')) {
      out_ += U'|';
      parse_sequence();
    }
  }

  // Reads items until "|", ")" or the end, none of which it consumes. `last` and `last_start` tell
  // a following quantifier what it applies to and where that item's output begins.
  void parse_sequence() {
    Item last = Item::kNone;
    std::size_t last_start = out_.size();
    while (!at_end() && src_[pos_] != U'|' && src_[pos_] != U')') {
      const char32_t c = src_[pos_++];
      // Skipped without touching `last`, so in verbose mode "a +" still repeats the a.
      if (scope_.verbose && is_verbose_space(c)) continue;
      if (scope_.verbose && c == U'#') {
        skip_line_comment();
        continue;
      }
      const std::size_t start = out_.size();
      const Item item = parse_item(c, last, last_start);
      // A comment group leaves no output: in "a(?#x)*" the star applies to the a.
      if (item == Item::kUnchanged) continue;
      // A repeat stays with the item it repeats.
      if (item != Item::kRepeat) last_start = start;
      last = item;
    }
  }

  // `last_start`: where the output of the last item begins, for a quantifier to wrap it.
  Item parse_item(char32_t c, Item last, std::size_t last_start) {
    switch (c) {
      case U'\\':
        return parse_escape();
      case U'[':
        // The opening bracket is consumed already, so parse_class starts at the first member or at
        // "^".
        parse_class();
        return Item::kAtom;
      case U'(':
        return parse_group();
      case U'.':
        out_ += U'.';
        return Item::kAtom;
      case U'^':
      case U'$':
        // PCRE2's JIT misplaces the start of a match where "^" follows an item
        // that can be empty: "(?:.|)x*^" finds nothing in "a".
        if (c == U'^' && last != Item::kNone) result_.misleads_start_optimisation = true;
        out_ += c;
        return Item::kAssertion;
      case U'*':
      case U'+':
      case U'?':
      case U'{':
        return parse_repeat(c, last, last_start);
      default:
        // A stray "]" or "}" comes here too and is written as a hex escape, so PCRE2 cannot read
        // it as syntax.
        emit_literal(c);
        return Item::kAtom;
    }
  }

  // The rest of "(?>" + group + repeat + ")". PCRE2 does not backtrack into a repeat
  // before an atomic group whose group may be repeated no times ("[ab]*(?>(c)*)b"
  // misses "ab"), so those repeats take forms it handles: a possessive star inside,
  // or one to n times with an empty alternative. The group cannot match empty here.
  // (Python's re and PCRE2 differ on atomic groups written as such in the same way.)
  static std::u32string atomic_group_repeat(const std::u32string& quantifier) {
    if (quantifier == U"*" || quantifier == U"{0,}") return U"*+)";
    if (quantifier == U"?") return U"|)";
    // For "{0,3}" substr(3) is "3}", so (a){0,3}+ ends up as (?>(a){1,3}|), where the empty branch
    // stands for no repetition.
    if (quantifier.starts_with(U"{0,")) return U"{1," + quantifier.substr(3) + U"|)";
    return quantifier + U")";
  }

  [[gnu::noinline]] Item parse_repeat(char32_t c, Item last, std::size_t last_start) {
    std::u32string quantifier(1, c);
    if (c == U'{') {
      const std::optional<std::u32string> braces = parse_braces();
      // Braces that are no quantifier, as in "a{x}", make "{" a literal; parse_braces has put the
      // position back right behind it.
      if (!braces) {
        emit_literal(U'{');
        return Item::kAtom;
      }
      quantifier = *braces;
    }
    if (last == Item::kNone || last == Item::kAssertion) fail("nothing to repeat");
    if (last == Item::kRepeat) fail("multiple repeat");
    const bool lazy = !at_end() && src_[pos_] == U'?';
    const bool possessive = !at_end() && src_[pos_] == U'+';
    if (quantifier == U"{0}" || quantifier == U"{0,0}") {
      // PCRE2 lets a group repeated no times steer where matches start; this
      // form matches the empty string alike and leaves its groups unset.
      if (lazy || possessive) ++pos_;
      // "a{0}" becomes "(?:(?!)a)?". The (?!) always fails, so the optional group is skipped, but
      // a capturing group inside still counts and later group numbers stay right.
      out_.insert(last_start, U"(?:(?!)");
      out_ += U")?";
      return Item::kRepeat;
    }
    // Plain repeats are those taken to act alike in both engines even around an item that can be
    // empty: "?", a fixed count, and "*" or "+" over an item without a capture. So (?:a|)* and
    // (a|)? are accepted if greedy, while (a|)* and (?:a|){2,5} go on to the test for emptiness
    // and are refused.
    const bool plain = quantifier == U"?" || is_fixed_count(quantifier) ||
                       (quantifier.size() == 1 && !holds_capture(out_.substr(last_start)));
    if ((lazy || possessive || !plain) && out_[last_start] == U'(' && can_match_empty(out_.substr(last_start))) {
      fail("a group that can match the empty string cannot take the repeat " + to_utf8(quantifier) +
           (lazy ? "?" : possessive ? "+" : "") +
           ": PCRE2 and Python's re end its empty repetitions differently and would give other groups or "
           "spans; make the group match at least one character, or use a greedy ?");
    }
    if (accept(U'?')) {
      quantifier += U'?';
    } else if (accept(U'+')) {
      // PCRE2's JIT keeps a capture of a possessive repeat that later fails; an
      // atomic group is the same repeat and drops it.
      const bool group = out_[last_start] == U'(';
      // `group` has to be read before this insertion, because afterwards the character at
      // last_start is "(" in any case. "a*+" becomes "(?>a*)", and "(a)*+" becomes "(?>(a)*+)".
      out_.insert(last_start, U"(?>");
      out_ += group ? atomic_group_repeat(quantifier) : quantifier + U")";
      // The JIT takes a wrong first character for an atomic group that may match empty.
      if (quantifier == U"*" || quantifier == U"?" || quantifier.starts_with(U"{0")) {
        result_.misleads_start_optimisation = true;
      }
      return Item::kRepeat;
    }
    out_ += quantifier;
    return Item::kRepeat;
  }

  // "{n}" or "{n,n}": no choice of how often to repeat.
  static bool is_fixed_count(std::u32string_view quantifier) {
    // Compares the text on both sides of the comma: "{2,2}" has 2 and 2 and is fixed, "{2,}" has 2
    // and nothing and is not. The maximum keeps its written form, so "{2,02}" counts as not fixed.
    if (quantifier.front() != U'{') return false;
    const std::size_t comma = quantifier.find(U',');
    if (comma == std::u32string_view::npos) return true;
    return quantifier.substr(1, comma - 1) == quantifier.substr(comma + 1, quantifier.size() - comma - 2);
  }

  // Whether translated text opens a capturing group: PCRE2 drops what the
  // group captured in a repetition it backtracks out of, Python keeps it.
  static bool holds_capture(std::u32string_view text) {
    // Works on translated text, in which a literal parenthesis is a hex escape and a named group
    // is a bare "(". Escapes and the contents of classes are stepped over.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == U'\\') {
        ++i;
      } else if (text[i] == U'[') {
        for (++i; i < text.size() && text[i] != U']'; ++i) {
          if (text[i] == U'\\') ++i;
        }
      } else if (text[i] == U'(' && (i + 1 == text.size() || text[i + 1] != U'?')) {
        return true;
      }
    }
    return false;
  }

  // Whether a translated group may match the empty string, as PCRE2 compiles it
  // alone; a group that refers to others outside it counts as not empty.
  [[gnu::noinline]] static bool can_match_empty(std::u32string_view group) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* const code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(group.data()), group.size(),
                                           PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_CIRCUMFLEX, &error, &offset, nullptr);
    // A group that refers to one outside it fails to compile on its own and ends here.
    if (code == nullptr) return false;
    std::uint32_t min_length = 1;
    // PCRE2 gives a lower bound for the length, so 0 means that an empty match cannot be ruled
    // out, not that one is certain.
    pcre2_pattern_info(code, PCRE2_INFO_MINLENGTH, &min_length);
    pcre2_code_free(code);
    return min_length == 0;
  }

  // The quantifier after '{', or nothing when Python reads the brace as a literal.
  std::optional<std::u32string> parse_braces() {
    const std::size_t here = pos_;
    const auto digits = [this] {
      const std::size_t start = pos_;
      while (!at_end() && is_ascii_digit(src_[pos_])) ++pos_;
      return src_.substr(start, pos_ - start);
    };
    const std::u32string_view low = digits();
    const bool comma = accept(U',');
    // Without a comma the maximum is the minimum. "{,5}" leaves `low` empty and comes out as
    // "{0,5}", "{,}" becomes "{0,}", and "{}" is refused by the next test and read as literal
    // text.
    const std::u32string_view high = comma ? digits() : low;
    if (!accept(U'}') || (low.empty() && !comma && high.empty())) {
      pos_ = here;
      return std::nullopt;
    }
    const auto value = [this](std::u32string_view text) {
      std::uint64_t n = 0;
      for (const char32_t d : text) {
        n = n * 10 + (d - U'0');
        // Tested after each digit: n is below 2^32 before the next step, so n * 10 + 9 fits easily
        // in 64 bits however many digits follow.
        if (n >= kMaxRepeat) fail("the repetition number is too large");
      }
      return n;
    };
    const std::uint64_t min = low.empty() ? 0 : value(low);
    // Calling value on the maximum also checks its size, although its digits are copied to the
    // output as written.
    if (!high.empty() && value(high) < min) fail("min repeat greater than max repeat");
    std::u32string out = U"{" + number_text(min);
    if (comma) out += U"," + std::u32string(high);
    return out + U"}";
  }

  Item parse_escape() {
    if (at_end()) fail("bad escape (end of pattern)");
    const char32_t e = src_[pos_++];
    switch (e) {
      case U'A':
        out_ += U"\\A";
        return Item::kAssertion;
      case U'Z':
        // Python's \Z matches only at the very end of the text. That is \z in PCRE2, whose own \Z
        // also matches before a final newline.
        out_ += U"\\z";
        return Item::kAssertion;
      case U'b':
      case U'B':
        emit_boundary(e == U'b');
        return Item::kAssertion;
      default:
        break;
    }
    if (is_category_escape(e)) {
      emit_category(category(e));
      return Item::kAtom;
    }
    // Outside a class a nonzero digit may start a group reference, while \0 is always octal.
    if (is_ascii_digit(e) && e != U'0') return parse_group_reference_or_octal(e);
    if (e == U'0') {
      emit_literal(read_octal(0));
      return Item::kAtom;
    }
    emit_literal(escaped_literal(e, false));
    return Item::kAtom;
  }

  // An octal escape goes on for at most two more digits.
  char32_t read_octal(char32_t value) {
    for (int i = 0; i < 2 && !at_end() && is_octal_digit(src_[pos_]); ++i) value = value * 8 + (src_[pos_++] - U'0');
    return value;
  }

  Item parse_group_reference_or_octal(char32_t first) {
    std::size_t group = first - U'0';
    if (!at_end() && is_ascii_digit(src_[pos_])) {
      const char32_t second = src_[pos_++];
      // Three octal digits make a character, otherwise one or two digits name a group: \101 is
      // 1*64 + 0*8 + 1 = 65, the letter A, and \12 is group 12.
      if (is_octal_digit(first) && is_octal_digit(second) && !at_end() && is_octal_digit(src_[pos_])) {
        const char32_t value = (first - U'0') * 64 + (second - U'0') * 8 + (src_[pos_++] - U'0');
        if (value > 0377) fail("octal escape value outside of range 0-0o377");
        emit_literal(value);
        return Item::kAtom;
      }
      group = group * 10 + (second - U'0');
    }
    emit_group_reference(group);
    return Item::kAtom;
  }

  void emit_group_reference(std::size_t group) {
    // The group must have been opened before this point, and the next test demands that it has
    // been closed as well. The order matters, as closed_ has entries only for groups already
    // counted.
    if (group > result_.group_count) fail("invalid group reference " + std::to_string(group));
    if (!closed_[group]) fail("cannot refer to an open group");
    // In this mode case is folded by writing both letters into a class. The text of a reference is
    // not known until the match, so it cannot be spelled out that way.
    if (scope_.ignorecase && scope_.ascii) {
      fail("a group reference under IGNORECASE with ASCII has no PCRE2 form; drop one of the flags");
    }
    // The braces keep a following digit out of the number: (?P=x)1 for group 1 gives \g{1}1.
    out_ += U"\\g{" + number_text(group) + U"}";
  }

  // The code point of an escape that stands for one character (not \d, \b, groups).
  char32_t escaped_literal(char32_t e, bool in_class) {
    switch (e) {
      case U'a': return 0x07;
      case U'f': return 0x0C;
      case U'n': return 0x0A;
      case U'r': return 0x0D;
      case U't': return 0x09;
      case U'v': return 0x0B;
      case U'\\': return U'\\';
      case U'x': return hex_escape(e, 2);
      case U'u': return hex_escape(e, 4);
      case U'U': return hex_escape(e, 8);
      case U'N': fail("\\N{...} is not supported; write the character itself or \\uXXXX");
      default: break;
    }
    // Outside a class \b is a word boundary and parse_escape has dealt with it; inside a class it
    // is a backspace.
    if (in_class && e == U'b') return 0x08;
    // Unknown letters and digits fail, including \8 in a class. Other characters stand for
    // themselves, so \. is a dot.
    if (is_ascii_letter(e) || is_ascii_digit(e)) fail(std::string("bad escape \\") + static_cast<char>(e));
    return e;
  }

  char32_t hex_escape(char32_t e, int length) {
    char32_t value = 0;
    // Exactly `length` digits are required: \x41 is 4*16 + 1 = 65 and \x4 fails. Eight digits just
    // fill the 32 bits, so the range can be tested after the loop.
    for (int i = 0; i < length; ++i) {
      const int digit = at_end() ? -1 : hex_value(src_[pos_]);
      if (digit < 0) fail(std::string("incomplete escape \\") + static_cast<char>(e));
      value = value * 16 + static_cast<char32_t>(digit);
      ++pos_;
    }
    if (value > 0x10FFFF) fail(std::string("bad escape \\") + static_cast<char>(e));
    return value;
  }

  // Under PCRE2_UCP \d and \w are Unicode classes, so ASCII mode replaces them with explicit sets.
  // \s and \S are written as sets in both modes, using Python's own list of whitespace.
  ClassItem category(char32_t e) const {
    const bool ascii = scope_.ascii;
    switch (e) {
      case U'd': return ascii ? ClassItem{{}, &ascii_digit(), {}} : ClassItem{{}, nullptr, U"\\d"};
      case U'D': return ascii ? ClassItem{{}, &complement_of(ascii_digit()), {}} : ClassItem{{}, nullptr, U"\\D"};
      case U'w': return ascii ? ClassItem{{}, &ascii_word(), {}} : ClassItem{{}, nullptr, U"\\w"};
      case U'W': return ascii ? ClassItem{{}, &complement_of(ascii_word()), {}} : ClassItem{{}, nullptr, U"\\W"};
      case U's': return {{}, ascii ? &ascii_space() : &python_space(), {}};
      default: return {{}, &complement_of(ascii ? ascii_space() : python_space()), {}};
    }
  }

  static const CodePointSet& complement_of(const CodePointSet& set) {
    static const CodePointSet not_ascii_digit = ascii_digit().complement();
    static const CodePointSet not_ascii_word = ascii_word().complement();
    static const CodePointSet not_ascii_space = ascii_space().complement();
    static const CodePointSet not_python_space = python_space().complement();
    // Sets are told apart by address, which works because each accessor returns the same static
    // object. Any other set would get the complement of python_space, so pass only these four.
    if (&set == &ascii_digit()) return not_ascii_digit;
    if (&set == &ascii_word()) return not_ascii_word;
    if (&set == &ascii_space()) return not_ascii_space;
    return not_python_space;
  }

  void emit_category(const ClassItem& item) {
    if (item.set == nullptr) {
      out_ += item.token;
      return;
    }
    out_ += U"[" + item.set->class_body() + U"]";
  }

  // Python's \B never matches in an empty string; ASCII mode needs an ASCII word.
  void emit_boundary(bool boundary) {
    // \A and \z hold together only in an empty text, so this lookahead rules out just that case.
    if (!boundary) out_ += U"(?!\\A\\z)";
    if (!scope_.ascii) {
      out_ += boundary ? U"\\b" : U"\\B";
      return;
    }
    const std::u32string word = U"[" + ascii_word().class_body() + U"]";
    const std::u32string before = U"(?<=" + word + U")";
    const std::u32string not_before = U"(?<!" + word + U")";
    const std::u32string after = U"(?=" + word + U")";
    const std::u32string not_after = U"(?!" + word + U")";
    // A boundary has a word character on exactly one side, a non-boundary on both or neither.
    // Between "a" and "é" there is a boundary here, as é is not in the ASCII set.
    out_ += boundary ? U"(?:" + before + not_after + U"|" + not_before + after + U")"
                     : U"(?:" + before + after + U"|" + not_before + not_after + U")";
  }

  void emit_literal(char32_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) fail("a lone surrogate cannot be matched; remove it from the pattern");
    // These are the letters whose case PCRE2 would not fold as Python does. In ASCII mode k
    // becomes [Kk]; in Unicode mode i becomes [Ii\x{130}\x{131}], and other letters are left to
    // PCRE2's caseless option.
    if (scope_.ignorecase && (scope_.ascii ? is_ascii_letter(c) : is_i_family(c))) {
      CodePointSet set;
      set.add(c);
      add_case_variants(set);
      out_ += U"[" + set.class_body() + U"]";
      return;
    }
    append_literal(out_, c);
  }

  // Covers only what PCRE2 does not fold itself: ASCII letters in ASCII mode, and the four forms
  // of i in Unicode mode. A set that holds none of them is left unchanged.
  void add_case_variants(CodePointSet& set) const {
    if (scope_.ascii) {
      if (set.intersects(U'a', U'z') || set.intersects(U'A', U'Z')) {
        for (char32_t c = U'a'; c <= U'z'; ++c) {
          const char32_t upper = c - U'a' + U'A';
          if (set.contains(c) || set.contains(upper)) {
            set.add(c);
            set.add(upper);
          }
        }
      }
      return;
    }
    const bool any = std::any_of(std::begin(kIFamily), std::end(kIFamily),
                                 [&set](char32_t c) { return set.contains(c); });
    if (!any) return;
    for (const char32_t c : kIFamily) set.add(c);
  }

  ClassItem class_member(char32_t c) {
    if (c != U'\\') return {c, nullptr, {}};
    if (at_end()) fail("bad escape (end of pattern)");
    const char32_t e = src_[pos_++];
    if (is_category_escape(e)) return category(e);
    // There are no group references in a class, so [\1] is the character with code 1. read_octal
    // takes up to two more digits, and three can exceed the range: \777 is 511 and fails.
    if (is_octal_digit(e)) {
      const char32_t value = read_octal(e - U'0');
      if (value > 0377) fail("octal escape value outside of range 0-0o377");
      return {value, nullptr, {}};
    }
    return {escaped_literal(e, true), nullptr, {}};
  }

  // Collects code points in `set` and the Unicode escapes in `tokens`, since \d or \w cannot be
  // listed there in Unicode mode. The set is written sorted and merged, whatever the order of the
  // members.
  void parse_class() {
    const bool negate = accept(U'^');
    CodePointSet set;
    std::u32string tokens;
    const auto add = [&](const ClassItem& item) {
      if (item.literal) {
        set.add(*item.literal);
      } else if (item.set != nullptr) {
        set.add(*item.set);
      } else {
        tokens += item.token;
      }
    };
    bool first = true;
    while (true) {
      if (at_end()) fail("unterminated character set");
      const char32_t c = src_[pos_++];
      // A "]" in first place is a literal, also after "^": []a] holds "]" and "a".
      if (c == U']' && !first) break;
      first = false;
      const ClassItem low = class_member(c);
      if (!accept(U'-')) {
        add(low);
        continue;
      }
      if (at_end()) fail("unterminated character set");
      const char32_t d = src_[pos_++];
      // A hyphen before the closing bracket is a literal, so [a-] holds "a" and "-".
      if (d == U']') {
        add(low);
        set.add(U'-');
        break;
      }
      const ClassItem high = class_member(d);
      // Both ends must be single characters in rising order, so [\d-z] and [z-a] fail.
      if (!low.literal || !high.literal || *high.literal < *low.literal) fail("bad character range");
      set.add(*low.literal, *high.literal);
    }
    // Done on the finished set and before negation, so ranges count too: [h-j] covers the i, and
    // [^k] in ASCII mode excludes K as well.
    if (scope_.ignorecase) add_case_variants(set);
    const std::u32string body = set.class_body() + tokens;
    if (body.empty()) {
      // Only surrogates, which no subject holds.
      out_ += negate ? U"(?s:.)" : U"(?!)";
      return;
    }
    out_ += (negate ? U"[^" : U"[") + body + U"]";
  }

  // The opening parenthesis is consumed already. Lookarounds count as atoms, unlike "^" or \b, so
  // parse_repeat does not turn a quantifier after them away as "nothing to repeat".
  Item parse_group() {
    if (!accept(U'?')) {
      parse_capture({});
      return Item::kAtom;
    }
    const char32_t c = next();
    switch (c) {
      case U'P':
        return parse_python_extension();
      case U':':
        parse_wrapped(U"(?:");
        return Item::kAtom;
      case U'>': {
        const std::size_t start = out_.size();
        parse_wrapped(U"(?>");
        if (can_match_empty(std::u32string_view(out_).substr(start))) result_.misleads_start_optimisation = true;
        return Item::kAtom;
      }
      case U'#':
        skip_comment_group();
        return Item::kUnchanged;
      case U'=':
        // Pattern's compile step looks for a wrong start position only in patterns with this mark.
        result_.has_lookahead = true;
        parse_wrapped(U"(?=");
        return Item::kAtom;
      case U'!':
        parse_wrapped(U"(?!");
        return Item::kAtom;
      case U'<': {
        const char32_t kind = next();
        if (kind != U'=' && kind != U'!') fail("unknown extension ?<" + to_utf8(std::u32string(1, kind)));
        parse_wrapped(kind == U'=' ? U"(?<=" : U"(?<!");
        return Item::kAtom;
      }
      case U'(':
        parse_conditional();
        return Item::kAtom;
      default:
        break;
    }
    if (flag_of(c) == 0 && c != U'-') fail("unknown extension ?" + to_utf8(std::u32string(1, c)));
    const InlineFlags flags = parse_inline_flags(c);
    // Leading flag groups were consumed by parse_global_flags, so one that is met here comes after
    // an item or inside a group.
    if (flags.global) fail("global flags not at the start of the expression");
    parse_scoped_flags(flags);
    return Item::kAtom;
  }

  Item parse_python_extension() {
    if (accept(U'<')) {
      const std::u32string name = read_name(U'>');
      const auto& names = result_.group_names;
      // Checked before parse_capture adds the name; after that the name would always be found.
      if (std::any_of(names.begin(), names.end(), [&](const auto& entry) { return entry.first == name; })) {
        fail("redefinition of group name '" + to_utf8(name) + "'");
      }
      parse_capture(name);
      return Item::kAtom;
    }
    if (accept(U'=')) {
      emit_group_reference(group_named(read_name(U')')));
      return Item::kAtom;
    }
    fail("unknown extension ?P" + (at_end() ? std::string() : to_utf8(src_.substr(pos_, 1))));
  }

  // Takes everything up to `terminator`, consumes that too, and returns a valid identifier or
  // throws.
  std::u32string read_name(char32_t terminator) {
    const std::size_t start = pos_;
    while (!at_end() && src_[pos_] != terminator) ++pos_;
    if (at_end()) fail("missing " + to_utf8(std::u32string(1, terminator)) + ", unterminated name");
    std::u32string name(src_.substr(start, pos_ - start));
    ++pos_;
    if (name.empty()) fail("missing group name");
    if (!is_identifier(name)) fail("bad character in group name '" + to_utf8(name) + "'");
    return name;
  }

  std::size_t group_named(const std::u32string& name) const {
    for (const auto& [known, index] : result_.group_names) {
      if (known == name) return index;
    }
    fail("unknown group name '" + to_utf8(name) + "'");
  }

  void parse_capture(const std::u32string& name) {
    if (result_.group_count == kMaxGroups) fail_too_many_groups();
    // Numbers go out at the opening parenthesis, from left to right, which is how PCRE2 numbers
    // the translated groups.
    const std::size_t group = ++result_.group_count;
    if (result_.group_parent.empty()) result_.group_parent.push_back(0);
    // Index 0 is the whole match and 0 as a value means no enclosing group: (a(b)) gives {0, 0,
    // 1}.
    result_.group_parent.push_back(open_groups_.empty() ? 0 : open_groups_.back());
    closed_.push_back(false);
    // Registered before the body is parsed, so a reference to the group from inside itself is
    // reported as an open group, not as an unknown name.
    if (!name.empty()) result_.group_names.emplace_back(name, group);
    open_groups_.push_back(group);
    // The name is left out of the PCRE2 source; references and conditionals are written with
    // numbers.
    parse_wrapped(U"(");
    open_groups_.pop_back();
    closed_[group] = true;
  }

  void parse_wrapped(std::u32string_view opening) {
    // Held until the closing parenthesis is read, so depth_ counts the groups around the text
    // being parsed.
    const Nesting nesting(*this);
    out_ += opening;
    parse_alternation();
    expect_close();
  }

  void expect_close() {
    if (!accept(U')')) fail("missing ), unterminated subpattern");
    out_ += U')';
  }

  void parse_conditional() {
    // Counted here because a conditional does not go through parse_wrapped.
    const Nesting nesting(*this);
    const std::size_t start = pos_;
    while (!at_end() && src_[pos_] != U')') ++pos_;
    if (at_end()) fail("missing ), unterminated name");
    const std::u32string name(src_.substr(start, pos_ - start));
    ++pos_;
    std::size_t group = 0;
    if (is_identifier(name)) {
      // A name must belong to a group already opened. A number may point ahead and is therefore
      // kept for run() to check.
      group = group_named(name);
    } else {
      if (name.empty() || !std::all_of(name.begin(), name.end(), is_ascii_digit)) {
        fail("bad character in group name '" + to_utf8(name) + "'");
      }
      for (const char32_t d : name) {
        group = group * 10 + (d - U'0');
        // This bound only stops the number from growing without end; run() compares it with the
        // real group count.
        if (group > 0xFFFF) fail("invalid group reference " + to_utf8(name));
      }
      if (group == 0) fail("bad group number");
      condition_refs_.push_back(group);
    }
    out_ += U"(?(" + number_text(group) + U")";
    // parse_sequence instead of parse_alternation, since a "|" at this level separates the two
    // branches and a second one is an error.
    parse_sequence();
    if (accept(U'|')) {
      out_ += U'|';
      parse_sequence();
      if (!at_end() && src_[pos_] == U'|') fail("conditional backref with more than two branches");
    }
    expect_close();
  }

  void parse_scoped_flags(const InlineFlags& flags) {
    const Scope outer = scope_;
    // Python's rule for type flags lets at most one of the two be added, so the order of these
    // lines does not matter.
    if (flags.add & kAscii) scope_.ascii = true;
    if (flags.add & kUnicode) scope_.ascii = false;
    const auto apply = [&](std::uint32_t flag, bool& field) {
      if (flags.add & flag) field = true;
      if (flags.remove & flag) field = false;
    };
    apply(kIgnoreCase, scope_.ignorecase);
    apply(kMultiline, scope_.multiline);
    apply(kDotAll, scope_.dotall);
    apply(kVerbose, scope_.verbose);
    std::u32string on;
    std::u32string off;
    const auto compare = [&](bool was, bool is, char32_t letter) {
      if (is && !was) on += letter;
      if (was && !is) off += letter;
    };
    // Only changes that PCRE2 has to know about are written. In a Unicode pattern with IGNORECASE,
    // (?a:k) becomes (?-i:[Kk]), as the class now does the folding. Verbose mode leaves no trace,
    // since the translator removes the spaces and comments itself.
    compare(outer.pcre2_caseless(), scope_.pcre2_caseless(), U'i');
    compare(outer.multiline, scope_.multiline, U'm');
    compare(outer.dotall, scope_.dotall, U's');
    parse_wrapped(U"(?" + on + (off.empty() ? U"" : U"-" + off) + U":");
    // Restored after the group has closed, so the text behind it is read with the outer flags
    // again.
    scope_ = outer;
  }
};

}  // namespace

Translation translate(std::u32string_view pattern, std::uint32_t flags) {
  return Translator(pattern, flags).run();
}

}  // namespace kavo::text
