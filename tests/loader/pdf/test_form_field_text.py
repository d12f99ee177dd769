"""The loaders that read text read a form's fields where a viewer shows them: each widget's appearance at
its rectangle, or the field's value where it has none that draws it (or where the form asks for its fields
to be redrawn); a hidden widget not at all; a field that cannot be read costs only its text, with a warning."""

from __future__ import annotations

import logging
from pathlib import Path

import pymupdf
import pytest
from pdf_shapes import page_object, write_raw_pdf

from kavo_ferrant.loader.pdf import (
    PDFMinerLoader,
    PDFMinerWordLoader,
    PDFPageLoader,
    PyMuPDFLoader,
    PyMuPDFSpanLoader,
    TextInjectPDFPlumberLoader,
)

FIELDS = {"name": "Siti Rahayu", "city": "Yogyakarta Selatan", "note": "Ünïcødé Ñandú"}
# A value in a script that the fields' Helvetica appearance cannot draw.
GREEK = "Ελληνικά γράμματα"


def texts(elements: list[dict]) -> list[str]:
    return [element["text"] for element in elements]


def write_form(path: Path, appearance_of: dict[str, str] | None = None) -> Path:
    """A page with a heading and one filled text field per line; `appearance_of` names the fields whose
    normal appearance is replaced: by nothing ("none", the value alone stays; "greek", with a Greek value), by a stream in a filter
    that no reader knows ("damaged"), or by the same drawing turned a quarter ("rotated") or half a turn ("upside-down")."""
    document = pymupdf.open()
    page = document.new_page()
    page.insert_text((72, 60), "Application form")
    for number, (name, value) in enumerate(FIELDS.items()):
        widget = pymupdf.Widget()
        widget.field_type, widget.field_name, widget.field_value = pymupdf.PDF_WIDGET_TYPE_TEXT, name, value
        widget.rect, widget.text_fontsize = pymupdf.Rect(72, 100 + 40 * number, 300, 120 + 40 * number), 10
        page.add_widget(widget)
    for widget in page.widgets():
        change = (appearance_of or {}).get(widget.field_name)
        appearance = int(document.xref_get_key(widget.xref, "AP/N")[1].split()[0])
        if change in ("none", "greek"):
            document.xref_set_key(widget.xref, "AP", "null")
        if change == "greek":
            document.xref_set_key(widget.xref, "V", pymupdf.get_pdf_str(GREEK))
        elif change == "damaged":
            document.xref_set_key(appearance, "Filter", "/UnknownDecode")
        elif change == "rotated":
            document.xref_set_key(appearance, "Matrix", "[0 1 -1 0 0 0]")
        elif change == "upside-down":
            document.xref_set_key(appearance, "Matrix", "[-1 0 0 -1 0 0]")
    document.save(path)
    return path


def test_the_fields_of_a_filled_form_are_read_in_their_places_as_pymupdf_reads_them(tmp_path):
    path = write_form(tmp_path / "form.pdf")
    expected = ["Application form", *FIELDS.values()]
    by_pymupdf = PyMuPDFLoader().load(str(path))
    containers = PDFMinerLoader().load(str(path))
    assert texts(by_pymupdf) == texts(containers) == expected
    for container, block in zip(containers, by_pymupdf):
        assert all(abs(a - b) <= 4 for a, b in zip(container["metadata"]["coordinates"], block["metadata"]["coordinates"]))
    assert texts(PDFMinerWordLoader().load(str(path))) == " ".join(expected).split()


def test_a_field_without_an_appearance_is_read_from_its_value_inside_its_rectangle(tmp_path):
    path = write_form(tmp_path / "form.pdf", {"note": "greek", "city": "none"})
    containers = PDFMinerLoader().load(str(path))
    assert texts(containers) == ["Application form", FIELDS["name"], FIELDS["city"], GREEK]
    left, right, bottom, top = containers[3]["metadata"]["coordinates"]
    assert 72 <= left < right <= 300 and 180 <= top < bottom <= 200


