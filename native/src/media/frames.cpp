/*
 * Takes encoded still frames from a video at given positions. A playbin is built around a sink bin
 * that converts, encodes and hands over one picture at a time; it is paused, then moved to each
 * position by a seek, a wait for the state to settle and a pull from the appsink. Each pulled
 * sample becomes an EncodedFrame, which keeps the buffer mapped for as long as it lives. The run
 * stops at the first position that yields no frame and reports its index.
 */
#include "kavo/media/frames.hpp"

#include <gst/app/gstappsink.h>

#include <string>
#include <utility>

namespace kavo::media {

EncodedFrame::EncodedFrame(SamplePtr sample) : sample_(std::move(sample)) {
  GstBuffer* buffer = gst_sample_get_buffer(sample_.get());
  mapped_ = buffer != nullptr && gst_buffer_map(buffer, &map_, GST_MAP_READ);
  if (!mapped_) {
    // The destructor does not run after a throw here, but the sample_ member is already built and
    // still releases the sample.
    throw FrameError("Failed to map buffer");
  }
}

// Clearing the other frame's mapped_ flag leaves exactly one of the two to unmap the buffer.
EncodedFrame::EncodedFrame(EncodedFrame&& other) noexcept
    : sample_(std::move(other.sample_)), map_(other.map_), mapped_(std::exchange(other.mapped_, false)) {}

EncodedFrame::~EncodedFrame() {
  if (mapped_) {
    // Runs before the members are destroyed, so the sample still holds the buffer while it is
    // unmapped.
    gst_buffer_unmap(gst_sample_get_buffer(sample_.get()), &map_);
  }
}

std::span<const std::byte> EncodedFrame::bytes() const {
  // The span points into the mapped buffer and must not be used after the mapping ends.
  return {reinterpret_cast<const std::byte*>(map_.data), map_.size};
}

namespace {

struct FramePipeline {
  ElementPtr playbin;
  GstElement* appsink = nullptr;  // owned by the playbin's sink bin
  BusPtr bus;
};

// The sink bin is made from fixed text: only the encoder's name, chosen from a fixed table, enters it.
GstElement* make_sink_bin(std::string_view encoder) {
  const std::string description = "videoconvert ! " + std::string(encoder) +
                                  " ! appsink name=appsink emit-signals=true sync=false max-buffers=1 drop=true";
  GError* raw = nullptr;
  // TRUE adds ghost pads for the unlinked ends, which gives playbin a pad on the bin to connect
  // to. The bin comes back with a floating reference that make_pipeline takes over.
  GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &raw);
  const ErrorPtr error(raw);
  // An error can come together with a partly built bin, which has to be released before the throw.
  if (error) {
    if (bin != nullptr) {
      gst_object_unref(bin);
    }
    throw FrameError(std::string("Failed to create video sink bin: ") + error->message);
  }
  if (bin == nullptr) {
    throw FrameError("Failed to create video sink bin: no bin");
  }
  return bin;
}

FramePipeline make_pipeline(std::string_view uri, std::string_view encoder) {
  FramePipeline made;
  made.playbin.reset(gst_element_factory_make("playbin", "playbin"));
  if (!made.playbin) {
    throw FrameError("Failed to create playbin element");
  }
  gst_object_ref_sink(made.playbin.get());
  GstElement* bin = make_sink_bin(encoder);
  gst_object_ref_sink(bin);
  // Drops this function's reference on every way out; after a normal return the playbin keeps the
  // bin alive.
  const ElementPtr bin_owner(bin);
  made.appsink = gst_bin_get_by_name(GST_BIN(bin), "appsink");
  if (made.appsink == nullptr) {
    throw FrameError("Failed to create appsink element");
  }
  gst_object_unref(made.appsink);  // the bin keeps it alive
  const std::string uri_text(uri);
  g_object_set(made.playbin.get(), "uri", uri_text.c_str(), "video-sink", bin, "flags", 1, nullptr);
  made.bus.reset(gst_element_get_bus(made.playbin.get()));
  return made;
}

void wait_for_state(GstElement* pipeline, GstBus* bus, const FrameTimeouts& timeouts) {
  // ASYNC means that the change was still under way when the timeout ran out. One more wait of the
  // same length follows and its result is not checked, so a pipeline that stays slow shows up
  // later as a missing sample.
  const GstStateChangeReturn first = gst_element_get_state(pipeline, nullptr, nullptr, timeouts.state.count());
  if (first == GST_STATE_CHANGE_ASYNC) {
    gst_element_get_state(pipeline, nullptr, nullptr, timeouts.state.count());
    return;
  }
  if (first != GST_STATE_CHANGE_FAILURE) {
    return;
  }
  const MessagePtr message(gst_bus_timed_pop_filtered(bus, timeouts.bus_error.count(), GST_MESSAGE_ERROR));
  if (message) {
    throw FrameError("GStreamer state change failed: " + error_message_text(message.get()));
  }
  throw FrameError("Failed to change pipeline state");
}

SamplePtr pull_frame(GstElement* appsink, const FrameTimeouts& timeouts) {
  GstAppSink* sink = GST_APP_SINK(appsink);
  // A paused pipeline holds its first frame as the preroll, so that is asked for first. The result
  // is null when neither pull delivers within its timeout.
  SamplePtr sample(gst_app_sink_try_pull_preroll(sink, timeouts.pull.count()));
  if (!sample) {
    sample.reset(gst_app_sink_try_pull_sample(sink, timeouts.pull.count()));
  }
  return sample;
}

}  // namespace

FrameExtraction extract_frames(std::string_view uri, std::string_view encoder, std::span<const std::int64_t> positions,
                               const FrameTimeouts& timeouts) {
  const FramePipeline pipeline = make_pipeline(uri, encoder);
  GstElement* playbin = pipeline.playbin.get();
  // Declared after the pipeline and so destroyed before it: the playbin is stopped before its
  // references go, also when an exception leaves the function.
  const StoppedOnExit stopped(playbin);
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  wait_for_state(playbin, pipeline.bus.get(), timeouts);
  // A key-unit seek past the end lands on the last key frame; such a position has no frame.
  gint64 duration = -1;
  const bool known_duration = gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration) && duration >= 0;
  FrameExtraction extraction;
  extraction.frames.reserve(positions.size());
  for (std::size_t index = 0; index < positions.size(); ++index) {
    // Equal to the duration still passes. When the duration is unknown this test is skipped and
    // the pull alone decides.
    if (known_duration && positions[index] > duration) {
      extraction.missing = index;
      break;
    }
    // The flush discards the frame of the previous position, and the key-unit flag trades accuracy
    // for speed by landing on a key frame near the position. The wait that follows lets the new
    // preroll arrive.
    gst_element_seek_simple(playbin, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                            positions[index]);
    wait_for_state(playbin, pipeline.bus.get(), timeouts);
    SamplePtr sample = pull_frame(pipeline.appsink, timeouts);
    if (!sample) {
      // One frame was added for each earlier position, so frames[i] belongs to positions[i] and
      // missing equals the number of frames.
      extraction.missing = index;
      break;
    }
    extraction.frames.emplace_back(std::move(sample));
  }
  return extraction;
}

}  // namespace kavo::media
