// The media module: GStreamer pipelines for frames and sound tracks, built only where GStreamer is.
#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kavo/media/frames.hpp"
#include "kavo/media/gstreamer.hpp"
#include "kavo/media/sound_track.hpp"

namespace nb = nanobind;

namespace {

using Samples = nb::ndarray<nb::numpy, std::int16_t, nb::ndim<1>>;

// A failed start is returned as (False, text) instead of raised, so the caller can decide what to
// do without GStreamer. The engine fills failure through the reference.
std::pair<bool, std::string> initialise() {
  std::string failure;
  const bool started = kavo::media::initialise(failure);
  return {started, failure};
}

// The extraction runs without the GIL, and its result is declared outside that scope so the Python
// list can be built once the lock is held again. Nothing in the released scope may touch a Python
// object.
std::pair<nb::list, std::optional<std::size_t>> extract_frames(std::string_view uri, std::string_view encoder,
                                                               const std::vector<std::int64_t>& positions) {
  kavo::media::FrameExtraction extraction;
  {
    const nb::gil_scoped_release released;
    extraction = kavo::media::extract_frames(uri, encoder, positions);
  }
  nb::list frames;
  for (const auto& frame : extraction.frames) {
    const auto bytes = frame.bytes();
    // nb::bytes copies the data, so the Python objects stay valid after the extraction is
    // destroyed.
    frames.append(nb::bytes(bytes.data(), bytes.size()));
  }
  return {frames, extraction.missing};
}

// The timeout arrives as whole nanoseconds: 5000000000 means five seconds. As with the frames, the
// pipeline runs without the GIL and the Python objects are made after it.
std::tuple<Samples, int, std::size_t, std::size_t> extract_sound_track(std::string_view path, std::int64_t bus_timeout_ns) {
  kavo::media::SoundTrack track;
  {
    const nb::gil_scoped_release released;
    track = kavo::media::extract_sound_track(path, std::chrono::nanoseconds(bus_timeout_ns));
  }
  // The samples move to the heap and the array owns them: no copy reaches Python.
  auto owned = std::make_unique<std::vector<std::int16_t>>(std::move(track.samples));
  // The pointer and the count are taken while owned still holds the vector; after release() it
  // would be null.
  std::int16_t* data = owned->data();
  const std::size_t count = owned->size();
  // The capsule deletes the vector once no array refers to it. The unique_ptr lets go only after
  // the capsule exists: if making the capsule throws, the vector is still freed, and once it is
  // made there is a single owner.
  nb::capsule owner(owned.get(), [](void* held) noexcept { delete static_cast<std::vector<std::int16_t>*>(held); });
  owned.release();
  return {Samples(data, {count}, owner), track.sample_rate, track.buffers, track.unmapped_buffers};
}

}  // namespace

NB_MODULE(_media, m) {
  m.doc() = "GStreamer media pipelines of kavo_ferrant's engine";
  // Both classes derive from RuntimeError, so Python code can catch either one by that base.
  nb::exception<kavo::media::ConversionError>(m, "ConversionError", PyExc_RuntimeError);
  nb::exception<kavo::media::FrameError>(m, "FrameError", PyExc_RuntimeError);
  m.def("initialise", &initialise, "Initialise GStreamer; (started, failure text).");
  m.def("has_appsink", &kavo::media::has_appsink, "Whether the app library's sink can be made.");
  m.def("extract_frames", &extract_frames, nb::arg("uri"), nb::arg("encoder"), nb::arg("positions"),
        "Encoded key frames at ascending positions (ns); (frames, first position without a frame).");
  m.def("extract_sound_track", &extract_sound_track, nb::arg("path"), nb::arg("bus_timeout_ns"),
        "The first sound track as mono S16LE samples; (samples, rate, buffers, unmapped buffers).");
}
