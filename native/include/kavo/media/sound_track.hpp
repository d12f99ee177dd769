#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kavo::media {

// A failure of the sound-track conversion, with the cause callers see.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SoundTrack {
  std::vector<std::int16_t> samples;  // mono S16LE at `sample_rate`
  int sample_rate = 0;                // 0: no caps told the rate
  std::size_t buffers = 0;            // buffers that reached the sink and were read
  std::size_t unmapped_buffers = 0;   // buffers that could not be mapped, skipped
};

// Decodes the first sound track of the file at `path` (a file-source property, never pipeline
// text) into mono 16-bit samples at the stream's own rate; pictures are not decoded. Waits at
// most `bus_timeout` for the end of the stream.
SoundTrack extract_sound_track(std::string_view path, std::chrono::nanoseconds bus_timeout);

}  // namespace kavo::media
