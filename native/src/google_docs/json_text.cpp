#include <algorithm>
#include <string>

#include "kavo/google_docs/python_json.hpp"
#include "kavo/google_docs/walker.hpp"

namespace kavo::google_docs {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

ParseError::Reason reason_of(simdjson::error_code error) {
  switch (error) {
    case simdjson::UTF8_ERROR:
      return ParseError::Reason::Utf8;
    case simdjson::DEPTH_ERROR:
      return ParseError::Reason::Depth;
    default:
      return ParseError::Reason::Syntax;
  }
}

}  // namespace

std::size_t json_depth_for(std::size_t max_nesting_depth) {
  // A nested table costs seven JSON levels, a tab two, a table of contents three.
  constexpr std::size_t kLevelsPerNesting = 8;
  constexpr std::size_t kSurroundingLevels = 64;
  return std::max<std::size_t>(simdjson::DEFAULT_MAX_DEPTH, max_nesting_depth * kLevelsPerNesting + kSurroundingLevels);
}

Json::Json(std::string_view text, std::size_t max_depth) {
  if (text.starts_with(kByteOrderMark)) throw ParseError(ParseError::Reason::Syntax, "Unexpected UTF-8 BOM");
  const auto error = parse(text, max_depth);
  if (!error) return;
  // Python's reader takes a few values that the standard does not; they read as their nearest
  // standard kin, so that a document is refused only where the walk reads such a value.
  if (error != simdjson::DEPTH_ERROR && error != simdjson::UTF8_ERROR) {
    if (const auto standard = standard_json_from_python(text); standard && !parse(*standard, max_depth)) return;
  }
  std::string message = simdjson::error_message(error);
  if (error == simdjson::DEPTH_ERROR) {
    message = "Google Docs JSON nests deeper than " + std::to_string(max_depth) +
              " levels, beyond what the walk's limit (max_nesting_depth) allows";
  }
  throw ParseError(reason_of(error), message);
}

simdjson::error_code Json::parse(std::string_view text, std::size_t max_depth) {
  if (const auto error = parser_.allocate(std::max<std::size_t>(text.size(), 64), max_depth)) {
    if (error == simdjson::MEMALLOC) throw std::bad_alloc();
    throw ParseError(ParseError::Reason::Syntax, simdjson::error_message(error));
  }
  const auto error = parser_.parse(text.data(), text.size(), true).get(root_);
  if (error == simdjson::MEMALLOC) throw std::bad_alloc();
  return error;
}

}  // namespace kavo::google_docs
