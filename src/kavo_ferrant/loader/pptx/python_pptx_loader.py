"""PPTX loading through python-pptx: slide by slide, shape by shape, groups included."""

from __future__ import annotations

import os
from collections.abc import Iterable, Sequence
from typing import TYPE_CHECKING, Any

from kavo_core.logging import LoggerManager
from lxml import etree
import pptx
from pptx.chart.chart import Chart
from pptx.exc import InvalidXmlError, PythonPptxError
from pptx.oxml.ns import qn
from pptx.oxml.shapes.shared import BaseShapeElement
from pptx.oxml.text import CT_RegularTextRun, CT_TextField, CT_TextLineBreak
from pptx.parts.image import ImagePart
from pptx.presentation import Presentation
from pptx.shapes.base import BaseShape
from pptx.shapes.group import GroupShape
from pptx.shapes.picture import Picture
from pptx.table import Table

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import TableTooLargeError, UnreadablePresentationError
from kavo_ferrant.loader.loader_utils import (
    MAX_TABLE_CELLS,
    TableBudget,
    check_table_cells,
    create_base_element_metadata,
    file_size_or_zero,
    image_media_item,
    markdown_table,
    table_budget,
    trim_table_empty_cells,
    validate_file_extension,
)
from kavo_ferrant.loader.office_package import PackageView, main_part_as, open_package, package_limits, reader_failures_as, repair_package
from kavo_ferrant.loader.pptx import python_pptx_internals
from kavo_ferrant.model.element import IMAGE, PARAGRAPH, TABLE, UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import PPTX, ElementMetadata

if TYPE_CHECKING:
    from pptx.shapes.shapetree import _BaseGroupShapes
    from pptx.text.text import _Paragraph, _Run

UNTITLED_CHART = "Untitled Chart"

_MARKUP_COMPATIBILITY = "{http://schemas.openxmlformats.org/markup-compatibility/2006}"
_ALTERNATE_CONTENT = f"{_MARKUP_COMPATIBILITY}AlternateContent"
_ALTERNATIVES = (f"{_MARKUP_COMPATIBILITY}Choice", f"{_MARKUP_COMPATIBILITY}Fallback")
_DRAWING_PARAGRAPH = qn("a:p")
_DRAWING_TEXT = qn("a:t")
# The presentations python-pptx opens, and the slide shows and templates that hold the same parts.
_POWERPOINT_PRESENTATIONS = (
    "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
    "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml",
)
_POWERPOINT_FORMS = dict.fromkeys(
    (
        "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml",
        "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml",
    ),
    _POWERPOINT_PRESENTATIONS[0],
)
_IMAGE_CONTENT_TYPE_PREFIX = "image/"
# python-pptx gives a line break within a paragraph as a vertical tab in a table cell's text.
_LINE_BREAK = "\v"


