from __future__ import annotations

import subprocess
import sys


def test_the_google_docs_loader_loads_no_downloader() -> None:
    program = (
        "import sys\n"
        "import kavo_ferrant.loader.google.google_docs_json_loader\n"
        "print(sorted(name for name in sys.modules if name.startswith('kavo_ferrant.downloader')))\n"
    )
    result = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=120)
    assert result.stdout.strip() == "[]", result.stderr[-2000:]
