#pragma once
// Decodes a mod's bare MPEG-2 video stream (".m2v", ".mpv") ahead of need on
// a thread of its own. The thread reads the file through a byte source, finds
// the frame rate and display aspect in the first sequence header, feeds the
// decoder and keeps a few decoded frames queued for the movie to take at the
// pace of the sequence's frame rate. Memory stays bounded whatever the file's
// length: reads are of one size and the queue has a bound.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mod_file_source.h"
#include "movie_frame.h"

namespace tovik::mods {

// What the first sequence header says; all zero until the reader publishes it.
struct Mpeg2SequenceInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t aspect_code = 0;      // 1 to 4
    std::int32_t frame_rate_code = 0;  // 1 to 8
    std::int32_t rate_numerator = 0;
    std::int32_t rate_denominator = 0;
    bool valid = false;
};

struct Mpeg2FrameRate {
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
};

// The frame rate of a frame_rate_code (1 to 8); zero for any other code.
Mpeg2FrameRate mpeg2_frame_rate(int code);

// Width / height to show the pictures at: 4/3, 16/9 or 2.21 for aspect codes
// 2, 3 and 4; for square samples (any other code) width / height, or 0 when
// height is below 1.
float sequence_display_aspect(const Mpeg2SequenceInfo& info);

inline constexpr const char* kNoSequenceHeader =
    "no MPEG-2 sequence header in the stream's first MiB";

class Mpeg2Reader {
public:
    // Starts the thread. max_frames bounds the queue (at least 1); read_size
    // is the bytes asked of the source per read (at least 4,096).
    Mpeg2Reader(ModFileSource source, std::uint64_t max_frames, std::uint64_t read_size);
    // Stops the thread, waking it where it waits for room, and joins it; a
    // read or decoder call in progress completes first.
    ~Mpeg2Reader();
    Mpeg2Reader(const Mpeg2Reader&) = delete;
    Mpeg2Reader& operator=(const Mpeg2Reader&) = delete;

    // Blocks until the sequence information is published, valid or not.
    Mpeg2SequenceInfo wait_info();
    // The failure that ended the thread; empty when none.
    std::string error_text();
    // Moves the oldest queued frame into out, waiting while the queue is
    // empty and the thread runs; false once the thread has ended and every
    // queued frame was taken. The buffers out held are reused for a later
    // picture.
    bool pop_frame(movie::MovieFrame& out);
    // Frames waiting in the queue now.
    std::uint64_t queued_frames();

private:
    void decode_thread();
    // Publishes the information once; false when it is not usable.
    bool publish(const Mpeg2SequenceInfo& info);

    ModFileSource source_;
    std::uint64_t max_frames_;
    std::uint64_t read_size_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<movie::MovieFrame> queue_;
    std::vector<movie::MovieFrame> spare_;  // buffers of frames the consumer gave back
    Mpeg2SequenceInfo info_;
    bool info_ready_ = false;
    bool ended_ = false;
    bool stop_ = false;
    std::string error_;
    std::thread thread_;
};

}  // namespace tovik::mods