class PythonPPTXLoader(BaseLoader):
    """Loads a PPTX file into text, image, table and chart elements numbered by slide."""

    file_error = UnreadablePresentationError

    def __init__(self, include_hidden_slides: bool = False) -> None:
        self.include_hidden_slides = include_hidden_slides
        self.logger = LoggerManager().get_logger(type(self).__name__)

    @validate_file_extension(PPTX)
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the PPTX file at `source`; `original_source` replaces it in the metadata.

        `max_package_xml_size` and `max_package_elements` bound the package's XML (see `check_package`);
        `max_table_cells` bounds each table and chart table, as its slots (see `table_budget`).
        """
        self.logger.info(f"Loading PPTX from source: {source}, hidden slides included: {self.include_hidden_slides}")
        with (
            open_package(source, package_limits(kwargs), component=type(self).__name__) as package,
            reader_failures_as(UnreadablePresentationError, source, type(self).__name__, (PythonPptxError,)),
        ):
            repair_package(package, self.logger)
            presentation = _open_presentation(package, source)
            base_fields = create_base_element_metadata(kwargs.get("original_source") or source, PPTX).model_dump()
            budget = table_budget(kwargs, file_size_or_zero(source))
            elements: list[Element] = []
            for index, slide in enumerate(presentation.slides):
                if slide.element.get("show") == "0" and not self.include_hidden_slides:
                    self.logger.debug(f"Skipping hidden slide {index + 1}")
                    continue
                slide_metadata = ElementMetadata(**base_fields, slide_number=index + 1)
                elements.extend(self._extract_shapes_elements(slide.shapes, slide_metadata, budget))
        return Element.to_list_dict(elements)

    def _extract_shapes_elements(self, shapes: _BaseGroupShapes, shape_metadata: ElementMetadata, budget: TableBudget) -> list[Element]:
        """The elements of a slide's or group's shapes in order, those that PowerPoint wraps in
        alternate content (shapes with equations, zooms, ink) included: python-pptx lists only
        the shapes that are direct children."""
        elements: list[Element] = []
        shape_tags = python_pptx_internals.shape_tags(type(self).__name__)
        for child in shapes.element.iterchildren():
            if child.tag == _ALTERNATE_CONTENT or child.tag in shape_tags:
                elements.extend(self._extract_member_elements(shapes, child, shape_metadata, budget))
        return elements

    def _extract_member_elements(
        self, shapes: _BaseGroupShapes, member: Any, shape_metadata: ElementMetadata, budget: TableBudget
    ) -> list[Element]:
        """The elements of a member of a shape tree: python-pptx's shape factory takes only the
        shapes it knows; of anything else (ink, add-in content) the text is read."""
        if member.tag == _ALTERNATE_CONTENT:
            return self._extract_alternative_elements(shapes, member, shape_metadata, budget)
        if isinstance(member, BaseShapeElement):
            shape = python_pptx_internals.shape_of(shapes, member, type(self).__name__)
            return self._extract_shape_elements(shape, shape_metadata, budget)
        text = _drawing_text(member)
        return [Element(text=text, structure=UNCATEGORIZED_TEXT, metadata=shape_metadata.model_copy())] if text else []

    def _extract_alternative_elements(
        self, shapes: _BaseGroupShapes, alternate: Any, shape_metadata: ElementMetadata, budget: TableBudget
    ) -> list[Element]:
        """The elements of the first branch that gives any: each branch draws the same content."""
        for branch in alternate.iterchildren(*_ALTERNATIVES):
            elements = [
                element
                for member in branch.iterchildren(tag=etree.Element)
                for element in self._extract_member_elements(shapes, member, shape_metadata, budget)
            ]
            if elements:
                return elements
        return []

    def _extract_shape_elements(self, shape: BaseShape, shape_metadata: ElementMetadata, budget: TableBudget) -> list[Element]:
        if hasattr(shape, "text_frame") and getattr(shape, "has_text_frame", False) and shape.text.strip():
            self.logger.debug("Extracting text element.")
            return [self._extract_text_element(shape, shape_metadata)]
        if isinstance(shape, Picture):
            self.logger.debug("Extracting image element.")
            return self._extract_image_element(shape, shape_metadata)
        if getattr(shape, "has_table", False):
            self.logger.debug("Extracting table element.")
            return [self._extract_table_element(shape.table, shape_metadata, budget.cells)]
        if getattr(shape, "has_chart", False):
            self.logger.debug("Extracting chart element.")
            return [self._extract_chart_element(shape.chart, shape_metadata, budget.cells)]
        if isinstance(shape, GroupShape):
            self.logger.debug("Extracting group members.")
            return self._extract_shapes_elements(shape.shapes, shape_metadata, budget)
        return []

    def _extract_text_element(self, text_shape: BaseShape, text_metadata: ElementMetadata) -> Element:
        links: list[str] = []
        lines = [
            self._paragraph_line(paragraph, links)
            for paragraph in text_shape.text_frame.paragraphs
            if paragraph.text.strip()
        ]
        extra: dict[str, Any] = {}
        if links:
            extra["links"] = links
        placeholder_format = getattr(text_shape, "placeholder_format", None) if getattr(text_shape, "is_placeholder", False) else None
        if placeholder_format is not None and getattr(placeholder_format, "type", None) is not None:
            extra["placeholder"] = str(placeholder_format.type).split(" ")[0]
        return Element(
            text="\n".join(lines),
            structure=UNCATEGORIZED_TEXT,
            metadata=ElementMetadata(**text_metadata.model_dump(), **extra),
        )

    def _paragraph_line(self, paragraph: _Paragraph, links: list[str]) -> str:
        """The paragraph's runs, line breaks and fields in document order; linked runs as Markdown."""
        parts = []
        # python-pptx's runs are the paragraph's run children in order.
        runs = iter(paragraph.runs)
        for child in python_pptx_internals.paragraph_element(paragraph, type(self).__name__).content_children:
            if isinstance(child, CT_RegularTextRun):
                parts.append(self._run_text(child, next(runs), links))
            elif isinstance(child, CT_TextLineBreak):
                parts.append("\n")
            elif isinstance(child, CT_TextField):
                parts.append(child.text)
        return "".join(parts)

    def _run_text(self, element: CT_RegularTextRun, run: _Run, links: list[str]) -> str:
        properties = element.rPr
        if properties is None or properties.hlinkClick is None:
            return run.text  # unlinked; python-pptx's hyperlink object would add properties to the run
        try:
            address = run.hyperlink.address if run.hyperlink is not None else None
        except Exception as error:
            self.logger.warning(
                f"Failed to extract hyperlink for run text '{run.text}': {error}. Falling back to plain text."
            )
            address = None
        if not address:
            return run.text
        links.append(address)
        return self._convert_hyperlink_to_markdown(run.text, address)

    def _convert_hyperlink_to_markdown(self, content: str, link: str) -> str:
        return f"[{content}]({link})"

    def _extract_image_element(self, image: Picture, image_metadata: ElementMetadata) -> list[Element]:
        try:
            blob = _image_blob(image)
        except ValueError as error:
            self.logger.debug(f"Skipping picture shape: {error}")
            return []
        except (KeyError, InvalidXmlError, _NoImagePart) as error:
            cause = str(error) if isinstance(error, _NoImagePart) else f"{type(error).__name__}: {error}"
            self.logger.warning(
                f"Skipping the picture {image.name!r} of {image_metadata.source!r}, slide {image_metadata.slide_number} "
                f"(part {image.part.partname!r}): its image cannot be read ({cause})."
            )
            return []
        item = image_media_item(blob)
        reference = f"[{item['media_id']}]"
        metadata = ElementMetadata(**image_metadata.model_dump(), media=[item])
        elements = []
        click_action = getattr(image, "click_action", None)
        hyperlink = getattr(click_action, "hyperlink", None)
        address = getattr(hyperlink, "address", None)
        if address:
            elements.append(
                Element(text=self._convert_hyperlink_to_markdown(reference, address), structure=PARAGRAPH, metadata=metadata)
            )
        elements.append(Element(text=reference, structure=IMAGE, metadata=metadata))
        return elements

    def _extract_table_element(self, table: Table, table_metadata: ElementMetadata, max_cells: int = MAX_TABLE_CELLS) -> Element:
        grid = trim_table_empty_cells(self._normalize_table(table, max_cells, _shown_as("table", table_metadata)))
        return Element(
            text=markdown_table(grid),
            structure=TABLE,
            metadata=ElementMetadata(**table_metadata.model_dump(), raw_table=grid),
        )

    def _normalize_table(self, table: Table, max_cells: int = MAX_TABLE_CELLS, name: str = "The table") -> list[list[str]]:
        """The cell grid with every position of a merged block holding its origin's text.

        Within the grid the columns declare: a row with fewer cells than columns leaves the rest
        blank, and a merge that reaches past the last row or column covers what lies inside, as
        PowerPoint shows such tables of other writers. The grid is as wide as its cells and merges
        reach, not as the declared columns; its slots and the positions its merges cover count
        against `max_cells` before any is written.
        """
        row_count, column_count = len(table.rows), len(table.columns)
        self.logger.debug(f"Normalizing table with {row_count} rows and {column_count} columns.")
        # Each row's cells listed once: python-pptx lists a row's cells anew for every indexed cell.
        blocks = [
            (row, column, min(row + cell.span_height, row_count), min(column + cell.span_width, column_count), cell)
            for row, cells in enumerate(list(table_row.cells) for table_row in table.rows)
            for column, cell in enumerate(cells[:column_count])
            if not cell.is_spanned or cell.is_merge_origin
        ]
        width = max((right for _, _, _, right, _ in blocks), default=0)
        covered = sum(max(0, bottom - top) * max(0, right - left) for top, left, bottom, right, _ in blocks)
        component = type(self).__name__
        check_table_cells(name, row_count * width, f"a grid of {row_count} rows by {width} columns", max_cells, component)
        check_table_cells(name, covered, "merged cells overlapping one another", max_cells, component)
        grid = [[""] * width for _ in range(row_count)]
        for top, left, bottom, right, cell in blocks:
            text = cell.text.replace(_LINE_BREAK, "\n").strip()
            for covered_row in range(top, bottom):
                grid[covered_row][left:right] = [text] * (right - left)
        return grid

    def _extract_chart_element(self, chart: Chart, chart_metadata: ElementMetadata, max_cells: int = MAX_TABLE_CELLS) -> Element:
        try:
            title = _chart_title(chart)
            plot_element = _first_plot(chart)
            cached = _cached_plot(chart, plot_element)
            if cached is not None:
                chart_type, categories, series_data, outer_levels = cached
            else:
                chart_type = _type_name(chart)
                # A combination chart shows its first plot only.
                categories, series_data, outer_levels = _plot_rows(plot_element) if plot_element is not None else ([], [], [])
            self.logger.debug(f"Extracting chart: {title} of type {chart_type}")
            if categories:
                columns = len(outer_levels) + 1 + len(series_data)
                check_table_cells(
                    _shown_as("chart", chart_metadata), (len(categories) + 1) * columns,
                    f"a table of {len(categories) + 1} rows by {columns} columns", max_cells, type(self).__name__,
                )
                raw_chart_table = self._build_raw_chart_table(categories, series_data, outer_levels)
                text = f"[Chart: {title}]\n{markdown_table(raw_chart_table)}\n\nType: {chart_type}"
            else:
                raw_chart_table = []
                text = f"[Chart: {title}]\nType: {chart_type}\n(No data or empty plot)"
            metadata = ElementMetadata(
                **chart_metadata.model_dump(), chart_type=chart_type, raw_chart_table=raw_chart_table
            )
        except TableTooLargeError:
            raise
        except Exception as error:
            self.logger.warning(f"Chart extraction failed: {error}")
            title = _chart_title(chart) if hasattr(chart, "chart_title") else UNTITLED_CHART
            return Element(text=f"[Unsupported Chart: {title}]", structure=PARAGRAPH, metadata=chart_metadata)
        return Element(text=text, structure=PARAGRAPH, metadata=metadata)

    def _build_raw_chart_table(
        self, categories: list[Any], series_data: list[dict[str, Any]], outer_levels: Sequence[list[str]] = ()
    ) -> list[list[str]]:
        """The header and a row per category; the labels of a category axis's outer levels
        (outermost first, one per category each) stand before the category's own label."""
        levels = [*outer_levels, categories]
        category_header = [f"Category {level}" for level in range(1, len(levels) + 1)] if outer_levels else ["Category"]
        header = [*category_header, *(series["name"] for series in series_data)]
        rows = [
            [*labels, *(_point_text(series["values"], position) for series in series_data)]
            for position, labels in enumerate(zip(*levels))
        ]
        return [header, *rows]


