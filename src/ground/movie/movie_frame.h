#pragma once

#include <cstdint>
#include <vector>

namespace tovik::movie {

// One decoded picture in YCbCr 4:2:0, studio-range BT.601 samples. The chroma
// planes hold ((width + 1) / 2) x ((height + 1) / 2) samples each.
struct MovieFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> y;
    std::vector<uint8_t> cb;
    std::vector<uint8_t> cr;
    char type = 'I';
    int32_t temporal_reference = 0;
    int64_t index = 0;
};

// A movie as its owner pulls it: pictures at a fixed cadence, the audio
// format and the decoded audio as interleaved 16-bit samples.
class MovieStream {
public:
    virtual ~MovieStream() = default;
    // Writes the picture to show now; false at the end of the movie.
    virtual bool next_frame(MovieFrame& out) = 0;
    // False while the format is unknown (rate and channels are left alone).
    virtual bool audio_format(int& rate, int& channels) = 0;
    // Appends every sample decoded since the previous call; never clears out.
    virtual void take_audio(std::vector<int16_t>& out) = 0;
    // Width / height to show the pictures at; 0 means the console's 4:3 frame.
    virtual float display_aspect() = 0;
    // Reads one more piece of input ahead of need; whether it read anything.
    virtual bool read_ahead() = 0;
    // True when the last next_frame returned true without a new picture.
    virtual bool frame_repeated() = 0;
};

// A consumer of paced movie audio (48,000 Hz stereo only).
class MovieAudioSink {
public:
    virtual ~MovieAudioSink() = default;
    virtual void push_samples(std::vector<int16_t>&& samples) = 0;
    virtual void start() = 0;
    virtual void finish() = 0;
    virtual uint64_t queued_frames() = 0;
    virtual uint64_t played_frames() = 0;
    virtual bool started() = 0;
    virtual bool drained() = 0;
    virtual bool failed() = 0;
};

// Converts rows [first_row, end_row) to RGBA; rgba holds width * 4 bytes per
// row for the whole frame. Throws std::runtime_error and writes nothing when
// the planes or the rows do not fit.
void frame_to_rgba(const MovieFrame& frame, uint8_t* rgba, int first_row, int end_row);

// Resizes rgba to width * height * 4 bytes and converts the whole frame.
void frame_to_rgba(const MovieFrame& frame, std::vector<uint8_t>& rgba);

}  // namespace tovik::movie
