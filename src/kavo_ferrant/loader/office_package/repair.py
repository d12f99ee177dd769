"""The repairs that let the readers read an Office package whole, made in one pass over its part
map: the Strict Open XML names read in the transitional form, members renamed to the letter case
that references give them (and references respelled to a member's case where it keeps its name),
the relationships and content-type overrides that name missing and damaged text-free parts, and
repeated main-part relationships, dropped."""

from __future__ import annotations

import logging
import posixpath
import re
import zipfile
import zlib
from collections.abc import Iterator, Mapping
from dataclasses import dataclass, field

from lxml import etree

from kavo_ferrant.loader.office_package.guard import XML_PART_SUFFIXES
from kavo_ferrant.loader.office_package.view import PackageView

# Strict Open XML names every namespace and relationship type of the transitional form under
# another root: "http://purl.oclc.org/ooxml/<area>/<name>" for ".../<area>/2006/<name>".
_STRICT_PACKAGE_MARK = b"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument"
_STRICT_NAMESPACE = re.compile(rb"http://purl\.oclc\.org/ooxml/([A-Za-z]+)/")
_TRANSITIONAL_NAMESPACE = rb"http://schemas.openxmlformats.org/\1/2006/"
# A start or end tag; a quoted attribute value may hold ">" but never "<", so that a match never
# reaches past the next "<".
_TAG = re.compile(rb"""<[^<>"']*(?:(?:"[^"<]*"|'[^'<]*')[^<>"']*)*>""")

# A package without its main part cannot be read at all; the reader says so in its own terms.
_MAIN_PART_RELATIONSHIP = "/officeDocument"
_PACKAGE_RELATIONSHIPS = "_rels/.rels"
_CONTENT_TYPES_PART = "[Content_Types].xml"
_PART_NAME_ATTRIBUTE = "PartName"
_PARSER = etree.XMLParser(resolve_entities=False, no_network=True)
# The parts a reader opens by name, whatever the references say.
_FIXED_NAMES = (_CONTENT_TYPES_PART, _PACKAGE_RELATIONSHIPS)
_READ_FAILURES = (zipfile.BadZipFile, zlib.error, EOFError, KeyError)
# Word table cells: their column spans, the tables' grids; spans up to Word's widest table pass unparsed.
_WORD_FOLDER = "word/"
_WORD = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
_WORD_TABLE, _WORD_TABLE_GRID, _WORD_GRID_COLUMN = f"{_WORD}tbl", f"{_WORD}tblGrid", f"{_WORD}gridCol"
_WORD_GRID_SPAN, _WORD_VALUE = f"{_WORD}gridSpan", f"{_WORD}val"
_GRID_SPAN_VALUE = re.compile(rb"gridSpan\b[^>]*?\bval=[\"']\s*(\d+)")
_WIDEST_WORD_TABLE = 63
# A warning on the parts a package lacks names this many of them.
_MISSING_PARTS_NAMED = 5

# Parts that hold none of a document's text: themes, styles, fonts and settings, slide masters,
# layouts and note and handout masters, properties and thumbnails. Readers load them all, so that
# a damaged one would refuse the whole file.
_TEXT_FREE_PART = re.compile(
    r"(?:.*/)?(?:theme/[^/]+|styles(?:WithEffects)?\.xml|fontTable\.xml|(?:web)?[sS]ettings\.xml"
    r"|(?:slideMasters|slideLayouts|notesMasters|handoutMasters)/[^/]+|presProps\.xml|viewProps\.xml|tableStyles\.xml)"
    r"|docProps/[^/]+",
    re.IGNORECASE,
)


def repair_package(
    package: PackageView | str, logger: logging.Logger, *, transitional: bool = True, skip_missing: bool = False
) -> None:
    """Make the view one that the readers read whole, each step on the one part map:
    - `transitional`: a package written in Strict Open XML (Word, Excel and PowerPoint save it so
      on request) is read in the transitional namespaces that python-docx, python-pptx and
      openpyxl know; the two forms name the same elements under other namespaces;
    - a member whose name differs only in letter case from the one that relationships and
      content types give takes that name, unless a reference names the member as it is; the
      references that spell it otherwise then take its spelling (readers look names up exactly);
    - a main-part relationship repeated for the same part is dropped;
    - a damaged part that holds no text (a bad checksum or truncated data, XML that does not
      parse) is left out with the references to it, with a warning naming the file and the part;
    - a Word table cell that states it spans more columns than its table's grid holds spans the
      grid: the readers make one cell for each column a cell states it spans;
    - `skip_missing`: a relationship or content-type override that names a part the package does
      not hold is dropped with a warning: a reader that loads every part a relationship or an
      override names would give up on the whole package at the first missing one.
    A path (a file that is not a readable ZIP) is left to the reader."""
    if isinstance(package, str):
        return
    if transitional:
        read_transitionally(package)
    references = _References.of(package)
    _rename_to_references(package, references)
    damaged = _damaged_text_free_parts(package, logger)
    _drop_relationships(package, references, damaged, logger if skip_missing else None)
    for name in damaged:
        package.drop(name)
    _drop_repeated_main_relationships(references)
    _spell_as_members(package, references)
    references.store_edited(package)
    _bound_cell_spans(package, logger)


