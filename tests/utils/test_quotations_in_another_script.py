"""A run of valid characters of a script the text hardly holds is text, in every UTF-16 form and through every loader
that decodes a file: only bytes that do not decode are damage."""

from __future__ import annotations

import codecs
import json
from pathlib import Path

import pytest
from decoded_files import warnings_of, written

from kavo_ferrant.loader.csv.pandas_loader import PandasLoader
from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.loader.json import JSONElementsLoader
from kavo_ferrant.loader.txt import TXTLoader
from kavo_ferrant.parser.html import HTMLNestedParser
from kavo_ferrant.utils.text_decoding import decode_text

# Each of 17 characters or more, the length from which a quotation was replaced.
PHRASES = {
    "greek": "Ελληνικά γράμματα",
    "russian": "Русская литература",
    "arabic": "المملكة العربية السعودية",
    "chinese": "中华人民共和国宪法规定公民享有权利",
    "japanese": "日本語の文章はひらがなとカタカナ",
    # A flag and a skin tone are two characters each.
    "6-emoji": "🇮🇩👍🏽😀🎉🚀🔥",
    "6-plain-emoji": "😀😃😄😁😆😅",
}
SENTENCE = "Peraturan daerah ini mulai berlaku pada tanggal diundangkan, nomor {0}.\n"
# A unit that is half of a surrogate pair alone: no character in any alignment.
LONE_SURROGATE = "\udc00"
FORMS = {
    "le-without-a-mark": ("utf-16-le", b""),
    "le-with-a-mark": ("utf-16-le", codecs.BOM_UTF16_LE),
    "be-with-a-mark": ("utf-16-be", codecs.BOM_UTF16_BE),
    "be-without-a-mark": ("utf-16-be", b""),
}


def _sentences(start: int, count: int) -> str:
    return "".join(SENTENCE.format(number) for number in range(start, start + count))


def _prose(phrase: str) -> str:
    """200 sentences of Indonesian prose, the quotation, 200 more."""
    return _sentences(0, 200) + f"Kutipan: {phrase}\n" + _sentences(200, 200)


def _encoded(text: str, encoding: str, mark: bytes) -> bytes:
    return mark + text.encode(encoding, errors="surrogatepass")


@pytest.mark.parametrize(("encoding", "mark"), FORMS.values(), ids=FORMS.keys())
@pytest.mark.parametrize("phrase", PHRASES.values(), ids=PHRASES.keys())
def test_a_quotation_in_another_script_is_read_by_the_text_loader(
    tmp_path: Path, phrase: str, encoding: str, mark: bytes, caplog: pytest.LogCaptureFixture
) -> None:
    text = _prose(phrase)
    source = written(tmp_path, "kutipan.txt", _encoded(text, encoding, mark))

    assert [element["text"] for element in TXTLoader().load(source)] == text.splitlines(keepends=True)
    assert warnings_of(caplog) == []


@pytest.mark.parametrize(("encoding", "mark"), FORMS.values(), ids=FORMS.keys())
@pytest.mark.parametrize("phrase", PHRASES.values(), ids=PHRASES.keys())
def test_a_unit_that_does_not_decode_is_replaced_alone(tmp_path: Path, phrase: str, encoding: str, mark: bytes) -> None:
    """Damage far from the quotation sends a marked file through the stretch reader too: the quotation is kept and
    the lone half of a surrogate pair is the one character replaced."""
    text = _sentences(0, 100) + LONE_SURROGATE + _prose(phrase)
    source = written(tmp_path, "kutipan.txt", _encoded(text, encoding, mark))

    read = "".join(element["text"] for element in TXTLoader().load(source))

    assert read == text.replace(LONE_SURROGATE, "\ufffd")


@pytest.mark.parametrize("mark", [codecs.BOM_UTF16_LE, b""], ids=["with-a-mark", "without-a-mark"])
@pytest.mark.parametrize("phrase", PHRASES.values(), ids=PHRASES.keys())
def test_a_unicode_text_export_keeps_a_cell_in_another_script(tmp_path: Path, phrase: str, mark: bytes) -> None:
    """A spreadsheet's "Unicode text" export: UTF-16-LE with a mark, tab-delimited."""
    rows = [["nomor", "pasal", "catatan"]]
    rows += [[str(number), f"Pasal {number} ayat (2) huruf a", "berlaku sejak diundangkan"] for number in range(300)]
    rows.insert(150, ["150a", "Kutipan", phrase])
    text = "\r\n".join("\t".join(row) for row in rows) + "\r\n"
    source = written(tmp_path, "export.csv", _encoded(text, "utf-16-le", mark))

    [table] = PandasLoader().load(source)

    assert table["metadata"]["raw_table"] == rows


def _page(phrase: str) -> str:
    paragraphs = "".join(f"<p>{SENTENCE.format(number).strip()}</p>\n" for number in range(120))
    return f"<html><body>\n{paragraphs}<p>Kutipan: {phrase}</p>\n{paragraphs}</body></html>\n"


@pytest.mark.parametrize(("encoding", "mark"), FORMS.values(), ids=FORMS.keys())
@pytest.mark.parametrize("phrase", PHRASES.values(), ids=PHRASES.keys())
def test_the_html_loaders_keep_a_quotation_in_another_script(tmp_path: Path, phrase: str, encoding: str, mark: bytes) -> None:
    source = written(tmp_path, "kutipan.html", _encoded(_page(phrase), encoding, mark))

    flat = [element["text"] for element in HTMLFlatLoader().load(source)]
    nested = [element["text"] for element in HTMLNestedParser().parse(HTMLNestedLoader().load(source))]

    for texts in (flat, nested):
        assert f"Kutipan: {phrase}" in texts
        assert len(texts) == 241 and not any("\ufffd" in text for text in texts)


@pytest.mark.parametrize(("encoding", "mark"), FORMS.values(), ids=FORMS.keys())
@pytest.mark.parametrize("phrase", PHRASES.values(), ids=PHRASES.keys())
def test_an_element_list_keeps_a_quotation_in_another_script(tmp_path: Path, phrase: str, encoding: str, mark: bytes) -> None:
    texts = _prose(phrase).splitlines()
    metadata = {"source": "perda.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00"}
    content = json.dumps([{"text": text, "metadata": metadata} for text in texts], ensure_ascii=False)
    source = written(tmp_path, "elements.json", _encoded(content, encoding, mark))

    assert [element["text"] for element in JSONElementsLoader().load(source)] == texts


GREEK = "Ελληνικά γράμματα είναι το αλφάβητο της ελληνικής γλώσσας " * 20


@pytest.mark.parametrize("length", [1, 2, 15, 16, 17, 18, 60, 1_000])
@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
def test_greek_of_any_length_is_kept(length: int, encoding: str) -> None:
    """Up to 16 characters were kept and from 17 on replaced; a whole paragraph is text too."""
    text = _prose(GREEK[:length])
    assert decode_text(text.encode(encoding)) == text


def test_twenty_greek_quotations_over_50_kb_are_all_kept(tmp_path: Path, caplog: pytest.LogCaptureFixture) -> None:
    phrase = PHRASES["greek"]
    text = "".join(_sentences(20 * number, 20) + f"Kutipan {number}: {phrase}\n" for number in range(20))
    data = text.encode("utf-16-le")
    assert len(data) > 50_000 and text.count(phrase) == 20

    read = "".join(element["text"] for element in TXTLoader().load(written(tmp_path, "kutipan.txt", data)))

    assert read.count(phrase) == 20 and read == text
    assert warnings_of(caplog) == []
