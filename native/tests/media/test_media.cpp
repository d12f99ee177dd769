/*
 * Tests frame extraction and sound track extraction against real WebM clips that GStreamer encodes
 * on the spot. The first test to ask for a clip builds both of them in a temporary folder, and
 * later tests in the process share them, so tests must not alter the clips. Failure cases use a
 * missing file, a text file, a position past the end and a wait too short to succeed.
 */
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kavo/media/frames.hpp"
#include "kavo/media/gstreamer.hpp"
#include "kavo/media/sound_track.hpp"

namespace fs = std::filesystem;
using namespace kavo::media;
using namespace std::chrono_literals;

namespace {

// Positions are in nanoseconds, the unit of GStreamer's clock times.
constexpr std::int64_t kSecond = 1'000'000'000;
// 30 pictures at 10 a second last three seconds, and a key frame comes at least every 10 pictures.
// The text ends in a link, so a muxer must follow it.
const std::string kPictures =
    "videotestsrc num-buffers=30 ! video/x-raw,width=64,height=48,framerate=10/1 ! vp8enc keyframe-max-dist=10 ! ";

// Writes a clip: `description` ends in a filesink named "out", whose location is set as a property.
void write_clip(const std::string& description, const std::string& path) {
  GError* raw = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &raw);
  if (raw != nullptr) {
    const std::string text = raw->message;
    g_error_free(raw);
    throw std::runtime_error("clip description: " + text);
  }
  // The parsed pipeline starts with a floating reference; sinking it makes this function the
  // owner, which the last unref relies on.
  gst_object_ref_sink(pipeline);
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  // Set directly, the path skips the pipeline parser, which would treat quotes, backslashes and
  // "!" as syntax.
  g_object_set(out, "location", path.c_str(), nullptr);
  gst_object_unref(out);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Gives null after 60 seconds, which then counts as a failure just like an error message.
  GstMessage* message =
      gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ended = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) {
    gst_message_unref(message);
  }
  // An element must be back in the NULL state before its last reference goes, so this runs on
  // success and failure alike, ahead of the throw.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  if (!ended) {
    throw std::runtime_error("clip not written: " + path);
  }
}

std::string file_uri(const std::string& path) {
  gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
  std::string text(uri);
  g_free(uri);
  return text;
}

// Checks the letters that follow the first byte of the eight-byte PNG signature, and asks for some
// data beyond it.
bool is_png(std::span<const std::byte> bytes) {
  return bytes.size() > 8 && bytes[1] == std::byte{'P'} && bytes[2] == std::byte{'N'} && bytes[3] == std::byte{'G'};
}

// The clips, written on first use; a failure there fails the test that asked.
struct Clips {
  fs::path folder;
  std::string tone;      // three seconds, a key frame a second, a 44.1 kHz stereo tone; a name no pipeline text could hold
  std::string pictures;  // the same pictures without a sound track

  Clips() {
    std::string failure;
    if (!initialise(failure) || !has_appsink()) {
      throw std::runtime_error("GStreamer did not start: " + failure);
    }
    // The process id keeps test processes that run at the same time out of each other's folders.
    folder = fs::temp_directory_path() / ("kavo-media-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    tone = (folder / "tone \"a\" \\ !#%.webm").string();
    pictures = (folder / "pictures.webm").string();
    // 129 buffers of 1024 samples at 44100 Hz last about 2.995 seconds, matching the pictures. The
    // second chain joins the first through the muxer's name.
    write_clip(kPictures +
                   "webmmux name=mux ! filesink name=out  audiotestsrc num-buffers=129 samplesperbuffer=1024 ! "
                   "audio/x-raw,rate=44100,channels=2 ! vorbisenc ! mux.",
               tone);
    write_clip(kPictures + "webmmux ! filesink name=out", pictures);
  }
  ~Clips() { fs::remove_all(folder); }
};

