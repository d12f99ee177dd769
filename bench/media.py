"""Media benchmarks, with ratios to floors measured in the same run:

1. Key frames: `extract_video_frame_at_timestamp` at every frame of a 1080p clip whose every frame
   is a key frame (one a second, 120 s), against gst-launch-1.0 decoding, converting and encoding
   the same frames into PNG files.
2. A 4K, 10-minute clip: time and peak memory of 20 frames and of `convert_video_to_audio_bytes`,
   the latter against gst-launch-1.0 running the same sound decode chain into fakesink.
3. Images: `ImagePlainSmallFilterParser` over 2,000 base64 pictures against Pillow opening them,
   checking their size and computing the same greyscale deviation.

The clips are made once into build/bench-media (ignored by git) and reused.
"""

from __future__ import annotations

import base64
import io
import os
import random
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
from _figures import best_of, report
from PIL import Image

from kavo_ferrant.parser.image import ImagePlainSmallFilterParser

CACHE = Path(__file__).resolve().parents[1] / "build" / "bench-media"
KEY_FRAME_CLIP = CACHE / "1080p-every-frame-key-120s.webm"
LONG_CLIP = CACHE / "4k-10min.webm"
MIB = 1024 * 1024


def make_clips() -> None:
    CACHE.mkdir(parents=True, exist_ok=True)
    if not KEY_FRAME_CLIP.exists():
        _launch(
            "videotestsrc num-buffers=120 pattern=ball ! video/x-raw,width=1920,height=1080,framerate=1/1 ! "
            "vp8enc keyframe-max-dist=1 deadline=1 threads=8 ! webmmux ! filesink location=OUT",
            KEY_FRAME_CLIP,
        )
    if not LONG_CLIP.exists():
        _launch(
            "webmmux name=mux ! filesink location=OUT "
            "videotestsrc num-buffers=1200 pattern=smpte ! video/x-raw,width=3840,height=2160,framerate=2/1 ! "
            "vp8enc keyframe-max-dist=20 deadline=1 threads=8 ! queue ! mux. "
            "audiotestsrc num-buffers=25840 samplesperbuffer=1024 freq=330 ! audio/x-raw,rate=44100,channels=2 ! "
            "vorbisenc ! queue ! mux.",
            LONG_CLIP,
        )


def _launch(description: str, target: Path) -> None:
    partial = target.with_suffix(".part")
    subprocess.run(["gst-launch-1.0", "-q", *description.replace("OUT", str(partial)).split()], check=True)
    partial.rename(target)


