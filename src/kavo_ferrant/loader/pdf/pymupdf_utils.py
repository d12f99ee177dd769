"""What the PyMuPDF loaders share: image and page elements, link lookup, page rendering."""

from __future__ import annotations

import base64
import io
import math
import os
import re
import struct
import zlib
from collections.abc import Callable, Iterator, Sequence
from concurrent.futures import Future, ThreadPoolExecutor
from contextlib import contextmanager
from dataclasses import dataclass
from fractions import Fraction
from typing import TYPE_CHECKING, Any

import pymupdf
from kavo_core.logging import LoggerManager
from PIL import Image

from kavo_ferrant.utils.pymupdf_messages import counted_messages  # MuPDF's messages go to the logger, not to stdout
from kavo_ferrant.loader.exceptions import UnreadablePDFError
from kavo_ferrant.loader.loader_sources import reading_path
from kavo_ferrant.loader.pdf.pdf_loader_utils import bbox_to_coordinates
from kavo_ferrant.loader.pdf.pdf_overprint import redrawn_glyphs
from kavo_ferrant.loader.pdf.pymupdf_forms import with_field_values
from kavo_ferrant.loader.reader_failures import PDF_FILE, reader_failure_error, reader_failures_as
from kavo_ferrant.model.element_dicts import IMAGE, base_fields, element_dict, image_media
from kavo_ferrant.utils.image_utils import open_prepared_image
from kavo_ferrant.utils.pdf_page_tree import correct_page_counts, page_object_count

if TYPE_CHECKING:
    from kavo_ferrant.model.element import Element
    from kavo_ferrant.model.element_metadata import ElementMetadata

# The imaging library's own decompression-bomb limit: a redrawn picture never grows beyond the
# size that the library would agree to open.
DEFAULT_MAX_IMAGE_PIXELS = 89_478_485

_DEGENERATE_DETERMINANT = 1e-12
# Placements come as single-precision numbers, so an exact fit can map to a hair over its pixel
# count; a sliver of under a hundredth of a pixel must not add a column of fill pixels.
_EXTENT_NOISE = 0.01
_SUBPIXEL_SHIFT = 0.5
_LINK_BORDER_SHARE = 0.1

_logger = LoggerManager().get_logger(__name__)

# The reading builds each element as its dict (see `element_dicts`): the reader process imports no record.
_ElementDict = dict[str, Any]
_TextBlockStep = Callable[..., tuple[list[_ElementDict], list[dict[str, Any]]]]


# What PyMuPDF raises on a file it cannot read: at opening, and from MuPDF while it reads the pages.
_PYMUPDF_ERRORS: tuple[type[BaseException], ...] = (pymupdf.FileDataError, pymupdf.mupdf.FzErrorBase)
# PyMuPDF passes some of MuPDF's errors on as a bare RuntimeError that starts with MuPDF's error code
# (its stack of nested forms overflowing, for one).
_MUPDF_CODED_ERROR = re.compile(r"code=\d+: ")


@contextmanager
def opened_pdf(
    source: str, component: str, data: bytes | bytearray | None = None, other_kinds: bool = False
) -> Iterator[pymupdf.Document]:
    """The PDF at `source` (read from `data` where given: the file's bytes), every page its tree reaches
    loadable. A file that needs a password is an
    `EncryptedFileError` before any page is read; one that PyMuPDF cannot open, and MuPDF's failures on
    it within the block, are an `UnreadablePDFError` naming the file and the cause. A document of another
    kind that MuPDF opens all the same (an HTML page or a picture under a PDF's name) is that error naming
    what it holds, unless `other_kinds` are taken (as pages to draw). A file whose page
    objects lie outside a tree that reaches none is that error where MuPDF reads none of them, and read
    with a warning where it misses some."""
    with (
        counted_messages(),
        reader_failures_as(UnreadablePDFError, source, component, _PYMUPDF_ERRORS, kind=PDF_FILE),
        _mupdf_failures(source, component),
        _opened(source, data) as document,
    ):
        if not document.is_pdf and not other_kinds:
            raise _other_kind_error(source, component, document)
        if document.needs_pass:
            # pdfminer reads what the encryption is only for the error's words.
            from kavo_ferrant.loader.pdf.pdf_encryption import pdf_encrypted_error

            raise pdf_encrypted_error(source, component)
        stated, reachable = correct_page_counts(document)
        if reachable > stated:
            _logger.warning(
                "%r states %s page(s) but its page tree holds %s; its page counts were corrected so that "
                "every page loads",
                source,
                stated,
                reachable,
            )
        elif document.page_count < stated:
            _logger.warning(
                "%r states %s page(s) but its page tree names the same ones again; each of its %s page(s) is "
                "read once",
                source,
                stated,
                document.page_count,
            )
        _check_unreachable_pages(source, component, document, reachable)
        yield document


