/*
 * Runs a movie decoder on a worker thread and passes its pictures and sound to a consumer through
 * buffers guarded by one mutex and one condition variable. The constructor blocks until the worker
 * has opened the file or failed. The worker then reads pictures into a bounded queue and sends
 * sound through a linear resampler into one sample buffer, sleeping when neither is wanted.
 * pop_frame and take_sound drain those buffers and wake it. Both streams are timed from the first
 * picture, so no sound is read until that picture has arrived or the pictures have ended.
 */
#include "mod_platform_reader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace tovik::mods {

namespace {

constexpr std::uint64_t kOutputRate = 48000;
// Consumed source frames kept before the float buffer is compacted.
constexpr std::uint64_t kCompactAfter = 4096;
// How far past the latest queued picture sound is decoded unasked.
constexpr double kSoundLead = 0.5;
// Pictures the consumer gave back, kept for the decoder to fill again.
constexpr std::size_t kModPlatformReaderSpareFrames = 2;

}  // namespace

// lroundf of a float: the nearest integer, halves away from zero. The
// addition is made in double, where it is exact for every float in range.
long round_half_away(float value) {
    const double v = value;
    return v >= 0 ? static_cast<long>(v + 0.5) : -static_cast<long>(-v + 0.5);
}

// The source position is rebuilt from `made` on every call, so no rounding error builds up from
// block to block. At a rate of 24000, output frame 3 starts at 72000 / 48000 = source frame 1 with
// remainder 24000, halfway to frame 2.
void resample_to_48k(SoundTo48k& state, std::vector<std::int16_t>& out) {
    out.clear();
    const std::uint64_t end = state.first + state.frames.size() / 2;
    const std::uint64_t r = state.rate;
    if (r == 0) {
        return;
    }
    // Output frame k reads source frame i = k * r / 48000 at the fraction
    // (k * r mod 48000) / 48000; both are stepped instead of divided.
    std::uint64_t i = state.made * r / kOutputRate;
    std::uint64_t remainder = state.made * r % kOutputRate;
    if (i < end) {
        out.reserve(static_cast<std::size_t>((end - i) * kOutputRate / r + 2) * 2);
    }
    const float* frames = state.frames.data();
    for (;;) {
        if (i >= end || (i + 1 >= end && !state.source_ended)) {
            break;
        }
        const float f = static_cast<float>(remainder) / static_cast<float>(kOutputRate);
        const float* x = frames + (i - state.first) * 2;
        // Only an ended source gets here without a successor; the last frame is then blended with
        // itself, which holds its value.
        const float* y = i + 1 < end ? x + 2 : x;
        for (int c = 0; c < 2; ++c) {
            const float value = std::clamp(x[c] + (y[c] - x[c]) * f, -32768.0f, 32767.0f);
            out.push_back(static_cast<std::int16_t>(round_half_away(value)));
        }
        ++state.made;
        remainder += r;
        // A loop, because a rate above 48000 can pass several source frames per output frame: at
        // 96000 each step moves i by two.
        while (remainder >= kOutputRate) {
            remainder -= kOutputRate;
            ++i;
        }
    }
    // i can step past `end` at high rates, so the drop is limited to frames that are held. `first`
    // must advance by exactly the number erased, or (i - first) * 2 would index the wrong samples
    // on the next call.
    if (state.first + kCompactAfter < i) {
        const std::uint64_t drop = std::min(end, i) - state.first;
        state.frames.erase(state.frames.begin(),
                           state.frames.begin() + static_cast<std::ptrdiff_t>(drop * 2));
        state.first += drop;
    }
}

PlatformReader::PlatformReader(const movie::PlatformMovieBackend& backend, movie::MovieFile file,
                               std::uint64_t max_frames)
    : max_frames_(std::max<std::uint64_t>(max_frames, 1)), backend_name_(backend.name) {
    // The closure holds its own copy of the backend and owns the file, so the worker does not
    // depend on the caller's arguments. It starts in the body, when all members it uses are
    // constructed.
    thread_ = std::thread([this, backend, moved = std::move(file)]() mutable {
        platform_thread(backend, std::move(moved));
    });
    std::string failure;
    {
        std::unique_lock hold(mutex_);
        changed_.wait(hold, [this] { return opened_; });
        failure = open_error_;
    }
    // No destructor runs for an object whose constructor throws, and destroying a joinable
    // std::thread ends the program, so the worker is joined first. It returns right after
    // reporting a failed open, so this join is short.
    if (!failure.empty()) {
        thread_.join();
        throw std::runtime_error(failure);
    }
}

