#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>

namespace kavo::media {

// Owning handles for GStreamer objects: each releases its reference when it goes.
struct ObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
struct SampleUnref {
  void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct MessageUnref {
  void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct CapsUnref {
  void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

using ElementPtr = std::unique_ptr<GstElement, ObjectUnref>;
using BusPtr = std::unique_ptr<GstBus, ObjectUnref>;
using PadPtr = std::unique_ptr<GstPad, ObjectUnref>;
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;
using CapsPtr = std::unique_ptr<GstCaps, CapsUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Sets a pipeline to NULL when the scope ends, on every path, before its reference goes.
class StoppedOnExit {
 public:
  explicit StoppedOnExit(GstElement* pipeline) : pipeline_(pipeline) {}
  StoppedOnExit(const StoppedOnExit&) = delete;
  StoppedOnExit& operator=(const StoppedOnExit&) = delete;
  ~StoppedOnExit() { gst_element_set_state(pipeline_, GST_STATE_NULL); }

 private:
  GstElement* pipeline_;
};

// The text of a bus error message.
std::string error_message_text(GstMessage* message);

}  // namespace kavo::media
