#pragma once
// Decodes a mod's common video file (.mp4, .m4v, .mov) ahead of need on a
// thread of its own through the platform's movie decoder. The thread opens
// the file (so the decoder is made, used and destroyed on that one thread),
// refuses pictures larger than the front end shows, and keeps a few timed
// pictures queued and the sound converted to 48,000 Hz stereo, half a second
// past the latest picture or as far as the player has asked. Picture times
// and sound share one time line that starts at the first picture.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "movie_file.h"
#include "movie_frame.h"
#include "platform_movie.h"

namespace tovik::mods {

// Linear conversion of a stereo float sound to 48,000 Hz, block by block.
// `frames` holds interleaved left and right samples of source frames
// `first`, `first` + 1, ...; `made` counts the output frames so far.
struct SoundTo48k {
    std::vector<float> frames;
    std::uint64_t first = 0;
    std::uint64_t made = 0;
    std::uint64_t rate = 48000;
    bool source_ended = false;
};

// Replaces `out` with every output frame (two samples each) that the frames
// held so far allow; the last source frame waits for its successor unless
// the source has ended. Frames long consumed are dropped from the state.
void resample_to_48k(SoundTo48k& state, std::vector<std::int16_t>& out);

inline constexpr std::int32_t kPlatformMaxWidth = 1920;
inline constexpr std::int32_t kPlatformMaxHeight = 1152;

class PlatformReader {
public:
    // Opens the file with the backend on the reader's thread and returns once
    // it is open; throws std::runtime_error with the reason when it is not.
    PlatformReader(const movie::PlatformMovieBackend& backend, movie::MovieFile file,
                   std::uint64_t max_frames);
    // Stops the thread, waking it where it waits, and joins it; a decoder
    // call in progress completes first.
    ~PlatformReader();
    PlatformReader(const PlatformReader&) = delete;
    PlatformReader& operator=(const PlatformReader&) = delete;

    // Moves the oldest queued picture and its time (seconds after the first
    // picture) out, waiting while none is queued and the pictures go on;
    // false once they ended and every queued one was taken.
    bool pop_frame(movie::MovieFrame& frame, double& seconds);
    // Appends the 48,000 Hz stereo frames [from, to) that are still held,
    // waiting until they are produced or the sound ends; returns the frames
    // appended. Frames before `to` are released.
    std::uint64_t take_sound(std::uint64_t from, std::uint64_t to, std::vector<std::int16_t>& out);
    // The first failure while decoding; empty when none.
    std::string error_text();

    const std::string& backend_name() const { return backend_name_; }
    // What the decoder said of the file once open; sound rate and channels
    // are both 0 when its sound is not played.
    const movie::PlatformMovieInfo& info() const { return info_; }

private:
    void platform_thread(movie::PlatformMovieBackend backend, movie::MovieFile file);
    void decode(movie::PlatformMovieDecoder& decoder);

    std::uint64_t max_frames_;
    std::string backend_name_;
    movie::PlatformMovieInfo info_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<movie::MovieFrame, double>> queue_;
    std::vector<movie::MovieFrame> spare_;  // buffers of pictures the consumer gave back
    bool opened_ = false;
    bool frames_ended_ = false;
    bool sound_ended_ = false;
    bool stop_ = false;
    std::string open_error_;
    std::string decode_error_;
    double latest_time_ = 0.0;
    std::vector<std::int16_t> sound_;
    std::uint64_t buffer_base_ = 0;
    std::uint64_t produced_ = 0;
    std::uint64_t wanted_ = 0;
    std::thread thread_;
};

}  // namespace tovik::mods
