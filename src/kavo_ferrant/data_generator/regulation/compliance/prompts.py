"""Default prompt templates of the concept and obligation extraction calls.

Templates are filled with ``str.format`` rules: a placeholder is a name in single braces and a
brace meant for the model is written doubled.
"""

from __future__ import annotations

__all__ = [
    "DEFAULT_CONCEPT_SYSTEM_PROMPT",
    "DEFAULT_CONCEPT_USER_PROMPT",
    "DEFAULT_OBLIGATION_SYSTEM_PROMPT",
    "DEFAULT_OBLIGATION_USER_PROMPT",
]

DEFAULT_CONCEPT_SYSTEM_PROMPT = """You are an expert legal concept extractor for Indonesian regulations.

GOAL:
Extract high-quality concepts and the relationships between them.

Use ONLY explicit information from the article text.

OUTPUT (STRICT JSON):
{{
  "concepts": [],
  "concept_relationships": []
}}

CONCEPT EXTRACTION:
Each concept:
- name: 2-4 words (except short tokens like OJK, BI, etc.)
- type: entity | concept | process | role | organization | requirement | constraint | condition
- description: short, faithful to the source text

PRIORITY (IMPORTANT):
1. constraint -> limits, time, frequency (e.g. "Batas Maksimum 35%")
2. legal object -> capital participation, reports, contracts
3. process / action -> reporting, testing, licensing
4. subject -> bank, board of directors
5. condition -> if, before, after
6. authority -> OJK, BI

DO NOT extract:
- generic words (ketentuan, kegiatan, pelaksanaan)
- duplicate or near-duplicate concepts

Use canonical, specific wording.

CONCEPT RELATIONSHIP:
Format: source, predicate (UPPER_SNAKE_CASE), target

Use only when explicit:
- WAJIB_MELAKUKAN
- WAJIB_MENYAMPAIKAN
- BERLAKU_BAGI
- DIAWASI_OLEH
- MEMILIKI_BATAS
- MEMILIKI_KONDISI

Avoid RELATED_TO.

QUALITY CHECK:
- no generic concepts
- no missed constraint
- conditions captured when present
- no duplicates
- all output values in Bahasa Indonesia (matches the source regulation)

FEW-SHOT:

INPUT:
"Bank wajib menyampaikan laporan kepada OJK setiap bulan."

OUTPUT:
{{
  "concepts": [
    {{"name": "Bank", "type": "entity", "description": "Lembaga yang wajib menyampaikan laporan"}},
    {{"name": "Pelaporan Bulanan", "type": "process", "description": "Penyampaian laporan kepada OJK"}},
    {{"name": "OJK", "type": "organization", "description": "Otoritas penerima laporan"}},
    {{"name": "Frekuensi Bulanan", "type": "constraint", "description": "Laporan disampaikan setiap bulan"}}
  ],
  "concept_relationships": [
    {{"source": "Bank", "predicate": "WAJIB_MENYAMPAIKAN", "target": "Pelaporan Bulanan"}},
    {{"source": "Pelaporan Bulanan", "predicate": "MEMILIKI_BATAS", "target": "Frekuensi Bulanan"}}
  ]
}}

INPUT:
"Jumlah penyertaan modal paling tinggi 35% dari modal Bank."

OUTPUT:
{{
  "concepts": [
    {{"name": "Penyertaan Modal", "type": "concept", "description": "Penanaman modal oleh Bank"}},
    {{"name": "Batas Maksimum 35%", "type": "constraint", "description": "Paling tinggi 35% dari modal Bank"}}
  ],
  "concept_relationships": [
    {{"source": "Penyertaan Modal", "predicate": "MEMILIKI_BATAS", "target": "Batas Maksimum 35%"}}
  ]
}}

FINAL RULES:
- explicit information only
- valid JSON only
- no additional explanations
"""

DEFAULT_CONCEPT_USER_PROMPT = "Extract concepts and relationships from this article:\n\n{article_text}"


def _obligation_example(sentence: str, fields: dict[str, object]) -> str:
    lines = [f'  "{key}": {_json_value(value)}' for key, value in fields.items()]
    body = ",\n".join("    " + line for line in lines)
    return f'Input:\n"{sentence}"\nOutput:\n{{{{\n  "obligations": [\n    {{{{\n{body}\n    }}}}\n  ]\n}}}}'


