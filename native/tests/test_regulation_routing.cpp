/*
 * Pins the damage checks on scanned regulation texts: similarity of words, misread headings, gaps
 * in chapter numbers and stray title characters. The heading-place tests run lay_out_headings,
 * which picks the sequence of article headings, and hand its layout with the annex flags to
 * place_headings, which gives each text its position relative to body, elucidation and annex. The
 * checker reads such a place from a CheckedElement to decide whether a damaged-looking heading
 * counts. The checker tests set places by hand or leave the defaults, so they do not depend on the
 * layout step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "kavo/regulation/routing/heading_places.hpp"
#include "kavo/regulation/routing/similarity.hpp"
#include "kavo/text/utf32.hpp"
#include "test_regulation_fixture.hpp"
#include "test_regulation_routing_fixture.hpp"

namespace kavo::regulation::routing {
namespace {

using fixture::checker;

// The chapter number is passed in, not read from the text, so a damaged heading such as " BAB Ix "
// can still carry the number 2.
CheckedElement chapter(std::u32string_view text, std::optional<std::int64_t> number) {
  return {text, true, false, number};
}

TEST(RegulationRoutingSimilarity, MatchesTheSequenceMatcherRatio) {
  // The ratio is twice the matched characters over both lengths: PENJE and ASAN match 9, so 2 * 9
  // / (11 + 10).
  EXPECT_DOUBLE_EQ(similarity_ratio(U"PENJEI,ASAN", U"PENJELASAN"), 18.0 / 21.0);
  // KAN is the longest block; left of it ME and then T match, so 2 * 6 / 20 = 0.6.
  EXPECT_DOUBLE_EQ(similarity_ratio(U"MENETAPKAN", U"MEMUTUSKAN"), 0.6);
  EXPECT_DOUBLE_EQ(similarity_ratio(U"", U""), 1.0);
  EXPECT_DOUBLE_EQ(similarity_ratio(U"abc", U""), 0.0);
  // The earliest longest block wins, so "ab" of "abxab" pairs with the first "ab".
  EXPECT_DOUBLE_EQ(similarity_ratio(U"abxab", U"ab"), 4.0 / 7.0);
}

TEST(RegulationRoutingSimilarity, PopularCharactersOfALongSecondStringAreDropped) {
  // The 250 'x' of b are popular: no block starts on them, but the block
  // "abc" still extends over the equal neighbours "xx".
  const std::u32string b = std::u32string(250, U'x') + U"abc";
  // The block "abc" grows left over two x, giving 5 matched characters. Without that growth it
  // would be 3.
  EXPECT_DOUBLE_EQ(similarity_ratio(U"xxabc", b), 2.0 * 5.0 / (5.0 + 253.0));
  // Left of "abc" nothing anchors a block, yet the empty block at the start
  // of that range extends over "xx" too, as difflib's does.
  EXPECT_DOUBLE_EQ(similarity_ratio(U"xxyabc", b), 2.0 * 5.0 / (6.0 + 253.0));
}

struct GluedCase {
  std::u32string_view text;
  std::optional<GluedKind> kind;
};

TEST(RegulationRoutingChecker, ClassifiesGluedArticleHeaders) {
  constexpr auto R = GluedKind::kRoman;
  constexpr auto N = GluedKind::kNumeral;
  // The token after the keyword decides. "di" consists only of Roman numeral letters when case is
  // ignored, so it counts as a damaged Roman number, while "tersebut" does not and holds no digit.
  // "5a" holds a digit but fails the header pattern, which takes a directly attached suffix only
  // as a capital. "Pasal5" passes, because that pattern lets the blank be missing.
  const GluedCase cases[] = {
      {U"Pasall", R},         {U"PasalI", R},          {U"Pasal ll", R},       {U"Pasal di", R},
      {U"Pasal 5a", N},       {U"Pasal 5.", std::nullopt}, {U"Pasal 1l", N},     {U"Pasal 5A1", N},
      {U"PASAL 5", std::nullopt}, {U"pasal 5", N},     {U"Pasal 5a.", N},         {U"Pasal I", std::nullopt}, {U"Pasal 5", std::nullopt},
      {U"Pasal5", std::nullopt}, {U"Pasal 5A", std::nullopt}, {U"Pasal tersebut", std::nullopt},
      {U"Pasal 5 ayat (1)", std::nullopt},
  };
  for (const auto& [text, kind] : cases) {
    EXPECT_EQ(checker().classify_glued_pasal(text), kind) << text::to_utf8(text);
  }
}

struct ContinuationCase {
  std::u32string_view previous;
  bool previous_is_heading;
  bool flagged;
};

// "Pasal 4a." may be the end of a sentence wrapped from the element before. An open phrase such as
// "dalam", "dan" or a trailing comma marks it as a reference; a full stop, colon, semicolon,
// heading, line in capitals or blank text does not, so the damaged header is then reported.
TEST(RegulationRoutingChecker, AReferenceEndingTheSentenceBeforeIsNoDamage) {
  const ContinuationCase cases[] = {
      {U"sebagaimana dimaksud dalam", false, false},
      {U"dimaksud dalam Pasal 20 dan", false, false},
      {U"diatur dalam peraturan ini,", false, false},
      {U"berlaku sejak diundangkan.", false, true},
      {U"Menetapkan:", false, true},
      {U"perlu diatur;", false, true},
      {U"Direktorat Jenderal Kesehatan", true, true},
      {U"KETENTUAN UMUM", false, true},
      {U"Pasal 3a", false, true},
      {U"  ", false, true},
  };
  for (const auto& [previous, heading, flagged] : cases) {
    CheckedElement before{previous, false, false, std::nullopt};
    before.is_heading = heading;
    const std::vector<CheckedElement> elements = {before, {U"Pasal 4a.", false, false, std::nullopt}};
    const auto findings = checker().find_glued_pasal_headers(elements);
    // Only index 1 is looked for, since the previous text can be a damaged header of its own, as
    // "Pasal 3a" is.
    const bool found = std::any_of(findings.begin(), findings.end(), [](const auto& f) { return f.element_index == 1; });
    EXPECT_EQ(found, flagged) << text::to_utf8(previous);
  }
  // With no element before it there is no sentence to continue, so the header is flagged.
  EXPECT_EQ(checker().find_glued_pasal_headers(std::vector<CheckedElement>{{U"Pasal 4a.", false, false, std::nullopt}}).size(), 1u);
}

TEST(RegulationRoutingChecker, ArticlesInsertedByAnAmendingArticleAreNoDamage) {
  const auto body = [](std::u32string_view text) { return CheckedElement{text, false, false, std::nullopt}; };
  CheckedElement own_heading = body(U"Pasal 2.");
  own_heading.is_heading = true;
  // The announcement at index 0 covers the inserted articles at 1 and 3. The document's own
  // heading at 4 ends that cover, so 6 is flagged. "Menetapkan:" also ends in a colon but
  // announces no insertion, so 8 is flagged too.
  const std::vector<CheckedElement> elements = {
      body(U"Ordonansi Cukai Tembakau ditambah lagi sebagai berikut:"), body(U"Pasal 4a."), body(U"Isi."),
      body(U"Pasal 4b."), own_heading, body(U"Isi."), body(U"Pasal 4c."), body(U"Menetapkan:"), body(U"Pasal 7a")};
  std::vector<std::size_t> flagged;
  for (const auto& finding : checker().find_corruption(elements, U"", U"").glued_pasal) {
    flagged.push_back(finding.element_index);
  }
  EXPECT_EQ(flagged, (std::vector<std::size_t>{6, 8}));
  // The exemption belongs to the glued-header search itself, so calling it directly gives the same
  // two findings as the full check.
  EXPECT_EQ(checker().find_glued_pasal_headers(elements).size(), 2u);
}

struct ChapterCase {
  std::u32string_view text;
  std::optional<std::u32string> full_token;  // none: no finding
  std::optional<std::u32string> matched_token;
};

TEST(RegulationRoutingChecker, CorruptedChapterHeaders) {
  const std::optional<std::u32string> none;
  // The matched token is the run of capital Roman letters that opens the full token: "Ix" gives I,
  // and "IXKETENTUAN" gives IX because K is no numeral. "ini" opens with no such letter, so the
  // finding has no matched token. An inserted chapter such as IVA and an Arabic number such as 1
  // are valid, and dots after the numeral are not part of the token.
  const ChapterCase cases[] = {
      {U"BAB Ix", U"Ix", U"I"},     {U"BAB IXKETENTUAN", U"IXKETENTUAN", U"IX"},
      {U"Bab I", none, none},       {U"Bab ini mengatur", U"ini", none},
      {U"Bab  I.", none, none},     {U"Bab Ix", U"Ix", U"I"},
      {U"BAB I\u2026.", none, none}, {U"BAB II\u2026 BAB II PEMBENTUKAN", none, none},
      {U"BAB IX", none, none},      {U"BAB IX KETENTUAN UMUM", none, none},
      {U"BAB IVA", none, none},     {U"BAB 1", none, none},
      {U"Bab IV", none, none},      {U"BAB", none, none},
  };
  for (const auto& [text, full_token, matched_token] : cases) {
    const std::vector<CheckedElement> elements = {{text, false, false, std::nullopt}};
    const auto findings = checker().find_corrupted_chapter_headers(elements);
    // The assertion ends the test on a wrong count, so findings[0] below is not read from an empty
    // vector.
    ASSERT_EQ(findings.size(), full_token ? 1u : 0u) << text::to_utf8(text);
    if (!full_token) continue;
    EXPECT_EQ(findings[0].full_token, *full_token) << text::to_utf8(text);
    EXPECT_EQ(findings[0].matched_token, matched_token) << text::to_utf8(text);
  }
}

struct KeywordCase {
  std::u32string_view word;
  std::optional<std::size_t> keyword;  // 0 PENJELASAN, 1 MEMUTUSKAN
};

TEST(RegulationRoutingChecker, NearMissKeywords) {
  // Similarity alone does not decide: PENJELASANNYA scores 20/23 against PENJELASAN, more than the
  // 18/21 of PENJEI,ASAN, and is still not reported. An exact keyword is no near miss either,
  // although PENJELASAN differs by one letter from PENDJELASAN, the third keyword of the fixture.
  const KeywordCase cases[] = {
      {U"PENJEI,ASAN", 0}, {U"MEMUTUSKN", 1},  {U"PENJELAS", 0},         {U"PENJELASAN", std::nullopt},
      {U"MEMUTUSKAN", std::nullopt}, {U"PENJELASANNYA", std::nullopt}, {U"Penjelasan", std::nullopt},
      {U"MENETAPKAN", std::nullopt}, {U"", std::nullopt},
  };
  for (const auto& [word, keyword] : cases) {
    EXPECT_EQ(checker().match_scan_error_keyword(word), keyword) << text::to_utf8(word);
  }
}

TEST(RegulationRoutingChecker, ChapterHeadersGapsAndFurniture) {
  // The tagged numbers run 1, 2, 5, so exactly 3 and 4 are missing. The damaged heading still
  // supplies 2 and opens no gap of its own.
  std::vector<CheckedElement> elements = {chapter(U"BAB I", 1), chapter(U" BAB Ix ", 2), chapter(U"BAB V", 5)};
  elements.push_back({U"Pasal 4l", false, false, std::nullopt});
  // Marks the element at index 3 as one to skip. The same "Pasal 4l" is found at the end, where
  // the search runs without this access.
  const ElementAccess access{[](std::size_t i) { return i == 3; }};
  const auto findings = checker().find_corruption(elements, U"", U"", access);
  ASSERT_EQ(findings.corrupted_chapters.size(), 1u);
  // The finding carries the text without its outer blanks.
  EXPECT_EQ(findings.corrupted_chapters[0].text, U"BAB Ix");
  EXPECT_EQ(findings.corrupted_chapters[0].matched_token, std::optional<std::u32string>(U"I"));
  ASSERT_EQ(findings.chapter_gaps.size(), 1u);
  EXPECT_EQ(findings.chapter_gaps[0].missing_chapter_numbers, (std::vector<std::int64_t>{3, 4}));
  EXPECT_TRUE(findings.glued_pasal.empty());
  EXPECT_EQ(checker().find_glued_pasal_headers(elements).size(), 1u);
}

TEST(RegulationRoutingChecker, TitleCharactersClaimTheirPositions) {
  // The quote between two letters fits both the pattern for impossible characters and the one for
  // punctuation inside a word. A position once claimed is not reported again, so the quote, the O
  // in 2O21 and the two angle brackets make four findings.
  const auto findings = checker().find_corrupt_title_chars(U"PRA\"IURIT 2O21", U"<X>");
  ASSERT_EQ(findings.size(), 4u);
  EXPECT_EQ(findings[0].finding.match, U"\"");
  EXPECT_EQ(findings[1].finding.kind, TitleCharKind::kLetterOInYear);
  // Findings of the first text come before those of the second, which has field 1.
  EXPECT_EQ(findings[2].field, 1u);
  EXPECT_EQ(findings[3].finding.context, U"<X>");
}

TEST(RegulationRoutingChecker, PairedQuotesAndDigitMisreadsInTheTitle) {
  // Each quote touches a letter on one side only, so the pair is no damage. "1O" is too short for
  // a year and is caught because it follows NOMOR and holds a digit.
  const auto findings = checker().find_corrupt_title_chars(U"PENGESAHAN \"TREATY OF AMITY\" NOMOR 1O TAHUN 2OI8", U"");
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].finding.match, U"1O");
  EXPECT_EQ(findings[1].finding.match, U"2OI8");
}

std::vector<HeadingPlace> places_of(std::span<const std::u32string_view> texts, std::vector<bool> annex = {}) {
  // Texts without an annex flag are padded with false, so a caller that passes none gets a
  // document without an annex.
  annex.resize(texts.size());
  return place_headings(lay_out_headings(regulation::fixture::engine(), texts), annex);
}

TEST(RegulationRoutingHeadingPlaces, TheBodyEndsWhereTheElucidationOpens) {
  const std::u32string_view texts[] = {U"BAB I",      U"Pasal 1",       U"Isi.",  U"Pasal 1a",   U"Pasal 2",
                                       U"Isi.",       U"PENJELASAN",    U"Bab ini", U"Pasal 1:", U"Cukup jelas.",
                                       U"Pasal 2",    U"Cukup jelas.",  U"LAMPIRAN"};
  const std::vector<HeadingPlace> places = places_of(texts);
  ASSERT_EQ(places.size(), std::size(texts));
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(places[i].in_body, i < 6) << i;
    // The heading of the last article, at index 4, still counts as before it; its text at 5 does
    // not.
    EXPECT_EQ(places[i].before_last_article, i <= 4) << i;
  }
  // The elucidation repeats the article numbers, and its headings are chosen too, so being chosen
  // does not mean standing in the body.
  EXPECT_TRUE(places[1].chosen_heading && places[4].chosen_heading && places[8].chosen_heading);
  EXPECT_FALSE(places[3].chosen_heading);
  // "Pasal 1a" stands between articles 1 and 2, which leaves no free number for it to fill.
  EXPECT_EQ(places[3].article_before, std::optional<std::int64_t>(1));
  EXPECT_EQ(places[12].article_before, std::optional<std::int64_t>(2));
  // The first body article chosen in the text or after it; none past the body's last.
  EXPECT_EQ(places[0].article_after, std::optional<std::int64_t>(1));
  EXPECT_EQ(places[1].article_after, std::optional<std::int64_t>(1));
  EXPECT_EQ(places[3].article_after, std::optional<std::int64_t>(2));
  EXPECT_FALSE(places[5].article_after || places[12].article_after);
}

TEST(RegulationRoutingChecker, AMisreadHeadingCountsWhereItsNumberFillsAGap) {
  // Builds one element whose neighbours are the chosen articles before and after it, and returns
  // the number of findings. A misread heading counts only if its number lies strictly between
  // them: 3 fits between 2 and 4, while 4 does not.
  const auto misread = [](std::u32string_view text, std::int64_t before, std::int64_t after) {
    CheckedElement element{text};
    element.place.article_before = before;
    element.place.article_after = after;
    return checker().find_glued_pasal_headers(std::span(&element, 1), {}).size();
  };
  EXPECT_EQ(misread(U"PasaJ 3", 2, 4), 1u);
  // Elsewhere "Pasal5" is accepted as a header. Here the number fills a gap, so the missing blank
  // explains why the heading was not chosen.
  EXPECT_EQ(misread(U"Pasal3", 2, 4), 1u);
  // The misread heading may open a later line of the text, but it must stand at the start of a
  // line, unlike the last case.
  EXPECT_EQ(misread(U"Isi.\nPASA1 3\n(1) Isi.", 2, 4), 1u);
  EXPECT_EQ(misread(U"Pasal 3", 2, 4), 0u);  // a clean heading the choice left out is no damage of the layer
  EXPECT_EQ(misread(U"PasaJ 4", 2, 4), 0u);
  EXPECT_EQ(misread(U"PasJJ 3", 2, 4), 0u);  // two letters away from the keyword
  EXPECT_EQ(misread(U"Isi. PasaJ 3 isi.", 2, 4), 0u);
}

TEST(RegulationRoutingHeadingPlaces, AnElucidationOpeningInsideABodyTextLeavesThatTextInTheBody) {
  const std::u32string_view texts[] = {U"Pasal 1", U"Isi.", U"Pasal 2", U"Isi.\nPENJELASAN\nATAS UNDANG-UNDANG",
                                       U"Pasal 1", U"Cukup jelas.", U"Pasal 2", U"Cukup jelas."};
  const std::vector<HeadingPlace> places = places_of(texts);
  // Places apply to whole texts. Index 3 opens with body content, so it stays in the body and the
  // elucidation starts to count at 4.
  for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i].in_body, i <= 3) << i;
}

TEST(RegulationRoutingHeadingPlaces, WithoutAChosenSequenceEveryTextIsOfTheBody) {
  // Without chosen articles there is no boundary to measure from, so nothing is excluded and a
  // damaged heading such as "BAB Ix" can still be reported.
  const std::u32string_view texts[] = {U"BAB Ix", U"Isi tanpa pasal."};
  for (const HeadingPlace& place : places_of(texts)) {
    EXPECT_TRUE(place.in_body && place.before_last_article && !place.chosen_heading && !place.article_before);
  }
}

TEST(RegulationRoutingHeadingPlaces, AnElucidationsChainIsNoBodyChain) {
  const std::u32string_view texts[] = {U"Isi.", U"PENJELASAN", U"Pasal 1", U"Cukup jelas.", U"Pasal 2", U"Cukup jelas."};
  const HeadingLayout layout = lay_out_headings(regulation::fixture::engine(), texts);
  EXPECT_EQ(layout.elucidation, 1u);
  // Articles 1 and 2 are found, but both follow the elucidation opening at index 1, so they appear
  // as headings and not as body articles.
  EXPECT_FALSE(layout.last_article);
  EXPECT_TRUE(layout.body_articles.empty());
  EXPECT_EQ(layout.heading_texts, (std::vector<std::size_t>{2, 4}));
}

// The choice cannot say where an annex opens: the tagger's annex holds body headings only where the
// choice places a body article at or after it.
TEST(RegulationRoutingHeadingPlaces, AnAnnexCountsOnlyWhereTheChoicePlacesNoBodyArticle) {
  const std::u32string_view texts[] = {U"Pasal 1", U"LAMPIRAN", U"Isi.", U"Pasal 2", U"Isi.", U"LAMPIRAN", U"Isi."};
  // The flags claim an annex from index 1 on, but a body article is chosen at 3. The texts up to 3
  // therefore stay in the body, and the flags take effect from 4.
  const std::vector<bool> annex = {false, true, true, true, true, true, true};
  const std::vector<HeadingPlace> places = places_of(texts, annex);
  for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i].in_body, i <= 3) << i;
  // With no article chosen nothing overrules the flags, so the annex begins right at index 1.
  const std::u32string_view unchosen[] = {U"Isi.", U"LAMPIRAN", U"BAB Ix"};
  const std::vector<HeadingPlace> open = places_of(unchosen, {false, true, true});
  EXPECT_TRUE(open[0].in_body);
  EXPECT_FALSE(open[1].in_body || open[2].in_body);
}

TEST(RegulationRoutingHeadingPlaces, ALayoutThatDoesNotFitItsElementsIsRefused) {
  // An elucidation index equal to the number of texts is accepted. With a single text, heading
  // index 1 lies outside and the layout is refused.
  HeadingLayout layout{.elucidation = 2, .last_article = 1, .body_articles = {{0, 1}, {1, 2}}, .heading_texts = {0, 1}};
  EXPECT_EQ(place_headings(layout, std::vector<bool>(2)).size(), 2u);
  EXPECT_THROW(place_headings(layout, std::vector<bool>(1)), std::invalid_argument);
  // Heading indexes must ascend, even when each of them is in range.
  layout.heading_texts = {1, 0};
  EXPECT_THROW(place_headings(layout, std::vector<bool>(2)), std::invalid_argument);
}

TEST(RegulationRoutingChecker, OnlyPlacesOfTheBodyHoldDamagedHeadings) {
  std::vector<CheckedElement> elements = {chapter(U"BAB I", 1), {U"BAB Ix"}, {U"BABII"}, chapter(U"BAB III", 3),
                                          {U"Pasal 1a"}, {U"Pasal 5:"}, {U"Pasal 7l"}};
  // Each place rules out one finding: the damaged chapter stands after the last article, "1a"
  // follows article 1, "5:" was chosen as a heading, and "7l" is outside the body.
  elements[1].place.before_last_article = false;
  elements[4].place.article_before = 1;
  elements[5].place.chosen_heading = true;
  elements[6].place.in_body = false;
  auto findings = checker().find_corruption(elements, U"", U"");
  EXPECT_TRUE(findings.corrupted_chapters.empty());
  EXPECT_TRUE(findings.chapter_gaps.empty());
  EXPECT_TRUE(findings.glued_pasal.empty());
  // "BABII" had supplied chapter 2 between 1 and 3. Once it is outside the body it no longer does,
  // and the gap appears.
  elements[2].place.in_body = false;
  findings = checker().find_corruption(elements, U"", U"");
  ASSERT_EQ(findings.chapter_gaps.size(), 1u);
  EXPECT_EQ(findings.chapter_gaps[0].missing_chapter_numbers, (std::vector<std::int64_t>{2}));
}

TEST(RegulationRoutingChecker, FootnoteMarksCloseTheTitle) {
  // A footnote mark is one or two stars, with or without a bracket, closing a word, and a single
  // star needs the bracket or the end of a line. Otherwise each star counts, so "***)" gives three
  // findings.
  const std::pair<std::u32string_view, std::size_t> cases[] = {
      {U"SEBAGAI UNDANG-UNDANG *)", 0}, {U"UNDANG-UNDANG **", 0}, {U"PAJAK *) DAN BEA", 0}, {U"PAJAK *\nBEA", 0},
      {U"PAJAK * BEA", 1},              {U"PAJAK ***)", 3},       {U"PA*JAK", 1},
  };
  for (const auto& [title, count] : cases) {
    EXPECT_EQ(checker().find_char_corruption(title).size(), count) << text::to_utf8(title);
  }
}

}  // namespace
}  // namespace kavo::regulation::routing