def _bound_cell_spans(package: PackageView, logger: logging.Logger) -> None:
    """Give each Word table cell that spans more columns than its table's grid holds the grid's
    width, in the parts that state such a span: no stated count sets the readers' work."""
    for name in package.namelist():
        if not name.lower().startswith(_WORD_FOLDER) or not name.lower().endswith(XML_PART_SUFFIXES):
            continue
        try:
            data = package.read(name)
        except _READ_FAILURES:
            continue  # the reader reports a part it cannot read
        stated = [int(value) for value in _GRID_SPAN_VALUE.findall(data)]
        if not stated or max(stated) <= _WIDEST_WORD_TABLE:
            continue
        root = _parsed(package, name)
        if root is not None and (widest := _clip_spans(root)):
            package.replace(name, _serialized(root))
            logger.warning(
                f"The part {name!r} of {package.filename!r} has table cells spanning up to {widest} columns, more than "
                "their tables hold; each is read as spanning its table's width."
            )


def _clip_spans(root: etree._Element) -> int:
    """Clip every cell span past its table's grid to the grid's width; the widest span clipped, 0 for none."""
    widths: dict[etree._Element, int] = {}
    widest = 0
    for span in root.iter(_WORD_GRID_SPAN):
        table = next(span.iterancestors(_WORD_TABLE), None)
        value = span.get(_WORD_VALUE, "")
        if table is None or not value.strip().isdigit():
            continue
        if table not in widths:
            widths[table] = max(1, len(table.findall(f"{_WORD_TABLE_GRID}/{_WORD_GRID_COLUMN}")))
        if int(value) > widths[table]:
            widest = max(widest, int(value))
            span.set(_WORD_VALUE, str(widths[table]))
    return widest


def read_transitionally(package: PackageView) -> None:
    """Read a package written in Strict Open XML in the transitional form, from here on."""
    if _STRICT_PACKAGE_MARK in _read_or_empty(package, _PACKAGE_RELATIONSHIPS):
        package.rewrite = transitional_names


def main_part_name(package: PackageView) -> str | None:
    """The name the package's relationships give its main part; None where they give none."""
    relationships = _parsed(package, _PACKAGE_RELATIONSHIPS) if _PACKAGE_RELATIONSHIPS in package else None
    for relationship in () if relationships is None else relationships:
        target = relationship.get("Target")
        if target and relationship.get("Type", "").endswith(_MAIN_PART_RELATIONSHIP) and relationship.get("TargetMode") != "External":
            return _target_part("", target)
    return None


def main_part_as(package: PackageView, forms: Mapping[str, str]) -> str | None:
    """The content type of the package's main part, once the main part of a form named in `forms`
    is given the content type it maps to (a template or a macro file holds the parts of the
    document, under another content type than the reader opens); None where there is no main part."""
    main = main_part_name(package)
    root = _parsed(package, _CONTENT_TYPES_PART) if main is not None and _CONTENT_TYPES_PART in package else None
    overrides = () if root is None or main is None else root
    override = next(
        (override for override in overrides if (override.get(_PART_NAME_ATTRIBUTE) or "").lstrip("/").casefold() == main.casefold()),
        None,
    )
    if override is None:
        return None
    content_type = override.get("ContentType", "")
    if content_type not in forms:
        return content_type
    override.set("ContentType", forms[content_type])
    package.replace(_CONTENT_TYPES_PART, _serialized(root))
    return forms[content_type]


def transitional_names(data: bytes) -> bytes:
    """The part with its Strict namespaces and relationship types in the transitional form; only
    names inside tags change, a namespace written in the text stays as it is.

    One forward pass: the tag around a name is the one opened at the last "<" before it, found
    from where the previous search ended and matched once however many names it holds."""
    searched = 0
    tag_end = -1

    def rename(found: re.Match[bytes]) -> bytes:
        nonlocal searched, tag_end
        tag_start = data.rfind(b"<", searched, found.start())
        searched = found.start()
        if tag_start >= 0:
            tag = _TAG.match(data, tag_start)
            tag_end = tag.end() if tag is not None else -1
        return found.expand(_TRANSITIONAL_NAMESPACE) if tag_end > found.start() else found.group()

    return _STRICT_NAMESPACE.sub(rename, data)


