#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pcm_clip.h"

namespace tovik::mods {

// A decoded mod audio file yielding frames of interleaved floats (1.0 is full
// scale) in the file's channel order.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // True when the source will yield nothing more.
    virtual bool at_end() const = 0;
    // Appends frames to `out` and returns how many.
    virtual std::uint64_t read(std::vector<float>& out) = 0;

    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint64_t frames = 0;  // the length the source declares
};

struct DecodedAudio {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::vector<float> samples;
};

// A WAV or Ogg Vorbis source chosen by content; `bytes` must outlive it.
std::unique_ptr<AudioSource> make_audio_source(std::span<const std::uint8_t> bytes);

DecodedAudio read_whole_source(AudioSource& source);

// A looping sample's or stream's replacement is converted and allocated
// whole when it first plays: files longer than half an hour are refused for
// them (at 48 kHz stereo the clip would pass 345 MB).
inline constexpr std::uint64_t kLongestLoopingSeconds = 30 * 60;
// Throws "the file lasts <s> s, longer than the 1800 s a looping sound may
// last" for `frames` at `rate` past that length; a rate of 0 passes (the
// conversion refuses it with its own words).
void check_looping_length(std::uint64_t frames, std::uint32_t rate);
DecodedAudio decode_audio_file(std::span<const std::uint8_t> bytes);

// One frame of `from` channels to `to` channels: a mono target takes the mean,
// others take source channel min(i, from - 1).
void map_channels(const float* frame, std::uint32_t from, std::uint32_t to, float* target);

audio::PcmClip convert_to_clip(const DecodedAudio& audio, std::uint32_t rate,
                               std::uint32_t channels, std::optional<std::uint64_t> frames,
                               float gain);

// Converts a mod audio file into a clip step by step as playback needs frames.
class AudioClipDecoder {
public:
    void decode_until(std::uint64_t frames);
    std::uint32_t source_channels() const { return source->channels; }
    std::uint64_t source_frames() const { return source->frames; }
    std::uint32_t source_rate() const { return source->rate; }

    std::vector<std::uint8_t> bytes;
    std::unique_ptr<AudioSource> source;
    std::shared_ptr<audio::PcmClip> clip;
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    float gain = 1.0f;
    std::uint64_t output_frames = 0;
    std::uint64_t produced = 0;
    double step = 1.0;
    std::vector<float> buffer;
    std::uint64_t buffer_start = 0;
    std::vector<float> scratch;
};

// The decoder owns the bytes; its clip is allocated in full and still silent.
std::unique_ptr<AudioClipDecoder> open_audio_source(std::vector<std::uint8_t> bytes,
                                                    std::uint32_t rate, std::uint32_t channels,
                                                    std::optional<std::uint64_t> frames,
                                                    float gain);

}  // namespace tovik::mods