def _shown_as(kind: str, metadata: ElementMetadata) -> str:
    return f"The {kind} on slide {metadata.slide_number} of {metadata.source!r}"


def _open_presentation(package: PackageView | str, source: str) -> Presentation:
    """The presentation of the package, whatever PowerPoint form it is saved in (a slide show or a
    template has the parts of a presentation; python-pptx opens only presentations)."""
    if isinstance(package, str):
        return pptx.Presentation(package)  # not a readable ZIP: python-pptx says so in its own terms
    content_type = main_part_as(package, _POWERPOINT_FORMS)
    if content_type is not None and content_type not in _POWERPOINT_PRESENTATIONS:
        raise UnreadablePresentationError(
            f"The file {source!r} is not a PowerPoint presentation: its main part has the content type {content_type!r}.",
            component=PythonPPTXLoader.__name__,
        )
    return pptx.Presentation(package.for_reader())


class _NoImagePart(Exception):
    """A picture's part is of a content type that holds no image."""


def _image_blob(picture: Picture) -> bytes:
    """The bytes of the picture's embedded image, also of an image type that python-pptx does not
    know (it makes a plain part of it); a value error for a picture without one (a linked picture)."""
    relationship_id = picture.element.blip_rId
    part = picture.part.related_part(relationship_id) if relationship_id is not None else None
    if part is None or isinstance(part, ImagePart):
        return picture.image.blob
    if part.content_type.startswith(_IMAGE_CONTENT_TYPE_PREFIX):
        return part.blob
    raise _NoImagePart(f"its part {part.partname!r} has the content type {part.content_type!r}, which is not an image's")