def _opened(source: str, data: bytes | bytearray | None) -> pymupdf.Document:
    if data is None:
        return pymupdf.open(reading_path(source), filetype="pdf")
    return pymupdf.open(stream=data, filetype="pdf")


@contextmanager
def _mupdf_failures(source: str, component: str) -> Iterator[None]:
    """`EncryptedFileError` for a file MuPDF cannot open because a handler it lacks locks it, and the loader's
    error for MuPDF's coded errors that PyMuPDF passes on bare."""
    try:
        yield
    except pymupdf.FileDataError as error:
        from kavo_ferrant.loader.pdf.pdf_encryption import locked_file_error

        locked = locked_file_error(source, component)
        if locked is None:
            raise
        raise locked from error
    except RuntimeError as error:
        if type(error) is not RuntimeError or not _MUPDF_CODED_ERROR.match(str(error)):
            raise
        raise reader_failure_error(UnreadablePDFError, source, component, error, PDF_FILE) from error


def _other_kind_error(source: str, component: str, document: pymupdf.Document) -> UnreadablePDFError:
    # MuPDF tells a document by its content, whatever kind it is asked to open; a PDF's objects it has not.
    kind = (document.metadata or {}).get("format") or "a document of another kind"
    return UnreadablePDFError(
        f"The file {source!r} cannot be read: it is not a PDF (it holds what MuPDF reads as {kind}), so it is "
        "not of the kind its name says. Load it with a loader of its kind, or save it as a PDF in the program "
        "that made it.",
        component=component,
    )


def _check_unreachable_pages(source: str, component: str, document: pymupdf.Document, reachable: int) -> None:
    """A file whose page objects lie outside a tree that reaches none: MuPDF reads none of them, or some.
    None read would pass for a document without text, so it is the loader's error; some read, a warning."""
    if reachable or not document.is_pdf:
        return
    objects = page_object_count(document)
    if objects <= document.page_count:
        return
    if not document.page_count:
        raise UnreadablePDFError(
            f"Cannot read {source!r}: its {objects} page object(s) lie outside its page tree, which reaches none, "
            f"and {component} reads none of them. Load the file with PDFMinerLoader, which reads the page objects "
            "outside a tree, or save it again with a PDF program.",
            component=component,
        )
    _logger.warning(
        "%r holds %s page object(s) outside its page tree, which reaches none; PyMuPDF reads %s of them. "
        "Load the file with PDFMinerLoader, which reads them all",
        source,
        objects,
        document.page_count,
    )