def test_a_rotated_field_is_read_within_its_rectangle(tmp_path):
    path = write_form(tmp_path / "form.pdf", {"city": "rotated"})
    containers = PDFMinerLoader().load(str(path))
    # pdfminer lays out no vertical text: the characters of the turned line come one by one.
    assert texts(containers)[:2] == ["Application form", FIELDS["name"]]
    assert texts(containers)[-1] == FIELDS["note"]
    turned = containers[2:-1]
    assert sorted("".join(texts(turned)).replace(" ", "")) == sorted(FIELDS["city"].replace(" ", ""))
    for container in turned:
        left, right, bottom, top = container["metadata"]["coordinates"]
        assert 72 <= left < right <= 300 and 140 <= top <= bottom <= 160


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PDFMinerLoader])
def test_an_appearances_own_matrix_places_its_text(tmp_path, loader_class):
    # Turned half a turn, the value's text starts at the right end of its field (72 to 300) and runs left.
    path = write_form(tmp_path / "form.pdf", {"city": "upside-down"})
    elements = loader_class().load(str(path))
    city = [element for element in elements if 140 <= element["metadata"]["coordinates"][3] <= 160]
    assert sorted("".join(texts(city)).replace(" ", "")) == sorted(FIELDS["city"].replace(" ", ""))
    assert all(element["metadata"]["coordinates"][0] > 186 for element in city)


def test_a_field_that_cannot_be_read_costs_only_its_text_with_a_warning(tmp_path, caplog):
    path = write_form(tmp_path / "form.pdf", {"city": "damaged"})
    with caplog.at_level(logging.WARNING):
        words = PDFMinerWordLoader().load(str(path))
    assert texts(words) == ["Application", "form", "Siti", "Rahayu", "Ünïcødé", "Ñandú"]
    assert [r.getMessage() for r in caplog.records if "form field" in r.getMessage()] == [
        f"{str(path)!r}: 1 form field(s) on page 1 cannot be read; their text is left out"
    ]


def test_the_text_inject_loader_fills_table_cells_with_the_fields_values(tmp_path):
    # A form laid out as a ruled table: each value lands in its cell through the word loader.
    document = pymupdf.open()
    page = document.new_page()
    xs, ys = [72, 200, 420], [100, 130, 160]
    for x in xs:
        page.draw_line((x, ys[0]), (x, ys[-1]))
    for y in ys:
        page.draw_line((xs[0], y), (xs[-1], y))
    for row, (name, value) in enumerate(list(FIELDS.items())[:2]):
        page.insert_text((xs[0] + 3, ys[row] + 18), name)
        widget = pymupdf.Widget()
        widget.field_type, widget.field_name, widget.field_value = pymupdf.PDF_WIDGET_TYPE_TEXT, name, value
        widget.rect, widget.text_fontsize = pymupdf.Rect(xs[1] + 4, ys[row] + 5, xs[2] - 4, ys[row + 1] - 5), 10
        page.add_widget(widget)
    path = tmp_path / "form-table.pdf"
    document.save(path)
    (table,) = TextInjectPDFPlumberLoader().load(str(path))
    assert table["metadata"]["raw_table"] == [["name", FIELDS["name"]], ["city", FIELDS["city"]]]


TEXT_LOADERS = [PyMuPDFLoader, PyMuPDFSpanLoader, PDFMinerLoader, PDFMinerWordLoader]
WIDGET = b"/Type /Annot /Subtype /Widget "
FIELD = WIDGET + b"/Rect [20 100 248 120] "


def write_field(
    path: Path, widget: bytes, others: dict[int, bytes] | None = None, form: bytes = b"", printed: bytes = b""
) -> Path:
    """A page with a heading and one widget (object 7, at 20 100 248 120 unless it states its `/Rect`), the
    file's form holding `form`'s entries, and `printed`'s content drawn on the page after the heading."""
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] %s >> >>" % form,
        2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        4: page_object(2, 6).replace(b">> >> >>", b">> >> /Annots [7 0 R] >>"),
        6: content_stream(b"BT /F1 12 Tf 20 200 Td (Application form) Tj ET " + printed),
        7: b"<< " + (FIELD if b"/Rect" not in widget else WIDGET) + widget + b" >>",
        **(others or {}),
    }
    return write_raw_pdf(path, objects)


def content_stream(data: bytes) -> bytes:
    return b"<< /Length %d >>\nstream\n%s\nendstream" % (len(data), data)


def appearance(content: bytes, extra: bytes = b"") -> bytes:
    return b"<< /Type /XObject /Subtype /Form /BBox [0 0 228 20] /Resources << /Font << /Helv 3 0 R >> >> %s /Length %d >>\nstream\n%s\nendstream" % (
        extra,
        len(content),
        content,
    )


def loaded_text(loader_class: type, path: Path) -> str:
    return " ".join(texts(loader_class().load(str(path))))