def _drawing_text(element: Any) -> str:
    """The text of the DrawingML paragraphs within `element`, one a line, blank ones left out."""
    lines = ("".join(text.text or "" for text in paragraph.iter(_DRAWING_TEXT)) for paragraph in element.iter(_DRAWING_PARAGRAPH))
    return "\n".join(line for line in lines if line.strip())


# The plots read from the values the chart part caches: the 3-D ones, pie-of-pie, stock and 2-D
# surface plots, which python-pptx gives no plot of, and the scatter and bubble plots, which it
# gives no categories.
_THREE_D_PLOTS = {qn(f"c:{kind}3DChart"): kind for kind in ("bar", "pie", "line", "area", "surface")}
_OF_PIE_PLOT = qn("c:ofPieChart")
_STOCK_PLOT = qn("c:stockChart")
_SURFACE_PLOT = qn("c:surfaceChart")
_XY_PLOTS = (qn("c:scatterChart"), qn("c:bubbleChart"))
_PLOT_AREA = qn("c:plotArea")
_SERIES = qn("c:ser")
_CATEGORIES = qn("c:cat")
_POINT = qn("c:pt")
_POINT_COUNT = qn("c:ptCount")
_POINT_HOLDERS = (qn("c:strCache"), qn("c:numCache"), qn("c:strLit"), qn("c:numLit"))
_VALUE = qn("c:v")
_OPEN_HIGH_LOW_CLOSE = 4

