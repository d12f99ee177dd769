/*
 * Decodes the first usable audio stream of a media file into mono 16-bit samples.
 * extract_sound_track builds a fixed pipeline, hooks callbacks to it, starts it and blocks on the
 * bus, while streaming threads link the audio pad and append samples to a shared Collected under
 * its lock. The wait ends on an error, the end of the stream, a timeout or a message that there is
 * no sound. The pipeline is then stopped before the results are read, and a file without linked
 * sound gives an empty track instead of an error.
 */
#include "kavo/media/sound_track.hpp"

#include <gst/app/gstappsink.h>

#include <cstring>
#include <mutex>
#include <string>

#include "kavo/media/gst_handles.hpp"

namespace kavo::media {

namespace {

// The chain is fixed text; the path reaches the file source only as its `location` property.
constexpr const char* kDescription =
    "filesrc name=src ! decodebin name=decoder  audioconvert name=convert ! "
    "audio/x-raw,format=S16LE,channels=1 ! appsink name=sink sync=false max-buffers=1000 drop=false";

// Values of decodebin's autoplug-select answer (GstAutoplugSelectResult).
constexpr int kAutoplugTry = 0;
constexpr int kAutoplugExpose = 1;

// What the streaming threads write and the caller reads once the pipeline is in NULL.
struct Collected {
  std::mutex lock;
  SoundTrack track;
  // This pointer and the bus below are borrowed from extract_sound_track, whose handles outlive
  // the streaming threads.
  GstElement* convert = nullptr;
  GstBus* bus = nullptr;
  bool audio_linked = false;
  // Set once the decoder has announced its last pad; only then does a missing audio link mean that
  // there is no sound.
  bool pads_complete = false;
};

void read_rate(GstSample* sample, SoundTrack& track) {
  // The first rate found is kept. The caller must hold the lock, since the track is shared.
  if (track.sample_rate != 0) {
    return;
  }
  GstCaps* caps = gst_sample_get_caps(sample);
  if (caps == nullptr || gst_caps_get_size(caps) == 0) {
    return;
  }
  int rate = 0;
  if (gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate)) {
    track.sample_rate = rate;
  }
}

GstFlowReturn on_new_sample(GstAppSink* sink, gpointer data) {
  auto& collected = *static_cast<Collected*>(data);
  const SamplePtr sample(gst_app_sink_pull_sample(sink));
  if (!sample) {
    return GST_FLOW_OK;
  }
  GstBuffer* buffer = gst_sample_get_buffer(sample.get());
  GstMapInfo map{};
  const std::lock_guard guard(collected.lock);
  // Read before the buffer is mapped, so the rate is recorded even when the buffer turns out to be
  // unusable.
  read_rate(sample.get(), collected.track);
  if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    // A buffer that cannot be mapped is counted and skipped; returning OK keeps the stream
    // running.
    ++collected.track.unmapped_buffers;
    return GST_FLOW_OK;
  }
  auto& samples = collected.track.samples;
  // Whole samples only: 4097 bytes give 2048 samples and the odd byte is dropped.
  const std::size_t count = map.size / sizeof(std::int16_t);
  const std::size_t start = samples.size();
  samples.resize(start + count);
  std::memcpy(samples.data() + start, map.data, count * sizeof(std::int16_t));
  gst_buffer_unmap(buffer, &map);
  ++collected.track.buffers;
  return GST_FLOW_OK;
}

// Pictures are not decoded: a video decoder is never plugged, its encoded pad stays unlinked.
int on_autoplug_select(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer) {
  const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
  // A class such as Codec/Decoder/Video matches both words. Exposing the pad still encoded makes
  // on_pad_added pass over it, because its caps are not raw audio.
  if (klass != nullptr && std::strstr(klass, "Decoder") != nullptr && std::strstr(klass, "Video") != nullptr) {
    return kAutoplugExpose;
  }
  return kAutoplugTry;
}

// The first decoded audio stream is linked; any later one is left alone.
void on_pad_added(GstElement*, GstPad* pad, gpointer data) {
  auto& collected = *static_cast<Collected*>(data);
  GstCaps* current = gst_pad_get_current_caps(pad);
  // A pad may have no negotiated caps yet, in which case the caps it could offer are used. Both
  // calls return a reference of our own, which CapsPtr releases.
  const CapsPtr caps(current != nullptr ? current : gst_pad_query_caps(pad, nullptr));
  if (!caps || gst_caps_get_size(caps.get()) == 0 ||
      !g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)), "audio/x-raw")) {
    return;
  }
  const std::lock_guard guard(collected.lock);
  if (collected.audio_linked) {
    return;
  }
  const PadPtr sink_pad(gst_element_get_static_pad(collected.convert, "sink"));
  // Stays false when linking fails, so a later audio pad can still be tried.
  collected.audio_linked = gst_pad_link(pad, sink_pad.get()) == GST_PAD_LINK_OK;
}