def peak_rss(command: list[str]) -> tuple[float, int]:
    """Wall time and peak resident memory of one child process, read from its own rusage."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    output = process.stdout.read()
    process.stdout.close()
    if os.waitstatus_to_exitcode(status):
        raise RuntimeError(f"{command[0]} failed: {output[-500:]}")
    return elapsed, usage.ru_maxrss * 1024, output


def python_child(code: str) -> tuple[float, int]:
    script = (
        "import time\n"
        "from kavo_ferrant.loader.video.video_loader_utils import convert_video_to_audio_bytes, extract_video_frame_at_timestamp\n"
        "start = time.perf_counter()\n" + code + "\nprint(time.perf_counter() - start)\n"
    )
    _, peak, output = peak_rss([sys.executable, "-c", script])
    return float(output.strip().splitlines()[-1]), peak


def bench_key_frames() -> None:
    ours, _ = python_child(f"extract_video_frame_at_timestamp({str(KEY_FRAME_CLIP)!r}, [float(t) for t in range(120)])")
    with tempfile.TemporaryDirectory() as folder:
        peer, _, _ = peak_rss(
            ["gst-launch-1.0", "-q", "filesrc", f"location={KEY_FRAME_CLIP}", "!", "decodebin", "!", "videoconvert", "!",
             "pngenc", "!", "multifilesink", f"location={folder}/%05d.png"]
        )
        assert len(os.listdir(folder)) == 120
    ratio = ours / peer
    print(f"1. key frames, 120 at 1080p: {ours:.2f} s against gst-launch {peer:.2f} s: {ratio:.2f}x (target 1.2x)")
    report("media", "120 key frames at 1080p, against gst-launch", ratio, "<=", 1.2)


def bench_long_clip() -> None:
    spread = [round(i * 599 / 19, 3) for i in range(20)]
    _, idle_peak = python_child("pass")
    frames_time, frames_peak = python_child(f"extract_video_frame_at_timestamp({str(LONG_CLIP)!r}, {spread!r})")
    frames_growth = (frames_peak - idle_peak) / MIB
    print(f"2. 4K 10 min, 20 frames: {frames_time:.2f} s, peak {frames_growth:.0f} MiB over an idle interpreter "
          f"(one 4K RGBA picture is {3840 * 2160 * 4 / MIB:.0f} MiB)")
    report("media", "4K 10 min, 20 frames: MiB over an idle interpreter", frames_growth, "<=", 400)

    decode_time, _ = python_child(f"from kavo_ferrant import _media; _media.extract_sound_track({str(LONG_CLIP)!r}, 10**12)")
    sound_time, sound_peak = python_child(f"convert_video_to_audio_bytes({str(LONG_CLIP)!r})")
    peer_time, peer_peak, _ = peak_rss(
        ["gst-launch-1.0", "-q", "filesrc", f"location={LONG_CLIP}", "!", "matroskademux", "!", "vorbisdec", "!", "audioconvert", "!",
         "audio/x-raw,format=S16LE,channels=1", "!", "fakesink", "sync=false"]
    )
    samples_mib = 600 * 44100 * 2 / MIB  # ten minutes of mono 16-bit sound at 44.1 kHz
    sound_growth = (sound_peak - idle_peak) / MIB
    print(
        f"   sound track: the engine's decode {decode_time:.2f} s against gst-launch {peer_time:.2f} s ({decode_time / peer_time:.2f}x); "
        f"the whole conversion (resampling, normalising, WAV) {sound_time:.2f} s, peak {sound_growth:.0f} MiB over idle "
        f"for {samples_mib:.0f} MiB of decoded samples ({sound_growth / samples_mib:.1f}x); gst-launch peak {peer_peak / MIB:.0f} MiB"
    )
    report("media", "4K 10 min sound track: peak over idle per MiB of decoded sound", sound_growth / samples_mib, "<=", 8)


def pictures(count: int) -> list[str]:
    random_source = random.Random(7)
    made = []
    for index in range(count):
        kind = index % 3
        if kind == 0:  # photo-like: noise over a gradient, JPEG
            gradient = np.linspace(0, 255, 320, dtype=np.uint8)[None, :, None].repeat(240, 0).repeat(3, 2)
            noise = np.frombuffer(random_source.randbytes(320 * 240 * 3), np.uint8).reshape(240, 320, 3) // 4
            buffer = io.BytesIO()
            Image.fromarray(gradient // 2 + noise).save(buffer, "JPEG")
        elif kind == 1:  # flat picture, PNG
            buffer = io.BytesIO()
            Image.new("RGB", (200, 150), (random_source.randrange(256), 90, 200)).save(buffer, "PNG")
        else:  # icon, RGBA PNG
            icon = Image.new("RGBA", (24, 24), (0, 0, 0, 0))
            icon.paste((20, 120, 220, 255), (4, 4, 20, 20))
            buffer = io.BytesIO()
            icon.save(buffer, "PNG")
        made.append(base64.b64encode(buffer.getvalue()).decode("ascii"))
    return made


def bench_images() -> None:
    contents = pictures(2000)
    metadata = {"source": "bench.pdf", "source_type": "pdf", "loaded_datetime": "2026-01-01 00:00:00"}
    elements = [
        {"text": "", "structure": "image", "metadata": {**metadata, "coordinates": [0, 100, 0, 80],
                                                       "media": [{"media_id": f"image_{i}", "media_type": "image", "media_content": content, "media_content_type": "base64"}]}}
        for i, content in enumerate(contents)
    ]
    parser = ImagePlainSmallFilterParser()

    def floor() -> int:
        kept = 0
        for content in contents:
            with Image.open(io.BytesIO(base64.b64decode(content))) as picture:
                width, height = picture.size
                deviation = float(np.asarray(picture.convert("L")).std()) / 255.0
            kept += width >= 4 and height >= 4 and deviation > 0.05
        return kept

    assert len(parser.parse(elements)) == floor()
    ours = best_of(lambda: parser.parse(elements), 3)
    peer = best_of(floor, 3)
    ratio = ours / peer
    print(f"3. plain and small filter, 2,000 pictures: {ours:.2f} s against Pillow {peer:.2f} s: {ratio:.2f}x (target 1.5x)")
    report("media", "plain and small filter over 2,000 pictures, against Pillow", ratio, "<=", 1.5)


def main() -> None:
    make_clips()
    bench_key_frames()
    bench_long_clip()
    bench_images()


if __name__ == "__main__":
    main()
