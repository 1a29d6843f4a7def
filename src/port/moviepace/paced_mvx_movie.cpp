/*
 * Chooses on each call whether to decode, skip or hold a picture, using the frames the sink
 * reports as played. Decoding also yields sound, which pump_audio passes to the sink while staged_
 * holds and to fallback_audio_ otherwise. Once staged_ is false it stays so, and each later call
 * decodes one picture.
 */
#include "paced_mvx_movie.h"

#include <algorithm>
#include <utility>

namespace tovik::movie {

namespace {

constexpr double kPicturesPerSecond = 30000.0 / 1001.0;
constexpr uint64_t kQueueAheadFrames = 48000;
constexpr int kMaxReadsPerCall = 16;
constexpr int kMaxDecodesPerCall = 4;

}  // namespace

PacedMvxMovie::PacedMvxMovie(std::unique_ptr<MvxMovie> movie, MovieAudioSink* sink)
    : movie_(std::move(movie)), sink_(sink) {}

bool PacedMvxMovie::audio_format(int& rate, int& channels) {
    return movie_->audio_format(rate, channels);
}

void PacedMvxMovie::take_audio(std::vector<int16_t>& out) {
    out.insert(out.end(), fallback_audio_.begin(), fallback_audio_.end());
    fallback_audio_.clear();
}

void PacedMvxMovie::pump_audio() {
    std::vector<int16_t> chunk;
    movie_->take_audio(chunk);
    if (chunk.empty() && pending_audio_.empty()) {
        return;
    }
    int rate = 0;
    int channels = 0;
    if (!movie_->audio_format(rate, channels)) {
        // Sound that arrives before its format is known waits here, and is put in front of later
        // sound so that the order is kept.
        pending_audio_.insert(pending_audio_.end(), chunk.begin(), chunk.end());
        return;
    }
    if (rate != 48000 || channels != 2) {
        staged_ = false;
    }
    chunk.insert(chunk.begin(), pending_audio_.begin(), pending_audio_.end());
    pending_audio_.clear();
    if (staged_ && !sink_->failed()) {
        sink_->push_samples(std::move(chunk));
    } else {
        fallback_audio_.insert(fallback_audio_.end(), chunk.begin(), chunk.end());
    }
}

void PacedMvxMovie::finish_once() {
    if (!finish_sent_) {
        // Both the end of the input and a failed decode lead here, so the flag lets only the first
        // reach the sink.
        finish_sent_ = true;
        sink_->finish();
    }
}

bool PacedMvxMovie::decode(MovieFrame& out) {
    const bool ok = movie_->next_frame(out);
    pump_audio();
    if (!ok) {
        ended_ = true;
        finish_once();
    }
    return ok;
}

bool PacedMvxMovie::next_frame(MovieFrame& out) {
    held_ = false;
    if (staged_ && !sink_->failed()) {
        // Reads ahead until the sink holds 48000 frames, with a cap on the reads so that one call
        // stays short.
        for (int i = 0; i < kMaxReadsPerCall && staged_ &&
                        sink_->queued_frames() < kQueueAheadFrames && movie_->read_ahead();
             ++i) {
            pump_audio();
        }
        if (movie_->input_ended()) {
            finish_once();
        }
    }
    if (first_) {
        // The first picture is shown without waiting for sound and is not counted in delivered_.
        first_ = false;
        const bool ok = decode(out);
        int rate = 0;
        int channels = 0;
        if (!movie_->audio_format(rate, channels)) {
            staged_ = false;  // no sound header by the first picture: play unpaced
        }
        return ok;
    }
    // The sink starts on the second call, after the first picture has been handed out.
    if (!sink_started_) {
        sink_started_ = true;
        sink_->start();
    }
    const bool live = staged_ && !sink_->failed();
    if (ended_) {
        if (live && !sink_->drained()) {
            held_ = true;  // the last picture stays while the sound finishes
            return true;
        }
        return false;
    }
    if (!live) {
        const bool ok = decode(out);
        if (ok) {
            ++delivered_;
        }
        return ok;
    }
    if (!sink_->started()) {
        held_ = true;
        return true;
    }
    // 48000 played frames give 29.97, cut to a target of 29 pictures.
    uint64_t target = uint64_t(double(sink_->played_frames()) * kPicturesPerSecond / 48000.0);
    if (sink_->drained()) {
        // With the sound played out the clock stands still, so each call moves on by one picture.
        target = std::max(target, delivered_ + 1);
    }
    if (delivered_ >= target) {
        held_ = true;
        return true;
    }
    MovieFrame frame;
    // With 10 delivered and a target of 17, this call decodes four, out keeps the last of them,
    // and the remaining three wait for the next call.
    for (int i = 0; i < kMaxDecodesPerCall && delivered_ < target; ++i) {
        if (!decode(frame)) {
            // out keeps the last picture delivered; when this call delivered
            // none, say so, or the owner would count the old one as new.
            held_ = i == 0;
            return true;
        }
        out = std::move(frame);
        ++delivered_;
    }
    return true;
}

}  // namespace tovik::movie
