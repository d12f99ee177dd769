/*
 * Recognizes annex headings, also when a page number has been joined to the front of the line.
 * Candidate spans are worked out first, then each is tried against the heading patterns from
 * strict to loose. Spans are offsets into the text the caller passed, not into the stripped copy.
 */
#include <array>

#include "kavo/regulation/engine.hpp"
#include "kavo/regulation/text_ops.hpp"

namespace kavo::regulation {

namespace {

std::pair<std::size_t, std::size_t> span_in(std::u32string_view text, std::u32string_view part) {
  // Pointer subtraction, so the part must be a view into the same buffer as the text.
  const auto start = static_cast<std::size_t>(part.data() - text.data());
  return {start, start + part.size()};
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> Engine::annex_heading_candidates(std::u32string_view text) const {
  const std::u32string_view stripped = strip(text);
  std::vector<std::pair<std::size_t, std::size_t>> candidates{span_in(text, stripped)};
  if (const auto page_number = patterns_.leading_page_number->match(stripped)) {
    // The match end counts from the start of the stripped text, so the cut must be made there and
    // not in the original.
    const std::u32string_view rest = strip(stripped.substr(static_cast<std::size_t>((*page_number)[0].second)));
    if (!rest.empty() && rest != stripped) candidates.push_back(span_in(text, rest));
  }
  return candidates;
}

std::optional<AnnexHeading> Engine::match_annex_heading(std::u32string_view text, bool allow_loose) const {
  const std::array<std::pair<AnnexForm, const text::Pattern*>, 3> forms{{
      {AnnexForm::kBare, patterns_.annex_heading.get()},
      {AnnexForm::kReference, patterns_.annex_reference_heading.get()},
      {AnnexForm::kLoose, patterns_.annex_loose_heading.get()},
  }};
  // The candidate takes priority over the form: the whole line is tried in each permitted form
  // before the text after the page number gets a turn.
  for (const auto& [start, end] : annex_heading_candidates(text)) {
    const std::u32string_view candidate = text.substr(start, end - start);
    for (const auto& [form, pattern] : forms) {
      if (form == AnnexForm::kLoose && !allow_loose) continue;
      if (pattern->match(candidate)) return AnnexHeading{form, start, end};
    }
  }
  return std::nullopt;
}

bool Engine::ends_body_look_ahead(std::u32string_view stripped) const {
  return is_enactment_tail_start(stripped) || patterns_.explanation->match(stripped) ||
         match_annex_heading(stripped, true);
}

}  // namespace kavo::regulation