// The waiting code goes by the message type and does not compare this name.
constexpr const char* kNoSoundMessage = "kavo-no-sound";

void on_no_more_pads(GstElement* decoder, gpointer data) {
  auto& collected = *static_cast<Collected*>(data);
  bool linked = false;
  {
    // The lock covers just the flags and is released before the message is posted.
    const std::lock_guard guard(collected.lock);
    collected.pads_complete = true;
    linked = collected.audio_linked;
  }
  if (!linked) {
    // No sound to wait for: end the wait now rather than on a not-linked error.
    gst_bus_post(collected.bus, gst_message_new_application(GST_OBJECT(decoder), gst_structure_new_empty(kNoSoundMessage)));
  }
}

// The lookup returns a new reference, which the handle releases.
ElementPtr child(GstElement* pipeline, const char* name) { return ElementPtr(gst_bin_get_by_name(GST_BIN(pipeline), name)); }

}  // namespace

SoundTrack extract_sound_track(std::string_view path, std::chrono::nanoseconds bus_timeout) {
  GError* raw = nullptr;
  ElementPtr pipeline(gst_parse_launch(kDescription, &raw));
  const ErrorPtr error(raw);
  if (pipeline) {
    // Done before the error check, because a parse error can come with a partly built pipeline
    // that the handle must then own and release.
    gst_object_ref_sink(pipeline.get());
  }
  if (error) {
    throw ConversionError(std::string("Failed to create GStreamer pipeline: ") + error->message);
  }
  if (!pipeline) {
    throw ConversionError("Failed to create GStreamer pipeline: no pipeline");
  }
  const ElementPtr source = child(pipeline.get(), "src");
  const ElementPtr decoder = child(pipeline.get(), "decoder");
  const ElementPtr sink = child(pipeline.get(), "sink");
  const ElementPtr convert = child(pipeline.get(), "convert");
  if (!sink) {
    throw ConversionError("Failed to get appsink from pipeline");
  }
  // A string_view need not end in a null character, which the property call relies on, so the path
  // is copied.
  const std::string location(path);
  g_object_set(source.get(), "location", location.c_str(), nullptr);

  const BusPtr bus(gst_element_get_bus(pipeline.get()));
  // The callbacks receive its address, so it must stay in place until the pipeline has stopped.
  Collected collected;
  collected.convert = convert.get();
  collected.bus = bus.get();
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &on_new_sample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, &collected, nullptr);
  // The handlers are connected before the pipeline starts, so no pad can appear unnoticed.
  g_signal_connect(decoder.get(), "autoplug-select", G_CALLBACK(&on_autoplug_select), nullptr);
  g_signal_connect(decoder.get(), "pad-added", G_CALLBACK(&on_pad_added), &collected);
  g_signal_connect(decoder.get(), "no-more-pads", G_CALLBACK(&on_no_more_pads), &collected);

  std::string failure;
  {
    // The inner scope stops the pipeline at its closing brace. Failures inside are stored and not
    // thrown, because the no-sound case below has to be tested first.
    const StoppedOnExit stopped(pipeline.get());
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      failure = "Failed to start GStreamer pipeline";
    } else {
      // A single wait covers the whole decoding, so the timeout limits the total time and not the
      // gap between buffers. End of stream and the no-sound message both leave failure empty.
      const MessagePtr message(gst_bus_timed_pop_filtered(bus.get(), bus_timeout.count(),
                                                          static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_APPLICATION)));
      if (!message) {
        // Whole seconds: 90,500,000,000 ns is reported as 90 s.
        failure = "Timed out after " + std::to_string(bus_timeout.count() / 1'000'000'000) +
                  " s waiting for the end of the stream";
      } else if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
        failure = "GStreamer pipeline error: " + error_message_text(message.get());
      }
    }
  }
  // The pipeline is in NULL: no streaming thread touches `collected` any more.
  g_signal_handlers_disconnect_by_data(decoder.get(), &collected);
  // Comes before the failure check: a file with pictures only may end in a not-linked error, and
  // that still counts as having no sound.
  if (collected.pads_complete && !collected.audio_linked) {
    return {};
  }
  if (!failure.empty()) {
    throw ConversionError(failure);
  }
  // A member of a local object is not moved on return by itself, so without the move the samples
  // would be copied.
  return std::move(collected.track);
}

}  // namespace kavo::media