// If the constructor throws, the static stays uninitialised and the next call tries again. Once
// built, it lives until the process exits, when the folder is removed.
const Clips& clips() {
  static const Clips made;
  return made;
}

class MediaTest : public ::testing::Test {
 protected:
  static std::string tone_clip() { return clips().tone; }
  static std::string pictures_clip() { return clips().pictures; }
  static fs::path folder() { return clips().folder; }
};

TEST_F(MediaTest, FramesAtAscendingPositionsArePngFiles) {
  const std::vector<std::int64_t> positions{0, kSecond, 2 * kSecond + kSecond / 2};
  const FrameExtraction extraction = extract_frames(file_uri(tone_clip()), "pngenc", positions);
  EXPECT_FALSE(extraction.missing.has_value());
  ASSERT_EQ(extraction.frames.size(), 3U);
  for (const auto& frame : extraction.frames) {
    EXPECT_TRUE(is_png(frame.bytes()));
  }
}

TEST_F(MediaTest, APositionPastTheEndHasNoFrame) {
  const std::vector<std::int64_t> positions{kSecond, 60 * kSecond};
  // The second position can only run into the time-out or the end of the clip, so a short pull
  // keeps the test fast.
  FrameTimeouts quick;
  quick.pull = 200ms;
  const FrameExtraction extraction = extract_frames(file_uri(pictures_clip()), "jpegenc", positions, quick);
  // The index counts from 0, so 1 is the position at 60 seconds; the frame found before it is
  // still returned.
  ASSERT_EQ(extraction.missing, std::optional<std::size_t>(1));
  ASSERT_EQ(extraction.frames.size(), 1U);
  EXPECT_EQ(extraction.frames[0].bytes()[0], std::byte{0xFF});
}

TEST_F(MediaTest, AMissingFileFailsTheStateChange) {
  const std::vector<std::int64_t> positions{0};
  EXPECT_THROW(extract_frames(file_uri((folder() / "absent.webm").string()), "pngenc", positions), FrameError);
}

TEST_F(MediaTest, TheSoundTrackIsMonoAtItsOwnRate) {
  const SoundTrack track = extract_sound_track(tone_clip(), 60s);
  EXPECT_EQ(track.sample_rate, 44100);
  EXPECT_GT(track.buffers, 0U);
  // Mono gives 132096 samples, while interleaved stereo would give twice that. The tolerance of
  // 4096 is about 93 ms.
  EXPECT_NEAR(static_cast<double>(track.samples.size()), 129.0 * 1024, 4096);
  std::int16_t peak = 0;
  for (const std::int16_t sample : track.samples) {
    peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(sample)));
  }
  // Shows that the tone was really decoded, since silence would have the right length too.
  EXPECT_GT(peak, 1000);
}

TEST_F(MediaTest, AClipWithoutSoundGivesNoSamples) {
  const SoundTrack track = extract_sound_track(pictures_clip(), 60s);
  EXPECT_EQ(track.buffers, 0U);
  EXPECT_TRUE(track.samples.empty());
}

TEST_F(MediaTest, ConversionFailuresNameTheirCause) {
  const std::string not_a_video = (folder() / "notes.txt").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // extraction opens it.
  std::ofstream(not_a_video) << "plain text";
  EXPECT_THROW(extract_sound_track((folder() / "absent.webm").string(), 60s), ConversionError);
  try {
    extract_sound_track(not_a_video, 60s);
    FAIL() << "a text file decoded";
  } catch (const ConversionError& error) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(std::string(error.what()).rfind("GStreamer pipeline error: ", 0), 0U) << error.what();
  }
}

TEST_F(MediaTest, AnExpiredWaitIsAFailureNotATrack) {
  try {
    extract_sound_track(tone_clip(), 1ns);
    FAIL() << "no time-out";
  } catch (const ConversionError& error) {
    EXPECT_NE(std::string(error.what()).find("Timed out"), std::string::npos) << error.what();
  }
}

}  // namespace