@dataclass
class _RelationshipPart:
    name: str
    owner_folder: str
    root: etree._Element
    edited: bool = False

    @property
    def owner(self) -> str | None:
        """The part these relationships belong to; None for the package's own."""
        base = posixpath.basename(self.name).removesuffix(".rels")
        return posixpath.join(self.owner_folder, base) if base else None

    def targets(self) -> Iterator[tuple[etree._Element, str]]:
        """The relationships to parts inside the package, each with the name of its part."""
        for relationship in self.root:
            if relationship.get("TargetMode") != "External" and (target := relationship.get("Target")):
                yield relationship, _target_part(self.owner_folder, target)


@dataclass
class _References:
    """The content types' part names and the relationship parts, each parsed once."""

    content_type_names: list[str] = field(default_factory=list)
    relationship_parts: list[_RelationshipPart] = field(default_factory=list)
    content_types: etree._Element | None = None
    content_types_edited: bool = False

    @classmethod
    def of(cls, package: PackageView) -> _References:
        references = cls()
        root = _parsed(package, _CONTENT_TYPES_PART) if _CONTENT_TYPES_PART in package else None
        references.content_types = root
        for override in () if root is None else root:
            if (part_name := override.get(_PART_NAME_ATTRIBUTE)) is not None:
                references.content_type_names.append(part_name.lstrip("/"))
        for name in sorted(package.namelist()):
            folder, relationships_name = posixpath.split(name)
            if posixpath.basename(folder) != "_rels" or not relationships_name.endswith(".rels"):
                continue
            if (root := _parsed(package, name)) is not None:
                references.relationship_parts.append(_RelationshipPart(name, posixpath.dirname(folder), root))
        return references

    def part_names(self) -> dict[str, None]:
        """Every part name a reference gives, once each, in the order first given, after the names
        a reader opens without a reference."""
        names = dict.fromkeys(_FIXED_NAMES)
        names.update(dict.fromkeys(self.content_type_names))
        for relationships in self.relationship_parts:
            names.update((part, None) for _, part in relationships.targets())
        return names

    def store_edited(self, package: PackageView) -> None:
        if self.content_types is not None and self.content_types_edited:
            package.replace(_CONTENT_TYPES_PART, _serialized(self.content_types))
        for relationships in self.relationship_parts:
            if relationships.edited and package.holds_exactly(relationships.name):
                package.replace(relationships.name, _serialized(relationships.root))


def _rename_to_references(package: PackageView, references: _References) -> None:
    named = references.part_names()
    relationships_of = {relationships.owner: relationships for relationships in references.relationship_parts}
    for wanted in named:
        if package.holds_exactly(wanted):
            continue
        found = package.same_but_case(wanted)
        if len(found) != 1 or found[0] in named:
            continue
        package.rename(found[0], wanted)
        relationships = relationships_of.get(found[0])
        if relationships is not None:
            _rename_relationships(package, relationships, wanted)


def _rename_relationships(package: PackageView, relationships: _RelationshipPart, owner: str) -> None:
    """The relationships of a renamed part follow it, where no member has their new name."""
    folder, base = posixpath.split(owner)
    new_name = posixpath.join(folder, "_rels", base + ".rels")
    if package.holds_exactly(new_name) or not package.holds_exactly(relationships.name):
        return
    package.rename(relationships.name, new_name)
    relationships.name = new_name


def _damaged_text_free_parts(package: PackageView, logger: logging.Logger) -> list[str]:
    damaged = []
    for name in package.namelist():
        if not _TEXT_FREE_PART.fullmatch(name):
            continue
        try:
            data = package.read(name)
            if name.lower().endswith(XML_PART_SUFFIXES):
                etree.fromstring(data, _PARSER)
        except (zipfile.BadZipFile, zlib.error, EOFError, etree.XMLSyntaxError) as error:
            logger.warning(
                f"Skipping the part {name!r} of {package.filename!r}, which cannot be read ({type(error).__name__}: {error}); "
                "it holds none of the text."
            )
            damaged.append(name)
    return damaged


