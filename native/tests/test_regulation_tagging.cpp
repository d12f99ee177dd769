/*
 * Pins how the tagger labels the elements of a regulation in reading order, with the article, item
 * or point each one belongs to. The tests turn plain lines into source elements, wrap them in an
 * ElementList with the tagger, add facts about the document, and compare the resulting structures.
 * Labels depend on what came before, so a line's position in a sample is part of the test. Other
 * tests cover the pre-pass for amending articles, the fallback retagging and the state of an open
 * amendment.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "test_regulation_tagging_fixture.hpp"

namespace kavo::regulation {
namespace {

using tagging::AmendmentState;
using tagging::DocumentFacts;
using tagging::LegislationKind;
using tagging::SourceElement;
using tagging::Structure;
using tagging::Tagging;

const tagging::Tagger& tagger() { return fixture::tagger(); }

// Elements start as ordinary text; a test that needs boilerplate sets the furniture flag
// afterwards.
std::vector<SourceElement> elements_of(const std::vector<std::u32string>& lines) {
  std::vector<SourceElement> elements;
  for (const auto& line : lines) elements.push_back({line, false});
  return elements;
}

// Follows the order of the tagging, which can hold more entries than the source when one element
// is split into pieces.
std::vector<Structure> structures_of(const Tagging& tagging) {
  std::vector<Structure> structures;
  for (const auto& element : tagging) structures.push_back(element.tags.structure);
  return structures;
}

TEST(RegulationTagger, NamesTheMissingPattern) {
  auto sources = fixture::tagging_patterns();
  sources.erase("PASAL_DEMI_PASAL_RE");
  try {
    tagging::Tagger broken(fixture::engine(), sources, {});
    // Reached only if the constructor does not throw. A missing pattern must show when the tagger
    // is built, with its name in the message.
    FAIL() << "a tagger without its patterns was built";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("PASAL_DEMI_PASAL_RE"), std::string::npos);
  }
}

TEST(RegulationTagger, OpeningAContainerReplacesTheOpenOne) {
  AmendmentState state;
  state.container_article = U"7";
  // An item number left from article 7 must not carry over into article I, so opening the new
  // container has to clear it.
  state.amendment_item_number = 3;
  state.container_regulations[U"7"] = U"UU 24/2004";
  // The regulation id may be a field of the state itself.
  tagging::open_amendment_container(state, U"I", state.container_regulations[U"7"]);
  EXPECT_EQ(state.container_article, U"I");
  EXPECT_FALSE(state.amendment_item_number);
  EXPECT_EQ(state.container_regulations.at(U"I"), U"UU 24/2004");
  // The container is now the Roman I, no longer the Arabic 7.
  EXPECT_FALSE(tagging::is_in_arabic_container(state));
}

TEST(RegulationTagger, PureAmendmentItems) {
  // "Ditetapkan di Jakarta" appears twice on purpose: at index 1 it is part of the preamble and
  // must not open the closing part, while at 11, after the articles, it does.
  const auto elements = elements_of({U"Menimbang : bahwa perlu.", U"Ditetapkan di Jakarta sebagai pedoman;", U"Pasal I",
                                     U"1. Ketentuan Pasal 5 diubah sehingga berbunyi sebagai berikut:", U"Pasal 5",
                                     U"BAB IV", U"PENGAWASAN", U"2. Ketentuan Pasal 14 tetap.", U"Isi lama.", U"Pasal II",
                                     U"Isi.", U"Ditetapkan di Jakarta"});
  DocumentFacts facts;
  facts.is_amendment = true;
  facts.amends_regulation = U"PP 5/2021";
  const Tagging tagging = tagger().tag_elements(tagging::ElementList(tagger(), elements), facts, nullptr);
  // Item 1 changes Pasal 5, so the headings after it belong to the quoted text and not to this
  // document. Item 2 leaves its article as it is, so the item and the text below it are skipped
  // until Pasal II opens.
  const std::vector<Structure> expected{
      Structure::kFrontMatter,           Structure::kFrontMatter,
      Structure::kArticleHeader,         Structure::kAmendmentItemDirective,
      Structure::kAmendmentTargetArticleHeader, Structure::kAmendmentGroupHeader,
      Structure::kAmendmentGroupTitle,   Structure::kAmendmentItemSkipped,
      Structure::kAmendmentItemSkipped,  Structure::kArticleHeader,
      Structure::kBody,                  Structure::kEnactmentTail};
  EXPECT_EQ(structures_of(tagging), expected);
  // The Roman IV is stored as 4, and only as a group number, because the chapter belongs to the
  // amended regulation.
  EXPECT_EQ(tagging[5].tags.amendment_group_number, U"4");
  EXPECT_EQ(tagging[5].tags.chapter_number, std::nullopt);
  // The quoted "Pasal 5" does not replace the enclosing article, which stays I.
  EXPECT_EQ(tagging[4].tags.article_number, U"I");
  EXPECT_EQ(tagging[4].tags.amendment_regulation_id, U"PP 5/2021");
  EXPECT_EQ(tagging[10].tags.amendment_regulation_id, std::nullopt);
}

TEST(RegulationTagger, ADirectiveWrappedIntoTheNextElementIsOneItem) {
  // "BAB IV" opens index 2 only because the line broke there. The directive at 1 is still
  // unfinished, so 2 continues it and is no chapter heading.
  const auto elements = elements_of({U"Pasal I", U"2. Ketentuan mengenai judul Bagian Kedua pada",
                                     U"BAB IV diubah, sehingga berbunyi sebagai berikut:", U"Bagian Kedua",
                                     U"3. Ketentuan Pasal", U"9 diubah sehingga berbunyi sebagai berikut:", U"Pasal 9",
                                     U"Pasal II", U"Isi."});
  DocumentFacts facts;
  facts.is_amendment = true;
  const Tagging tagging = tagger().tag_elements(tagging::ElementList(tagger(), elements), facts, nullptr);
  const std::vector<Structure> expected{
      Structure::kArticleHeader,          Structure::kAmendmentItemDirective,
      Structure::kAmendmentItemDirective, Structure::kAmendmentGroupHeader,
      Structure::kAmendmentItemDirective, Structure::kAmendmentItemDirective,
      Structure::kAmendmentTargetArticleHeader, Structure::kArticleHeader, Structure::kBody};
  EXPECT_EQ(structures_of(tagging), expected);
  for (const std::size_t index : {1, 2}) {
    EXPECT_EQ(tagging[index].tags.amendment_item_number, 2) << index;
    EXPECT_EQ(tagging[index].tags.chapter_number, std::nullopt) << index;
  }
  // The target is split across the break, "Pasal" at 4 and "9" at 5, and both parts carry the
  // joined result.
  for (const std::size_t index : {4, 5}) {
    EXPECT_EQ(tagging[index].tags.amendment_item_number, 3) << index;
    EXPECT_EQ(tagging[index].tags.amendment_target, U"9") << index;
  }
}

TEST(RegulationTagger, GazetteMastheadIsFrontMatterUntilTheFirstArticle) {
  // The same masthead words are front matter before the first article and part of the closing
  // after it. Once the closing has begun, the plain text that follows stays in it.
  const auto elements =
      elements_of({U"LEMBARAN NEGARA REPUBLIK INDONESIA", U"Pasal 1", U"Isi.", U"LEMBARAN NEGARA TAMBAHAN", U"Isi."});
  const std::vector<Structure> expected{Structure::kFrontMatter, Structure::kArticleHeader, Structure::kBody,
                                        Structure::kEnactmentTail, Structure::kEnactmentTail};
  EXPECT_EQ(structures_of(tagger().tag_elements(tagging::ElementList(tagger(), elements), {}, nullptr)), expected);
}

TEST(RegulationTagger, OmnibusPrePassAsksForTheCitedRegulation) {
  const std::vector<std::u32string> texts{
      U"Pasal 4",
      U"Beberapa ketentuan dalam Undang-Undang Nomor 24 Tahun 2004 tentang Penjaminan diubah sebagai berikut:",
      U"1. Ketentuan Pasal 7 diubah sehingga berbunyi sebagai berikut:", U"Pasal 7", U"Isi.", U"Pasal 5"};
  std::vector<std::u32string> citations;
  // The callback copies the citation, as it receives only a view. It stands in for a lookup and
  // always answers with the same regulation.
  const auto resolved = tagger().resolve_amending_articles(texts, [&](std::u32string_view citation) {
    citations.emplace_back(citation);
    return tagging::OptionalText(U"UU 24/2004");
  });
  // Indexes 1 to 4 belong to amending article 4. "Pasal 7" at 3 is the target named by the
  // directive, so it does not end the range; "Pasal 5" at 5 does.
  ASSERT_EQ(resolved.size(), 4u);
  EXPECT_EQ(resolved.begin()->first, 1u);
  EXPECT_EQ(resolved.rbegin()->first, 4u);
  EXPECT_EQ(resolved.at(3), (tagging::AmendingArticle{U"4", U"UU 24/2004"}));
  // The lookup is asked once, with the citation cut before "tentang".
  EXPECT_EQ(citations, std::vector<std::u32string>{U"Undang-Undang Nomor 24 Tahun 2004"});
}

TEST(RegulationTagger, FallbackPrefersTheTypesOwnList) {
  const auto elements = elements_of({U"INSTRUKSI", U"KESATU : a.", U"KEDUA : b.", U"1. satu", U"2. dua", U"3. tiga",
                                     U"4. empat", U"KETIGA : c."});
  DocumentFacts facts;
  facts.kind = LegislationKind::kInstruction;
  facts.prefers_ordinals = true;
  const auto instruction = tagger().retag_without_declaration(tagging::ElementList(tagger(), elements), facts);
  ASSERT_TRUE(instruction);
  EXPECT_EQ((*instruction)[1].tags.structure, Structure::kInstructionHeader);
  // The line "2. dua" stands under KEDUA, so its instruction number is 2 and the numbered lines
  // are not read as instructions of their own.
  EXPECT_EQ((*instruction)[4].tags.instruction_number, U"2");
  // With default facts the numbered lines become the points instead, four of them against three
  // ordinals.
  const auto counted = tagger().retag_without_declaration(tagging::ElementList(tagger(), elements), DocumentFacts{});
  ASSERT_TRUE(counted);
  EXPECT_EQ((*counted)[3].tags.structure, Structure::kPointHeader);
}

TEST(RegulationTagger, ACircularsPointsAreItsRunOfConsecutiveNumbersWhereverTheFirstStands) {
  // The title broken across lines, the first point joined to the sentence before it, a list nested in
  // it numbered again from 1, a page number between two points.
  const auto elements = elements_of({U"SURAT EDARAN MENTERI", U"NOMOR 3 TAHUN 2023",
                                     U"Dengan ini disampaikan hal berikut: 1. Latar belakang:",
                                     U"1. rincian pertama;", U"2. rincian kedua.", U"2. Maksud.", U"- 2 -",
                                     U"3. Ruang lingkup.", U"Ditetapkan di Jakarta"});
  DocumentFacts facts;
  facts.kind = LegislationKind::kCircularLetter;
  const Tagging tagging = tagger().tag_document(tagging::ElementList(tagger(), elements), facts, nullptr);
  // The source index is compared as well, because element 2 yields two entries and shifts every
  // later position by one.
  std::vector<std::tuple<std::size_t, Structure, std::optional<std::u32string>>> read;
  for (const auto& element : tagging) read.emplace_back(element.source, element.tags.structure, element.tags.point_number);
  // The nested 1 and 2 stay body of point 1, since the run 1, 2, 3 goes on with "2. Maksud." at
  // index 5. The page mark gets no point number.
  const std::vector<std::tuple<std::size_t, Structure, std::optional<std::u32string>>> expected{
      {0, Structure::kFrontMatter, std::nullopt}, {1, Structure::kFrontMatter, std::nullopt},
      {2, Structure::kFrontMatter, std::nullopt}, {2, Structure::kPointHeader, U"1"},
      {3, Structure::kBody, U"1"},                {4, Structure::kBody, U"1"},
      {5, Structure::kPointHeader, U"2"},         {6, Structure::kUnknown, std::nullopt},
      {7, Structure::kPointHeader, U"3"},         {8, Structure::kEnactmentTail, std::nullopt}};
  EXPECT_EQ(read, expected);
  // The split falls right before the number: the sentence stays front matter and the rest opens
  // point 1.
  EXPECT_EQ(tagging[2].piece, U"Dengan ini disampaikan hal berikut:");
  EXPECT_EQ(tagging[3].piece, U"1. Latar belakang:");
}

TEST(RegulationTagger, BoilerplateKeepsItsPlaceAndChangesNoState) {
  auto elements = elements_of({U"Pasal 1", U"Isi.", U"- 2 -", U"Isi lagi."});
  elements[1].furniture = true;
  const Tagging tagging = tagger().tag_document(tagging::ElementList(tagger(), elements), {}, nullptr);
  // Index 1 is boilerplate by its flag, index 2 by its text. Both keep an entry, so positions
  // still match the source, and article 1 remains open for the text at 3.
  const std::vector<Structure> expected{Structure::kArticleHeader, Structure::kUnknown, Structure::kUnknown,
                                        Structure::kBody};
  EXPECT_EQ(structures_of(tagging), expected);
  EXPECT_EQ(tagging[1].tags.amendment_item_inline_body, std::nullopt);
  EXPECT_EQ(tagging[3].tags.article_number, U"1");
}

}  // namespace
}  // namespace kavo::regulation
