#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::regulation {

class Engine;

// A place in a document: the index of its text and an offset in that text.
struct TextPosition {
  std::size_t text = 0;
  std::size_t offset = 0;
  auto operator<=>(const TextPosition&) const = default;
};

// One "Pasal N" with an ASCII number, wherever it stands, and how much it reads as a heading:
// what stands before it (`lead`) and after it (`follower`), positive for a heading's context,
// negative for a citation's.
struct ArticleCandidate {
  TextPosition at;
  std::int64_t value = 0;
  char32_t letter = U'\0';  // an inserted article's ("Pasal 81A"), or none
  int lead = 0;
  int follower = 0;
  bool line_start = false;
  // Never a heading: followed by "ayat", "huruf", "angka" or punctuation.
  bool excluded = false;
  // Followed by "Cukup jelas": an elucidation's article, a citation in the body.
  bool explained = false;
  // Where its clause starts (after a sentence or clause end), when no earlier candidate stands in it.
  std::optional<std::size_t> clause_start;
  // Another reading of the candidate before it, at the same place: "Pasal 1O" read as 10 after its
  // reading as article 1's inserted O. A chain takes at most one reading of a place.
  bool misread = false;
  // "Pasal Tunggal": a law's only article, I by number.
  bool single_article = false;
  int evidence(bool elucidation) const noexcept;
};

// Whether the text, blanks aside, ends where a citation goes on: a comma or a word such as "dalam"
// ("... sebagaimana dimaksud dalam" before "Pasal 44 Undang-Undang ..."). The article choice and the
// tagger both read it.
bool ends_as_citation_lead(std::u32string_view text);

// Whether a printed page number ("- 20 -") ends at `end`, blanks inside it allowed.
bool page_number_ends_at(std::u32string_view text, std::size_t end) noexcept;

// Where the whole text is a Roman article heading ("Pasal II.", "PASAL lI", a scan's "l" for an I read
// as one), its numeral in standard capitals ("II"); "Pasal Tunggal" reads as "I". A scan's numeral that
// may stand for two ("Pasal LI") reads as the one the article chain takes after article `previous` where it is
// that one (the next, or the one after it past a numeral printed twice).
std::optional<std::u32string> scanned_roman_heading(std::u32string_view text, std::int64_t previous = 0);
// Whether the text opens with the heading of a law's only article ("Pasal Tunggal", "Pasal tunggal.").
bool opens_with_single_article_heading(std::u32string_view text);

// Every article candidate of one text, in text order; a scanned number with capitals for digits
// ("1O", "1O1") is read as digits, after its reading as an inserted article's where it has one;
// `after_lead` when the text before it ends as a citation's lead, so that one at the text's start
// reads as a citation going on.
std::vector<ArticleCandidate> find_article_candidates(std::u32string_view text, std::size_t text_index,
                                                     bool after_lead = false);

// The best increasing chain 1..N over candidates in text order: each candidate adds its
// evidence, each article number the chain skips costs more than weak evidence. The indexes
// of the chosen candidates, ascending; O(n log n) in the candidates.
std::vector<std::size_t> choose_article_chain(std::span<const ArticleCandidate> candidates, bool elucidation);

// What a choice took inside one text, by offset in it, in ascending order: the chosen headings with
// their numbers and letters ('\0' for none), the chosen Roman headings, the line starts it refused,
// where the elucidation opens if there, and the first article printed in Arabic if there. Plain values, so that one choice follows its texts
// through the later cuts of a document.
struct HeadingMarks {
  struct Heading {
    std::size_t offset;
    std::int64_t value;
    char32_t letter;
    auto operator<=>(const Heading&) const = default;
  };
  std::vector<Heading> chosen;
  std::vector<std::size_t> roman;
  std::vector<std::size_t> refused;
  std::optional<std::size_t> elucidation;
  std::optional<std::size_t> first_in_arabic;  // also among the Roman headings
  bool empty() const noexcept {
    return chosen.empty() && roman.empty() && refused.empty() && !elucidation && !first_in_arabic;
  }
  auto operator<=>(const HeadingMarks&) const = default;
};

