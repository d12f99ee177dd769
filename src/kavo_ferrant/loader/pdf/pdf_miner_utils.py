"""Page walk, geometry and element building shared by the pdfminer loaders."""

from __future__ import annotations

from collections.abc import Callable, Iterable, Iterator
from contextlib import contextmanager
from typing import TYPE_CHECKING, Any

from pdfminer.pdfdocument import PDFEncryptionError
from pdfminer.psexceptions import PSException
from pdfplumber.utils.exceptions import PdfminerException
from pdfminer.layout import LTChar, LTComponent, LTLayoutContainer, LTTextContainer, LTTextLine

from kavo_ferrant.loader.exceptions import UnreadablePDFError
from kavo_ferrant.loader.loader_utils import create_base_element_metadata
from kavo_ferrant.loader.pdf.pdf_miner_forms import form_pages
from kavo_ferrant.loader.pdf.pdf_miner_layout import items_within, lay_out
from kavo_ferrant.loader.pdf.pdf_miner_guard import check_pages_reached, page_read
from kavo_ferrant.loader.pdf.pdf_encryption import pdf_encrypted_error
from kavo_ferrant.loader.reader_failures import PDF_FILE, reader_failures_as
from kavo_ferrant.model.element import UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import PDF, ElementMetadata

if TYPE_CHECKING:
    from kavo_ferrant.loader.pdf.pdf_miner_guard import PDFMinerGuardedLoader

CharStyle = tuple[int, str]

# What pdfminer and pdfplumber raise on a file they cannot read; pdfminer also asserts what it cannot
# handle (a font's character map of a format it does not know).
_PDFMINER_ERRORS: tuple[type[BaseException], ...] = (PSException, AssertionError)

# Elements of one text container, from the container, the page's rounded width and height,
# the page index counted from 0 and the call's base metadata.
ContainerExtractor = Callable[[LTTextContainer, int, int, int, ElementMetadata], Iterable[Element]]


@contextmanager
def pdfminer_reading(loader: PDFMinerGuardedLoader, source: str) -> Iterator[None]:
    """Within the block, `loader` reads the file at `source` within its budget (see `PDFMinerGuardedLoader`);
    a file that needs a password is an `EncryptedFileError`, and what pdfminer or pdfplumber raise on a file
    they cannot read an `UnreadablePDFError` naming the file and the cause, the original as its cause."""
    component = type(loader).__name__
    with (
        reader_failures_as(UnreadablePDFError, source, component, _PDFMINER_ERRORS, kind=PDF_FILE),
        _pdfminer_failures(source, component),
        loader._reading(source),
    ):
        yield


@contextmanager
def _pdfminer_failures(source: str, component: str) -> Iterator[None]:
    """pdfminer's own error in place of pdfplumber's wrapping of it; `EncryptedFileError` for a file that
    needs a password."""
    try:
        yield
    except Exception as error:
        chain: BaseException | None = error
        while chain is not None and not isinstance(chain, PDFEncryptionError):
            chain = chain.__cause__ or chain.__context__
        if chain is not None:
            raise pdf_encrypted_error(source, component) from chain
        if isinstance(error, PdfminerException) and isinstance(error.__context__, Exception):
            raise error.__context__ from None
        raise


def load_text_layer(
    source: str, original_source: str | None, extract: ContainerExtractor, component: str
) -> list[dict[str, Any]]:
    """The elements that `extract` makes of every text container of the PDF at `source`.

    Pages come in file order; on a page, text containers are laid out in their reading direction (see
    `pdf_miner_layout`) and ordered by their top edge (highest first), then by their left edge. Text drawn inside figures
    (form XObjects) and the text of form fields (see `pdf_miner_forms`) are grouped into containers of
    their own and ordered among the page's. A file with
    pages of which pdfminer reaches none is an `UnreadablePDFError` of `component`.
    """
    element_metadata = create_base_element_metadata(original_source or source, PDF)
    elements: list[Element] = []
    pages = 0
    for page_index, page in enumerate(form_pages(source, None)):
        pages += 1
        lay_out(page)
        x0, y0, x1, y1 = page.bbox
        width, height = round(x1 - x0), round(y1 - y0)
        for container in sorted(text_containers(page), key=lambda c: (-c.y1, c.x0)):
            elements.extend(extract(container, width, height, page_index, element_metadata))
        page_read()
    check_pages_reached(source, pages, component)
    return Element.to_list_dict(elements)


def text_containers(page: LTLayoutContainer) -> list[LTTextContainer]:
    """The page's text containers, those inside its figures (at any depth) in place of the figure."""
    return items_within(page, LTTextContainer)


def container_lines(container: LTTextContainer) -> list[LTTextContainer]:
    """The text lines of a container. A line of glyphs without width (a font that draws a word with each
    glyph and states no widths) is left by the layout analysis as a container of its own."""
    if isinstance(container, LTTextLine):
        return [container]
    return [line for line in container if isinstance(line, LTTextContainer)]


def layout_box_to_coordinates(obj: LTComponent, page_height: int) -> list[int]:
    """[left, right, bottom, top] with y growing downward from the page top."""
    # The absolute value turns an edge above the page top into a positive distance.
    return [
        round(obj.x0),
        round(obj.x1),
        round(abs(page_height - obj.y0)),
        round(abs(page_height - obj.y1)),
    ]


def char_style(char: LTChar) -> CharStyle:
    return round(char.size), char.fontname


def styles_by_frequency(frequency: dict[CharStyle, int]) -> list[CharStyle]:
    """The styles, most frequent first; equal counts keep first-seen order."""
    return [style for style, _ in sorted(frequency.items(), key=lambda item: -item[1])]


def create_text_element(
    text: str,
    styles: list[CharStyle],
    coordinates: list[int],
    page_layout_width: int,
    page_layout_height: int,
    page_number: int,
    element_metadata: ElementMetadata,
) -> Element:
    """An uncategorized element whose font is its dominant style; `page_number` counts from 0."""
    font_size, font_family = styles[0] if styles else (None, None)
    metadata = ElementMetadata(
        **vars(element_metadata),
        font_size=font_size,
        font_family=font_family,
        coordinates=coordinates,
        layout_width=page_layout_width,
        layout_height=page_layout_height,
        page_number=page_number + 1,
        sorted_element_format=styles,
    )
    return Element(text=text, structure=UNCATEGORIZED_TEXT, metadata=metadata)