def fix_image_with_transform(
    image_bytes: bytes, transform: Sequence[float], max_image_pixels: int = DEFAULT_MAX_IMAGE_PIXELS
) -> bytes:
    """Redraw a picture through its placement matrix so that it looks as the page shows it.

    Returns PNG bytes. A degenerate placement, or one whose redraw would exceed
    `max_image_pixels`, keeps the picture at its own size.
    """
    prepared, picture = open_prepared_image(image_bytes)
    stored_as_png = picture.format == "PNG" and not getattr(picture, "is_animated", False)
    if picture.mode == "CMYK":
        picture = picture.convert("RGB")
    a, b, c, d, _, _ = transform
    width, height = picture.size
    # The map from the picture's pixels to points, and its inverse, worked out as the array library did, to the
    # last bit: the redrawn pixels stay the same, and the reader does without it.
    m00, m01, m10, m11 = a / width, c / height, b / width, d / height
    width_edge = math.sqrt(a * a + b * b)
    height_edge = math.sqrt(c * c + d * d)
    if abs(a * d - b * c) < _DEGENERATE_DETERMINANT or width_edge == 0 or height_edge == 0:
        return _png_bytes(picture)

    px_per_point = max(width / width_edge, height / height_edge)
    corners = ((0.0, 0.0), (float(width), 0.0), (0.0, float(height)), (float(width), float(height)))
    mapped_x = [_fused(y, m01, x * m00) * px_per_point for x, y in corners]
    mapped_y = [_fused(y, m11, x * m10) * px_per_point for x, y in corners]
    min_x, min_y = min(mapped_x), min(mapped_y)
    output_size = (
        max(1, math.ceil(max(mapped_x) - min_x - _EXTENT_NOISE)), max(1, math.ceil(max(mapped_y) - min_y - _EXTENT_NOISE))
    )
    if output_size[0] * output_size[1] > max_image_pixels:
        _logger.warning(
            "Kept a picture at its own size: its redraw of %s x %s pixels exceeds the budget of %s pixels",
            *output_size,
            max_image_pixels,
        )
        return _png_bytes(picture)

    i00, i01, i10, i11 = _inverse(m00, m01, m10, m11)
    u, v = min_x / px_per_point, min_y / px_per_point
    coefficients = (
        i00 / px_per_point, i01 / px_per_point, _fused(i00, u, i01 * v),
        i10 / px_per_point, i11 / px_per_point, _fused(i10, u, i11 * v),
    )  # fmt: skip
    if output_size == picture.size and _moves_no_pixel(coefficients, output_size):
        # A stored PNG already holds exactly these pixels: encoding them again would only cost time.
        return prepared if stored_as_png else _png_bytes(picture)
    redrawn = picture.transform(output_size, Image.Transform.AFFINE, coefficients, resample=Image.Resampling.BICUBIC)
    return _png_bytes(redrawn)


def _fused(a: float, b: float, c: float) -> float:
    """a * b + c rounded once, as a fused multiply-add."""
    return float(Fraction(a) * Fraction(b) + Fraction(c))


def _inverse(m00: float, m01: float, m10: float, m11: float) -> tuple[float, float, float, float]:
    """The inverse of [[m00, m01], [m10, m11]], row by row: LU with partial pivoting, dividing by the pivots'
    reciprocals."""
    swapped = abs(m10) > abs(m00)
    if swapped:
        m00, m01, m10, m11 = m10, m11, m00, m01
    lower = m10 * (1 / m00)
    upper = m11 - lower * m01
    columns = []
    for first, second in ((0.0, 1.0), (1.0, 0.0)) if swapped else ((1.0, 0.0), (0.0, 1.0)):
        x1 = (second - lower * first) * (1 / upper)
        columns.append(((first - m01 * x1) * (1 / m00), x1))
    (i00, i10), (i01, i11) = columns
    return i00, i01, i10, i11


def extract_image_element(
    image_instance: dict[str, Any],
    page_idx: int,
    element_metadata: ElementMetadata,
    page_layout_width: int,
    page_layout_height: int,
    max_image_pixels: int = DEFAULT_MAX_IMAGE_PIXELS,
) -> Element | None:
    """The image element of one image block of a page's text dictionary, or None.

    None for a block without picture bytes, and for a picture that cannot be read (logged as a
    warning), so that one broken picture does not cost the document's text.
    """
    with _PictureRedraws(1, max_image_pixels) as redraws:
        pending = _start_image_element(
            image_instance, page_idx, base_fields(element_metadata), page_layout_width, page_layout_height, redraws
        )
        element = None if pending is None else pending.element()
    return None if element is None else _record(element)


def _default_image_workers() -> int:
    """The machine's cores that this process may run on."""
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 1


