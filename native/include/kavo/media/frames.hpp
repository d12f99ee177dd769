#pragma once

#include <gst/gst.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "kavo/media/gst_handles.hpp"

namespace kavo::media {

// A failure of the frame pipeline, with the text callers see.
class FrameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One encoded picture: the pulled sample, its buffer mapped for reading while the frame lives.
class EncodedFrame {
 public:
  explicit EncodedFrame(SamplePtr sample);
  EncodedFrame(EncodedFrame&& other) noexcept;
  EncodedFrame& operator=(EncodedFrame&&) = delete;
  EncodedFrame(const EncodedFrame&) = delete;
  EncodedFrame& operator=(const EncodedFrame&) = delete;
  ~EncodedFrame();

  std::span<const std::byte> bytes() const;

 private:
  SamplePtr sample_;
  GstMapInfo map_{};
  bool mapped_ = false;
};

struct FrameTimeouts {
  std::chrono::nanoseconds state{std::chrono::seconds(10)};
  std::chrono::nanoseconds bus_error{std::chrono::milliseconds(100)};
  std::chrono::nanoseconds pull{std::chrono::seconds(2)};
};

struct FrameExtraction {
  std::vector<EncodedFrame> frames;  // one per position, in the order given, up to `missing`
  std::optional<std::size_t> missing;  // the first position at which no frame came
};

// Grabs the key frame at each position (nanoseconds, ascending) of the file at `uri` through one
// paused playbin whose sink bin encodes with `encoder` ("pngenc" or "jpegenc").
FrameExtraction extract_frames(std::string_view uri, std::string_view encoder, std::span<const std::int64_t> positions,
                               const FrameTimeouts& timeouts = {});

}  // namespace kavo::media
