#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kavo/text/pattern.hpp"

namespace kavo::regulation::tagging {

struct Document;

// The numbered points of a circular, read as a run of consecutive point numbers wherever its first one
// stands: at a text's start, alone in a text of its own ("1." with the point's text after it), or joined
// after the sentence or the line before it ("... sebagai berikut: 1. ..."), opening at any number.
// `leading` reads a point number at a text's start, `joined` one after the sentence or the line before it;
// in both, group 1 is the number and group 2 its mark ("." or ")"). The points marked with a full stop are
// the run where they make one; those marked with a parenthesis only where they do not.
struct PointPatterns {
  const text::Pattern& leading;
  const text::Pattern& joined;
};

// The document with every joined point of the run cut off into a content text of its own; none when no
// point of the run is joined. Cutting again finds nothing more.
std::optional<Document> cut_joined_points(const Document& document, PointPatterns patterns);

// For each content text, the point of the run it opens.
std::vector<std::optional<std::int64_t>> circular_point_openings(const Document& document, PointPatterns patterns);

}  // namespace kavo::regulation::tagging
