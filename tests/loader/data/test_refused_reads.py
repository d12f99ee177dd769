"""A file that the system lets the door open but refuses to read: the loader's error names the file."""

from __future__ import annotations

import errno
import os
from pathlib import Path

import pytest

from kavo_ferrant.loader.exceptions import UnreadableElementListError, UnreadableTextError
from kavo_ferrant.loader.json import JSONElementsLoader
from kavo_ferrant.loader.txt import TXTLoader

# A regular file to stat and open, whose whole reading the kernel refuses (its reads take 8-byte steps).
PAGEMAP = "/proc/self/pagemap"


@pytest.mark.skipif(not os.path.exists(PAGEMAP), reason="the system has no page map file")
@pytest.mark.parametrize(
    ("loader_class", "extension", "error_type"),
    [
        pytest.param(TXTLoader, "txt", UnreadableTextError, id="txt"),
        pytest.param(JSONElementsLoader, "json", UnreadableElementListError, id="json-elements"),
    ],
)
def test_a_link_to_the_page_map_is_the_loaders_error_naming_the_link(
    tmp_path: Path, loader_class: type, extension: str, error_type: type[Exception]
) -> None:
    link = str(tmp_path / f"pagemap.{extension}")
    os.symlink(PAGEMAP, link)
    with pytest.raises(error_type) as raised:
        loader_class().load(link)
    assert str(raised.value).startswith(f"Cannot read {link!r}: the system refused to read it ([Errno 22] Invalid argument).")
    assert "/proc/" not in str(raised.value)
    assert isinstance(raised.value.__cause__, OSError) and raised.value.__cause__.errno == errno.EINVAL
