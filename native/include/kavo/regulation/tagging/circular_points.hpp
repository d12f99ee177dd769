#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kavo/text/pattern.hpp"

namespace kavo::regulation::tagging {

struct Document;

// The numbered points of a circular, read as a run of consecutive point numbers wherever its first one
// stands: at a text's start, alone in a text of its own ("1." with the point's text after it), or joined
// after the sentence or the line before it ("... sebagai berikut: 1. ..."), opening at any number.
// `leading` reads a point number at a text's start, `joined` one after the sentence or the line before it;
// in both, group 1 is the number or a lower-case letter and group 2 its mark ("." or ")"). The run is the
// longest of the numbers marked with a full stop where they make one, else of those marked with a
// parenthesis, else of the letters.
struct PointPatterns {
  const text::Pattern& leading;
  const text::Pattern& joined;
};

// The document with every joined point of the run cut off into a content text of its own; none when no
// point of the run is joined. Cutting again finds nothing more.
std::optional<Document> cut_joined_points(const Document& document, PointPatterns patterns);

// For each content text, the point of the run it opens, its number or letter as printed.
std::vector<std::optional<std::u32string>> circular_point_openings(const Document& document, PointPatterns patterns);

}  // namespace kavo::regulation::tagging
