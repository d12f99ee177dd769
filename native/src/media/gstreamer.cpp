/*
 * Wraps three GStreamer basics: starting the library once per process, checking that the appsink
 * element exists, and turning an error message into text.
 */
#include "kavo/media/gstreamer.hpp"

#include <gst/gst.h>

#include <mutex>

#include "kavo/media/gst_handles.hpp"

namespace kavo::media {

bool initialise(std::string& failure) {
  static std::once_flag once;
  static bool started = false;
  static std::string reason;
  // Runs once even with several threads calling; a failure is remembered and reported again, not
  // retried.
  std::call_once(once, [] {
    GError* raw = nullptr;
    started = gst_init_check(nullptr, nullptr, &raw);
    const ErrorPtr error(raw);
    if (!started) {
      reason = error ? error->message : "gst_init_check failed";
    }
  });
  failure = reason;
  return started;
}

bool has_appsink() {
  GstElementFactory* factory = gst_element_factory_find("appsink");
  if (factory == nullptr) {
    return false;
  }
  gst_object_unref(factory);
  return true;
}

std::string error_message_text(GstMessage* message) {
  GError* raw = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &raw, &debug);
  // The debug text is allocated for the caller, so it is freed although unused.
  g_free(debug);
  const ErrorPtr error(raw);
  return error ? error->message : "unknown error";
}

}  // namespace kavo::media