_Plot = tuple[str, list[str], list[dict[str, Any]], list[list[str]]]


def _first_plot(chart: Chart) -> Any:
    """The element of the chart's first plot; None where it has none."""
    plot_area = chart.element.find(f"{qn('c:chart')}/{_PLOT_AREA}")
    if plot_area is None:
        return None
    return next((child for child in plot_area if isinstance(child.tag, str) and child.tag.endswith("Chart")), None)


def _plot_rows(plot: Any) -> tuple[list[str], list[dict[str, Any]], list[list[str]]]:
    """The categories, series and outer category levels of a plot that python-pptx reads: a row per point index
    that the first series' categories or any series' values hold, below the category count the plot states; each
    series' values below its own stated count. The counts only bound the rows: a count far past the points held
    costs nothing."""
    level = _first_category_level(plot)
    labels = _points(level) if level is not None else {}
    stated = _stated_count(plot.find(f"{_SERIES}/{_CATEGORIES}//{_POINT_COUNT}"))
    series = [(one, _held_values(one.find(qn("c:val")))) for one in plot.sers]
    positions = [index for index in _positions(labels, *(values for _, values in series)) if index < stated]
    if not positions:
        return [], [], []
    series_data = [
        {"name": _first_name(one, number), "values": [values.get(index) for index in positions]}
        for number, (one, values) in enumerate(series)
    ]
    return [labels.get(index) or "" for index in positions], series_data, _outer_category_levels(plot, positions)


def _first_category_level(plot: Any) -> Any:
    """What holds the first series' category points, as python-pptx reads them: the innermost level of
    multi-level categories, else the category reference's cache or literal."""
    categories = plot.find(f"{_SERIES}/{_CATEGORIES}")
    if categories is None:
        return None
    level = next(categories.iter(qn("c:lvl")), None)
    return level if level is not None else next(categories.iter(*_POINT_HOLDERS), None)


