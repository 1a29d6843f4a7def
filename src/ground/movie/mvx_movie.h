#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <span>
#include <vector>

#include "movie_frame.h"
#include "mpeg2_decoder.h"
#include "mvx_demux.h"

namespace tovik::movie {

// Fills the span from the movie's input and returns the bytes written; 0 when
// the input is exhausted.
using MvxSource = std::function<size_t(std::span<uint8_t>)>;

// A reader of the bytes [offset, offset + size) of stream; it seeks before
// every read, so others may use the stream between calls. Throws "MVX: short
// read" when the stream ends early. The stream must outlive the reader.
MvxSource stream_source(std::istream& stream, size_t offset, size_t size);

// An MVX movie read chunk by chunk from its source and decoded only as far as
// the caller asks. With video_feed_size 0 every chunk's video goes straight
// to the decoder; otherwise it is buffered and fed that many bytes at a time
// when a picture is wanted, so reading (and the audio) can run ahead.
class MvxMovie : public MovieStream {
public:
    MvxMovie(MvxSource source, size_t chunk_size);

    bool next_frame(MovieFrame& out) override;
    bool audio_format(int& rate, int& channels) override;
    void take_audio(std::vector<int16_t>& out) override;
    float display_aspect() override { return 0.0f; }
    // Reads one chunk while less than 8 MiB of video waits in the buffer.
    bool read_ahead() override;
    bool frame_repeated() override { return false; }

    // The source is exhausted and everything read was handed on.
    bool input_ended() const { return input_ended_; }
    // Drops the video from now on and reads one chunk.
    bool pump_audio_only();

    size_t video_feed_size = 0;

private:
    bool pump();
    size_t unconsumed_video() const { return video_buffer_.size() - video_offset_; }

    MvxSource source_;
    std::vector<uint8_t> chunk_;
    ProgramStreamDemuxer demux_;
    BlockPcmUnpacker audio_;
    mpeg2::Decoder decoder_;
    bool input_ended_ = false;
    bool video_enabled_ = true;
    std::vector<uint8_t> video_buffer_;
    size_t video_offset_ = 0;
    bool flush_pending_ = false;
};

}  // namespace tovik::movie