def write_filled_by_value(path: Path) -> Path:
    """The form as a filler that sets only the values leaves it: each field's appearance drawn while it was
    empty, its value set, and the viewer asked to redraw the fields."""
    document = pymupdf.open(write_form(path.with_name("blank.pdf")))
    for widget in document[0].widgets():
        stream = int(document.xref_get_key(widget.xref, "AP/N")[1].split()[0])
        document.update_stream(stream, b"/Tx BMC EMC")
    document.xref_set_key(document.pdf_catalog(), "AcroForm/NeedAppearances", "true")
    document.save(path)
    return path


@pytest.mark.parametrize("loader_class", TEXT_LOADERS)
@pytest.mark.parametrize(
    ("widget", "others", "form"),
    [
        # MuPDF makes no appearance for a field whose type is not stated.
        pytest.param(b"/T (name) /V (Siti Rahayu)", {}, b"", id="no-appearance-no-field-type"),
        pytest.param(
            b"/FT /Tx /T (name) /V (Siti Rahayu) /AP << /N 8 0 R >>", {8: appearance(b"/Tx BMC EMC")},
            b"/NeedAppearances true", id="empty-appearance-and-need-appearances",
        ),
        # A redraw shows the value, not what an older appearance showed.
        pytest.param(
            b"/FT /Tx /T (name) /V (Siti Rahayu) /AP << /N 8 0 R >>",
            {8: appearance(b"BT /Helv 10 Tf 2 6 Td (Budi Santoso) Tj ET")},
            b"/NeedAppearances true", id="stale-appearance-and-need-appearances",
        ),
    ],
)
def test_a_value_without_a_usable_appearance_is_read_as_a_viewer_shows_it(tmp_path, loader_class, widget, others, form):
    path = write_field(tmp_path / "form.pdf", widget, others, form)
    assert loaded_text(loader_class, path).split() == ["Application", "form", "Siti", "Rahayu"]


@pytest.mark.parametrize("loader_class", TEXT_LOADERS)
def test_a_form_filled_by_value_with_need_appearances_reads_every_value(tmp_path, loader_class):
    path = write_filled_by_value(tmp_path / "filled.pdf")
    assert sorted(loaded_text(loader_class, path).split()) == sorted(" ".join(["Application form", *FIELDS.values()]).split())


@pytest.mark.parametrize("loader_class", TEXT_LOADERS)
@pytest.mark.parametrize(
    ("widget", "others"),
    [
        pytest.param(b"/FT /Tx /F 2 /T (name) /V (Siti Rahayu)", {}, id="hidden-without-appearance"),
        pytest.param(b"/FT /Tx /F 32 /T (name) /V (Siti Rahayu)", {}, id="no-view-without-appearance"),
        pytest.param(
            b"/FT /Tx /F 2 /T (name) /V (Siti Rahayu) /AP << /N 8 0 R >>",
            {8: appearance(b"BT /Helv 10 Tf 2 6 Td (Siti Rahayu) Tj ET")},
            id="hidden-with-appearance",
        ),
        pytest.param(b"/FT /Btn /T (agree) /V (Yes)", {}, id="button-without-appearance"),
    ],
)
def test_a_widget_that_a_viewer_does_not_show_is_not_read(tmp_path, loader_class, widget, others):
    assert loaded_text(loader_class, write_field(tmp_path / "form.pdf", widget, others)) == "Application form"


@pytest.mark.parametrize("loader_class", [PyMuPDFLoader, PDFMinerLoader])
def test_a_value_and_its_font_size_are_inherited_from_the_parent_field(tmp_path, loader_class):
    parent = {9: b"<< /FT /Tx /T (name) /V (Siti Rahayu) /DA (/Helv 16 Tf 0 g) /Kids [7 0 R] >>"}
    path = write_field(tmp_path / "form.pdf", b"/Parent 9 0 R", parent)
    elements = loader_class().load(str(path))
    assert texts(elements) == ["Application form", "Siti Rahayu"]
    left, right, bottom, top = elements[1]["metadata"]["coordinates"]
    assert 20 <= left < right <= 248 and 15 <= bottom - top <= 24


@pytest.mark.parametrize("loader_class", TEXT_LOADERS)
def test_a_list_box_holding_several_values_reads_each_of_them(tmp_path, loader_class):
    widget = b"/FT /Ch /Ff 2097152 /T (cities) /Opt [(Jakarta) (Bandung) (Medan)] /V [(Jakarta) (Medan)]"
    path = write_field(tmp_path / "form.pdf", widget)
    assert loaded_text(loader_class, path).split() == ["Application", "form", "Jakarta", "Medan"]