class _PictureRedraws:
    """Prepares the pictures of one load on a bounded pool of threads.

    Decoding, redrawing and PNG encoding run in the imaging library's C code, which lets other
    threads run, so the pictures of earlier pages are done while PyMuPDF reads the next ones. A
    picture that recurs with the same placement (a logo on every page) is done once. Leaving the
    block waits for the pictures under way and drops those not yet started.
    """

    def __init__(self, workers: int, max_image_pixels: int = DEFAULT_MAX_IMAGE_PIXELS) -> None:
        self.max_image_pixels = max_image_pixels
        self._pool = ThreadPoolExecutor(max_workers=workers, thread_name_prefix="kavo-picture")
        self._started: dict[Any, Future[str]] = {}

    def __enter__(self) -> _PictureRedraws:
        return self

    def __exit__(self, *exc_info: object) -> None:
        self._pool.shutdown(wait=True, cancel_futures=True)

    def submit(self, image_bytes: bytes, transform: Sequence[float] | None) -> Future[str]:
        """The picture's media content (base64 text) as it will be, once a thread has made it."""
        key = (image_bytes, transform)
        try:
            started = self._started.get(key)
        except TypeError:  # an unhashable placement is not shared
            return self._pool.submit(_picture_content, image_bytes, transform, self.max_image_pixels)
        if started is None:
            started = self._started[key] = self._pool.submit(
                _picture_content, image_bytes, transform, self.max_image_pixels
            )
        return started


def _picture_content(image_bytes: bytes, transform: Sequence[float] | None, max_image_pixels: int) -> str:
    """The media content of a picture: redrawn through its placement as PNG, else as stored."""
    if transform is not None:
        image_bytes = fix_image_with_transform(image_bytes, transform, max_image_pixels)
    return base64.b64encode(image_bytes).decode("ascii")


@dataclass
class _PendingImageElement:
    """An image element whose picture is being prepared on the pool."""

    image_instance: dict[str, Any]
    page_idx: int
    base: dict[str, str]
    page_layout_width: int
    page_layout_height: int
    content: Future[str]

    def element(self) -> _ElementDict | None:
        """The image element's dict, or None when the picture could not be read (logged as a warning).

        Waits for the picture; an error that is not an ordinary failure of the picture
        (an interrupt, say) is raised here, in the caller's thread.
        """
        try:
            content = self.content.result()
        except Exception as error:  # the imaging library fails in many ways on a broken picture
            _logger.warning(
                "Skipped an unreadable image on page %s: %s: %s", self.page_idx + 1, type(error).__name__, error
            )
            return None
        media = image_media(content)
        metadata = {
            **self.base,
            "coordinates": bbox_to_coordinates(self.image_instance["bbox"]),
            "layout_width": self.page_layout_width,
            "layout_height": self.page_layout_height,
            "page_number": self.page_idx + 1,
            "media": [media],
        }
        return element_dict(f"[{media['media_id']}]", IMAGE, metadata)


def _start_image_element(
    image_instance: dict[str, Any],
    page_idx: int,
    base: dict[str, str],
    page_layout_width: int,
    page_layout_height: int,
    redraws: _PictureRedraws,
) -> _PendingImageElement | None:
    """Hand the block's picture to the pool; None for a block without picture bytes."""
    image_bytes = image_instance["image"]
    if not image_bytes:
        return None
    content = redraws.submit(image_bytes, image_instance.get("transform"))
    return _PendingImageElement(image_instance, page_idx, base, page_layout_width, page_layout_height, content)


def find_related_link(text_rect: Sequence[float], links: list[dict[str, Any]]) -> dict[str, Any] | None:
    """The first link whose area, less a border of a tenth on each side, overlaps the text."""
    if not links:
        return None
    text_rectangle = pymupdf.Rect(text_rect)
    for link in links:
        x0, y0, x1, y1 = link["from"]
        border_x = _LINK_BORDER_SHARE * (x1 - x0)
        border_y = _LINK_BORDER_SHARE * (y1 - y0)
        if pymupdf.Rect(x0 + border_x, y0 + border_y, x1 - border_x, y1 - border_y).intersects(text_rectangle):
            return link
    return None


def convert_page_to_image_base64(
    page: pymupdf.Page, dpi: int = 150, max_image_pixels: int = DEFAULT_MAX_IMAGE_PIXELS
) -> str:
    """The page rendered at `dpi` as PNG, in base64 text.

    A page whose rendering would exceed `max_image_pixels` is rendered at the resolution that fits,
    with a warning.
    """
    zoom = dpi / 72
    width, height = page.rect.width * zoom, page.rect.height * zoom
    if width * height > max_image_pixels:
        zoom *= math.sqrt(max_image_pixels / (width * height))
        _logger.warning(
            "Rendered page %s at %.1f dpi instead of %s: at %s dpi its %.0f x %.0f pixels exceed the budget of %s pixels",
            page.number + 1,
            zoom * 72,
            dpi,
            dpi,
            width,
            height,
            max_image_pixels,
        )
    pixmap = page.get_pixmap(matrix=pymupdf.Matrix(zoom, zoom))
    return base64.b64encode(_streamed_png(pixmap)).decode("ascii")


