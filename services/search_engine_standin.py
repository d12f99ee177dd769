"""A local stand-in for an Elasticsearch or OpenSearch node, speaking the few endpoints the stores call.

Indices live in memory. Queries understand ``match_all``, ``term`` and ``bool`` filters only, and
answer anything else with a parsing error, so a client that sends query syntax is caught. The one
script understood by ``_update_by_query`` assigns the entries of ``params.patch`` into ``metadata``.
Tests can make the next deletes-by-query skip documents as version conflicts
(``POST /_standin/conflicts {"version_conflicts": n, "times": k}``) and read the requests seen
(``GET /_standin/requests``). Run it alone with ``python services/search_engine_standin.py [port]``.
"""

from __future__ import annotations

import json
import sys
from typing import Any

from standin_http import JsonHandler, StandinServer

PATCH_PARAM = "patch"


class SearchEngineStandin(StandinServer):
    def __init__(self, port: int = 0) -> None:
        super().__init__(SearchEngineHandler, port)
        self.indices: dict[str, dict[str, Any]] = {}
        self.requests: list[dict[str, Any]] = []
        self.pending_conflicts: list[int] = []


class QueryError(ValueError):
    pass


class SearchEngineHandler(JsonHandler):
    server: SearchEngineStandin
    # The Elasticsearch client refuses a server that does not name its product.
    extra_headers = {"X-Elastic-Product": "Elasticsearch"}

    def do_HEAD(self) -> None:  # noqa: N802 - the base class's naming
        self.handle_request()

    def do_GET(self) -> None:  # noqa: N802
        self.handle_request()

    def do_PUT(self) -> None:  # noqa: N802
        self.handle_request()

    def do_POST(self) -> None:  # noqa: N802
        self.handle_request()

    def handle_request(self) -> None:
        self.read_request()
        with self.server.lock:
            if not self.route.startswith("/_standin"):
                self.server.requests.append(
                    {"method": self.command, "path": self.route, "query": self.query, "body": self.raw_body.decode()}
                )
            try:
                status, payload = self.dispatch()
            except QueryError as error:
                status, payload = _error(400, "parsing_exception", str(error))
        self.reply(status, payload)

    def dispatch(self) -> tuple[int, Any]:
        parts = [part for part in self.route.split("/") if part]
        if parts == ["_standin", "requests"]:
            return 200, self.server.requests
        if parts == ["_standin", "conflicts"]:
            body = self.json_body()
            self.server.pending_conflicts += [int(body["version_conflicts"])] * int(body.get("times", 1))
            return 200, {"acknowledged": True}
        if not parts:
            return 200, {"version": {"number": "9.0.0", "distribution": "standin"}, "tagline": "You Know, for Search"}
        if parts == ["_bulk"]:
            return self.bulk()
        index = parts[0]
        if len(parts) == 1:
            return self.index_admin(index)
        action = parts[1]
        if action in ("_search", "_count", "_delete_by_query", "_update_by_query"):
            return self.query_action(index, action)
        return _error(400, "illegal_argument_exception", f"no handler for [{self.command} {self.route}]")

    def index_admin(self, index: str) -> tuple[int, Any]:
        if self.command == "HEAD":
            return (200 if index in self.server.indices else 404), None
        if self.command == "PUT":
            if index in self.server.indices:
                return _error(400, "resource_already_exists_exception", f"index [{index}] already exists", index)
            self.server.indices[index] = {"definition": self.json_body(), "docs": {}}
            return 200, {"acknowledged": True, "shards_acknowledged": True, "index": index}
        return _error(405, "method_not_allowed", f"{self.command} on an index is not spoken here")

    def bulk(self) -> tuple[int, Any]:
        lines = [json.loads(line) for line in self.raw_body.decode().splitlines() if line.strip()]
        items = []
        for action, source in zip(lines[::2], lines[1::2], strict=True):
            if set(action) != {"index"}:
                items.append({next(iter(action)): {"status": 400, "error": {"type": "illegal_argument_exception"}}})
                continue
            meta = action["index"]
            index = self.server.indices.setdefault(meta["_index"], {"definition": {}, "docs": {}})
            index["docs"][meta["_id"]] = source
            items.append({"index": {"_index": meta["_index"], "_id": meta["_id"], "status": 201, "result": "created"}})
        errors = any("error" in next(iter(item.values())) for item in items)
        return 200, {"took": 1, "errors": errors, "items": items}

    def query_action(self, index_name: str, action: str) -> tuple[int, Any]:
        index = self.server.indices.get(index_name)
        body = self.json_body()
        query = body.get("query", {"match_all": {}})
        if index is None:
            if self.query.get("ignore_unavailable") == "true" and action in ("_search", "_count"):
                return 200, _empty_answer(action)
            return _error(404, "index_not_found_exception", f"no such index [{index_name}]", index_name)
        matches = [(doc_id, source) for doc_id, source in index["docs"].items() if _matches(query, source)]
        if action == "_count":
            return 200, {"count": len(matches)}
        if action == "_search":
            return 200, _search_answer(matches, body)
        if action == "_delete_by_query":
            return self.delete_by_query(index, matches)
        return self.update_by_query(index, matches, body)

    def delete_by_query(self, index: dict[str, Any], matches: list[tuple[str, Any]]) -> tuple[int, Any]:
        skipped = self.server.pending_conflicts.pop(0) if self.server.pending_conflicts else 0
        skipped = min(skipped, len(matches))
        if skipped and self.query.get("conflicts") != "proceed":
            return _error(409, "version_conflict_engine_exception", f"{skipped} version conflict(s)")
        for doc_id, _ in matches[skipped:]:
            del index["docs"][doc_id]
        return 200, {"took": 1, "total": len(matches), "deleted": len(matches) - skipped, "version_conflicts": skipped}

    def update_by_query(self, index: dict[str, Any], matches: list[tuple[str, Any]], body: dict[str, Any]) -> tuple[int, Any]:
        params = body.get("script", {}).get("params", {})
        if PATCH_PARAM not in params:
            raise QueryError("only the metadata patch script with params.patch is understood")
        for _, source in matches:
            source.setdefault("metadata", {}).update(params[PATCH_PARAM])
        return 200, {"took": 1, "total": len(matches), "updated": len(matches), "version_conflicts": 0}