@pytest.mark.parametrize("loader_class", TEXT_LOADERS)
@pytest.mark.parametrize(
    ("shown", "value"),
    [
        pytest.param(b"1,000.00", b"1000", id="formatted-number"),
        pytest.param(b"Budi Santoso", b"Siti Rahayu", id="appearance-older-than-the-value"),
    ],
)
def test_an_appearance_that_shows_other_text_than_the_value_is_what_is_read(tmp_path, loader_class, shown, value):
    # Without a request to redraw, a viewer shows the appearance.
    widget = b"/FT /Tx /T (amount) /V (%s) /AP << /N 8 0 R >>" % value
    path = write_field(tmp_path / "form.pdf", widget, {8: appearance(b"BT /Helv 10 Tf 2 6 Td (%s) Tj ET" % shown)})
    assert loaded_text(loader_class, path) == f"Application form {shown.decode()}"


EMPTY_APPEARANCE = {8: appearance(b"/Tx BMC EMC")}
LIST_BOX = b"/FT /Ch /Ff 2097152 /T (cities) /Opt [(Jakarta) (Bandung) (Medan)] /V [(Jakarta) (Medan)] /Rect [20 60 248 120]"
# A viewer draws a list box's first choices; this one's rectangle holds one line of them.
FIRST_CHOICE_ONLY = {8: appearance(b"/Tx BMC BT /Helv 10 Tf 2 6 Td (Jakarta) Tj ET EMC")}
# Printed by the page, not by the field: under the field's rectangle (20 to 248), or left of one from 40.
LABEL_UNDER_THE_FIELD = b"BT /F1 10 Tf 200 106 Td (name) Tj ET"
LABEL_BESIDE_THE_FIELD = b"BT /F1 10 Tf 8 106 Td (name) Tj ET"


@pytest.mark.parametrize("loader_class", TEXT_LOADERS)
@pytest.mark.parametrize(
    ("widget", "others", "printed", "read"),
    [
        pytest.param(
            b"/FT /Tx /T (name) /V (Siti Rahayu) /AP << /N 8 0 R >>", EMPTY_APPEARANCE, b"",
            "Application form Siti Rahayu", id="empty-appearance",
        ),
        pytest.param(
            LIST_BOX + b" /AP << /N 8 0 R >>", FIRST_CHOICE_ONLY, b"",
            "Application form Jakarta Medan", id="list-box-showing-its-first-value",
        ),
        pytest.param(
            LIST_BOX.replace(b"/V [(Jakarta) (Medan)]", b"/V (Medan)") + b" /AP << /N 8 0 R >>", FIRST_CHOICE_ONLY, b"",
            "Application form Jakarta Medan", id="list-box-showing-options-but-not-its-value",
        ),
        # The label and the value share a line: what comes first is the reader's order.
        pytest.param(
            b"/T (name) /V (Siti Rahayu)", {}, LABEL_UNDER_THE_FIELD,
            {"Application", "form", "name", "Siti", "Rahayu"}, id="field-over-a-printed-label",
        ),
        pytest.param(
            b"/FT /Tx /T (name) /V (Siti Rahayu) /AP << /N 8 0 R >>", EMPTY_APPEARANCE, LABEL_UNDER_THE_FIELD,
            {"Application", "form", "name", "Siti", "Rahayu"}, id="empty-appearance-over-a-printed-label",
        ),
        pytest.param(
            b"/T (name) /V (Siti Rahayu) /Rect [40 100 248 120]", {}, LABEL_BESIDE_THE_FIELD,
            {"Application", "form", "name", "Siti", "Rahayu"}, id="label-on-the-fields-line",
        ),
    ],
)
def test_every_text_loader_reads_what_the_field_shows(tmp_path, loader_class, widget, others, printed, read):
    # Only the field's own drawing counts as showing its value; the page's text under or beside it does not.
    path = write_field(tmp_path / "form.pdf", widget, others, printed=printed)
    words = loaded_text(loader_class, path).split()
    if isinstance(read, set):
        assert sorted(words) == sorted(read)
    else:
        assert words == read.split()