// The marks of a text moved onto its parts: pieces of the text in order, with only blanks left out
// between and inside them (a run of blanks in a part stands for any run in the text). A mark in the
// blanks between parts goes to the next part's start; a part that is no such piece gets none. One
// pass over the text.
std::vector<HeadingMarks> marks_onto_parts(std::u32string_view text, const HeadingMarks& marks,
                                           std::span<const std::u32string_view> parts);

// The article headings chosen over a whole document, once for the body and once for the
// elucidation, which opens at its heading after the body's last article.
class ArticleChoice {
 public:
  ArticleChoice(const Engine& engine, std::span<const std::u32string_view> texts);
  // The choice over the texts that `skip` leaves in (page furniture left out): no candidate stands in
  // a skipped text, and none reads the text before it across one.
  ArticleChoice(const Engine& engine, std::span<const std::u32string_view> texts, const std::vector<bool>& skip);
  // The choice a document's marks carry, one entry for each text.
  explicit ArticleChoice(std::span<const HeadingMarks> marks);

  // What the choice took inside a text.
  HeadingMarks marks_of(std::size_t text) const;

  // The first chosen heading with an Arabic number at or after `from` and before `to`.
  std::optional<TextPosition> next_chosen(TextPosition from, TextPosition to) const;
  // The first chosen Roman heading at or after `from` and before `to`.
  std::optional<TextPosition> next_chosen_roman(TextPosition from, TextPosition to) const;
  // Whether a heading, Arabic or Roman ("Pasal II", each the next by number), is chosen.
  bool chosen(TextPosition at) const;
  // Whether the choice took the place as a Roman article's: also the first article of a run printed from II
  // that is headed in Arabic ("Pasal 1." before "Pasal II.").
  bool chosen_as_roman(TextPosition at) const;
  // Where that first article headed in Arabic stands: the body's Roman I, and none of its Arabic articles, so
  // that the law it quotes numbers its own from 1. The tagger and the route ask this, none decides it again.
  std::optional<TextPosition> first_article_in_arabic() const noexcept { return first_in_arabic_; }
  // Whether the candidate is the reading of its place the choice took.
  bool took(const ArticleCandidate& candidate) const;
  // A heading at a line start that the choice left out while it chose another of the same number:
  // a citation, and the line continues the text before it.
  bool refused_line_start(TextPosition at) const;
  // Whether the body's articles are its Roman headings ("Pasal I." ... "Pasal IV."): the choice took one,
  // none of the Arabic headings it took comes before the first, and they are fewer than the Roman ones or
  // all stand before the last Roman one, so that they read as the articles a Roman one quotes.
  bool roman_numbered() const;
  // Whether a law numbered in Roman quotes the Arabic articles of another in its body, as one whose "Pasal I"
  // enacts an emergency law with the law's articles: the choice took Arabic headings inside its Roman articles.
  bool roman_quotes_articles() const;
  // Whether the choice took a Roman heading in the body.
  bool chose_roman() const;
  // Where the elucidation opens inside a text of the body (its heading not at the text's start).
  std::optional<std::size_t> elucidation_opens_in(std::size_t text) const;
  // Where the elucidation opens: at its heading's text, or inside a body text; none without one.
  std::optional<TextPosition> elucidation_opens() const noexcept { return elucidation_; }

 private:
  void choose(const Engine& engine, std::span<const std::u32string_view> texts);
  // Renumbers the texts: text `i` of the choice is text `index[i]`.
  void move_texts(std::span<const std::size_t> index);

  std::vector<TextPosition> chosen_;         // ascending
  std::vector<std::pair<std::int64_t, char32_t>> chosen_keys_;  // each chosen heading's number and letter
  std::vector<TextPosition> chosen_roman_;   // ascending
  std::vector<TextPosition> refused_lines_;  // ascending
  std::optional<TextPosition> inline_elucidation_;
  std::optional<TextPosition> elucidation_;
  std::optional<TextPosition> first_in_arabic_;
};

}  // namespace kavo::regulation