def _drop_relationships(
    package: PackageView, references: _References, damaged: list[str], missing_logger: logging.Logger | None
) -> None:
    """Drop the relationships and content-type overrides that name the `damaged` parts and, given
    a logger, those that name parts the package does not hold (with one warning for the package);
    a reference to the main part always stays."""
    left_out = set(damaged)
    main_parts: set[str] = set()
    missing: dict[str, str] = {}  # each missing part with the part that first names it
    for relationships in references.relationship_parts:
        owner = relationships.owner
        if owner is not None and package.resolve(owner) is None:
            continue  # the relationships of a part that is not there are never read
        for relationship, part in list(relationships.targets()):
            if relationship.get("Type", "").endswith(_MAIN_PART_RELATIONSHIP):
                main_parts.add(part.casefold())
            elif _left_out(package, part, relationships.name, left_out, missing_logger, missing):
                relationships.root.remove(relationship)
                relationships.edited = True
    for override in () if references.content_types is None else list(references.content_types):
        part = (override.get(_PART_NAME_ATTRIBUTE) or "").lstrip("/")
        if part and part.casefold() not in main_parts and _left_out(package, part, _CONTENT_TYPES_PART, left_out, missing_logger, missing):
            references.content_types.remove(override)
            references.content_types_edited = True
    if missing and missing_logger is not None:
        _warn_missing(package, missing, missing_logger)


def _left_out(
    package: PackageView, part: str, named_by: str, left_out: set[str], missing_logger: logging.Logger | None, missing: dict[str, str]
) -> bool:
    """Whether a reference to `part`, in the part `named_by`, goes: the part is left out, or is
    missing and the missing are skipped (noted in `missing`)."""
    found = package.resolve(part)
    if found is not None:
        return found in left_out
    if missing_logger is None:
        return False
    missing.setdefault(part, named_by)
    return True


def _warn_missing(package: PackageView, missing: dict[str, str], logger: logging.Logger) -> None:
    """One warning for all the parts a package names but does not hold: their count and the first few."""
    if len(missing) == 1:
        [(part, named_by)] = missing.items()
        logger.warning(f"Skipping the part {part!r} of {package.filename!r}: {named_by!r} names it, but the package does not hold it.")
        return
    named = [f"{part!r} (named by {named_by!r})" for part, named_by in list(missing.items())[:_MISSING_PARTS_NAMED]]
    more = len(missing) - len(named)
    logger.warning(
        f"Skipping {len(missing)} parts that {package.filename!r} names but does not hold: "
        f"{', '.join(named)}{f' and {more} more' if more else ''}."
    )


def _drop_repeated_main_relationships(references: _References) -> None:
    """Keep one main-part relationship to each main part, the package's own first: a reader
    refuses a package whose relationships name its main part twice, or reads its body twice."""
    seen: set[str] = set()
    for relationships in sorted(references.relationship_parts, key=lambda relationships: relationships.owner is not None):
        for relationship, part in list(relationships.targets()):
            if not relationship.get("Type", "").endswith(_MAIN_PART_RELATIONSHIP):
                continue
            if part.casefold() in seen:
                relationships.root.remove(relationship)
                relationships.edited = True
            seen.add(part.casefold())


def _spell_as_members(package: PackageView, references: _References) -> None:
    """Give the references that name a part in another letter case than its member the member's
    spelling: readers look parts up by their exact names. A relative target is respelled where it
    names the part's path as it is (no "." or ".." in it)."""
    for override in () if references.content_types is None else references.content_types:
        part_name = override.get(_PART_NAME_ATTRIBUTE)
        found = package.resolve(part_name.lstrip("/")) if part_name else None
        if found is not None and found != part_name.lstrip("/"):
            override.set(_PART_NAME_ATTRIBUTE, "/" + found)
            references.content_types_edited = True
    for relationships in references.relationship_parts:
        for relationship, part in relationships.targets():
            found = package.resolve(part)
            if found is None or found == part:
                continue
            target = relationship.get("Target", "")
            spelled = found[len(found) - len(target.lstrip("/")):]
            if target.startswith("/"):
                relationship.set("Target", "/" + found)
            elif spelled.casefold() == target.casefold() and not {".", ".."} & set(target.split("/")):
                relationship.set("Target", spelled)
            else:
                continue
            relationships.edited = True


def _serialized(root: etree._Element) -> bytes:
    return etree.tostring(root, xml_declaration=True, encoding="UTF-8", standalone=True)


def _target_part(owner_folder: str, target: str) -> str:
    return posixpath.normpath(posixpath.join("/" + owner_folder, target)).lstrip("/")


def _read_or_empty(package: PackageView, name: str) -> bytes:
    try:
        return package.read(name)
    except _READ_FAILURES:
        return b""


def _parsed(package: PackageView, name: str) -> etree._Element | None:
    try:
        return etree.fromstring(package.read(name), _PARSER)
    except (etree.XMLSyntaxError, *_READ_FAILURES):
        return None