def test_the_word_loader_reads_the_value_of_a_field_the_viewer_must_redraw(tmp_path):
    path = write_field(tmp_path / "form.pdf", b"/FT /Tx /T (name) /V (Siti Rahayu) /AP << /N 8 0 R >>", EMPTY_APPEARANCE, b"/NeedAppearances true")
    assert texts(PDFMinerWordLoader().load(str(path))) == ["Application", "form", "Siti", "Rahayu"]


@pytest.mark.parametrize("loader_class", TEXT_LOADERS)
@pytest.mark.parametrize(
    ("widget", "others"),
    [
        # PyMuPDF's own reading of the widget refuses this default appearance: it takes "/Helv" for the size.
        pytest.param(b"/FT /Tx /T (name) /V (Siti Rahayu) /DA (/Helv Tf 0 g)", {}, id="no-appearance"),
        pytest.param(
            b"/FT /Tx /T (name) /V (Siti Rahayu) /DA (/Helv Tf 0 g) /AP << /N 8 0 R >>",
            {8: appearance(b"/Tx BMC BT /Helv 10 Tf 2 6 Td (Siti Rahayu) Tj ET EMC")}, id="with-appearance",
        ),
    ],
)
def test_a_field_with_a_malformed_default_appearance_is_read_with_its_page(tmp_path, caplog, loader_class, widget, others):
    path = write_field(tmp_path / "invalidDA.pdf", widget, others)
    with caplog.at_level(logging.WARNING):
        assert loaded_text(loader_class, path).split() == ["Application", "form", "Siti", "Rahayu"]
    assert not [record for record in caplog.records if record.levelno >= logging.WARNING]


# A ruled row of two cells (10 to 140 to 290, 90 to 130 up the page): a printed label, then the field.
RULED_ROW = b"0.5 w 10 90 m 290 90 l 10 130 m 290 130 l 10 90 m 10 130 l 140 90 m 140 130 l 290 90 m 290 130 l S " \
            b"BT /F1 10 Tf 15 106 Td (name) Tj ET"


@pytest.mark.parametrize(
    ("widget", "others", "printed", "cell"),
    [
        pytest.param(b"/FT /Tx /T (name) /V (Siti Rahayu) /AP << /N 8 0 R >>", EMPTY_APPEARANCE, b"", "Siti Rahayu",
                     id="empty-appearance"),
        pytest.param(LIST_BOX.replace(b"20 60 248 120", b"150 95 280 125") + b" /AP << /N 8 0 R >>", FIRST_CHOICE_ONLY,
                     b"", "Jakarta Medan", id="list-box-showing-its-first-value"),
        pytest.param(b"/T (name) /V (Siti Rahayu)", {}, b"BT /F1 10 Tf 250 106 Td (kota) Tj ET", "Siti Rahayu kota",
                     id="field-over-a-printed-label"),
    ],
)
def test_the_text_inject_loader_reads_what_the_field_shows_in_its_cell(tmp_path, widget, others, printed, cell):
    widget = widget if b"/Rect" in widget else widget + b" /Rect [150 100 280 120]"
    path = write_field(tmp_path / "form.pdf", widget, others, printed=RULED_ROW + b" " + printed)
    (table,) = TextInjectPDFPlumberLoader().load(str(path))
    label, value = table["metadata"]["raw_table"][0]
    assert label == "name" and sorted(value.split()) == sorted(cell.split())


REAL_FORM = Path(__file__).parents[2] / "fixtures" / "pdf-real-files" / "form-button-and-lists.pdf"


@pytest.mark.parametrize("loader_class", TEXT_LOADERS)
def test_a_real_form_reads_its_buttons_caption_and_the_options_its_list_box_shows(loader_class):
    # The form asks for its fields to be redrawn and no widget has an appearance: the viewer draws each.
    words = loaded_text(loader_class, REAL_FORM).split()
    # MuPDF also reads the top of the next option that the list box's rectangle cuts.
    assert words[:8] == ["1999-12-31", "Test", "Button", "Select", "Option", "github", "bitbucket", "gitlab"]


def test_the_page_loader_gathers_the_real_forms_field_texts():
    elements = PyMuPDFLoader().load(str(REAL_FORM))
    (page, *_) = PDFPageLoader().load(str(REAL_FORM), elements)
    # The page's text starts with the name of its picture.
    assert page["text"].split()[1:9] == ["1999-12-31", "Test", "Button", "Select", "Option", "github", "bitbucket", "gitlab"]


