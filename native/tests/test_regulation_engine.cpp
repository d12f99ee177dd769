/*
 * Checks the regulation engine, which finds the structure of a legal text: running page lines,
 * numbered lists, and the headings of articles, chapters, parts and annexes. The article tests
 * follow its main path. Candidates are found and weighed by the words around them, a chain with
 * increasing numbers is chosen, and the texts are cut where the chosen headings stand. The choice
 * can be carried along as marks, which move onto the parts of a cut and give the same answers as
 * the choice they came from. Numbering runs on across the texts of a list, so their order matters,
 * and it starts afresh at the elucidation.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "kavo/regulation/article_choice.hpp"
#include "kavo/text/utf32.hpp"
#include "test_regulation_fixture.hpp"

using namespace kavo::regulation;
using Texts = std::vector<std::u32string>;

namespace {

const Engine& engine() { return fixture::engine(); }

// Makes a line ten units high whose place across the page is fixed, so that just text, page and
// height vary between lines.
FurnitureElement line(std::u32string text, std::int64_t page, double top) {
  return FurnitureElement{page, Coordinates{50, 350, top + 10, top}, std::move(text)};
}

// A negative value stands for an element without a marker, which keeps the lists below short.
std::vector<std::optional<std::int64_t>> markers(std::initializer_list<int> values) {
  std::vector<std::optional<std::int64_t>> positions;
  for (const int value : values) {
    if (value < 0) {
      positions.emplace_back(std::nullopt);
    } else {
      positions.emplace_back(value);
    }
  }
  return positions;
}

}  // namespace

// The error has to carry the name of the pattern; otherwise a gap in a table this long would be
// hard to find.
TEST(RegulationEngine, NamesTheMissingPattern) {
  PatternSources sources = fixture::vocabulary_patterns();
  sources.erase("ANNEX_HEADING_RE");
  try {
    Engine broken(sources, fixture::number_words(), {}, {});
    FAIL() << "an engine without ANNEX_HEADING_RE was built";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("ANNEX_HEADING_RE"), std::string::npos);
  }
}

// An occurrence holds page, height and index. The heights 10 to 14 cover pages 1, 2 and 3, and so
// do 702 to 706. The band of 700 to 706 would be 6 wide, over the limit of 5. Of the two that tie,
// the one nearer the top of the page wins. No occurrences give an empty band.
TEST(RegulationEngine, DensestBandIsTheHighestOfEquallyWideOnes) {
  const std::vector<Occurrence> occurrences{{1, 700, 0}, {2, 10, 1}, {3, 12, 2}, {1, 702, 3},
                                            {2, 704, 4}, {3, 706, 5}, {1, 14, 6}};
  const std::vector<Occurrence> expected{{2, 10, 1}, {3, 12, 2}, {1, 14, 6}};
  EXPECT_EQ(Engine::densest_page_band(occurrences, 5), expected);
  EXPECT_TRUE(Engine::densest_page_band({}, 5).empty());
}

// The address line has the even indexes: it stands at 780 on pages 1 to 6 and at 20 on pages 7 to
// 10. The body lines share one height, but their text differs from page to page, so they do not
// recur.
TEST(RegulationEngine, RunningLinesNeedEnoughPagesAtOneHeight) {
  std::vector<FurnitureElement> elements;
  for (std::int64_t page = 1; page <= 10; ++page) {
    elements.push_back(line(U"www.peraturan.go.id", page, page <= 6 ? 780 : 20));
    elements.push_back(line(U"Isi " + std::u32string(static_cast<std::size_t>(page), U'x'), page, 300));
  }
  // Ten numbered pages ask for five at one height: the line qualifies at the foot of pages 1 to 6 only.
  EXPECT_EQ(engine().find_page_furniture(elements), (std::vector<std::size_t>{0, 2, 4, 6, 8, 10}));
  // The higher index goes first, because erasing index 0 would shift the others. This removes the
  // line from pages 2 and 1 and leaves four at each height, one too few. The document still has
  // ten pages, since the body lines remain.
  elements.erase(elements.begin() + 2);
  elements.erase(elements.begin());
  EXPECT_TRUE(engine().find_page_furniture(elements).empty());
}

// The second argument is added to the index found, so a run at index 0 of a list that starts at 7
// gives 7. A run starts at 1, may pass over elements without a marker, repeat a number or miss
// one, as in 2 and then 4. The step from 2 to 5 is too wide, and the 1 and 2 left over are not
// enough. Of two runs the longer wins.
TEST(RegulationEngine, MarkerRunsFollowTheGapRule) {
  EXPECT_EQ(engine().longest_marker_run(markers({1, -1, 2, 2, 4}), 7), 7u);
  EXPECT_EQ(engine().longest_marker_run(markers({1, 2, 5}), 0), std::nullopt);
  EXPECT_EQ(engine().longest_marker_run(markers({1, 2, 3, 1, 2, 3, 4}), 0), 3u);
  EXPECT_EQ(engine().longest_marker_run(markers({1, 1, 2, 3}), 0), 0u);
  EXPECT_EQ(engine().longest_marker_run(markers({2, 3, 4}), 0), std::nullopt);
}

// The window runs from "Dengan ini" up to, but not including, "Tembusan:". Without it the list of
// copies at the end, also three long, would compete with the real one. The index returned counts
// from the start of all texts, not from the window. In the decision, the first ordinal is found
// although it stands behind "Menetapkan :".
TEST(RegulationEngine, RunSearchSkipsPreambleAndClosingBlocks) {
  const Texts texts{U"Kepada Yth.", U"1. Menteri", U"2. Gubernur", U"Dengan ini", U"1. Satu", U"2. Dua",
                    U"3. Tiga",     U"Tembusan:", U"1. Arsip",    U"2. Arsip",   U"3. Arsip"};
  EXPECT_EQ(engine().marker_scan_window(texts), (std::pair<std::size_t, std::size_t>{3, 7}));
  EXPECT_EQ(engine().find_longest_marker_run(texts, MarkerKind::kPoint), 4u);
  const Texts decision{U"MEMUTUSKAN:", U"Menetapkan : KESATU : Isi", U"KEDUA : Isi", U"KETIGA : Isi"};
  EXPECT_EQ(engine().find_longest_marker_run(decision, MarkerKind::kOrdinal), 1u);
}

// The heading opens a piece, and the text after its number stays with it. "Pasal 7 ayat (1)" is a
// citation even at the start of a line, and with nothing to cut the result is nullopt, not a list
// with one piece.
TEST(RegulationEngine, ArticleSplitKeepsTextAfterAFusedArticleHeader) {
  EXPECT_EQ(engine().split_at_article_boundaries(U"BAB I KETENTUAN UMUM Pasal 1 Dalam Peraturan ini:"),
            (Texts{U"BAB I KETENTUAN UMUM", U"Pasal 1 Dalam Peraturan ini:"}));
  EXPECT_EQ(engine().split_at_article_boundaries(U"Pasal 6\nIsi\nPasal 7 (1) Isi"),
            (Texts{U"Pasal 6\nIsi", U"Pasal 7 (1) Isi"}));
  EXPECT_EQ(engine().split_at_article_boundaries(U"Pasal 6\nIsi\nPasal 7 ayat (1) berlaku"), std::nullopt);
}

// Article 2 in the first text lets 3 open inside the second, while 5 and 4 stay in the running
// text. After "PENJELASAN" the count begins again, which is why article 1 may open there.
TEST(RegulationEngine, HeadingsInsideALineFollowTheChosenSequence) {
  const std::vector<std::u32string> texts{U"Pasal 2", U"a. izin. Pasal 3 Isi. Pasal 5 Isi; dan Pasal 4 Isi.",
                                          U"PENJELASAN", U"Cukup jelas Pasal 1 Isi."};
  const auto splits = engine().split_each_at_article_boundaries(texts);
  ASSERT_EQ(splits.size(), 4u);
  EXPECT_EQ(splits[0], std::nullopt);
  EXPECT_EQ(splits[1], (Texts{U"a. izin.", U"Pasal 3 Isi. Pasal 5 Isi; dan Pasal 4 Isi."}));
  EXPECT_EQ(splits[2], std::nullopt);
  EXPECT_EQ(splits[3], (Texts{U"Cukup jelas", U"Pasal 1 Isi."}));
  // Without an article before it, only the first article opens inside a line.
  EXPECT_EQ(engine().split_at_article_boundaries(U"Isi. Pasal 2 Isi."), std::nullopt);
}

TEST(RegulationEngine, ALineThatCitesAChosenNumberIsNoCut) {
  // The later "Pasal 3" is chosen, so the citation's line continues article 2 whatever follows its number.
  for (const std::u32string citation : {U"Pasal 3 Kitab Undang-Undang Hukum Pidana dipidana.", U"Pasal 3 (1) KUHP."}) {
    const std::vector<std::u32string> texts{U"Pasal 1\nIsi.", U"Pasal 2\nIsi sebagaimana dimaksud dalam\n" + citation,
                                            U"Pasal 3\nIsi ketiga."};
    const auto splits = engine().split_each_at_article_boundaries(texts);
    EXPECT_EQ(splits[1], std::nullopt);
  }
}

// A Roman article heading becomes a piece of its own, apart from its text, unlike an Arabic one,
// which keeps its text.
TEST(RegulationEngine, RomanArticlesInsideALineFollowTheirOwnOrder) {
  const std::vector<std::u32string> texts{U"Pasal I\nIsi diubah. Pasal II Undang-Undang ini mulai berlaku.",
                                          U"PENJELASAN", U"Cukup jelas. Pasal II Cukup jelas."};
  const auto splits = engine().split_each_at_article_boundaries(texts);
  EXPECT_EQ(splits[0], (Texts{U"Pasal I", U"Isi diubah.", U"Pasal II", U"Undang-Undang ini mulai berlaku."}));
  // The elucidation counts again from "Pasal I", which it has not.
  EXPECT_EQ(splits[2], std::nullopt);
}

// The static offset gives each candidate a later place than the one made before, since two
// candidates at one place would be two readings of the same heading. Braced lists are evaluated
// from left to right, so the places rise in the order written. The whole weight goes into lead.
ArticleCandidate candidate(std::int64_t value, int evidence, char32_t letter = U'\0') {
  static std::size_t offset = 0;
  ArticleCandidate made;
  made.at = {0, offset++};
  made.value = value;
  made.letter = letter;
  made.lead = evidence;
  return made;
}

// The chain is returned as indexes into the candidates, not as article numbers. Numbers must
// increase along it, the evidence of its members adds up, and skipped numbers cost something. In
// the first case index 1 is the cited 2 with evidence -1, and the real heading at index 2 takes
// its place.
TEST(RegulationEngine, ArticleChainTakesTheBestIncreasingSequence) {
  // A citation of the next number before its heading, a weak heading between two strong ones.
  EXPECT_EQ(choose_article_chain(std::vector{candidate(1, 6), candidate(2, -1), candidate(2, 6), candidate(3, 0),
                                             candidate(4, 3)},
                                 false),
            (std::vector<std::size_t>{0, 2, 3, 4}));
  // A citation far ahead costs the articles it skips; one behind cannot follow.
  EXPECT_EQ(choose_article_chain(std::vector{candidate(1, 6), candidate(9, 2), candidate(2, 2), candidate(1, 6),
                                             candidate(3, 2)},
                                 false),
            (std::vector<std::size_t>{0, 2, 4}));
  // Inserted articles follow their base number; one whose base is missing costs that gap.
  EXPECT_EQ(choose_article_chain(std::vector{candidate(1, 6), candidate(1, 1, U'A'), candidate(1, 1, U'B'),
                                             candidate(2, 1)},
                                 false),
            (std::vector<std::size_t>{0, 1, 2, 3}));
  // A chain that starts after article 1 needs evidence enough of its own: 3 does not carry a lone
  // article 2, while 4 carries a lone article 5.
  EXPECT_TRUE(choose_article_chain(std::vector{candidate(2, 3)}, false).empty());
  EXPECT_EQ(choose_article_chain(std::vector{candidate(5, 4)}, false), (std::vector<std::size_t>{0}));
  // After lost pages the chain resumes at a bounded cost, so neither side loses its headings; a weak
  // stray far ahead still costs more than it adds.
  EXPECT_EQ(choose_article_chain(std::vector{candidate(1, 6), candidate(2, 6), candidate(3, 6), candidate(50, 6),
                                             candidate(51, 6), candidate(52, 6), candidate(53, 6)},
                                 false),
            (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
  // Taking the weak 40 would also shut out the 3 after it, as numbers must increase.
  EXPECT_EQ(choose_article_chain(std::vector{candidate(1, 6), candidate(2, 6), candidate(40, 2), candidate(3, 6)}, false),
            (std::vector<std::size_t>{0, 1, 3}));
  // Past the resume window a jump pays for every number: the longer run keeps the chain.
  EXPECT_EQ(choose_article_chain(std::vector{candidate(1, 6), candidate(2, 6), candidate(3, 6), candidate(500, 6),
                                             candidate(501, 6), candidate(502, 6), candidate(503, 6)},
                                 false),
            (std::vector<std::size_t>{3, 4, 5, 6}));
}

// Each number stands in a different setting, and the candidates keep the order of the text, so
// index i is article i + 1. The last "Pasal", with a non-ASCII digit, is no candidate, which
// leaves eight.
TEST(RegulationEngine, ArticleCandidatesWeighWhatStandsAroundThem) {
  const std::u32string text =
      U"Pasal 1\nIsi dalam Pasal 2 ayat (1), Pasal 3 berlaku; Menteri Pasal 4 (1) Isi. Pasal 5 a. Isi "
      U"Pasal 6 Undang-undang ini berlaku. Pasal 7 Undang-Undang Nomor 5. Pasal 8 Cukup jelas. Pasal\u0663 x";
  const std::vector<ArticleCandidate> found = find_article_candidates(text, 0);
  ASSERT_EQ(found.size(), 8u);
  EXPECT_TRUE(found[0].line_start);
  // Followed by "ayat", article 2 is kept as a candidate but ruled out by a flag rather than by
  // its weight.
  EXPECT_TRUE(found[1].excluded);
  const auto evidence = [&found](std::size_t i) { return found[i].evidence(false); };
  // Article 3 follows a comma and runs on in small letters, so it counts as cited. For 4 and 5,
  // the "(1)" or "a." after the number speaks for a heading.
  EXPECT_LT(evidence(2), 0);
  EXPECT_GT(evidence(3), 0);
  EXPECT_GT(evidence(4), 0);
  EXPECT_GT(evidence(5), 0);
  // "Undang-undang ini" means the law itself, as a closing article does, while "Undang-Undang
  // Nomor 5" names another law. The comparison is relative, since the weight itself is not fixed
  // here.
  EXPECT_LT(evidence(6), evidence(5));
  // "Cukup jelas" speaks against a heading when the argument is false and for one when it is true,
  // as in an elucidation.
  EXPECT_LT(evidence(7), 0);
  EXPECT_GT(found[7].evidence(true), 0);
}

TEST(RegulationEngine, AClosingArticleNamesItsRegulationByItsKindsName) {
  // The words before the number are the same in each call, so a change of sign comes from the
  // follower alone.
  const auto evidence = [](std::u32string_view follower) {
    return find_article_candidates(U"Isi. Pasal 4 " + std::u32string(follower), 0).front().evidence(false);
  };
  for (const std::u32string_view name :
       {U"Peraturan OJK ini", U"Peraturan Otoritas Jasa Keuangan ini", U"Peraturan Badan Pengawas Obat dan Makanan ini",
        U"Peraturan Lembaga Kebijakan Pengadaan Barang/Jasa Pemerintah ini", U"PERATURAN MENTERI KEUANGAN INI"}) {
    EXPECT_GT(evidence(name), 0) << kavo::text::to_utf8(name);
  }
  // A cited instrument's name runs into its number or into words of a sentence.
  for (const std::u32string_view name : {U"Peraturan Otoritas Jasa Keuangan Nomor 11/POJK.03/2016",
                                         U"Peraturan Pemerintah yang mengatur hal ini"}) {
    EXPECT_LT(evidence(name), 0) << kavo::text::to_utf8(name);
  }
}

// A capital O among the digits may be a zero. "1O" gives two candidates at one place: article 1
// with the letter O, and article 10 marked as misread. "1O1" can be read in one way only, so it
// gives 101 without the mark, and "2OA" gives no candidate at all.
TEST(RegulationEngine, ScannedCapitalsForDigitsAreReadAsDigitsToo) {
  const std::u32string text = U"Pasal 9\nIsi.\nPasal 1O\nIsi.\nPasal 11\nIsi. Pasal 1O1 Isi. Pasal 2OA Isi.";
  const std::vector<ArticleCandidate> found = find_article_candidates(text, 0);
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(std::pair(found[1].value, found[1].letter), std::pair(std::int64_t{1}, U'O'));
  EXPECT_FALSE(found[1].misread);
  EXPECT_EQ(std::pair(found[2].value, found[2].letter), std::pair(std::int64_t{10}, U'\0'));
  EXPECT_TRUE(found[2].misread);
  EXPECT_EQ(found[2].at, found[1].at);
  EXPECT_EQ(found[4].value, 101);
  EXPECT_FALSE(found[4].misread);
  // The first four candidates are 9, 1O, 10 and 11. The reading as 10 fits between its neighbours,
  // so the chain goes 9, 10, 11.
  EXPECT_EQ(choose_article_chain(std::span(found).first(4), false), (std::vector<std::size_t>{0, 2, 3}));
  // A chain takes one reading of a place, never both.
  ArticleCandidate other = candidate(2, 6);
  std::vector<ArticleCandidate> readings{candidate(1, 6), candidate(1, 6, U'O'), other, candidate(3, 6)};
  // With the same place as index 1, this becomes a second reading of it. As separate headings 1,
  // 1O, 2 and 3 would form a chain of four; the shared place limits it to three.
  readings[2].at = readings[1].at;
  readings[2].misread = true;
  EXPECT_EQ(choose_article_chain(readings, false).size(), 3u);
}

// A lead is a word or sign at the end after which a citation is expected, such as "dalam",
// "serta", a comma or an opening "(lihat". Case and trailing white space are ignored. It must be a
// whole word, so "kedalam" does not count, and a full stop or a further word after it ends the
// lead.
TEST(RegulationEngine, CitationLeadsEndTheText) {
  for (const std::u32string_view text : {U"sebagaimana dimaksud dalam", U"Isi DALAM \n", U"Pasal 2 serta", U"Isi,",
                                         U"Isi ,\n\n", U"berdasarkan", U"(lihat"}) {
    EXPECT_TRUE(ends_as_citation_lead(text)) << kavo::text::to_utf8(text);
  }
  for (const std::u32string_view text : {U"", U" \n", U"Isi itu", U"kedalam", U"dalam.", U"Isi dalam Pasal"}) {
    EXPECT_FALSE(ends_as_citation_lead(text)) << kavo::text::to_utf8(text);
  }
}

// The third argument says that the text before ended in a lead, which cannot be seen from this
// text alone. It lowers the evidence of a heading at the very start.
TEST(RegulationEngine, AnArticleAtATextStartAfterACitationLeadReadsAsACitation) {
  const std::u32string text = U"Pasal 3 (1) Kitab Undang-Undang Hukum Pidana.";
  const int alone = find_article_candidates(text, 1).front().evidence(false);
  EXPECT_LT(find_article_candidates(text, 1, true).front().evidence(false), alone);
}

// "diaturPasal 3" runs into the word before it, so it is no heading and stays in the text of
// article 2. The chain steps over the missing 3 and still opens 4 and 5.
TEST(RegulationEngine, OneMissedHeadingCostsOneArticle) {
  EXPECT_EQ(engine().split_at_article_boundaries(U"Pasal 1\nIsi Menteri Pasal 2 (1) Isi diaturPasal 3 Isi. Pasal 4 Isi. "
                                                 U"Pasal 5 Isi."),
            (Texts{U"Pasal 1\nIsi Menteri", U"Pasal 2 (1) Isi diaturPasal 3 Isi.", U"Pasal 4 Isi.", U"Pasal 5 Isi."}));
  // A line that cites the next article where its own heading follows continues the line before.
  EXPECT_EQ(engine().split_at_article_boundaries(U"Pasal 1\nIsi dalam Penjelasan\nPasal 2 Undang-undang Nomor 5.\n"
                                                 U"Pasal 2\nIsi."),
            (Texts{U"Pasal 1\nIsi dalam Penjelasan\nPasal 2 Undang-undang Nomor 5.", U"Pasal 2\nIsi."}));
}

// The third text cites "Bagian Kedua" before chapter II has had a first part, so nothing is cut
// there, and article 6 opens in the next text instead. "Pertama" and "Kesatu" both count as the
// first part. Chapter III starts the parts again, so its own "Bagian Kedua" is accepted.
TEST(RegulationEngine, PartHeadingsInsideALineFollowTheirChaptersOrder) {
  const std::vector<std::u32string> texts{
      U"BAB II SANKSI", U"Pasal 5", U"Isi sesuai UNDANG-UNDANG Bagian Kedua Pasal 6 Isi.",
      U"Isi. Bagian Pertama Umum Pasal 6 Isi. Bagian Kedua Lain Pasal 7 Isi.",
      U"Isi. BAB III ASAS Bagian Kesatu Umum Pasal 8 Isi. Bagian Kedua Pasal 9 Isi."};
  const auto splits = engine().split_each_at_article_boundaries(texts);
  ASSERT_EQ(splits.size(), 5u);
  EXPECT_EQ(splits[2], std::nullopt);
  EXPECT_EQ(splits[3],
            (Texts{U"Isi.", U"Bagian Pertama Umum", U"Pasal 6 Isi.", U"Bagian Kedua Lain", U"Pasal 7 Isi."}));
  EXPECT_EQ(splits[4], (Texts{U"Isi.", U"BAB III ASAS", U"Bagian Kesatu Umum", U"Pasal 8 Isi.", U"Bagian Kedua",
                              U"Pasal 9 Isi."}));
  // Upper case too; an upper-case part out of its chapter's order is words of the chapter's title.
  const std::vector<std::u32string> upper{U"Pasal 1 Isi.", U"Isi. BAB II ASAS BAGIAN KESATU UMUM Pasal 2 Isi.",
                                          U"Isi. BAB III BAGIAN KEDUA DARI IZIN Pasal 3 Isi."};
  const auto upper_splits = engine().split_each_at_article_boundaries(upper);
  EXPECT_EQ(upper_splits[1], (Texts{U"Isi.", U"BAB II ASAS", U"BAGIAN KESATU UMUM", U"Pasal 2 Isi."}));
  EXPECT_EQ(upper_splits[2], (Texts{U"Isi.", U"BAB III BAGIAN KEDUA DARI IZIN", U"Pasal 3 Isi."}));
}

TEST(RegulationEngine, UpperCasePartsWithNoChapterBeforeThemLeaveTheChapterAfterThemToOpen) {
  // A table of contents in capitals: its parts stay words of the text, and the chapter after them, whose
  // part comes next in it, opens where no clause ends before it.
  std::u32string run = U"Isi daftar isi:";
  // The same second part fifty times, with no chapter and no first part before it, so none of them
  // can open; the whole run has to come back as a single piece.
  for (int i = 0; i < 50; ++i) run += U" BAGIAN KEDUA UMUM";
  const std::vector<std::u32string> texts{U"Pasal 1 Isi.", run + U" BAB II ASAS BAGIAN KESATU UMUM Pasal 2 Isi."};
  const auto splits = engine().split_each_at_article_boundaries(texts);
  ASSERT_EQ(splits.size(), 2u);
  EXPECT_EQ(splits[1], (Texts{run, U"BAB II ASAS", U"BAGIAN KESATU UMUM", U"Pasal 2 Isi."}));
}

// A chapter heading normally opens after the end of a clause. Here a colon or a closing
// parenthesis stands before it, and the first part that follows shows that the chapter is a real
// heading.
TEST(RegulationEngine, AChapterBeforeAPartWhereNoClauseEndsOpensItsChapter) {
  // The chapter before ended at its second part: the next chapter's first part is judged against the next chapter.
  for (const std::u32string_view before : {U"Isi sebagai berikut:", U"Isi (Lembaran Negara Tahun 2009 Nomor 5)"}) {
    const std::u32string end = std::u32string(before) + U" BAB III KETENTUAN PIDANA Bagian Kesatu Umum";
    const std::vector<std::u32string> texts{U"BAB II SANKSI", U"Bagian Kesatu Umum", U"Pasal 5", U"Isi.",
                                            U"Bagian Kedua Lain", U"Pasal 6", end, U"Pasal 7 Isi.",
                                            U"Isi: BAB IV PENUTUP Bagian Kesatu Umum Pasal 8 Isi."};
    const auto splits = engine().split_each_at_article_boundaries(texts);
    EXPECT_EQ(splits[6], (Texts{std::u32string(before), U"BAB III KETENTUAN PIDANA", U"Bagian Kesatu Umum"}));
    EXPECT_EQ(splits[8], (Texts{U"Isi:", U"BAB IV PENUTUP", U"Bagian Kesatu Umum", U"Pasal 8 Isi."}));
  }
  // After a citation's lead the chapter is cited.
  const std::vector<std::u32string> cited{U"BAB II SANKSI", U"Pasal 5",
                                          U"Isi dalam BAB III KETENTUAN PIDANA Bagian Kesatu Umum", U"Pasal 6 Isi."};
  EXPECT_EQ(engine().split_each_at_article_boundaries(cited)[2],
            (Texts{U"Isi dalam BAB III KETENTUAN PIDANA", U"Bagian Kesatu Umum"}));
}

// A heading counts when it fills its line in capitals, and the line breaks around it belong to no
// piece. In the second call only "SALINAN" stands before the heading, which is not enough to cut
// off. A text without a cut comes back whole as a single piece, unlike the article split, which
// returns nullopt.
TEST(RegulationEngine, AnnexHeadingLinesStandAlone) {
  EXPECT_EQ(engine().split_at_bare_annex_heading(U"Ditetapkan di Jakarta\r\nLAMPIRAN I\nFORMULIR\nLAMPIRAN II"),
            (Texts{U"Ditetapkan di Jakarta", U"LAMPIRAN I", U"FORMULIR", U"LAMPIRAN II"}));
  EXPECT_EQ(engine().split_at_bare_annex_heading(U" SALINAN \nLAMPIRAN I"), (Texts{U" SALINAN \nLAMPIRAN I"}));
  EXPECT_EQ(engine().split_at_bare_annex_heading(U"Lampiran I\nFORMULIR"), (Texts{U"Lampiran I\nFORMULIR"}));
}

// Only white space may fall between the pieces of a split.
std::u32string without_space(std::u32string_view text) {
  std::u32string kept;
  for (const char32_t c : text) {
    if (!kavo::text::is_python_space(c)) kept += c;
  }
  return kept;
}

// Joins the pieces without their white space, to be compared with the source text reduced in the
// same way.
std::u32string joined_without_space(const Texts& pieces) {
  std::u32string all;
  for (const std::u32string& piece : pieces) all += without_space(piece);
  return all;
}

// Puts random fragments together and checks that the splits lose, add or reorder nothing but white
// space. The fragments mix real headings with near misses, such as citations, other digits, page
// numbers and dotted lines.
TEST(RegulationEngine, RandomHeadingShapesSplitIntoPiecesOfTheText) {
  const std::vector<std::u32string> fragments{
      U"Pasal 1", U"Pasal 2", U"Pasal 3", U"Pasal \u0663", U"Pasal \u0967", U"Pasal \uFF13", U"BAB I",
      U"BAB II", U"KETENTUAN UMUM", U"Bagian Kesatu", U"Bagian Kedua", U"Paragraf 1", U"Isi ayat.", U"izin;",
      U"Cukup jelas.", U"LAMPIRAN", U"LAMPIRAN I", U"\n", U"\r\n", U"SALINAN", U"dalam", U"Pasal 2 ayat (1)",
      U"[", U"-", U"PENJELASAN", U"P E N J E L A S A N ATAS", U"- 11 -", U"BAB X...", U"Pasal 7...", U"SANKSI",
      U"Pasal 4.", U"PASAL 5", U"MEMORI PENJELASAN", U"Menetapkan :", U"Pasal 4 a.", U"Pasal 2 Undang-undang",
      U"Pasal 1 cukup jelas.", U"PASAL DEMI PASAL", U"Nomor 2929", U"BAB II\nKETENTUAN LAIN\nBagian Kesatu\nUmum\n",
      U"- 20 - KEUANGAN", U"Pasal 3 butir 1", U"Rp 419.500,-", U"Pasal 5A", U"PENJELASAN UNDANG-UNDANG INI."};
  // The fixed seed yields the same sequence on each run, so a failing text can be reproduced.
  // Remainders are taken instead of a distribution, whose results may differ between standard
  // libraries.
  std::mt19937 random(45);
  for (int round = 0; round < 3000; ++round) {
    std::u32string text;
    for (std::size_t n = 1 + random() % 12; n > 0; --n) {
      text += fragments[random() % fragments.size()];
      text += random() % 3 == 0 ? U"  " : U" ";
    }
    const std::u32string expected = without_space(text);
    // No value means that the text was not cut, so there are no pieces to compare.
    if (const auto split = engine().split_at_article_boundaries(text)) {
      EXPECT_EQ(joined_without_space(*split), expected) << kavo::text::to_utf8(text);
    }
    // Every chosen heading's mark lands on its part, where that heading stands.
    const std::u32string_view view = text;
    const MarkedSplit marked = engine().split_and_mark_each_at_article_boundaries(std::span(&view, 1), {}).front();
    std::size_t carried = 0;
    for (const HeadingMarks& part : marked.marks) carried += part.chosen.size();
    // Counts the headings chosen for the same text on its own. One lost or doubled while the marks
    // moved onto the parts would change the sum.
    EXPECT_EQ(carried, ArticleChoice(engine(), std::span(&view, 1)).marks_of(0).chosen.size()) << kavo::text::to_utf8(text);
    for (std::size_t p = 0; p < marked.marks.size(); ++p) {
      // Without a cut there are no parts, and the single set of marks refers to the text itself.
      const std::u32string_view part = marked.parts ? std::u32string_view((*marked.parts)[p]) : view;
      for (const HeadingMarks::Heading& heading : marked.marks[p].chosen) {
        // The offset counts from the start of the part, no longer from the start of the text.
        const std::u32string_view at = part.substr(heading.offset);
        EXPECT_TRUE(at.starts_with(U"Pasal") || at.starts_with(U"PASAL")) << kavo::text::to_utf8(text);
      }
    }
    EXPECT_EQ(joined_without_space(engine().split_at_bare_annex_heading(text)), expected)
        << kavo::text::to_utf8(text);
  }
}

// Arabic-Indic, Devanagari and full-width digits make no article heading, and the chapter in front
// of such a number is not cut off either.
TEST(RegulationEngine, HeadingNumbersInOtherDigitsStayText) {
  for (const std::u32string digit : {U"\u0663", U"\u0967", U"\uFF13"}) {
    EXPECT_EQ(engine().split_at_article_boundaries(U"BAB I KETENTUAN UMUM Pasal " + digit), std::nullopt);
    EXPECT_EQ(engine().split_at_article_boundaries(U"Pasal 1 Isi. BAB II ASAS Pasal " + digit + U" Isi."),
              std::nullopt);
  }
}

// The page number in front, " - 7 - ", is seven characters long, so the heading runs from 7 to 18.
// The flag allows further words after the number and reports this as the loose form. "Lampiran
// ini" is refused even then, since it only mentions the annex.
TEST(RegulationEngine, AnnexHeadingFormsAndCandidates) {
  const auto paged = engine().match_annex_heading(U" - 7 - LAMPIRAN II", false);
  ASSERT_TRUE(paged);
  EXPECT_EQ(paged->form, AnnexForm::kBare);
  EXPECT_EQ(std::pair(paged->start, paged->end), (std::pair<std::size_t, std::size_t>{7, 18}));
  EXPECT_FALSE(engine().match_annex_heading(U"LAMPIRAN I FORMULIR", false));
  EXPECT_EQ(engine().match_annex_heading(U"LAMPIRAN I FORMULIR", true)->form, AnnexForm::kLoose);
  EXPECT_FALSE(engine().match_annex_heading(U"Lampiran ini", true));
}

TEST(RegulationEngine, DirectiveReaders) {
  const std::u32string insert = U"Di antara Pasal 6 dan Pasal 7 disisipkan 2 (dua) pasal, yakni Pasal 6A dan Pasal 6B";
  // The 10 is the length of "disisipkan", so this is the offset just past the verb.
  const std::size_t verb_end = insert.find(U"disisipkan") + 10;
  // In an insertion, the articles before the verb are the neighbours and those after it are new.
  // The target is the last new one, 6B, while the scope lists both. In a change the first article
  // named, 7, is the target.
  EXPECT_EQ(engine().amendment_target(insert, true, verb_end), U"6B");
  EXPECT_EQ(engine().directive_scope(insert, true, verb_end).articles, (Texts{U"6A", U"6B"}));
  EXPECT_EQ(engine().amendment_target(U"Ketentuan Pasal 7 dan Pasal 8 diubah", false, std::nullopt), U"7");
  // The subject is the innermost level named, and the levels around it become its parents. Their
  // numbers are brought to one form, so "BAB V" gives 5 and "Bagian Kedua" gives 2.
  const auto target =
      engine().extract_amendment_group_subject(U"2. Judul Subparagraf 1 dalam Paragraf 3 dalam Bagian Kedua dalam BAB V");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->level, GroupLevel::kSubparagraph);
  EXPECT_EQ(std::tuple(target->parent_chapter_number, target->parent_part_number, target->parent_paragraph_number),
            std::tuple(std::optional<std::u32string>(U"5"), std::optional<std::u32string>(U"2"), std::optional<std::u32string>(U"3")));
  // Blanks after the colon do no harm. A line that starts with an item number is an item of the
  // amendment, not the sentence that contains the items.
  EXPECT_EQ(engine().match_amendment_container(U"Ketentuan dalam Undang-Undang Nomor 7 Tahun 2021 diubah:  "),
            U"Undang-Undang Nomor 7 Tahun 2021");
  EXPECT_EQ(engine().match_amendment_container(U"1. Ketentuan Undang-Undang Nomor 7 Tahun 2021 diubah:"),
            std::nullopt);
}

// The offsets belong to the text: 0 and 19 are the chosen articles, 8 is the refused "Pasal 9",
// and 16 lies in the line breaks between the parts. In the result they count from the start of
// each part, so 19 becomes 0 in the second.
TEST(RegulationEngine, MarksMoveOntoThePartsOfTheirText) {
  HeadingMarks marks;
  marks.chosen = {{0, 1, U'\0'}, {19, 2, U'A'}};
  marks.refused = {8};
  marks.elucidation = 16;
  const std::u32string text = U"Pasal 1 Pasal 9\r\n\r\nPasal 2A  Isi.";
  // The second part has one blank where the text has two, so parts are matched without regard to
  // the amount of white space.
  const std::vector<std::u32string_view> parts{U"Pasal 1 Pasal 9", U"Pasal 2A Isi."};
  const std::vector<HeadingMarks> moved = marks_onto_parts(text, marks, parts);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].chosen, (std::vector<HeadingMarks::Heading>{{0, 1, U'\0'}}));
  EXPECT_EQ(moved[0].refused, (std::vector<std::size_t>{8}));
  // A mark in the blanks between two parts opens the next one.
  EXPECT_EQ(moved[1].elucidation, std::optional<std::size_t>(0));
  EXPECT_EQ(moved[1].chosen, (std::vector<HeadingMarks::Heading>{{0, 2, U'A'}}));
  // A part that is no piece of the text gets nothing.
  const std::vector<std::u32string_view> other{U"Lain."};
  EXPECT_TRUE(marks_onto_parts(text, marks, other).front().empty());
}

// Rebuilds a choice from the marks alone and compares the two at each offset, so a heading that
// appears where none was chosen is caught as well as a lost one.
TEST(RegulationEngine, TheChoiceCarriedInMarksIsTheChoiceMade) {
  const std::vector<std::u32string> texts{U"Pasal 1\nIsi. Pasal 2\nIsi.", U"Pasal 2 Undang-undang Nomor 5.",
                                          U"PENJELASAN", U"Pasal 1 Cukup jelas. Pasal 2 Cukup jelas."};
  const std::vector<std::u32string_view> views(texts.begin(), texts.end());
  const ArticleChoice made(engine(), views);
  std::vector<HeadingMarks> marks;
  for (std::size_t t = 0; t < texts.size(); ++t) marks.push_back(made.marks_of(t));
  const ArticleChoice carried(marks);
  for (std::size_t t = 0; t < texts.size(); ++t) {
    EXPECT_EQ(carried.marks_of(t), marks[t]) << t;
    for (std::size_t offset = 0; offset < texts[t].size(); ++offset) {
      EXPECT_EQ(carried.chosen({t, offset}), made.chosen({t, offset}));
      EXPECT_EQ(carried.refused_line_start({t, offset}), made.refused_line_start({t, offset}));
    }
  }
  EXPECT_EQ(carried.elucidation_opens(), made.elucidation_opens());
  // Article 2 was already chosen inside the first text, so the line that cites a law under the
  // same number is refused, and the refusal is carried along too.
  EXPECT_TRUE(made.refused_line_start({1, 0}));
}

// A running header has slipped between "dalam" and the article it cites. With that line in the
// way, "Pasal 3" looks like a heading.
TEST(RegulationEngine, FurnitureLeftOutOfTheChoiceKeepsACitationLead) {
  const std::vector<std::u32string_view> texts{U"Pasal 1\nIsi.", U"Pasal 2\nIsi sebagaimana dimaksud dalam",
                                               U"PRESIDEN REPUBLIK INDONESIA", U"Pasal 3 dipidana dengan pidana penjara.",
                                               U"Pasal 4\nIsi."};
  EXPECT_TRUE(ArticleChoice(engine(), texts).chosen({3, 0}));
  // One flag per text; true leaves it out, so the lead in the second text reaches the fourth.
  // "Pasal 3" is then refused, and article 4 still follows, at the cost of the missing number.
  const ArticleChoice skipping(engine(), texts, {false, false, true, false, false});
  EXPECT_FALSE(skipping.chosen({3, 0}));
  EXPECT_TRUE(skipping.refused_line_start({3, 0}));
  EXPECT_TRUE(skipping.chosen({4, 0}));
  // Each part of a cut carries the chosen headings that open it, with their numbers.
  const std::vector<MarkedSplit> splits = engine().split_and_mark_each_at_article_boundaries(texts, {});
  for (const MarkedSplit& split : splits) {
    // A text that was not cut still has one set of marks, so callers need no special case for it.
    ASSERT_EQ(split.marks.size(), split.parts ? split.parts->size() : 1u);
  }
  EXPECT_EQ(splits[4].marks.front().chosen, (std::vector<HeadingMarks::Heading>{{0, 4, U'\0'}}));
}

// The first article of a Roman run printed from II, headed in Arabic, is the choice's to name: its Roman I, no
// Arabic article, and a line start it keeps; carried in the marks as made. Where the run has its I, or the heading is
// no first article's, there is none.
TEST(RegulationEngine, TheChoiceNamesTheFirstArticleHeadedInArabic) {
  struct Case {
    const char* name;
    std::vector<std::u32string> texts;
    std::optional<TextPosition> first;
  };
  // The rows differ in what stands around "Pasal 1.". It counts as the Roman first article when it
  // has a line of its own, follows no citation's lead, comes before "Pasal II." and no "Pasal I."
  // exists. Of two such lines the earlier one is taken, and the later belongs to the quoted law.
  const std::vector<Case> cases{
      {"own lines", {U"Pasal 1.", U"Isi.", U"Pasal II.", U"Isi."}, TextPosition{0, 0}},
      {"before a quoted Pasal 1", {U"Pasal 1.", U"Berbunyi sebagai berikut:", U"Pasal 1.", U"Kutipan.", U"Pasal II.", U"Isi."},
       TextPosition{0, 0}},
      {"after a numberless article 2", {U"Pasal 2.", U"Isi.", U"Pasal 1.", U"Isi.", U"Pasal II.", U"Isi."},
       TextPosition{2, 0}},
      {"the run has its I", {U"Pasal 1.", U"Isi.", U"Pasal I.", U"Isi.", U"Pasal II.", U"Isi."}, std::nullopt},
      {"after the II", {U"Pasal II.", U"Isi.", U"Pasal 1.", U"Isi."}, std::nullopt},
      {"inside a line", {U"Isi yang ditetapkan. Pasal 1. Isi.", U"Pasal II.", U"Isi."}, std::nullopt},
      {"after a citation's lead", {U"sebagaimana dimaksud dalam", U"Pasal 1.", U"Isi.", U"Pasal II.", U"Isi."},
       std::nullopt},
      {"after a single article", {U"Pasal Tunggal", U"Isi.", U"Pasal 1.", U"Isi.", U"Pasal II.", U"Isi."},
       std::nullopt},
  };
  for (const Case& c : cases) {
    const std::vector<std::u32string_view> views(c.texts.begin(), c.texts.end());
    const ArticleChoice made(engine(), views);
    EXPECT_EQ(made.first_article_in_arabic(), c.first) << c.name;
    std::vector<HeadingMarks> marks;
    for (std::size_t t = 0; t < c.texts.size(); ++t) marks.push_back(made.marks_of(t));
    EXPECT_EQ(ArticleChoice(marks).first_article_in_arabic(), c.first) << c.name;
    // The checks below need a position, so rows without a first article end here.
    if (!c.first) continue;
    EXPECT_TRUE(made.chosen_as_roman(*c.first)) << c.name;
    EXPECT_FALSE(made.refused_line_start(*c.first)) << c.name;
    EXPECT_EQ(made.next_chosen(*c.first, {c.first->text + 1, 0}), std::nullopt) << c.name;
  }
  // In one block the quoted law's own "Pasal 1." is the Arabic article 1, not the enacting law's first.
  const std::u32string block = U"Pasal 1.\nDitetapkan sebagai berikut:\nPasal 1.\nKutipan.\nPasal 2.\nKutipan.\nPasal II.\nIsi.";
  const std::u32string_view view = block;
  const ArticleChoice made(engine(), std::span(&view, 1));
  EXPECT_EQ(made.first_article_in_arabic(), (TextPosition{0, 0}));
  // Starting the search at 1 passes over the heading at offset 0 and finds the quoted one.
  const std::size_t quoted = block.find(U"Pasal 1.", 1);
  EXPECT_EQ(made.next_chosen({0, 0}, {1, 0}), (TextPosition{0, quoted}));
}