_PNG_COLOR_TYPES = {1: 0, 2: 4, 3: 2, 4: 6}  # components -> grey, grey+alpha, RGB, RGBA


def _streamed_png(pixmap: pymupdf.Pixmap) -> bytes:
    """The pixmap as PNG, compressed row by row.

    MuPDF's own PNG writer holds the whole image again while it compresses, which doubles the
    memory of a page rendered to the pixel budget; here only the compressed output grows.
    """
    width, height, components, stride = pixmap.width, pixmap.height, pixmap.n, pixmap.stride
    samples = pixmap.samples_mv
    compressor = zlib.compressobj(1)
    compressed = [compressor.compress(b"\x00" + samples[row * stride : row * stride + width * components])
                  for row in range(height)]
    compressed.append(compressor.flush())
    header = struct.pack(">IIBBBBB", width, height, 8, _PNG_COLOR_TYPES[components], 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header) + _png_chunk(b"IDAT", b"".join(compressed)) + _png_chunk(
        b"IEND", b""
    )


def _png_chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def create_page_element(
    page_image_base64: str,
    page_number: int,
    page: pymupdf.Page,
    base_element_metadata: ElementMetadata,
    structure: str = IMAGE,
) -> Element:
    """The element that stands for a rendered page, carrying the rendering as its one medium."""
    return _record(page_element_dict(page_image_base64, page_number, page, base_fields(base_element_metadata), structure))


def page_element_dict(
    page_image_base64: str, page_number: int, page: pymupdf.Page, base: dict[str, str], structure: str = IMAGE
) -> _ElementDict:
    """The dict of `create_page_element`'s element, from the metadata's base fields."""
    layout_width, layout_height = _page_layout_size(page)
    media = image_media(page_image_base64)
    metadata = {
        **base,
        "media": [media],
        "coordinates": [0, layout_width, layout_height, 0],
        "layout_width": layout_width,
        "layout_height": layout_height,
        "page_number": page_number,
    }
    return element_dict(f"[{media['media_id']}]", structure, metadata)


def _record(element: _ElementDict) -> Element:
    from kavo_ferrant.model.element import Element

    return Element.from_dict(element)


_PageItem = _ElementDict | _PendingImageElement

# A span of this many letters or more whose letters are on average narrower than this share of its height
# (a quarter of an em, where text averages half an em) may draw each of them twice.
_TIGHT_SPAN_LETTERS = 4
_TIGHTEST_LETTER = 0.25


def _extract_page_blocks(
    page: pymupdf.Page,
    page_idx: int,
    base: dict[str, str],
    extract_text_block: _TextBlockStep,
    redraws: _PictureRedraws,
    read_pictures: bool = True,
    **kwargs: Any,
) -> list[_PageItem]:
    """The elements of one page in block order: the loader's own step for each text block, and
    the image elements whose pictures the pool is preparing (see `_resolve_page_items`); without
    `read_pictures`, the text blocks alone, no picture decoded."""
    layout_width, layout_height = _page_layout_size(page)
    links = [link for link in page.get_links() if link.get("uri")]
    items: list[_PageItem] = []

    def page_blocks() -> list[dict[str, Any]]:
        if read_pictures:
            return _page_blocks(page, page_idx, redraws.max_image_pixels)
        return _text_dict_blocks(page, pymupdf.TEXTFLAGS_DICT & ~pymupdf.TEXT_PRESERVE_IMAGES)

    for block in with_field_values(page, page_blocks):
        if "lines" in block:
            block_elements, links = extract_text_block(
                block, page_idx, base, layout_width, layout_height, links, **kwargs
            )
            items.extend(block_elements)
        elif "image" in block:
            pending = _start_image_element(block, page_idx, base, layout_width, layout_height, redraws)
            if pending is not None:
                items.append(pending)
        else:
            raise ValueError(f"Invalid instance type: {block}")
    return items


