from __future__ import annotations

import subprocess
import sys

import pytest

import kavo_ferrant.chunker
import kavo_ferrant.housekeeping
import kavo_ferrant.request_handler
import kavo_ferrant.response_handler
from kavo_ferrant.chunker import BaseChunker
from kavo_ferrant.housekeeping import BaseHouseKeeping
from kavo_ferrant.request_handler import BaseRequestHandler
from kavo_ferrant.response_handler import BaseResponseHandler

CONTRACTS = [
    pytest.param(kavo_ferrant.chunker, BaseChunker, {"chunk": lambda self, elements, **kwargs: elements}, id="chunker"),
    pytest.param(
        kavo_ferrant.housekeeping,
        BaseHouseKeeping,
        {"housekeeping": lambda self, folder_path: None},
        id="housekeeping",
    ),
    pytest.param(
        kavo_ferrant.request_handler,
        BaseRequestHandler,
        {"handle_request": lambda self, **kwargs: "request-1"},
        id="request-handler",
    ),
    pytest.param(
        kavo_ferrant.response_handler,
        BaseResponseHandler,
        {
            "handle_success_response": lambda self, **kwargs: None,
            "handle_deleted_response": lambda self, **kwargs: None,
            "handle_failed_response": lambda self, **kwargs: None,
        },
        id="response-handler",
    ),
]


@pytest.mark.parametrize(("package", "contract", "operations"), CONTRACTS)
def test_contract_needs_every_operation(package, contract, operations):
    assert package.__all__ == [contract.__name__]
    with pytest.raises(TypeError):
        contract()
    for left_out in operations:
        partial = {name: body for name, body in operations.items() if name != left_out}
        with pytest.raises(TypeError, match=left_out):
            type("Partial", (contract,), partial)()
    assert isinstance(type("Complete", (contract,), operations)(), contract)
    assert all(getattr(contract, name).__doc__ for name in operations)


def test_chunk_contract_takes_elements_and_options():
    class Upper(BaseChunker):
        def chunk(self, elements, **kwargs):
            return [{**element, "text": element["text"].upper()} for element in elements]

    assert Upper().chunk([{"text": "a"}], size=3) == [{"text": "A"}]
    assert BaseChunker.chunk(Upper(), [{"text": "a"}]) is None


def test_base_operations_do_nothing_when_called_from_a_subclass():
    class Keeper(BaseHouseKeeping):
        def housekeeping(self, folder_path):
            return super().housekeeping(folder_path)

    class Responder(BaseResponseHandler):
        def handle_success_response(self, **kwargs):
            return super().handle_success_response(**kwargs)

        handle_deleted_response = handle_failed_response = handle_success_response

    class Requester(BaseRequestHandler):
        def handle_request(self, **kwargs):
            return super().handle_request(**kwargs)

    assert Keeper().housekeeping("/tmp") is None
    assert Responder().handle_failed_response(file_id="f") is None
    assert Requester().handle_request(source="a.pdf") is None


def test_package_root_exports_nothing_and_imports_no_sub_package():
    probe = (
        "import sys, kavo_ferrant;"
        "print([n for n in vars(kavo_ferrant) if not n.startswith('_')]);"
        "print([m for m in sys.modules if m.startswith('kavo_ferrant.')])"
    )
    output = subprocess.run([sys.executable, "-c", probe], check=True, capture_output=True, text=True).stdout
    assert output.splitlines() == ["[]", "[]"]