def _first_name(series: Any, number: int) -> str:
    """python-pptx's name of a series: the first point of its name reference."""
    names = series.xpath("./c:tx//c:pt/c:v/text()")
    return (names[0] if names else "") or f"Series {number}"


def _held_values(values: Any) -> dict[int, float | None]:
    """The numbers a series' values hold below the point count they state, by point index; None where a point
    holds no number (an error value such as "#N/A")."""
    cache = next(values.iter(qn("c:numCache"), qn("c:numLit")), None) if values is not None else None
    if cache is None:
        return {}
    stated = _stated_count(cache.find(_POINT_COUNT))
    return {index: _number(text) for index, text in _points(cache).items() if index < stated}


def _stated_count(count: Any) -> int:
    value = count.get("val", "0") if count is not None else "0"
    return int(value) if value.isdigit() else 0


def _cached_plot(chart: Chart, plot: Any) -> _Plot | None:
    """The chart type, categories, series and outer category levels of a chart whose first plot
    (`plot`) is one that python-pptx does not read whole, read from the values the chart part
    caches, each value at its category's index; None for other plots."""
    if plot is None:
        return None
    if plot.tag in _XY_PLOTS:
        return (_type_name(chart), *_xy_series(plot), [])
    if plot.tag in _THREE_D_PLOTS or plot.tag in (_OF_PIE_PLOT, _STOCK_PLOT, _SURFACE_PLOT):
        return (_cached_chart_type(plot), *_category_series(plot))
    return None


def _category_series(plot: Any) -> tuple[list[str], list[dict[str, Any]], list[list[str]]]:
    """The first series' categories, every series' values and the outer category levels; a
    category without a label keeps its values under an empty one."""
    series = list(plot.iterchildren(_SERIES))
    categories = _cached_points(series[0].find(_CATEGORIES)) if series else {}
    values = [_cached_points(one.find(qn("c:val"))) for one in series]
    positions = _positions(categories, *values)
    series_data = [
        {"name": _series_name(one, number), "values": [_number(points.get(index)) for index in positions]}
        for number, (one, points) in enumerate(zip(series, values))
    ]
    return [categories.get(index) or "" for index in positions], series_data, _outer_category_levels(plot, positions)


def _outer_category_levels(plot: Any, positions: Iterable[int]) -> list[list[str]]:
    """The labels of the outer levels of the plot's category axis (a multi-level one), outermost
    first, one for each category at `positions` (ascending): an outer label stands at the index of
    the first category it spans and spans those up to the next label of its level."""
    categories = plot.find(f"{_SERIES}/{_CATEGORIES}") if plot is not None else None
    reference = categories.find(qn("c:multiLvlStrRef")) if categories is not None else None
    if reference is None:
        return []
    rows = list(positions)
    # The levels stand innermost first; the innermost is the categories' own.
    outer = list(reference.iter(qn("c:lvl")))[1:]
    return [_spread(_points(level), rows) for level in reversed(outer)]


def _spread(points: dict[int, str | None], positions: list[int]) -> list[str]:
    """The label of each of the ascending `positions`: that of the last point at or before it;
    none before the first point."""
    starts = sorted(points)
    labels = []
    label, passed = "", 0
    for position in positions:
        while passed < len(starts) and starts[passed] <= position:
            label = points[starts[passed]] or ""
            passed += 1
        labels.append(label)
    return labels


def _xy_series(plot: Any) -> tuple[list[str], list[dict[str, Any]]]:
    """One row per x value of any series, in the order the series first give them (a series
    without x values counts its points), and every series' y values, followed by its bubble sizes
    in a bubble chart, each in the row of its point's x value; a series that repeats an x value
    takes the next row of that value."""
    rows: dict[tuple[str, int], dict[int, float | None]] = {}
    names: list[str] = []
    for number, one in enumerate(plot.iterchildren(_SERIES)):
        name = _series_name(one, number)
        columns = [(len(names), _cached_points(one.find(qn("c:yVal"))))]
        names.append(name)
        if (sizes := one.find(qn("c:bubbleSize"))) is not None:
            columns.append((len(names), _cached_points(sizes)))
            names.append(f"{name} (size)")
        x_reference = one.find(qn("c:xVal"))
        x_values = _cached_points(x_reference)
        seen: dict[str, int] = {}
        for index in _positions(x_values, *(points for _, points in columns)):
            x = x_values.get(index) or "" if x_reference is not None else str(index + 1)
            seen[x] = seen.get(x, -1) + 1
            row = rows.setdefault((x, seen[x]), {})
            row.update((column, _number(points.get(index))) for column, points in columns)
    series_data = [
        {"name": name, "values": [row.get(column) for row in rows.values()]} for column, name in enumerate(names)
    ]
    return [x for x, _ in rows], series_data


