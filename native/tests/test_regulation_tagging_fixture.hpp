/*
 * Supplies the tagger that regulation tagging tests share, together with the named patterns and
 * amendment verbs it is built from. The pattern function builds a new table on every call, while
 * the accessor hands that table to the tagger once, on its first call. Later calls return a
 * reference to the same constant object.
 */
#pragma once

// The tagger's vocabulary patterns, as the Python side hands them over; a pytest
// keeps this table equal to the vocabulary.

#include "kavo/regulation/tagging/tagger.hpp"
#include "test_regulation_fixture.hpp"

namespace kavo::regulation::fixture {

// Each entry ties a name to a pattern and its flags. Raw literals pass the backslashes on
// unchanged, so a pattern can be compared with its Python source character by character.
inline PatternSources tagging_patterns() {
  using text::kDotAll;
  using text::kIgnoreCase;
  using text::kMultiline;
  // Flags of 0 leave a pattern case-sensitive. The memorandum title adds kDotAll so that ".*" can
  // cross line breaks on its way to NOMOR. In the unnumbered directive lead, "Pada Pasal 5"
  // matches through the lookahead, but "Pada tanggal" does not. A sub-point header may be "a. " or
  // "12) " but not "12. ", which the point marker does accept.
  return {
      {"PASAL_DEMI_PASAL_RE", {UR"(PASAL\s+DEMI\s+PASAL)", kIgnoreCase}},
      {"OFFICIAL_MEMORANDUM_TITLE_RE", {UR"(^SURAT\s+EDARAN\b.*NOMOR)", kIgnoreCase | kDotAll}},
      {"OFFICIAL_MEMORANDUM_SUB_POINT_HEADER_RE", {UR"(^(?:[a-z]+[.)]|\d+\))\s)", 0}},
      {"OFFICIAL_MEMORANDUM_CLOSING_RE", {UR"(^Demikian\b)", kIgnoreCase}},
      {"DECISION_DECLARATION_RE", {UR"(^MEMUTUSKAN[\s:]*$)", kIgnoreCase}},
      {"INSTRUCTION_DECLARATION_RE", {UR"((?:meng|di)instruksikan\s*:\s*$)", kIgnoreCase}},
      {"AMENDMENT_DIRECTIVE_LEAD_UNNUMBERED_RE", {UR"(^(?:Ketentuan|Pasal|Bagian|BAB|Bab|Paragraf|Di\s*antara|Setelah|Judul|Penjelasan|Lampiran|Pada\s+(?=Pasal\b|BAB\b|Bab\b|Bagian\b|Paragraf\b|Penjelasan\b|Lampiran\b))\b)", 0}},
      {"AMENDMENT_DIRECTIVE_SUBJECT_RE", {UR"(\bPasal\s+(?:\d+[A-Z]?|[IVXLCDM]+)\b|\bBAB\s+[IVXLCDM]+\b|\b(?:Bagian|Subbagian)\s+(?:Ke\w+|[IVXLCDM]+|\d+)\b|\b(?:Paragraf|Subparagraf)\s+\d+\b)", kIgnoreCase}},
      {"GAZETTE_HEADER_START_RE", {UR"(^LEMBARAN\s+NEGARA)", 0}},
      {"_SUB_UNIT_WORD_RE", {UR"(\b(?:ayat|huruf|angka)\b)", 0}},
      {"_PREAMBLE_LIST_LABEL_RE", {UR"(^(?:Menimbang|Mengingat)\b)", kIgnoreCase}},
      {"_PREAMBLE_LIST_END_RE", {UR"(^(?:MEMUTUSKAN|Menetapkan)\b)", kIgnoreCase}},
      {"ENACTMENT_TAIL_MARK_RE", {UR"(\b(?:Agar\s+(?:supaya\s+)?setiap\s+orang\s+(?:dapat\s+)?mengetahuinya|(?:Ditetapkan|Dikeluarkan|Diundangkan|Disahkan|Disyahkan|Diumumkan)\b|(?:pada\s+)?tanggal\b|(?:ttd|t\.\s?t\.\s?d)\b\.?|(?:TAMBAHAN\s+)?(?:LEMBARA?N?|BERITA)\s+(?:NEGARA|DAERAH)\b|TAHUN\s+\d{4}\s+NOMOR\b|Salinan\s+sesuai\s+dengan\s+aslinya|SALINAN\b|NIP\b))", kIgnoreCase}},
      {"CLOSING_START_RE", {UR"(^Agar\s+(?:supaya\s+)?setiap\s+orang\s+(?:dapat\s+)?mengetahuinya)", kIgnoreCase}},
      {"_OFFICIAL_MEMORANDUM_POINT_MARKER_RE", {UR"(^(\d+|[a-z])([.)])(?:\s|$))", 0}},
      {"_OFFICIAL_MEMORANDUM_JOINED_POINT_RE", {UR"((?:[:;.]\s+|\n\s*)(\d+|[a-z])([.)])\s)", 0}},
      {"TAIL_CLOSING_MARK_RE", {UR"(^(?:(?:ttd|t\.\s?t\.\s?d)\b|(?:TAMBAHAN\s+)?(?:LEMBARA?N?|BERITA)\s+(?:NEGARA|DAERAH)\b|TAHUN\s+\d{4}\s+NOMOR\b))", kIgnoreCase}},
  };
}

// A static local of an inline function is one object for every source file that includes this
// header, and its first construction is thread-safe.
inline const tagging::Tagger& tagger() {
  static const tagging::Tagger instance(engine(), tagging_patterns(),
                                        {{U"diubah", tagging::Operation::kUpdate},
                                         {U"disisipkan", tagging::Operation::kInsert},
                                         {U"disisipi", tagging::Operation::kInsert},
                                         {U"ditambahkan", tagging::Operation::kInsert},
                                         {U"ditambah", tagging::Operation::kInsert},
                                         {U"dihapus", tagging::Operation::kDelete}});
  return instance;
}

}  // namespace kavo::regulation::fixture
