/*
 * Joins a picture source with at most one sound source and paces them by counting calls of
 * next_frame. The constructor picks the sources and sets the flags that later calls branch on. For
 * MPEG-2 and platform files the call number decides which picture is due, and the held picture is
 * repeated or passed over to match; MVX and disc pictures simply advance one per call. take_audio
 * turns the same count into a total of sample frames and appends what is still owed, except that
 * an MVX file's own sound passes straight through.
 */
#include "mod_movie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "mod_file_source.h"
#include "mod_resolve.h"
#include "platform_movie_backend.h"

namespace tovik::mods {

namespace {

constexpr std::uint64_t kQueuedFrames = 4;
constexpr std::uint64_t kMpeg2ReadSize = 65536;
constexpr std::size_t kMvxReadSize = 262144;
constexpr std::size_t kMvxVideoFeed = 2048;
constexpr int kOutputRate = 48000;
constexpr float kFourThirds = 4.0f / 3.0f;

bool near(float value, float target) {
    return std::fabs(value - target) <= 0.01f;
}

// The last path component in UTF-8, so that a name the narrow code page
// cannot spell still reaches the log.
std::string name_of(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Rounds and then limits to the 16-bit range, so that a loud gain saturates instead of wrapping:
// 30000 at 1.5 is 45000 and comes out as 32767.
std::int16_t scaled(std::int16_t sample, float gain) {
    const long value = std::lroundf(static_cast<float>(sample) * gain);
    return static_cast<std::int16_t>(std::clamp<long>(value, -32768, 32767));
}

}  // namespace

std::string lower_extension(const std::filesystem::path& path) {
    const std::u8string extension = path.filename().extension().u8string();
    return lower_ascii(std::string(extension.begin(), extension.end()));
}

// Cuts at the last dot of the text itself, so a bare ".mp4" counts here although lower_extension
// gives "" for it.
bool is_platform_movie_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string extension = lower_ascii(name.substr(dot));
    return extension == ".mp4" || extension == ".m4v" || extension == ".mov";
}

std::string platform_decoder_missing(const std::filesystem::path& picture) {
    return "this platform has no " + lower_extension(picture) +
           " movie decoder (research/MODDING.md \"Platform movie decoders\")";
}

std::string aspect_name(float aspect) {
    if (near(aspect, kFourThirds)) {
        return "4:3";
    }
    if (near(aspect, 16.0f / 9.0f)) {
        return "16:9";
    }
    return printed("%.2f:1", aspect);
}

ModMovie::ModMovie(const MovieReplacement& replacement, const DiscMovieOpener& open_disc_movie) {
    // This gain is for the picture file's own sound. A separate sound file gets its volume when it
    // is opened below, and take_audio does not scale it again.
    gain_ = replacement.volume;
    if (replacement.picture.empty()) {
        // The opener may be an empty function, which would throw if called, so it is tested first.
        picture_movie_ = open_disc_movie ? open_disc_movie() : nullptr;
        if (!picture_movie_) {
            throw std::runtime_error("the disc has no movie " + replacement.name);
        }
        gain_ = 1.0f;
    } else {
        picture_name_ = name_of(replacement.picture);
        if (lower_extension(replacement.picture) == ".mvx") {
            ModFileSource source = mod_file_source(replacement.picture);
            picture_movie_ = std::make_unique<movie::MvxMovie>(
                [source](std::span<std::uint8_t> out) -> std::size_t {
                    return static_cast<std::size_t>(source(out));
                },
                kMvxReadSize);
            picture_movie_->video_feed_size = kMvxVideoFeed;
            mvx_sound_ = replacement.sound.empty();
        } else if (is_platform_movie_name(picture_name_)) {
            const movie::PlatformMovieBackend* backend = movie::platform_movie_backend();
            if (backend == nullptr) {
                throw std::runtime_error(platform_decoder_missing(replacement.picture));
            }
            platform_reader_ = std::make_unique<PlatformReader>(
                *backend, mod_movie_file(replacement.picture), kQueuedFrames);
            const float a = platform_reader_->info().aspect;
            // Zero stands for both 4:3 and an unknown shape; only another ratio, such as 1.78, is
            // kept.
            aspect_ = a > 0.0f && !near(a, kFourThirds) ? a : 0.0f;
            // The file's own sound is used only when no sound file is given and the file reports a
            // usable rate and channel count. Otherwise the disc movie may supply the sound.
            platform_sound_ = replacement.sound.empty() &&
                              platform_reader_->info().sound_rate >= 1 &&
                              platform_reader_->info().sound_channels >= 1;
        } else {
            mpeg2_reader_ = std::make_unique<Mpeg2Reader>(mod_file_source(replacement.picture),
                                                          kQueuedFrames, kMpeg2ReadSize);
        }
    }
    if (replacement.sound.empty()) {
        if (mpeg2_reader_ || (platform_reader_ && !platform_sound_)) {
            // A second disc movie opened for its sound track alone. A null result is no error
            // here: the replacement plays silently.
            sound_movie_ = open_disc_movie ? open_disc_movie() : nullptr;
        }
        return;
    }
    sound_name_ = name_of(replacement.sound);
    sound_stream_ = open_audio_source(read_mod_file(replacement.sound, kModAudioCap), kOutputRate,
                                      2, std::nullopt, replacement.volume);
}

ModMovie::~ModMovie() = default;

// An empty error means the stream ended normally, and nothing is logged. The count is held_index_
// + 1, the pictures taken from the reader so far, including those passed over.
void ModMovie::end_with(const std::string& error, bool with_count) {
    if (!error.empty()) {
        if (with_count) {
            mods_log("movie picture " + picture_name_ + ": " + error + " after " +
                     std::to_string(held_index_ + 1) + " picture(s); the movie ends there");
        } else {
            mods_log("movie picture " + picture_name_ + ": " + error + "; the movie ends");
        }
    }
    ended_ = true;
}

bool ModMovie::next_frame(movie::MovieFrame& frame) {
    if (ended_) {
        return false;
    }
    // n starts at 0 for the first picture. calls_ is also the clock for take_audio, so it must
    // advance once per call even when the picture repeats.
    const std::uint64_t n = calls_++;
    if (mpeg2_reader_) {
        return next_mpeg2_frame(n, frame);
    }
    if (platform_reader_) {
        return next_platform_frame(n, frame);
    }
    if (!picture_movie_->next_frame(frame)) {
        ended_ = true;
        return false;
    }
    return true;
}

bool ModMovie::next_mpeg2_frame(std::uint64_t n, movie::MovieFrame& frame) {
    if (n == 0) {
        // describe() may already have fetched the header.
        if (!sequence_.valid) {
            sequence_ = mpeg2_reader_->wait_info();
        }
        if (!sequence_.valid) {
            // A stream without a usable header always says why.
            mods_log("movie picture " + picture_name_ + ": " + mpeg2_reader_->error_text() +
                     "; the movie ends");
            ended_ = true;
            return false;
        }
        const float a = sequence_display_aspect(sequence_);
        aspect_ = near(a, kFourThirds) ? 0.0f : a;
    }
    // The index of the picture due at call n, rounded down. At 24 pictures a second, calls 0 to 5
    // give 0, 0, 1, 2, 3, 4, so the first picture shows twice. It is worked out from n each time
    // in whole numbers, so rounding does not add up over a long movie.
    const std::int64_t target =
        static_cast<std::int64_t>(n * static_cast<std::uint64_t>(sequence_.rate_numerator) * 1001 /
                                  (static_cast<std::uint64_t>(sequence_.rate_denominator) * 30000));
    // held_index_ starts at -1, so the first call pops one picture. No turn of the loop repeats
    // the held picture; several turns drop those in between, as a 60 fps stream does.
    while (held_index_ < target) {
        if (!mpeg2_reader_->pop_frame(held_frame_)) {
            end_with(mpeg2_reader_->error_text(), true);
            return false;
        }
        ++held_index_;
    }
    frame = held_frame_;
    return true;
}

bool ModMovie::next_platform_frame(std::uint64_t n, movie::MovieFrame& frame) {
    if (n == 0) {
        double first_time = 0.0;
        if (!platform_reader_->pop_frame(held_frame_, first_time)) {
            end_with(platform_reader_->error_text(), false);
            return false;
        }
        // The first picture counts as shown from time zero, whatever time stamp it came with.
        held_time_ = 0.0;
        held_index_ = 0;
    }
    // The time of call n in seconds plus half a millisecond, so that a slightly late stamp still
    // counts. Call 1 falls at 0.03337, and a picture stamped 0.0334 is shown then rather than one
    // call later.
    const double c = static_cast<double>(n) * 1001.0 / 30000.0 + 0.0005;
    for (;;) {
        // A picture's time is known only once it is popped, so one that is not yet due waits in
        // lookahead_frame_ for a later call.
        if (!lookahead_present_ && !source_exhausted_) {
            if (platform_reader_->pop_frame(lookahead_frame_, lookahead_time_)) {
                lookahead_present_ = true;
            } else {
                source_exhausted_ = true;
            }
        }
        if (!lookahead_present_ || lookahead_time_ > c) {
            break;
        }
        last_duration_ = lookahead_time_ - held_time_;
        // The old held picture moves into the lookahead slot, where the next pop writes over it.
        // When several pictures are due in one call, only the last is shown.
        std::swap(held_frame_, lookahead_frame_);
        held_time_ = lookahead_time_;
        ++held_index_;
        lookahead_present_ = false;
    }
    if (source_exhausted_ && !lookahead_present_) {
        // The last picture stays for as long as the one before it did, or 1/30 second if it was
        // the only one. At 25 fps with the last stamp at 0.96 it lasts until 1.00, so call 29
        // still shows it and call 30 ends the movie.
        const double d = last_duration_ > 0.0 ? last_duration_ : 1.0 / 30.0;
        if (c >= held_time_ + d) {
            end_with(platform_reader_->error_text(), true);
            return false;
        }
    }
    frame = held_frame_;
    return true;
}

// Sound from a platform file or a sound file is reported as 48000 Hz stereo, whatever the file
// holds; MVX and disc sound report their own format. False means there is no sound source.
bool ModMovie::audio_format(int& rate, int& channels) {
    if (mvx_sound_) {
        return picture_movie_->audio_format(rate, channels);
    }
    if (!platform_sound_) {
        if (sound_movie_) {
            return sound_movie_->audio_format(rate, channels);
        }
        if (!sound_stream_) {
            return false;
        }
    }
    rate = kOutputRate;
    channels = 2;
    return true;
}

// Starts at the first sample just appended, because the caller's buffer may still hold earlier
// samples that must not be scaled twice.
void ModMovie::scale_new(std::vector<std::int16_t>& out, std::size_t from) const {
    if (gain_ == 1.0f) {
        return;
    }
    for (std::size_t i = from; i < out.size(); ++i) {
        out[i] = scaled(out[i], gain_);
    }
}

void ModMovie::take_audio(std::vector<std::int16_t>& out) {
    const std::size_t first_new = out.size();
    if (mvx_sound_) {
        picture_movie_->take_audio(out);
        scale_new(out, first_new);
        return;
    }
    if (picture_movie_) {
        // Nobody plays the picture movie's own sound: drop it so its queue
        // does not grow.
        std::vector<std::int16_t> dropped;
        picture_movie_->take_audio(dropped);
    }
    if (ended_ || calls_ == 0) {
        return;
    }
    // The sample frames due since the start: 48000 * 1001 / 30000, or 1601.6 a call. Taking the
    // total each time keeps the fraction: one call gives 1601, two give 3203 and five give 8008.
    const std::uint64_t n = calls_ * 48048000 / 30000;
    if (platform_sound_) {
        delivered_ += platform_reader_->take_sound(delivered_, n, out);
        scale_new(out, first_new);
    } else if (sound_stream_) {
        const std::uint64_t available = sound_stream_->clip->frames();
        // A sound file shorter than the pictures runs out here, and nothing more is appended.
        const std::uint64_t m = std::min(available, n);
        if (delivered_ < m) {
            // Samples up to m must be decoded before they are copied. Positions count stereo
            // frames, hence the factor of 2 into the samples.
            sound_stream_->decode_until(m);
            const std::vector<std::int16_t>& samples = sound_stream_->clip->samples;
            out.insert(out.end(), samples.begin() + static_cast<std::ptrdiff_t>(delivered_ * 2),
                       samples.begin() + static_cast<std::ptrdiff_t>(m * 2));
            delivered_ = m;
        }
    } else if (sound_movie_) {
        int rate = kOutputRate;
        int channels = 2;
        // Pumps the disc movie until the queue covers what is due or its track ends. What is left
        // over stays in disc_sound_ for the next call.
        while (disc_sound_.size() / static_cast<std::uint64_t>(channels) + delivered_ < n) {
            const bool more = sound_movie_->pump_audio_only();
            sound_movie_->take_audio(disc_sound_);
            sound_movie_->audio_format(rate, channels);
            // The channel count is a divisor in the loop test and below, so it must not be zero.
            if (channels < 1) {
                channels = 2;
            }
            if (!more) {
                break;
            }
        }
        const std::uint64_t per_frame = static_cast<std::uint64_t>(channels);
        // The inner min keeps the unsigned subtraction from wrapping once delivered_ has reached
        // n. With 3000 stereo frames queued, none delivered and 1601 due, 1601 go out and 1399
        // stay.
        const std::uint64_t k =
            std::min<std::uint64_t>(disc_sound_.size() / per_frame, n - std::min(delivered_, n));
        const auto end = disc_sound_.begin() + static_cast<std::ptrdiff_t>(k * per_frame);
        out.insert(out.end(), disc_sound_.begin(), end);
        disc_sound_.erase(disc_sound_.begin(), end);
        delivered_ += k;
    }
}

std::string ModMovie::describe() {
    std::string picture;
    if (mpeg2_reader_) {
        if (!sequence_.valid) {
            // Kept in sequence_, so the first next_frame does not ask again.
            sequence_ = mpeg2_reader_->wait_info();
        }
        picture = picture_name_;
        if (sequence_.valid) {
            picture += " " + std::to_string(sequence_.width) + "x" +
                       std::to_string(sequence_.height) + " " +
                       printed("%.3f", static_cast<double>(sequence_.rate_numerator) /
                                           sequence_.rate_denominator) +
                       " fps " + aspect_name(sequence_display_aspect(sequence_));
        } else {
            picture += " (" + mpeg2_reader_->error_text() + ")";
        }
    } else if (platform_reader_) {
        const movie::PlatformMovieInfo& info = platform_reader_->info();
        picture = picture_name_ + " " + std::to_string(info.width) + "x" +
                  std::to_string(info.height) + " " + info.picture_codec;
        if (info.frames_per_second > 0) {
            picture += printed(" %.3f fps", info.frames_per_second);
        }
        picture += " " + aspect_name(info.aspect > 0 ? info.aspect : kFourThirds);
        picture += " (" + platform_reader_->backend_name() + ")";
    } else if (!picture_name_.empty()) {
        picture = picture_name_ + " (MVX)";
    } else {
        picture = "the disc's";
    }

    const std::string gain_text =
        gain_ != 1.0f ? " at " + std::to_string(std::lround(gain_ * 100.0f)) + "%" : "";
    std::string sound;
    if (sound_stream_) {
        sound = sound_name_ + gain_text;
    } else if (mvx_sound_) {
        sound = picture_name_ + "'s own";
    } else if (platform_sound_) {
        const movie::PlatformMovieInfo& info = platform_reader_->info();
        sound = picture_name_ + "'s own (" + info.sound_codec + " " +
                std::to_string(info.sound_rate) + " Hz x" + std::to_string(info.sound_channels) +
                ")" + gain_text;
    } else if (sound_movie_) {
        sound = "the disc's";
    } else {
        sound = "none";
    }
    return "picture " + picture + ", sound " + sound;
}

}  // namespace tovik::mods