def _positions(*points: dict[int, str | None]) -> list[int]:
    """The point indices that the categories or any series hold, in order."""
    return sorted(set().union(*points))


def _series_name(series: Any, number: int) -> str:
    name = " ".join(text for _, text in sorted(_cached_points(series.find(qn("c:tx"))).items()) if text)
    return name or f"Series {number}"


def _cached_points(reference: Any) -> dict[int, str | None]:
    """The cached point texts below a category, name or value reference, by their index; a name
    written as a value of its own is its one point."""
    if reference is None:
        return {}
    cache = next(reference.iter(qn("c:strCache"), qn("c:numCache"), qn("c:lvl")), None)
    if cache is None:
        value = reference.find(_VALUE)
        return {} if value is None else {0: value.text}
    return _points(cache)


def _points(cache: Any) -> dict[int, str | None]:
    """The texts of the points of a cache or a category level, by their index."""
    points: dict[int, str | None] = {}
    for point in cache.iterchildren(_POINT):
        value = point.find(_VALUE)
        if (index := point.get("idx", "")).isdigit():
            points.setdefault(int(index), value.text if value is not None else None)
    return points


def _number(text: str | None) -> float | None:
    try:
        return float(text) if text is not None else None
    except ValueError:
        return None


def _type_name(chart: Chart) -> str:
    """The bare member name of python-pptx's chart type of the chart."""
    return str(chart.chart_type).split(".")[-1].split(" ")[0]


def _cached_chart_type(plot: Any) -> str:
    """The name python-pptx's chart types give the plot, from its kind, direction, grouping and style."""

    def setting(name: str, default: str) -> str:
        element = plot.find(qn(f"c:{name}"))
        return element.get("val", default) if element is not None else default

    wireframe = setting("wireframe", "0") in ("1", "true")
    if plot.tag == _OF_PIE_PLOT:
        return "BAR_OF_PIE" if setting("ofPieType", "pie") == "bar" else "PIE_OF_PIE"
    if plot.tag == _STOCK_PLOT:
        return "STOCK_OHLC" if len(plot.findall(_SERIES)) >= _OPEN_HIGH_LOW_CLOSE else "STOCK_HLC"
    if plot.tag == _SURFACE_PLOT:
        return "SURFACE_TOP_VIEW_WIREFRAME" if wireframe else "SURFACE_TOP_VIEW"
    kind = _THREE_D_PLOTS[plot.tag]
    grouping = {"stacked": "_STACKED", "percentStacked": "_STACKED_100"}.get(setting("grouping", "standard"), "")
    if kind == "bar":
        direction = "COLUMN" if setting("barDir", "col") == "col" else "BAR"
        if not grouping and (direction == "BAR" or setting("grouping", "standard") == "clustered"):
            grouping = "_CLUSTERED"
        return f"THREE_D_{direction}{grouping}"
    if kind == "pie":
        exploded = any(element.get("val", "0") not in ("0", "") for element in plot.iter(qn("c:explosion")))
        return "THREE_D_PIE_EXPLODED" if exploded else "THREE_D_PIE"
    if kind == "surface":
        return "SURFACE_WIREFRAME" if wireframe else "SURFACE"
    return f"THREE_D_{kind.upper()}{grouping if kind == 'area' else ''}"


def _chart_title(chart: Chart) -> str:
    if not chart.has_title:
        return UNTITLED_CHART
    return chart.chart_title.text_frame.text.strip() or UNTITLED_CHART


def _point_text(values: list[float | None], position: int) -> str:
    if position >= len(values) or values[position] is None:
        return ""
    return str(values[position])
