/*
 * Drives a movie from its byte source to pictures and samples. pump reads a chunk, sends it
 * through the demuxer, and hands audio to the unpacker and video either to the decoder or to
 * video_buffer_. next_frame asks the decoder first and feeds or reads more when no picture is
 * ready. read_ahead and pump_audio_only use the same pump, so audio gathers on all these paths
 * until take_audio collects it.
 */
#include "mvx_movie.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tovik::movie {

namespace {

constexpr size_t kCompactVideoAfter = 1048576;
constexpr size_t kReadAheadLimit = 8388608;

}  // namespace

MvxSource stream_source(std::istream& stream, size_t offset, size_t size) {
    size_t position = 0;
    return [&stream, offset, size, position](std::span<uint8_t> out) mutable -> size_t {
        const size_t n = std::min(size - position, out.size());
        if (n == 0) {
            return 0;
        }
        // A fail bit left on the stream by an earlier user would make the seek and the read fail.
        stream.clear();
        stream.seekg(std::streamoff(offset + position));
        stream.read(reinterpret_cast<char*>(out.data()), std::streamsize(n));
        if (!stream || size_t(stream.gcount()) != n) {
            throw std::runtime_error("MVX: short read");
        }
        position += n;
        return n;
    };
}

MvxMovie::MvxMovie(MvxSource source, size_t chunk_size) : source_(std::move(source)) {
    // An empty span can only yield 0 bytes, which pump would take for the end of the input.
    if (chunk_size == 0) {
        throw std::runtime_error("MVX: zero read chunk");
    }
    chunk_.assign(chunk_size, 0);
}

bool MvxMovie::pump() {
    if (input_ended_) {
        return false;
    }
    const size_t n = source_(chunk_);
    if (n > 0) {
        demux_.push(std::span<const uint8_t>(chunk_.data(), std::min(n, chunk_.size())));
    }
    if (video_enabled_) {
        if (video_feed_size != 0) {
            if (video_offset_ >= video_buffer_.size()) {
                video_buffer_.clear();
                video_offset_ = 0;
            } else if (video_offset_ >= kCompactVideoAfter) {
                video_buffer_.erase(video_buffer_.begin(),
                                    video_buffer_.begin() + std::ptrdiff_t(video_offset_));
                video_offset_ = 0;
            }
            video_buffer_.insert(video_buffer_.end(), demux_.video_bytes.begin(),
                                 demux_.video_bytes.end());
        } else {
            decoder_.push(demux_.video_bytes);
        }
    }
    demux_.video_bytes.clear();
    audio_.push(demux_.audio_bytes);
    demux_.audio_bytes.clear();
    if (n > 0 && !demux_.ended()) {
        return true;
    }
    if (n > 0) {
        // Only zero padding may follow the end code; read it all so that a
        // stray byte is still noticed.
        size_t more;
        while ((more = source_(chunk_)) > 0) {
            demux_.push(std::span<const uint8_t>(chunk_.data(), std::min(more, chunk_.size())));
        }
    }
    if (!demux_.ended()) {
        throw std::runtime_error("MVX: no program end code");
    }
    if (video_enabled_) {
        if (video_feed_size != 0) {
            // Bytes may still wait in video_buffer_, so finish is left to next_frame, which calls
            // it once they are all fed.
            flush_pending_ = true;
        } else {
            decoder_.finish();
        }
    }
    input_ended_ = true;
    return true;
}

bool MvxMovie::next_frame(MovieFrame& out) {
    for (;;) {
        if (decoder_.take_frame(out)) {
            return true;
        }
        if (video_feed_size != 0 && unconsumed_video() > 0) {
            // With 10000 bytes waiting and a feed size of 4096, the passes push 4096, 4096 and
            // 1808, trying for a frame after each.
            const size_t n = std::min(unconsumed_video(), video_feed_size);
            decoder_.push(std::span<const uint8_t>(video_buffer_.data() + video_offset_, n));
            video_offset_ += n;
        } else if (flush_pending_) {
            flush_pending_ = false;
            decoder_.finish();
        } else if (input_ended_) {
            return false;
        } else {
            pump();
        }
    }
}

bool MvxMovie::read_ahead() {
    // The limit is tested before the read, so one chunk may carry the buffer past it.
    if (input_ended_ || !video_enabled_ || video_feed_size == 0 ||
        unconsumed_video() >= kReadAheadLimit) {
        return false;
    }
    return pump();
}

bool MvxMovie::pump_audio_only() {
    // Nothing in this class sets the flag back, so read_ahead returns false from then on.
    video_enabled_ = false;
    return pump();
}

bool MvxMovie::audio_format(int& rate, int& channels) {
    return audio_.audio_format(rate, channels);
}

void MvxMovie::take_audio(std::vector<int16_t>& out) {
    audio_.take_samples(out);
}

}  // namespace tovik::movie
