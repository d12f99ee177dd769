/*
 * Sets up the tagger's regular expressions and answers two questions about structure tags. One
 * macro list pairs pattern names with members, and both the constructor and pattern_names() expand
 * it, so the names a caller is told to supply and the patterns compiled cannot drift apart. The
 * constructor takes the shared patterns from the engine, then compiles its own from the caller's
 * sources. The two predicates at the end depend on nothing but the tag passed in.
 */
#include "kavo/regulation/tagging/tagger.hpp"

#include <stdexcept>
#include <utility>

namespace kavo::regulation::tagging {

namespace {

// A missing name throws with that name in the message, so a gap in the vocabulary shows when the
// tagger is built and not while it is tagging. The reference returned points into sources.
const PatternSource& source_of(const PatternSources& sources, std::string_view name) {
  const auto found = sources.find(name);
  if (found == sources.end()) {
    throw std::invalid_argument("the regulation tagger needs the pattern " + std::string(name) +
                                "; pass its source and flags from the regulation vocabulary");
  }
  return found->second;
}

}  // namespace

// The vocabulary patterns the tagger reads beside the engine's own.
#define KAVO_TAGGING_PATTERNS(X)                                      \
  X("PASAL_DEMI_PASAL_RE", pasal_demi_pasal_)                         \
  X("OFFICIAL_MEMORANDUM_TITLE_RE", memorandum_title_)                \
  X("OFFICIAL_MEMORANDUM_SUB_POINT_HEADER_RE", memorandum_sub_point_header_) \
  X("OFFICIAL_MEMORANDUM_CLOSING_RE", memorandum_closing_)            \
  X("DECISION_DECLARATION_RE", decision_declaration_)                 \
  X("INSTRUCTION_DECLARATION_RE", instruction_declaration_)           \
  X("AMENDMENT_DIRECTIVE_LEAD_UNNUMBERED_RE", directive_lead_unnumbered_) \
  X("AMENDMENT_DIRECTIVE_SUBJECT_RE", directive_subject_)             \
  X("GAZETTE_HEADER_START_RE", gazette_header_start_)                 \
  X("_SUB_UNIT_WORD_RE", sub_unit_word_)                             \
  X("_PREAMBLE_LIST_LABEL_RE", preamble_list_label_)                 \
  X("_PREAMBLE_LIST_END_RE", preamble_list_end_)                     \
  X("ENACTMENT_TAIL_MARK_RE", tail_mark_)                             \
  X("CLOSING_START_RE", closing_start_)                               \
  X("TAIL_CLOSING_MARK_RE", tail_closing_)                            \
  X("_OFFICIAL_MEMORANDUM_POINT_MARKER_RE", memorandum_point_marker_) \
  X("_OFFICIAL_MEMORANDUM_JOINED_POINT_RE", memorandum_joined_point_)

// Group names are resolved to indices once here, from the engine's patterns.
Tagger::Tagger(const Engine& engine, const PatternSources& sources, std::map<Text, Operation> operations)
    : engine_(engine),
      base_(engine.patterns()),
      operations_(std::move(operations)),
      clause_number_group_(group_index(*engine.patterns().decision_clause_header, U"clause_number")),
      instruction_number_group_(group_index(*engine.patterns().instruction_header, U"instruction_number")) {
// The braces give each expansion its own source variable; without them the repeated declarations
// would clash in one scope.
#define KAVO_COMPILE(name, member)                                  \
  {                                                                 \
    const PatternSource& source = source_of(sources, name);         \
    member = std::make_unique<const text::Pattern>(source.source, source.flags); \
  }
  KAVO_TAGGING_PATTERNS(KAVO_COMPILE)
#undef KAVO_COMPILE
}

std::vector<std::string_view> Tagger::pattern_names() {
  std::vector<std::string_view> names;
#define KAVO_NAME(name, member) names.push_back(name);
  KAVO_TAGGING_PATTERNS(KAVO_NAME)
#undef KAVO_NAME
  return names;
}

bool is_document_tail(Structure structure) noexcept {
  return structure == Structure::kEnactmentTail || structure == Structure::kAnnexHeader ||
         structure == Structure::kAnnex;
}

// An annex header is both an anchor and part of the tail, while kAnnex and kEnactmentTail are tail
// without being anchors. A new tag counts as no anchor until it gets a case here.
bool is_structural_anchor(Structure structure) noexcept {
  switch (structure) {
    case Structure::kArticleHeader:
    case Structure::kPointHeader:
    case Structure::kDecisionClauseHeader:
    case Structure::kInstructionHeader:
    case Structure::kChapterHeader:
    case Structure::kAnnexHeader:
    case Structure::kExplanationArticleHeader:
    case Structure::kExplanationAmendmentTargetArticleHeader:
      return true;
    default:
      return false;
  }
}

}  // namespace kavo::regulation::tagging
