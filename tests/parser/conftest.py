from __future__ import annotations

import pytest


@pytest.fixture
def warnings_of_normalize(caplog: pytest.LogCaptureFixture) -> pytest.LogCaptureFixture:
    caplog.set_level("WARNING", logger="kavo_ferrant.utils.exception_utils")
    return caplog
