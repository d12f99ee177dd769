"""Small builders of Google Docs API document JSON."""

from __future__ import annotations

from typing import Any


def run(content: str, **link: Any) -> dict:
    return {"textRun": {"content": content, **({"textStyle": {"link": link}} if link else {})}}


def para(*elements: Any, style: str | None = None, heading_id: str | None = None, bullet: dict | None = None,
         positioned: list[str] | None = None) -> dict:
    paragraph: dict[str, Any] = {"elements": [run(e) if isinstance(e, str) else e for e in elements]}
    paragraph_style = {k: v for k, v in {"namedStyleType": style, "headingId": heading_id}.items() if v is not None}
    if paragraph_style:
        paragraph["paragraphStyle"] = paragraph_style
    if bullet is not None:
        paragraph["bullet"] = bullet
    if positioned is not None:
        paragraph["positionedObjectIds"] = positioned
    return {"paragraph": paragraph}


def item(text: str, list_id: str = "l", level: int | None = None) -> dict:
    bullet: dict[str, Any] = {"listId": list_id}
    if level is not None:
        bullet["nestingLevel"] = level
    return para(text + "\n", bullet=bullet)


def cell(*content: Any, colspan: int | None = None, rowspan: int | None = None) -> dict:
    style = {k: v for k, v in {"columnSpan": colspan, "rowSpan": rowspan}.items() if v is not None}
    body = [para(c + "\n") if isinstance(c, str) else c for c in content]
    return {"content": body, **({"tableCellStyle": style} if style else {})}


def table(*rows: list, header: int | None = None, n_rows: int | None = None) -> dict:
    table_rows = []
    for index, cells in enumerate(rows):
        row: dict[str, Any] = {"tableCells": [c if isinstance(c, dict) else cell(c) for c in cells]}
        if header == index:
            row["tableRowStyle"] = {"tableHeader": True}
        table_rows.append(row)
    return {"table": {"rows": len(rows) if n_rows is None else n_rows, "tableRows": table_rows}}


def body(*content: dict, **fields: Any) -> dict:
    return {"body": {"content": list(content)}, **fields}


def tab(title: str | None, *content: dict, children: tuple = (), **fields: Any) -> dict:
    result: dict[str, Any] = {"documentTab": body(*content, **fields)}
    if title is not None:
        result["tabProperties"] = {"title": title}
    if children:
        result["childTabs"] = list(children)
    return result


def lists(**definitions: list[tuple[str, str]]) -> dict:
    return {
        list_id: {"listProperties": {"nestingLevels": [{"glyphType": t, "glyphSymbol": s} for t, s in levels]}}
        for list_id, levels in definitions.items()
    }


def image(uri: str, title: str | None = None, description: str | None = None) -> dict:
    embedded: dict[str, Any] = {"imageProperties": {"contentUri": uri}}
    if title is not None:
        embedded["title"] = title
    if description is not None:
        embedded["description"] = description
    return embedded


def inline_objects(**objects: dict) -> dict:
    return {"inlineObjects": {oid: {"inlineObjectProperties": {"embeddedObject": e}} for oid, e in objects.items()}}


def positioned_objects(**objects: dict) -> dict:
    return {"positionedObjects": {oid: {"positionedObjectProperties": {"embeddedObject": e}} for oid, e in objects.items()}}


def inline(object_id: str) -> dict:
    return {"inlineObjectElement": {"inlineObjectId": object_id}}