def _page_blocks(page: pymupdf.Page, page_idx: int, max_image_pixels: int) -> list[dict[str, Any]]:
    """The page's text dictionary blocks, without decoding a picture whose declared size is over
    twice `max_image_pixels` (skipped with a warning).

    The page's text is built once: the declared sizes come from the same text page as the
    dictionary, and reading them decodes no picture. A page holding an oversized picture is read
    without pictures; its other pictures are taken from the file by reference and put back in
    block order.
    """
    # The imaging library keeps a picture of up to twice its budget (at its own size) and
    # refuses a larger one as a decompression bomb.
    limit = 2 * max_image_pixels
    text_page = page.get_textpage(flags=pymupdf.TEXTFLAGS_DICT)
    if not any(info["width"] * info["height"] > limit for info in text_page.extractIMGINFO()):
        return _text_dict_blocks(page, pymupdf.TEXTFLAGS_DICT, text_page)
    del text_page
    infos = page.get_image_info()
    oversized = [info for info in infos if info["width"] * info["height"] > limit]
    for info in oversized:
        _logger.warning(
            "Skipped an unreadable image on page %s: DecompressionBombError: Image size (%s pixels) exceeds limit "
            "of %s pixels, could be decompression bomb DOS attack.",
            page_idx + 1,
            info["width"] * info["height"],
            limit,
        )
    blocks = _text_dict_blocks(page, pymupdf.TEXTFLAGS_DICT & ~pymupdf.TEXT_PRESERVE_IMAGES)
    xrefs_by_size: dict[tuple[int, int], list[int]] = {}
    for entry in page.get_images(full=True):
        xrefs_by_size.setdefault((entry[2], entry[3]), []).append(entry[0])
    pictures: list[dict[str, Any]] = []
    for info in infos:
        if info["width"] * info["height"] > limit:
            continue
        xrefs = xrefs_by_size.get((info["width"], info["height"]))
        if not xrefs:
            continue
        extracted = page.parent.extract_image(xrefs[0])
        if not extracted or not extracted.get("image"):
            continue
        pictures.append(
            {"number": info["number"], "bbox": info["bbox"], "transform": info["transform"], "image": extracted["image"]}
        )
    merged = blocks + pictures
    merged.sort(key=lambda block: block.get("number", 0))
    return merged


def _warn_of_repaired_pages_without_text(
    source: str, document: pymupdf.Document, pages_items: list[list[_PageItem]]
) -> None:
    """A file that MuPDF had to repair on opening and whose pages then hold no text is probably cut short
    (a broken download): say so, since its pages still load as pictures or as nothing."""
    if not document.is_repaired:
        return
    textless = sum(1 for items in pages_items if not any(isinstance(item, dict) and item["text"].strip() for item in items))
    if textless:
        _logger.warning(
            "%r is damaged: MuPDF repaired it on opening, and %s of its %s page(s) came out without text. The file "
            "may be cut short or broken; get or save it again",
            source,
            textless,
            len(pages_items),
        )


def _text_dict_blocks(page: pymupdf.Page, flags: int, text_page: pymupdf.TextPage | None = None) -> list[dict[str, Any]]:
    """The blocks of the page's text dictionary, each glyph drawn again read once (see `_drawn_once`), its
    text read from the glyphs' own outlines where the dictionary drops it.

    MuPDF gives each character the height its font declares; a font that declares none (a Type3 font whose
    FontBBox is all zeros) gives boxes without area, and the dictionary leaves out every line whose box has
    no area within the page, while the page's plain text keeps them. The glyphs' outlines give those
    characters real boxes.
    """
    if text_page is None:
        text_page = page.get_textpage(flags=flags)
    blocks = page.get_text("dict", textpage=text_page)["blocks"]
    dropped_lines = any("lines" in block and not block["lines"] for block in blocks)
    if dropped_lines or (not _holds_text(blocks) and text_page.extractText().strip()):
        text_page = page.get_textpage(flags=flags | pymupdf.TEXT_ACCURATE_BBOXES)
        blocks = page.get_text("dict", textpage=text_page)["blocks"]
    if _may_redraw_glyphs(blocks):
        return _drawn_once(page.get_text("rawdict", textpage=text_page)["blocks"])
    return blocks


