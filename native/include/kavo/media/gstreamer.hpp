#pragma once

#include <string>

namespace kavo::media {

// Initialises GStreamer once per process; false with the reason when it cannot start.
bool initialise(std::string& failure);

// Whether the app library's sink can be made (the frame and sound pulls need it).
bool has_appsink();

}  // namespace kavo::media