PlatformReader::~PlatformReader() {
    {
        // Setting the flag under the mutex keeps the worker from testing its condition just before
        // the change and then sleeping through the notification.
        const std::lock_guard hold(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool PlatformReader::pop_frame(movie::MovieFrame& frame, double& seconds) {
    std::unique_lock hold(mutex_);
    // Pictures still queued when decoding ends are handed out first; an empty queue after this
    // wait means the end.
    changed_.wait(hold, [this] { return !queue_.empty() || frames_ended_; });
    if (queue_.empty()) {
        return false;
    }
    // The caller's previous picture is overwritten anyway: its buffers go
    // back to the decoder instead of fresh memory for every picture.
    if (frame.y.capacity() != 0 && spare_.size() < kModPlatformReaderSpareFrames) {
        spare_.push_back(std::move(frame));
    }
    frame = std::move(queue_.front().first);
    seconds = queue_.front().second;
    queue_.pop_front();
    hold.unlock();
    changed_.notify_all();
    return true;
}

std::uint64_t PlatformReader::take_sound(std::uint64_t from, std::uint64_t to,
                                         std::vector<std::int16_t>& out) {
    if (from >= to) {
        return 0;
    }
    std::unique_lock hold(mutex_);
    // Raising wanted_ lets the worker decode beyond its usual lead. Without it, a request further
    // ahead than that would wait on a sleeping worker.
    wanted_ = std::max(wanted_, to);
    changed_.notify_all();
    changed_.wait(hold, [this, to] { return produced_ >= to || sound_ended_; });
    // Frames below buffer_base_ are gone, so an older start is moved up: with a base of 1000, a
    // request for 800 to 1200 appends at most the 200 frames from 1000 on.
    from = std::max(from, buffer_base_);
    const std::uint64_t limit = std::min(produced_, to);
    if (from >= limit) {
        return 0;
    }
    const auto at = [this](std::uint64_t frame) {
        return sound_.begin() + static_cast<std::ptrdiff_t>((frame - buffer_base_) * 2);
    };
    out.insert(out.end(), at(from), at(limit));
    // Everything before `limit` goes, including frames before `from` that were never copied, so
    // requests have to move forward in time.
    sound_.erase(sound_.begin(), at(limit));
    buffer_base_ = limit;
    return limit - from;
}

std::string PlatformReader::error_text() {
    const std::lock_guard hold(mutex_);
    return decode_error_;
}

void PlatformReader::platform_thread(movie::PlatformMovieBackend backend, movie::MovieFile file) {
    std::unique_ptr<movie::PlatformMovieDecoder> decoder;
    try {
        if (!backend.open) {
            throw std::runtime_error(backend.name + " opens nothing");
        }
        decoder = backend.open(std::move(file));
        if (!decoder) {
            throw std::runtime_error(backend.name + " did not open it");
        }
        const movie::PlatformMovieInfo info = decoder->info();
        if (info.width < 1 || info.height < 1 || info.width > kPlatformMaxWidth ||
            info.height > kPlatformMaxHeight) {
            throw std::runtime_error("its pictures are " + std::to_string(info.width) + "x" +
                                     std::to_string(info.height) +
                                     ", past the 1920x1152 the front end shows");
        }
        {
            const std::lock_guard hold(mutex_);
            info_ = info;
            // Sound that lacks a rate or a channel count is marked as ended at once. take_sound
            // then does not wait for it, and decode never reaches its division by the channel
            // count.
            if (info_.sound_rate < 1 || info_.sound_channels < 1) {
                info_.sound_rate = 0;
                info_.sound_channels = 0;
                sound_ended_ = true;
            }
            opened_ = true;
        }
        changed_.notify_all();
    } catch (const std::exception& e) {
        decoder.reset();
        {
            const std::lock_guard hold(mutex_);
            open_error_ = e.what();
            // The constructor reads an empty text as success, so a failure must leave some text.
            if (open_error_.empty()) {
                open_error_ = "it could not be opened";
            }
            opened_ = true;
        }
        changed_.notify_all();
        return;
    }

    try {
        decode(*decoder);
    } catch (const std::exception& e) {
        const std::lock_guard hold(mutex_);
        if (decode_error_.empty()) {
            decode_error_ = e.what();
        }
    }
    // The decoder goes on this thread, which made it.
    decoder.reset();
    {
        // Reached after a stop or an exception too; the end flags release a consumer that is still
        // waiting in pop_frame or take_sound.
        const std::lock_guard hold(mutex_);
        frames_ended_ = true;
        sound_ended_ = true;
    }
    changed_.notify_all();
}

void PlatformReader::decode(movie::PlatformMovieDecoder& decoder) {
    bool first_frame_seen = false;
    double time_base = 0.0;
    bool first_sound_seen = false;
    std::uint64_t skip = 0;
    SoundTo48k resampler;
    resampler.rate = info_.sound_rate;
    const std::uint32_t channels = info_.sound_channels;
    std::vector<std::int16_t> samples;
    std::vector<std::int16_t> scratch;
    movie::MovieFrame frame;

    for (;;) {
        bool want_frame = false;
        {
            std::unique_lock hold(mutex_);
            bool want_sound = false;
            // With the latest picture at 2.0 s, sound is wanted until (2.0 + 0.5) * 48000 = 120000
            // frames are produced, or up to wanted_ if that is more. Once both streams have ended
            // nothing is wanted, and the thread sleeps here until stop_.
            changed_.wait(hold, [&] {
                want_frame = !frames_ended_ && queue_.size() < max_frames_;
                const double ahead = std::max(latest_time_ + kSoundLead, 0.0) * kOutputRate;
                want_sound =
                    !sound_ended_ && (first_frame_seen || frames_ended_) &&
                    std::max(wanted_, static_cast<std::uint64_t>(std::floor(ahead))) > produced_;
                return stop_ || want_frame || want_sound;
            });
            if (stop_) {
                return;
            }
        }

        // Pictures come before sound, one read per round. The decoder is called without the mutex,
        // so the consumer can take what is ready meanwhile.
        if (want_frame) {
            double t = 0.0;
            const bool got = decoder.read_picture(frame, t);
            {
                const std::lock_guard hold(mutex_);
                if (!got) {
                    frames_ended_ = true;
                    if (decode_error_.empty()) {
                        decode_error_ = decoder.error();
                    }
                } else {
                    if (!first_frame_seen) {
                        first_frame_seen = true;
                        time_base = t;
                    }
                    t -= time_base;
                    latest_time_ = std::max(latest_time_, t);
                    queue_.emplace_back(std::move(frame), t);
                    frame = movie::MovieFrame{};
                    if (!spare_.empty()) {
                        frame = std::move(spare_.back());
                        spare_.pop_back();
                    }
                }
            }
            changed_.notify_all();
            continue;
        }

        samples.clear();
        double ts = 0.0;
        const bool got = decoder.read_sound(samples, ts);
        std::uint64_t pad = 0;
        if (!got) {
            resampler.source_ended = true;
        } else {
            if (!first_sound_seen) {
                first_sound_seen = true;
                // Sound starting 0.25 s after the first picture gets 12000 frames of silence in
                // front. Sound starting 0.25 s before it loses its opening, counted in source
                // frames: 11025 at a rate of 44100.
                const double d = ts - time_base;
                if (d > 0) {
                    pad = static_cast<std::uint64_t>(std::llround(d * kOutputRate));
                } else {
                    skip = static_cast<std::uint64_t>(
                        std::llround(-d * static_cast<double>(info_.sound_rate)));
                }
            }
            const std::size_t count = samples.size() / channels;
            for (std::size_t n = 0; n < count; ++n) {
                // `skip` lives outside the loop, since the part to drop can span several blocks.
                if (skip > 0) {
                    --skip;
                    continue;
                }
                const std::int16_t* source = &samples[n * channels];
                resampler.frames.push_back(source[0]);
                // Mono is doubled to both sides; channels after the second are ignored.
                resampler.frames.push_back(channels > 1 ? source[1] : source[0]);
            }
        }
        resample_to_48k(resampler, scratch);
        {
            const std::lock_guard hold(mutex_);
            sound_.insert(sound_.end(), pad * 2, 0);
            produced_ += pad;
            sound_.insert(sound_.end(), scratch.begin(), scratch.end());
            produced_ += scratch.size() / 2;
            // The end is flagged under the same lock that adds the last samples, so a waiting
            // take_sound cannot see the end without them.
            if (resampler.source_ended) {
                sound_ended_ = true;
                if (decode_error_.empty()) {
                    decode_error_ = decoder.error();
                }
            }
        }
        changed_.notify_all();
    }
}

}  // namespace tovik::mods
