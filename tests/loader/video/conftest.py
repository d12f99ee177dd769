from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import pytest

SPEECH_TEXT = "Selamat pagi. Ini adalah rekaman percobaan."
PICTURES = "videotestsrc num-buffers=30 pattern=ball ! video/x-raw,width=64,height=48,framerate=10/1 ! "
WEBM_PICTURES = PICTURES + "vp8enc keyframe-max-dist=10 ! queue ! mux. "
MP4_PICTURES = PICTURES + "videoconvert ! avenc_mpeg4 gop-size=10 ! queue ! mux. "
TONE = "audiotestsrc num-buffers=130 samplesperbuffer=1024 freq={freq} volume=0.3 ! audio/x-raw,rate=44100,channels=2 ! "


def _launch(description: str, target: Path) -> None:
    """Run gst-launch-1.0 writing into `target` (a plain name; tests rename clips afterwards)."""
    command = ["gst-launch-1.0", "-q", *description.replace("OUT", str(target)).split()]
    subprocess.run(command, check=True, capture_output=True, timeout=120)


@pytest.fixture(scope="session")
def clips(tmp_path_factory: pytest.TempPathFactory) -> dict[str, str]:
    """Short clips from GStreamer's test sources and espeak-ng speech, made once per run."""
    if shutil.which("gst-launch-1.0") is None or shutil.which("espeak-ng") is None:
        if os.environ.get("CI"):
            pytest.fail("gst-launch-1.0 or espeak-ng is missing (services/apt-packages.txt)")
        pytest.skip("gst-launch-1.0 or espeak-ng is missing: run make setup")
    folder = tmp_path_factory.mktemp("clips")
    speech_wav = folder / "speech.wav"
    subprocess.run(["espeak-ng", "-v", "id", "-w", str(speech_wav), SPEECH_TEXT], check=True, capture_output=True, timeout=60)
    speech = f"filesrc location={speech_wav} ! wavparse ! audioconvert ! audioresample ! "
    made = {
        "tone.webm": "webmmux name=mux ! filesink location=OUT " + WEBM_PICTURES + TONE.format(freq=440) + "vorbisenc ! queue ! mux.",
        "speech.webm": "webmmux name=mux ! filesink location=OUT " + WEBM_PICTURES + speech + "vorbisenc ! queue ! mux.",
        "speech.mp4": "avmux_mp4 name=mux ! filesink location=OUT " + MP4_PICTURES + speech + "avenc_aac ! queue ! mux.",
        "pictures.webm": "webmmux name=mux ! filesink location=OUT " + WEBM_PICTURES,
        # Raw samples: a lossy codec turns silence into faint noise.
        "silence.mkv": "matroskamux name=mux ! filesink location=OUT " + WEBM_PICTURES + TONE.format(freq=440).replace("freq=440", "wave=silence") + "queue ! mux.",
        "two-tracks.mkv": "matroskamux name=mux ! filesink location=OUT " + WEBM_PICTURES
        + TONE.format(freq=440) + "vorbisenc ! queue ! mux. " + TONE.format(freq=2000) + "vorbisenc ! queue ! mux.",
    }
    paths = {}
    for name, description in made.items():
        _launch(description, folder / name)
        paths[name] = str(folder / name)
    odd = folder / 'odd "quote" \\ bang! #hash 100%.webm'
    shutil.copy(paths["tone.webm"], odd)
    paths["odd"] = str(odd)
    mp4_as_text = folder / "clip.txt"
    shutil.copy(paths["speech.mp4"], mp4_as_text)
    paths["mp4.txt"] = str(mp4_as_text)
    notes = folder / "notes.mp4"
    notes.write_text("plain text, not a video")
    paths["text.mp4"] = str(notes)
    return paths
