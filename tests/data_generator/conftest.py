from __future__ import annotations

import base64
import copy
import io
import sys
from pathlib import Path
from typing import Any

import pytest
from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parent))

from generator_helpers import MODEL_KEYS  # noqa: E402


@pytest.fixture
def lm_config(lm) -> dict[str, Any]:
    """The invoker config that points the generators' model stacks at the stand-in."""
    return {"base_url": f"{lm.url}/v1"}


@pytest.fixture
def lm_env(lm, monkeypatch) -> Any:
    """The caption and rewrite generators build their config themselves: point them at the stand-in."""
    monkeypatch.setenv("KAVO_LM_BASE_URL", f"{lm.url}/v1")
    return lm


@pytest.fixture
def model_keys() -> dict[str, str]:
    return dict(MODEL_KEYS)


@pytest.fixture
def png() -> str:
    return png_base64("red")


def png_base64(color: str, size: tuple[int, int] = (4, 4)) -> str:
    buffer = io.BytesIO()
    Image.new("RGB", size, color).save(buffer, format="PNG")
    return base64.b64encode(buffer.getvalue()).decode()


@pytest.fixture
def frozen():
    """Deep copies of the caller's dicts, to show that a call left them unchanged."""
    return copy.deepcopy