def _matches(query: dict[str, Any], source: dict[str, Any]) -> bool:
    if len(query) != 1:
        raise QueryError(f"a query holds exactly one clause, got {sorted(query)}")
    kind, clause = next(iter(query.items()))
    if kind == "match_all":
        return True
    if kind == "term":
        ((field, condition),) = clause.items()
        expected = condition["value"] if isinstance(condition, dict) else condition
        return _field(source, field) == expected
    if kind == "bool":
        unknown = set(clause) - {"filter", "must"}
        if unknown:
            raise QueryError(f"bool clauses {sorted(unknown)} are not spoken here")
        parts = [*clause.get("filter", []), *clause.get("must", [])]
        return all(_matches(part, source) for part in parts)
    raise QueryError(f"unknown query [{kind}]")


def _field(source: dict[str, Any], path: str) -> Any:
    value: Any = source
    for name in path.split("."):
        if not isinstance(value, dict) or name not in value:
            return None
        value = value[name]
    return value


def _search_answer(matches: list[tuple[str, Any]], body: dict[str, Any]) -> dict[str, Any]:
    for sort in reversed(body.get("sort", [])):
        ((field, _),) = sort.items()
        present = [item for item in matches if _field(item[1], field) is not None]
        missing = [item for item in matches if _field(item[1], field) is None]
        matches = sorted(present, key=lambda item: _field(item[1], field)) + missing
    start = int(body.get("from", 0))
    page = matches[start : start + int(body.get("size", 10))]
    excluded = set(body.get("_source", {}).get("excludes", []))
    hits = [
        {"_id": doc_id, "_score": None, "_source": {k: v for k, v in source.items() if k not in excluded}}
        for doc_id, source in page
    ]
    return {"took": 1, "timed_out": False, "hits": {"total": {"value": len(matches), "relation": "eq"}, "hits": hits}}


def _empty_answer(action: str) -> dict[str, Any]:
    if action == "_count":
        return {"count": 0}
    return {"took": 1, "timed_out": False, "hits": {"total": {"value": 0, "relation": "eq"}, "hits": []}}


def _error(status: int, kind: str, reason: str, index: str | None = None) -> tuple[int, Any]:
    cause = {"type": kind, "reason": reason, **({"index": index} if index else {})}
    return status, {"error": {"root_cause": [cause], **cause}, "status": status}


if __name__ == "__main__":
    server = SearchEngineStandin(int(sys.argv[1]) if len(sys.argv) > 1 else 0)
    print(f"search engine stand-in at {server.url}", flush=True)
    server.serve_forever()
