/*
 * Feeds hand-built JSON documents through the parser and the walker and checks the elements,
 * errors and limits that come out. The helpers assemble the JSON as text from the inside out: a
 * run goes into a paragraph and that into a body. Parsing comes first under its own depth limit,
 * and the walker then applies its limits on nesting and table size. The last tests call the
 * supporting functions directly: stripping white space, trimming tables and turning Python's JSON
 * into standard JSON.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavo/google_docs/python_json.hpp"
#include "kavo/google_docs/walker.hpp"
#include "kavo/tables/trim.hpp"
#include "kavo/text/utf8_space.hpp"

namespace gd = kavo::google_docs;

namespace {

constexpr std::size_t kLimit = 200;
constexpr std::size_t kTableCells = 1000;
constexpr std::size_t kTableTextBytes = 100000;

// The parsed JSON is destroyed on return, so the elements handed back must not refer to it. A
// larger json_depth lets deep input past the parser, so that the walker's own limit can be tested.
std::vector<gd::Element> walk(const std::string& json, const std::vector<std::optional<std::string>>* media = nullptr,
                              std::size_t json_depth = gd::json_depth_for(kLimit)) {
  const gd::Json parsed(json, json_depth);
  gd::Walker walker(kLimit, kTableCells, kTableTextBytes, media);
  return walker.document(parsed.root());
}

std::string paragraph(const std::string& elements) { return R"({"paragraph":{"elements":[)" + elements + "]}}"; }
// The content is pasted in unescaped, so it must already be valid inside a JSON string.
std::string run(const std::string& content) { return R"({"textRun":{"content":")" + content + R"("}})"; }
// Closes the content list and the body but leaves the outermost object open, so the caller has to
// add the final brace.
std::string body(const std::string& content) { return R"({"body":{"content":[)" + content + "]}"; }

// Wraps one empty tab in depth others, so the tabs nest depth + 1 deep. Each wrapper costs two
// JSON levels, an object and an array: 100000 of them need just over 200000, which fits the reader
// depth of 300000 used below.
std::string deep_tabs(std::size_t depth) {
  std::string json = R"({"tabs":[)";
  for (std::size_t i = 0; i < depth; ++i) json += R"({"childTabs":[)";
  json += "{}";
  for (std::size_t i = 0; i < depth; ++i) json += "]}";
  return json + "]}";
}

// Each table adds seven JSON levels, four objects and three arrays. 100000 tables therefore need
// just over 700000, and the test has to raise the reader depth to 800000 to get them to the
// walker.
std::string deep_tables(std::size_t depth) {
  std::string open;
  std::string close;
  for (std::size_t i = 0; i < depth; ++i) {
    open += R"({"table":{"tableRows":[{"tableCells":[{"content":[)";
    close += "]}]}]}}";
  }
  return body(open + paragraph(run("leaf")) + close) + "}";
}

}  // namespace

TEST(GoogleDocsJson, RepeatedKeyReadsAsItsLastValue) {
  const auto elements = walk(body(paragraph(R"({"textRun":{"content":"first","content":"last\n"}})")) + "}");
  ASSERT_EQ(elements.size(), 1U);
  // The later content wins, and the line break at its end is stripped.
  EXPECT_EQ(elements[0].text, "last");
}

TEST(GoogleDocsJson, ParseFailuresAreClassified) {
  // When the text parses after all, the lambda records a failure and returns Unsupported, a reason
  // that no case here expects.
  const auto reason = [](const std::string& text) {
    try {
      const gd::Json parsed(text, gd::json_depth_for(kLimit));
    } catch (const gd::ParseError& error) {
      return error.reason();
    }
    ADD_FAILURE() << "parsed: " << text;
    return gd::ParseError::Reason::Unsupported;
  };
  // A leading byte order mark is refused as a syntax error, not skipped.
  EXPECT_EQ(reason("\xEF\xBB\xBF{}"), gd::ParseError::Reason::Syntax);
  EXPECT_EQ(reason(R"({"a":)"), gd::ParseError::Reason::Syntax);
  EXPECT_EQ(reason(""), gd::ParseError::Reason::Syntax);
  // E9 opens a three-byte UTF-8 sequence, but the closing quote follows it at once.
  EXPECT_EQ(reason("{\"a\":\"caf\xE9\"}"), gd::ParseError::Reason::Utf8);
  EXPECT_EQ(reason(std::string(100000, '[') + std::string(100000, ']')), gd::ParseError::Reason::Depth);
}

TEST(GoogleDocsWalk, HundredThousandNestedTabsFailWithoutOverflowingTheStack) {
  // The default reader depth is derived from the walk limit of 200, so the parser gives up before
  // the walker starts.
  EXPECT_THROW(walk(deep_tabs(100000)), gd::ParseError);
  // With a reader that takes the whole depth, the walk's own limit stops it.
  EXPECT_THROW(walk(deep_tabs(100000), nullptr, 300000), gd::TooDeep);
  EXPECT_THROW(walk(deep_tables(100000), nullptr, 800000), gd::TooDeep);
  EXPECT_NO_THROW(walk(deep_tabs(kLimit - 1)));  // the wrappers and the innermost tab: 200 levels
  EXPECT_THROW(walk(deep_tabs(kLimit)), gd::TooDeep);
}

TEST(GoogleDocsWalk, WrongKindsNameTheirPath) {
  const auto message = [](const std::string& json) {
    try {
      walk(json);
    } catch (const gd::WrongKind& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  // A key that is present but null is an error, not the same as a missing key. The path joins keys
  // with dots and puts list positions in brackets; a wrong root is called "document".
  EXPECT_EQ(message(R"({"tabs":[{"documentTab":{"body":null}}]})"), "tabs[0].documentTab.body: expected an object, got null");
  EXPECT_EQ(message(body(paragraph(R"({"textRun":{"content":7}})")) + "}"),
            "body.content[0].paragraph.elements[0].textRun.content: expected a string, got number");
  EXPECT_EQ(message(R"([1])"), "document: expected an object, got array");
  EXPECT_EQ(message(R"({"tabs":[{"tabProperties":{"title":3}}]})"), "tabs[0].tabProperties.title: expected a string, got number");
}

TEST(GoogleDocsWalk, ListNestingLevelsStayWithinTheNineOfTheFormat) {
  const auto item = [](const std::string& level) {
    return body(R"({"paragraph":{"bullet":{"listId":"l","nestingLevel":)" + level + R"(},"elements":[)" + run("x") +
                "]}}") +
           "}";
  };
  // Each level indents by two spaces, so level 8 gives 16 before the dash.
  EXPECT_EQ(walk(item("8")).at(0).text, std::string(16, ' ') + "- x");
  // The values lie just past both ends and far beyond. The last one is 2^62, which would overflow
  // a signed 64-bit integer if it were doubled for the indent before the range check.
  for (const std::string level : {"9", "-1", "100000000", "4611686018427387904"}) {
    try {
      walk(item(level));
      ADD_FAILURE() << "level " << level << " was read";
    } catch (const gd::OutOfRange& error) {
      EXPECT_EQ(std::string(error.what()),
                "body.content[0].paragraph.bullet.nestingLevel: expected a list nesting level from 0 to 8, got " + level);
    }
  }
}

TEST(GoogleDocsWalk, TableGridsShareTheCellBudget) {
  // Rows times the widest row: 40 cells from 8 rows of which one has 5 cells.
  std::string rows = R"({"tableCells":[{},{},{},{},{}]})";
  for (int i = 0; i < 7; ++i) rows += ",{}";
  const std::string table = R"({"table":{"tableRows":[)" + rows + "]}}";
  // The shared walk helper fixes the cell budget, so this one takes it as an argument.
  const auto walk_with = [](const std::string& json, std::size_t budget) {
    const gd::Json parsed(json, gd::json_depth_for(kLimit));
    gd::Walker walker(kLimit, budget, kTableTextBytes, nullptr);
    return walker.document(parsed.root());
  };
  // Two tables of 40 cells use up 80 exactly and pass; with 79 the second goes over, which shows
  // that the budget runs across the document and does not restart for each table.
  EXPECT_NO_THROW(walk_with(body(table + "," + table) + "}", 80));
  EXPECT_THROW(walk_with(body(table + "," + table) + "}", 79), gd::TableTooLarge);
  // A row without cells still counts as one.
  EXPECT_THROW(walk_with(body(R"({"table":{"tableRows":[{},{},{}]}})") + "}", 2), gd::TableTooLarge);
}

TEST(GoogleDocsWalk, ImagesAreListedThenComposedFromTheirMediaIds) {
  const std::string json = R"({"inlineObjects":{
      "a":{"inlineObjectProperties":{"embeddedObject":{"title":"A","imageProperties":{"contentUri":"http://a"}}}},
      "b":{"inlineObjectProperties":{"embeddedObject":{"imageProperties":{"contentUri":"http://b"}}}}},
    "body":{"content":[)" + paragraph(run("x ") + R"(,{"inlineObjectElement":{"inlineObjectId":"a"}},{"inlineObjectElement":{"inlineObjectId":"b"}})") + "]}}";
  const gd::Json parsed(json, gd::json_depth_for(kLimit));
  // The first pass has no media ids and serves to collect the images in document order. The second
  // pass needs a fresh walker and a media list with one entry per collected image, in the same
  // order.
  gd::Walker listing(kLimit, kTableCells, kTableTextBytes, nullptr);
  listing.document(parsed.root());
  ASSERT_EQ(listing.images().size(), 2U);
  EXPECT_EQ(listing.images()[0].object_id, "a");
  EXPECT_EQ(listing.images()[0].content_uri, "http://a");
  EXPECT_EQ(listing.images()[0].title, "A");

  // Image "a" has no id and leaves no trace in the text or the elements. Image "b" keeps its
  // position 1, the number stored in the paragraph's media list, and also yields an element of its
  // own.
  const std::vector<std::optional<std::string>> media{std::nullopt, "m-b"};
  gd::Walker composing(kLimit, kTableCells, kTableTextBytes, &media);
  const auto elements = composing.document(parsed.root());
  ASSERT_EQ(elements.size(), 2U);
  EXPECT_EQ(elements[0].text, "x [m-b]");
  EXPECT_EQ(elements[0].media, std::vector<std::size_t>{1});
  EXPECT_EQ(elements[1].kind, gd::ElementKind::Image);
  EXPECT_EQ(elements[1].text, "[m-b]");
}

TEST(GoogleDocsWalk, MergedCellsExpandAndTheFlaggedHeaderIsFollowedThroughTheTrim) {
  const auto cell = [](const std::string& text, const std::string& style = "") {
    return R"({"content":[)" + paragraph(run(text)) + "]" + (style.empty() ? "" : R"(,"tableCellStyle":)" + style) + "}";
  };
  // Row 0 is blank, row 1 is the flagged header with a 2 by 2 merged cell, and row 2 lies wholly
  // under that cell. The merged text fills all four places and replaces what the covered cells
  // hold.
  const std::string rows = R"({"tableCells":[)" + cell(" ") + "," + cell("") + R"(]},)" +
                           R"({"tableCells":[)" + cell("m", R"({"rowSpan":2,"columnSpan":2})") + "," + cell("hidden") +
                           R"(],"tableRowStyle":{"tableHeader":true}},)" + R"({"tableCells":[)" + cell("covered") + "," +
                           cell("also") + "]}";
  const auto elements = walk(body(R"({"table":{"rows":3,"tableRows":[)" + rows + "]}}") + "}");
  ASSERT_EQ(elements.size(), 1U);
  const gd::Grid expected{{"m", "m"}, {"m", "m"}};
  EXPECT_EQ(elements[0].raw_table, expected);
  // The header was row 1 of the source; with the blank row above it trimmed away, it must be
  // reported as row 0.
  EXPECT_EQ(elements[0].header_row, 0U);
}

TEST(PythonWhiteSpace, StripsWhatStrIsspaceCallsSpace) {
  EXPECT_EQ(kavo::text::rstrip_space("a\xE3\x80\x80\xC2\x85\x1C \n"), "a");  // U+3000, U+0085, FS
  EXPECT_EQ(kavo::text::rstrip_space("a\xE2\x80\x8B"), "a\xE2\x80\x8B");      // U+200B is not space
  // The last character takes two bytes and must stay whole when the space after it goes.
  EXPECT_EQ(kavo::text::rstrip_space("\xC3\xA9 "), "\xC3\xA9");
  EXPECT_TRUE(kavo::text::is_blank(std::u32string(U"\u2028\t")));
}

TEST(TableTrim, CutsDropsAndPadsAndRemembersKeptRows) {
  // Blank cells at the end of a row are cut, so the first row shrinks to "a"; the second is blank
  // throughout and is dropped; the third keeps its leading blank because "b" follows. The first is
  // then padded back to the width of 2, and the kept rows are source rows 0 and 2.
  const std::vector<std::vector<std::u32string>> table{{U"a", U" ", U""}, {U"\u3000"}, {U"", U"b"}};
  const auto trimmed = kavo::tables::trim_empty_cells(table);
  const std::vector<std::vector<std::u32string>> rows{{U"a", U""}, {U"", U"b"}};
  EXPECT_EQ(trimmed.rows, rows);
  EXPECT_EQ(trimmed.kept, (std::vector<std::size_t>{0, 2}));
}

TEST(StandardJsonFromPython, RewritesOnlyWhatTheStandardLacks) {
  using kavo::google_docs::standard_json_from_python;
  // No value means that nothing had to be rewritten. The two long integers are the ends of the
  // accepted range, 2^64 - 1 and -2^63, and 1e-400 stays because a number too small is not
  // replaced.
  EXPECT_EQ(standard_json_from_python(R"({"a": [1, -2.5e3, 18446744073709551615, -9223372036854775808, 1e-400]})"),
            std::nullopt);
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"[NaN,Infinity,-Infinity]", "[1.7976931348623157e308,1.7976931348623157e308,-1.7976931348623157e308]"},
      {"[18446744073709551616, -9223372036854775809]", "[18446744073709551615, 18446744073709551615]"},
      {"[1e400, -0.5E+309, 1e-400]", "[1.7976931348623157e308, -1.7976931348623157e308, 1e-400]"},
      // Text inside strings is never a value, escaped quotes included; pairs of surrogates stay.
      {R"({"NaN \"Infinity\" 1e400": NaN, "s": "\ud83d\ude00"})",
       R"({"NaN \"Infinity\" 1e400": 1.7976931348623157e308, "s": "\ud83d\ude00"})"},
      {R"(["\ud800", "x\udc00y", "\udc00\ud800", "\uD83D"])", R"(["\ufffd", "x\ufffdy", "\ufffd\ufffd", "\ufffd"])"},
  };
  for (const auto& [python, standard] : cases) EXPECT_EQ(standard_json_from_python(python), standard) << python;
  // Malformed tokens are left for the parser to report.
  EXPECT_EQ(standard_json_from_python("[NaX, 01, 1.e5]"), std::nullopt);
}
