"""Let the peers' environment import the library from the project's own environment.

Writes a path file into the peers' site-packages that adds the project environment's
site-packages after the peers' own, so the peers keep their versions and the library its own.
Argument: the peers' environment folder.
"""

from __future__ import annotations

import subprocess
import sys
import sysconfig
from pathlib import Path

PATH_FILE = "kavo-ferrant-library.pth"


def main(peers_environment: str) -> None:
    peers_python = Path(peers_environment) / "bin" / "python"
    peers_site = subprocess.run(
        [str(peers_python), "-c", "import sysconfig; print(sysconfig.get_paths()['purelib'])"],
        check=True, capture_output=True, text=True,
    ).stdout.strip()
    library_site = sysconfig.get_paths()["purelib"]
    (Path(peers_site) / PATH_FILE).write_text(f"import site; site.addsitedir({library_site!r})\n", encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv[1])