def _may_redraw_glyphs(blocks: list[dict[str, Any]]) -> bool:
    """Whether the page may draw a glyph again, from the spans of its text dictionary, read already and far
    fewer than its glyphs: a span drawn again at its place (see `pdf_overprint`), or one of a few letters too
    tight for its height (each letter drawn twice in a row). Other pages keep the plain dictionary."""
    spans = [span for block in blocks for line in block.get("lines", ()) for span in line["spans"]]
    for span in spans:
        letters = len(span["text"].strip())
        x0, y0, x1, y1 = span["bbox"]
        if letters >= _TIGHT_SPAN_LETTERS and x1 - x0 < letters * (y1 - y0) * _TIGHTEST_LETTER:
            return True
    return bool(redrawn_glyphs((span["text"], (span["font"], span["size"]), span["bbox"]) for span in spans))


def _drawn_once(blocks: list[dict[str, Any]]) -> list[dict[str, Any]]:
    """The text dictionary's blocks from the raw one's, each glyph that another drawing replaces left out
    (see `pdf_overprint`), and lines and blocks left without a glyph with it."""
    spans = [span for block in blocks for line in block.get("lines", ()) for span in line["spans"]]
    redrawn = redrawn_glyphs(
        (char["c"], (span["font"], span["size"]), char["bbox"]) for span in spans for char in span["chars"]
    )
    emptied: set[int] = set()
    index = 0
    for span in spans:
        chars = span.pop("chars")
        span["text"] = "".join(char["c"] for offset, char in enumerate(chars, index) if offset not in redrawn)
        if chars and not span["text"]:
            emptied.add(id(span))
        index += len(chars)
    if not emptied:
        return blocks
    kept: list[dict[str, Any]] = []
    for block in blocks:
        if "lines" in block:
            for line in block["lines"]:
                line["spans"] = [span for span in line["spans"] if id(span) not in emptied]
            block["lines"] = [line for line in block["lines"] if line["spans"]]
            if not block["lines"]:
                continue
        kept.append(block)
    return kept


def _holds_text(blocks: list[dict[str, Any]]) -> bool:
    return any(span["text"].strip() for block in blocks for line in block.get("lines", ()) for span in line["spans"])


def _resolve_page_items(items: list[_PageItem]) -> list[_ElementDict]:
    """The page's elements once its pictures are ready, without the pictures that failed."""
    elements: list[_ElementDict] = []
    for item in items:
        element = item.element() if isinstance(item, _PendingImageElement) else item
        if element is not None:
            elements.append(element)
    return elements


def _attach_link(span: dict[str, Any], links: list[dict[str, Any]], hyperlink_as_markdown: Any) -> tuple[str, str | None, list[dict[str, Any]]]:
    """The span's text, the uri of the link it takes (or None) and the links left for later spans."""
    text = span["text"]
    link = find_related_link(span["bbox"], links)
    if link is None:
        return text, None, links
    uri = link["uri"]
    if hyperlink_as_markdown:
        text = f"[{text}]({uri})"
    return text, uri, [other for other in links if other is not link]


def _font_style(span: dict[str, Any]) -> tuple[int, str, str]:
    """(size rounded half to even, font name, "#rrggbb") of a span."""
    return round(span["size"]), span["font"], f"#{span['color']:06x}"


def _page_layout_size(page: pymupdf.Page) -> tuple[int, int]:
    return round(page.rect.width), round(page.rect.height)


def _png_bytes(picture: Image.Image) -> bytes:
    buffer = io.BytesIO()
    # Fast deflate: full-page scans dominate a load, and the pixels are the same at any level.
    picture.save(buffer, format="PNG", compress_level=1)
    return buffer.getvalue()


def _moves_no_pixel(coefficients: tuple[float, ...], size: tuple[int, int]) -> bool:
    """Whether the affine map sends every output pixel to within half a pixel of its own position.

    Such a redraw would only blur the picture by resampling at sub-pixel offsets (a scan placed
    at nearly its own proportions), so the pixels are kept as they are.
    """
    a, b, c, d, e, f = coefficients
    width, height = size
    corners = ((0, 0), (width, 0), (0, height), (width, height))
    return all(
        math.hypot(a * x + b * y + c - x, d * x + e * y + f - y) < _SUBPIXEL_SHIFT for x, y in corners
    )
