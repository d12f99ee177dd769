/*
 * Checks how regulation elements are grouped into articles and how the text of a group is cut into
 * clauses, citations and slices. The three groupers walk tagged elements and return groups of
 * element indexes, so the expected values are positions in the input list. A group refers to its
 * target through an element index as well, not through a copy of the text. The plan at the end
 * joins both halves: it packs the texts of a group under a limit and extracts the structure of the
 * whole and of the parts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_regulation_chunking_fixture.hpp"

namespace kavo::regulation::chunking {
namespace {

using fixture::engine;

// Builds an element with a tag and perhaps an article number; a test sets any other field it needs
// afterwards.
ElementView view(Tag tag, std::optional<std::u32string> article = std::nullopt) {
  ElementView v;
  v.tag = tag;
  v.article_number = std::move(article);
  return v;
}

// Reduces the groups to their element indexes, so that a comparison leaves context and target
// aside.
std::vector<std::vector<std::size_t>> members(const Groups& groups) {
  std::vector<std::vector<std::size_t>> out;
  for (const Group& group : groups) out.push_back(group.elements);
  return out;
}

// The "(1)" that opens the fourth line follows "ayat", so it completes a reference and stays
// inside clause 2. The heading before the first marker yields no clause.
TEST(RegulationChunking, ClausesSkipMarkersThatContinueACrossReference) {
  const auto clauses = extract_clauses(engine().text_patterns(),
                                       U"Pasal 6\n(1) Izin.\n(2) Dimaksud pada ayat\n(1) ditetapkan.\n(3) Cukup.");
  ASSERT_EQ(clauses.size(), 3u);
  EXPECT_EQ(clauses[1].text, U"Dimaksud pada ayat\n(1) ditetapkan.");
  EXPECT_EQ(clauses[2].number, U"3");
}

// A clause broken off by ". . ." and taken up again under the same number on the next page becomes
// one clause, without the dots and the page number between them. The start of a stub ending
// includes the blanks before the dot, hence 4 for "kata   ."; dots that touch the word are no stub
// ending.
TEST(RegulationChunking, StubClausesMergeAcrossAPageBreak) {
  const auto clauses = extract_clauses(engine().text_patterns(),
                                       U"(3) Dalam hal pemeriksaan . . .\n- 5 -\n(3) dilakukan oleh pejabat.");
  ASSERT_EQ(clauses.size(), 1u);
  EXPECT_EQ(clauses[0].text, U"Dalam hal pemeriksaan dilakukan oleh pejabat.");
  EXPECT_EQ(find_stub_ending_start(U"kata   ."), 4u);
  EXPECT_FALSE(find_stub_ending_start(U"kata..").has_value());
}

// A coordinated clause names no article and takes that of the nearest full citation before it. The
// last "ayat (3)" therefore belongs to article 6, not to 5.
TEST(RegulationChunking, CoordinatedClausesKeepTheArticleTheyInherit) {
  const auto citations = extract_citations(
      engine().text_patterns(), U"Pasal 5 ayat (2) dan ayat (3), serta Pasal 6 ayat (1) dan ayat (3)", {});
  ASSERT_EQ(citations.size(), 4u);
  EXPECT_EQ(citations[3].raw, U"dan ayat (3)");
  EXPECT_EQ(citations[3].article, U"6");
}

// "PPh" directly before "Pasal 21" makes it the name of a tax. The prefix does not carry over to
// the article after "dan", so 22 remains.
TEST(RegulationChunking, TaxCategoriesAreNoCitations) {
  const auto citations = extract_citations(engine().text_patterns(), U"PPh Pasal 21 dan Pasal 22", {});
  ASSERT_EQ(citations.size(), 1u);
  EXPECT_EQ(citations[0].article, U"22");
}

// Two characters are reckoned for the separator: 60 + 38 + 2 is exactly 100 and fits, while 60 +
// 39 + 2 is 101 and does not. A text longer than the limit is not cut here but gets a flagged
// slice of its own, which also keeps the short texts on either side apart.
TEST(RegulationChunking, PackingFitsTheLimitWithSeparators) {
  const std::vector<std::u32string> fits{std::u32string(60, U'a'), std::u32string(38, U'b')};
  EXPECT_EQ(pack_slices(fits, 100).size(), 1u);
  const std::vector<std::u32string> over{std::u32string(60, U'a'), std::u32string(39, U'b')};
  EXPECT_EQ(pack_slices(over, 100).size(), 2u);
  const std::vector<std::u32string> oversize{U"a", std::u32string(101, U'b'), U"c"};
  const auto slices = pack_slices(oversize, 100);
  ASSERT_EQ(slices.size(), 3u);
  EXPECT_TRUE(slices[1].oversize);
}

// The chapter header waits for the article after it and opens that article's group, whose context
// is the index of the article header. An article header without a number takes in no body, so 4
// and 5 stand apart. From the enactment tail on, nothing is grouped.
TEST(RegulationChunking, StandardGrouperCarriesHeadingsAndKeepsTrailingContent) {
  const std::vector<ElementView> elements{
      view(Tag::kFrontMatter),        view(Tag::kChapterHeader), view(Tag::kArticleHeader, U"1"),
      view(Tag::kBody),               view(Tag::kArticleHeader), view(Tag::kBody),
      view(Tag::kEnactmentTail),      view(Tag::kBody)};
  const Groups groups = group_by_article(elements, false);
  EXPECT_EQ(members(groups), (std::vector<std::vector<std::size_t>>{{0}, {1, 2, 3}, {4}, {5}}));
  EXPECT_EQ(groups[1].context, 2u);
}

// The first item joins the group of the article that contains it, instead of leaving the header at
// 0 in a group of its own. The second item forms its own group but keeps the article of the
// container. The first group is described by its target header, element 2.
TEST(RegulationChunking, OmnibusItemsJoinBackIntoTheirContainer) {
  std::vector<ElementView> elements{view(Tag::kArticleHeader, U"7"), view(Tag::kAmendmentItemDirective),
                                    view(Tag::kAmendmentTargetArticleHeader), view(Tag::kBody),
                                    view(Tag::kAmendmentItemDirective), view(Tag::kAmendmentTargetArticleHeader)};
  for (ElementView& element : elements) element.has_amendment_regulation_id = true;
  elements[1].has_item_number = true;
  elements[1].operation = Operation::kUpdate;
  elements[1].amendment_target = U"13";
  elements[2].amendment_target = U"13";
  elements[5].amendment_target = U"14";
  ASSERT_TRUE(is_omnibus(elements));
  const Groups groups = group_by_article_omnibus(elements);
  EXPECT_EQ(members(groups), (std::vector<std::vector<std::size_t>>{{0, 1, 2, 3}, {4, 5}}));
  EXPECT_EQ(groups[0].described_by, 2u);
  EXPECT_EQ(groups[1].article, groups[0].article);
}

// The amendment grouper's transitions: one row per element kind the walk tells apart.
ElementView roman(std::u32string number) { return view(Tag::kArticleHeader, std::move(number)); }

// Leaves the item number itself unset and just says that there is one; use item() where the number
// matters.
ElementView directive(Operation operation, std::u32string target) {
  ElementView v = view(Tag::kAmendmentItemDirective);
  v.has_item_number = true;
  v.operation = operation;
  v.amendment_target = std::move(target);
  return v;
}

// Adds the number by which the grouper can tell a repeated directive from the next item.
ElementView item(ElementView directive_view, std::int64_t number) {
  directive_view.item_number = number;
  return directive_view;
}

ElementView target_header(std::u32string target) {
  ElementView v = view(Tag::kAmendmentTargetArticleHeader);
  v.amendment_target = std::move(target);
  return v;
}

// Groups are listed in walk order, and an index may appear in several of them.
struct AmendmentCase {
  const char* name;
  std::vector<ElementView> elements;
  std::vector<std::pair<std::vector<std::size_t>, std::optional<std::u32string>>> groups;  // members, target
};

// Follows the target to the element and the field it points at. Without a target the result is
// empty, which is what the rows with none expect.
std::optional<std::u32string> target_of(const Group& group, const std::vector<ElementView>& elements) {
  if (!group.target) return std::nullopt;
  const ElementView& source = elements[group.target->element];
  return group.target->field == Field::kArticleNumber ? source.article_number : source.amendment_target;
}

TEST(RegulationChunking, AmendmentGrouperTransitions) {
  using O = Operation;
  const ElementView body = view(Tag::kBody);
  const ElementView skipped = view(Tag::kAmendmentItemSkipped);
  const ElementView heading = view(Tag::kAmendmentGroupHeader);
  const ElementView title = view(Tag::kAmendmentGroupTitle);
  const std::optional<std::u32string> none;
  // A directive with several target headers is repeated in the group of each: index 2 opens both
  // {2, 3, 4} and {2, 5, 6}. The target comes from the header where there is one, so an insert
  // that names 10 as its anchor still gives 7A and 7B. Two directives with the same item number
  // are one directive and stay together, while different numbers or none keep them apart. Skipped
  // items, and everything from the stop tag on, are in no group.
  const std::vector<AmendmentCase> cases = {
      {"head group then item", {roman(U"I"), directive(O::kUpdate, U"5"), target_header(U"5"), body},
       {{{0}, none}, {{1, 2, 3}, U"5"}}},
      {"one directive, two targets",
       {roman(U"I"), body, directive(O::kUpdate, U"7"), target_header(U"7"), body, target_header(U"8"), body},
       {{{0, 1}, none}, {{2, 3, 4}, U"7"}, {{2, 5, 6}, U"8"}}},
      {"insert naming its anchor",
       {roman(U"I"), directive(O::kInsert, U"10"), target_header(U"7A"), body, target_header(U"7B"), body},
       {{{0}, none}, {{1, 2, 3}, U"7A"}, {{1, 4, 5}, U"7B"}}},
      {"skipped item", {roman(U"I"), skipped, skipped, body, directive(O::kDelete, U"9")},
       {{{0}, none}, {{3}, none}, {{4}, U"9"}}},
      {"heading before its title",
       {roman(U"I"), directive(O::kInsert, U"30"), heading, title, title, target_header(U"35A"), body},
       {{{0}, none}, {{1, 2, 3, 4, 5, 6}, U"35A"}}},
      {"headings alone carry no target",
       {roman(U"I"), directive(O::kInsert, U"30"), target_header(U"35A"), body, target_header(U"35B"), body, heading,
        title, directive(O::kUpdate, U"40")},
       {{{0}, none}, {{1, 2, 3}, U"35A"}, {{1, 4, 5}, U"35B"}, {{6, 7}, none}, {{8}, U"40"}}},
      {"headings in an update are content", {roman(U"I"), directive(O::kUpdate, U"5"), heading, title, target_header(U"5")},
       {{{0}, none}, {{1, 2, 3, 4}, U"5"}}},
      {"later roman article", {roman(U"I"), directive(O::kUpdate, U"5"), target_header(U"5"), roman(U"II"), body},
       {{{0}, none}, {{1, 2}, U"5"}, {{3, 4}, none}}},
      {"stop tag ends the walk", {roman(U"I"), directive(O::kUpdate, U"5"), view(Tag::kEnactmentTail), body},
       {{{0}, none}, {{1}, U"5"}}},
      {"directive wrapped into the next element",
       {roman(U"I"), item(directive(O::kInsert, U"7B"), 2), item(directive(O::kInsert, U"7B"), 2), target_header(U"7A"),
        body, target_header(U"7B"), body},
       {{{0}, none}, {{1, 2, 3, 4}, U"7A"}, {{1, 2, 5, 6}, U"7B"}}},
      {"consecutive items stay apart",
       {roman(U"I"), item(directive(O::kDelete, U"9"), 2), item(directive(O::kDelete, U"10"), 3),
        directive(O::kDelete, U"11"), directive(O::kDelete, U"12")},
       {{{0}, none}, {{1}, U"9"}, {{2}, U"10"}, {{3}, U"11"}, {{4}, U"12"}}},
  };
  for (const AmendmentCase& c : cases) {
    const Groups groups = group_by_article_amendment(c.elements, engine().grouper_patterns());
    // Must be an assertion, because the loop below indexes the expected groups by the actual
    // count.
    ASSERT_EQ(groups.size(), c.groups.size()) << c.name;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      EXPECT_EQ(groups[g].elements, c.groups[g].first) << c.name << ", group " << g;
      EXPECT_EQ(target_of(groups[g], c.elements), c.groups[g].second) << c.name << ", group " << g;
    }
  }
}

// The amendment flag alone does not choose the amendment grouper. With Arabic article numbers the
// result equals that of the standard grouper, and Roman ones are needed to switch.
TEST(RegulationChunking, AnAmendmentWithoutRomanArticlesGroupsByItsArticles) {
  const std::vector<ElementView> arabic{view(Tag::kArticleHeader, U"1"), view(Tag::kBody, U"1"),
                                        view(Tag::kArticleHeader, U"2"), view(Tag::kBody, U"2")};
  EXPECT_EQ(members(engine().group_document(arabic, true)), members(engine().group_document(arabic, false)));
  EXPECT_EQ(members(engine().group_document(arabic, true)), (std::vector<std::vector<std::size_t>>{{0, 1}, {2, 3}}));
  const std::vector<ElementView> roman_articles{roman(U"I"), directive(Operation::kDelete, U"9"), roman(U"II")};
  EXPECT_EQ(members(engine().group_document(roman_articles, true)),
            members(group_by_article_amendment(roman_articles, engine().grouper_patterns())));
}

// The texts are 7, 94 and 18 characters long. With a separator of two, 7 + 94 makes 103 and 94 +
// 18 makes 114, both over 100, so each text gets its own slice. The plan for the whole holds both
// clauses, although no slice does, and the citation of article 2 is found in the third part.
TEST(RegulationChunking, PlanOfASplitBodyArticleGivesThePrimaryTheWholeStructure) {
  const GroupInput group{{U"Pasal 1", U"(1) " + std::u32string(90, U'a'), U"(2) Lihat Pasal 2."}, std::nullopt, U"1"};
  const GroupPlan plan = plan_group(engine().text_patterns(), group, 100);
  EXPECT_EQ(plan.section_type, U"body");
  ASSERT_EQ(plan.slices.size(), 3u);
  ASSERT_TRUE(plan.whole.has_value());
  EXPECT_EQ(plan.whole->structure.clauses.size(), 2u);
  ASSERT_TRUE(plan.parts[2].has_value());
  EXPECT_EQ(plan.parts[2]->structure.citations.size(), 1u);
}

}  // namespace
}  // namespace kavo::regulation::chunking