@pytest.mark.parametrize("loader_class", TEXT_LOADERS)
@pytest.mark.parametrize("form", [pytest.param(b"", id="drawn-by-the-reader"), pytest.param(b"/NeedAppearances true", id="need-appearances")])
def test_a_combo_box_filled_by_its_export_value_reads_as_its_display_text(tmp_path, loader_class, form):
    widget = b"/FT /Ch /Ff 131072 /T (city) /V (JK) /Opt [[(JK) (Jakarta Selatan)]]"
    assert loaded_text(loader_class, write_field(tmp_path / "form.pdf", widget, form=form)) == "Application form Jakarta Selatan"


@pytest.mark.parametrize("loader_class", TEXT_LOADERS)
@pytest.mark.parametrize(
    ("widget", "read"),
    [
        pytest.param(b"/FT /Btn /Ff 65536 /T (send) /MK << /CA (Send form) >>", "Application form Send form",
                     id="push-button-caption"),
        # A check box's caption is the symbol it draws when checked, not text.
        pytest.param(b"/FT /Btn /T (agree) /MK << /CA (4) >>", "Application form", id="check-box-caption"),
        pytest.param(LIST_BOX.replace(b" /V [(Jakarta) (Medan)]", b""), "Application form Jakarta Bandung Medan",
                     id="list-box-without-a-value"),
        pytest.param(b"/FT /Ch /T (city) /Opt [[(JK) (Jakarta Selatan)] [(BD) (Bandung)]] /Rect [20 60 248 120]",
                     "Application form Jakarta Selatan Bandung", id="list-box-of-display-texts"),
        # Its rectangle shows one option: the chosen one, further down, is read beside it.
        pytest.param(b"/FT /Ch /T (city) /Opt [(Jakarta) (Bandung) (Medan)] /V (Medan)", "Application form Jakarta Medan",
                     id="list-box-choice-past-the-options-shown"),
    ],
)
def test_a_widget_without_an_appearance_shows_what_the_viewer_draws_for_it(tmp_path, loader_class, widget, read):
    assert loaded_text(loader_class, write_field(tmp_path / "form.pdf", widget)) == read


@pytest.mark.parametrize("loader_class", TEXT_LOADERS)
@pytest.mark.parametrize("digits", [pytest.param(400, id="past-any-float"), pytest.param(308, id="the-largest-float")])
def test_a_default_appearance_of_an_endless_font_size_costs_the_page_nothing(tmp_path, caplog, loader_class, digits):
    widget = b"/FT /Tx /T (name) /V (Siti Rahayu) /DA (/Helv %s Tf 0 g)" % (b"9" * digits)
    with caplog.at_level(logging.WARNING):
        assert loaded_text(loader_class, write_field(tmp_path / "form.pdf", widget)).split() == [
            "Application", "form", "Siti", "Rahayu"
        ]
    assert not [record for record in caplog.records if record.levelno >= logging.WARNING]


# A field of two lines whose appearance shows both.
TWO_LINES = b"/FT /Tx /Ff 4096 /T (address) /V (%s) /AP << /N 8 0 R >> /Rect [20 80 248 120]"
TWO_LINES_DRAWN = b"BT /Helv 10 Tf 2 26 Td (Siti Rahayu) Tj 0 -12 Td (Jl. Malioboro 5) Tj ET"


@pytest.mark.parametrize("loader_class", TEXT_LOADERS)
@pytest.mark.parametrize(
    ("value", "drawn"),
    [
        pytest.param(b"Siti Rahayu\\nJl.  Malioboro 5", TWO_LINES_DRAWN, id="value-with-more-blanks"),
        pytest.param(b"Siti Rahayu\\nJl. Malioboro 5 ", TWO_LINES_DRAWN, id="value-with-a-trailing-blank"),
        pytest.param(b"Siti Rahayu\\nJl. Malioboro 5",
                     TWO_LINES_DRAWN.replace(b"(Jl. Malioboro 5) Tj", b"(Jl.) Tj 16 0 Td (Malioboro) Tj 48 0 Td (5) Tj"),
                     id="appearance-placing-words-apart"),
    ],
)
def test_a_value_whose_blanks_differ_from_its_appearances_is_read_once(tmp_path, loader_class, value, drawn):
    path = write_field(tmp_path / "form.pdf", TWO_LINES % value, {8: appearance(drawn, b"/BBox [0 0 228 40]")})
    assert loaded_text(loader_class, path).split() == ["Application", "form", "Siti", "Rahayu", "Jl.", "Malioboro", "5"]