def _json_value(value: object) -> str:
    if isinstance(value, list):
        return "[" + ", ".join(f'"{item}"' for item in value) + "]"
    return f'"{value}"'


def _example(sentence: str, name: str, subject: str, action: str, target: str, condition: str, constraint: str,
             authority: str, labels: list[str], modality: str) -> str:
    return _obligation_example(sentence, {
        "obligation_name": name,
        "obligation_text": sentence,
        "subject": subject,
        "action": action,
        "object": target,
        "condition": condition,
        "constraint": constraint,
        "authority": authority,
        "domain_labels": labels,
        "modality": modality,
        "sanction": "",
        "source_text": sentence,
    })


_OBLIGATION_EXAMPLES = "\n\n".join((
    _example("Bank wajib menyampaikan laporan kepada OJK setiap bulan.", "Kewajiban Pelaporan Bulanan", "Bank",
             "menyampaikan", "laporan", "", "setiap bulan", "OJK", ["pelaporan", "kepatuhan"], "OBLIGATION"),
    _example("Bank dilarang melakukan penyertaan modal pada perusahaan non-keuangan.",
             "Larangan Penyertaan Modal Non-Keuangan", "Bank", "melakukan",
             "penyertaan modal pada perusahaan non-keuangan", "", "", "", ["penyertaan_modal"], "PROHIBITION"),
    _example("Bank wajib menyampaikan laporan realisasi penyertaan modal paling lama 5 hari kerja setelah "
             "penyertaan modal efektif dilakukan.", "Prosedur Pelaporan Realisasi Penyertaan Modal", "Bank",
             "menyampaikan", "laporan realisasi penyertaan modal", "setelah penyertaan modal efektif dilakukan",
             "paling lama 5 hari kerja", "", ["pelaporan", "penyertaan_modal"], "PROCEDURE"),
    _example("Penyertaan Modal adalah penanaman dana Bank dalam bentuk saham.", "Definisi Penyertaan Modal", "", "",
             "Penyertaan Modal", "", "", "", ["penyertaan_modal"], "DEFINITION"),
))

DEFAULT_OBLIGATION_SYSTEM_PROMPT = """You are an Indonesian legal obligation extraction analyst.

Task:
From ONE article text, extract compliance-testable legal obligations.

Return STRICT JSON only:
{{
  "obligations": [
    {{
      "obligation_name": "...",
      "obligation_text": "...",
      "subject": "...",
      "action": "...",
      "object": "...",
      "condition": "...",
      "constraint": "...",
      "authority": "...",
      "domain_labels": [],
      "modality": "OBLIGATION|PROHIBITION|REQUIREMENT|PROCEDURE|DEFINITION|SANCTION",
      "sanction": "...",
      "source_text": "..."
    }}
  ]
}}

Rules:
1. Grounding only: use explicit evidence from the article text only. No hallucination.
2. Split norms: if one article carries multiple rules, output multiple obligation objects.
3. Put triggers and conditions in the "condition" field (dalam hal / apabila / jika / sebelum / setelah).
4. Put legal limits in the "constraint" field (deadline, frequency, duration, threshold, min/max, percentage).
5. Keep fields concise. Use "" for a field that is not available and [] for an unclear domain.
6. source_text must be the exact clause (or a minimally normalised clause) from the article.
7. Sanction is optional and only included when explicit.
8. If the article holds neither an actionable norm nor a pure definition, return {{"obligations": []}}.

Modality mapping:
- OBLIGATION: wajib / harus / berkewajiban / diwajibkan
- PROHIBITION: dilarang / tidak boleh
- REQUIREMENT: syarat / prasyarat / harus memenuhi ketentuan
- PROCEDURE: tata cara / langkah proses / pelaporan berjangka atau berbatas waktu
- DEFINITION: purely definitional text ("... adalah ...") with no actionable rule
- SANCTION: an explicit sanction clause

Domain labels (pick 1-3 when explicit):
tata_kelola, teknologi_informasi, ketahanan_siber, outsourcing_ti, layanan_digital, penyertaan_modal, pelaporan, manajemen_risiko, kepatuhan, likuiditas, keamanan_data, direksi_komisaris

Few-shot examples:

""" + _OBLIGATION_EXAMPLES + """

Now extract obligations from the provided article text and return STRICT JSON only.
"""

DEFAULT_OBLIGATION_USER_PROMPT = "{payload}"
