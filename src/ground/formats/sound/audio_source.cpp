/*
 * Turns a WAV or Ogg Vorbis file held in memory into 16-bit PCM clips at a requested rate and
 * channel count. The leading bytes pick a reader, and either reader yields interleaved floats.
 * From there the data takes one of two paths: convert_to_clip works on a fully decoded file, while
 * open_audio_source prepares a decoder whose decode_until does the same work in steps as frames
 * are asked for. Both paths map channels first, then resample by linear interpolation, through the
 * same helpers. Input that cannot be used throws std::runtime_error.
 */
#include "audio_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ogg_vorbis.h"

namespace tovik::mods {
namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Bytes are combined one by one, so neither the pointer's alignment nor the host's byte order
// matters.
std::uint32_t le16(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
}

std::uint32_t le32(const std::uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

// RIFF WAVE: integer PCM of 8 to 32 bits and IEEE floats, read in place.
class WavSource : public AudioSource {
public:
    explicit WavSource(std::span<const std::uint8_t> bytes) {
        if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
            std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
            fail("WAV: not a RIFF WAVE file");
        const std::uint64_t size = bytes.size();
        std::uint32_t align = 0;
        bool have_data = false;
        if (size >= 20) {
            // Offsets are 64-bit, so adding a 32-bit chunk size cannot wrap. A later fmt or data
            // chunk replaces an earlier one.
            for (std::uint64_t e = 12; e + 8 <= size;) {
                const std::uint8_t* chunk = bytes.data() + e;
                const std::uint64_t s = le32(chunk + 4);
                // A chunk that claims more than the file holds is cut to what is there: in a
                // 144-byte file, a data chunk at 36 that declares 1000 bytes gets 144 - 36 - 8 =
                // 100.
                const std::uint64_t usable = std::min(s, size - e - 8);
                if (std::memcmp(chunk, "fmt ", 4) == 0) {
                    // The fields below reach chunk + 23, which is 16 bytes past the 8-byte chunk
                    // header.
                    if (usable < 16) fail("WAV: short fmt chunk");
                    format = le16(chunk + 8);
                    channels = le16(chunk + 10);
                    rate = le32(chunk + 12);
                    align = le16(chunk + 20);
                    bits = le16(chunk + 22);
                    // 0xFFFE marks the extensible layout, where the actual format code is the
                    // first two bytes of the subformat GUID, 24 bytes into the chunk body.
                    if (format == 0xFFFE) {
                        if (usable < 26) fail("WAV: short extensible fmt chunk");
                        format = le16(chunk + 32);
                    }
                } else if (std::memcmp(chunk, "data", 4) == 0) {
                    data = chunk + 8;
                    data_bytes = usable;
                    have_data = true;
                }
                // Chunks are padded to an even length, so a 5-byte body advances 14 bytes. The
                // declared size is used here, so a chunk running past the end also ends the walk.
                e += 8 + s + (s & 1);
            }
        }
        // Zero doubles as the mark for no fmt chunk seen.
        if (format == 0) fail("WAV: no fmt chunk");
        if (!have_data) fail("WAV: no data chunk");
        if (channels == 0 || rate == 0) fail("WAV: no channels or rate");
        const bool supported =
            (format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
            (format == 3 && (bits == 32 || bits == 64));
        if (!supported)
            fail("WAV: unsupported sample format " + std::to_string(format) + " / " +
                 std::to_string(bits) + " bit");
        // This also guarantees a nonzero divisor below, since channels is nonzero and bits is at
        // least 8. Stereo 16-bit needs 2 * 2 = 4.
        if (align != channels * (bits / 8)) fail("WAV: bad block alignment");
        // A partial block at the end is dropped: 1003 bytes in blocks of 4 give 250 frames.
        frames = data_bytes / align;
    }

    bool at_end() const override { return position >= frames; }

    // Yields at most 4096 frames per call, appended after what `out` already holds. At the end n
    // is 0 and nothing changes.
    std::uint64_t read(std::vector<float>& out) override {
        const std::uint64_t n = std::min<std::uint64_t>(4096, frames - position);
        const std::uint64_t count = n * channels;
        const std::size_t at = out.size();
        out.resize(at + count);
        const std::uint32_t width = bits / 8;
        const std::uint8_t* p = data + position * channels * width;
        float* o = out.data() + at;
        for (std::uint64_t i = 0; i < count; ++i, p += width) {
            if (format == 1 && bits == 8) {
                // 8-bit WAV samples are unsigned around 128: 0 becomes -1.0 and 255 becomes
                // 127/128.
                o[i] = static_cast<float>(static_cast<int>(p[0]) - 128) * 0x1p-7f;
            } else if (format == 1 && bits == 16) {
                o[i] = static_cast<float>(static_cast<std::int16_t>(le16(p))) * 0x1p-15f;
            } else if (format == 1 && bits == 24) {
                // Shifting up to the top byte and back down extends the sign: FF FF FF becomes
                // 0xFFFFFF00, then -1.
                const std::int32_t v =
                    static_cast<std::int32_t>((le16(p) | std::uint32_t{p[2]} << 16) << 8) >> 8;
                o[i] = static_cast<float>(v) * 0x1p-23f;
            } else if (format == 1) {
                // The product is taken in double because a float cannot hold every 32-bit integer;
                // it is rounded once, by the cast.
                o[i] = static_cast<float>(static_cast<std::int32_t>(le32(p)) * 0x1p-31);
            } else if (bits == 32) {
                // Copied bytewise because p need not be aligned. Float samples may exceed 1.0
                // here; store_frame clamps them.
                std::memcpy(&o[i], p, 4);
            } else {
                double d;
                std::memcpy(&d, p, 8);
                o[i] = static_cast<float>(d);
            }
        }
        position += n;
        return n;
    }

    std::uint32_t format = 0;
    std::uint32_t bits = 0;
    // Points into the caller's bytes, not owned.
    const std::uint8_t* data = nullptr;
    std::uint64_t data_bytes = 0;
    // Counted in frames, not bytes or samples.
    std::uint64_t position = 0;
};

// Where output frame j reads the source: frames i0 and i1 and the weight of i1.
struct SourcePoint {
    std::uint64_t i0, i1;
    float f;
};

// Needs n of at least 1, since n - 1 would wrap. From 24000 to 48000 Hz the step is 0.5, so j = 3
// gives p = 1.5: frames 1 and 2, weight 0.5. Past the last frame both indices clamp to it, so the
// last frame is held.
SourcePoint source_point(std::uint64_t j, bool same_rate, double step, std::uint64_t n) {
    const double p = same_rate ? static_cast<double>(j) : static_cast<double>(j) * step;
    const std::uint64_t i0 = std::min(n - 1, static_cast<std::uint64_t>(p));
    return {i0, std::min(n - 1, i0 + 1), static_cast<float>(p - static_cast<double>(i0))};
}

// Blends two frames, applies the gain and rounds to the nearest integer. The clamp is needed even
// at unit gain: 1.0 scales to 32768, one above the largest 16-bit value.
void store_frame(const float* a, const float* b, float f, std::uint32_t channels, float gain,
                 std::int16_t* out) {
    for (std::uint32_t c = 0; c < channels; ++c) {
        const float v = (1.0f - f) * a[c] + f * b[c];
        const long s = std::lroundf(v * gain * 32768.0f);
        out[c] = static_cast<std::int16_t>(std::clamp<long>(s, -32768, 32767));
    }
}

// Rounds to the nearest frame: 10 frames from 44100 to 48000 Hz give (480000 + 22050) / 44100 =
// 11.
std::uint64_t converted_frames(std::uint64_t n, std::uint32_t from, std::uint32_t to) {
    if (from == to) return n;
    return (n * to + from / 2) / from;
}

}  // namespace

std::unique_ptr<AudioSource> make_audio_source(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) fail("not a WAV or Ogg Vorbis file");
    if (std::memcmp(bytes.data(), "OggS", 4) == 0) return std::make_unique<OggVorbisSource>(bytes);
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0)
        return std::make_unique<WavSource>(bytes);
    fail("not a WAV or Ogg Vorbis file");
}

DecodedAudio read_whole_source(AudioSource& source) {
    DecodedAudio audio;
    audio.rate = source.rate;
    audio.channels = source.channels;
    // The declared length comes from the file: reserve it only up to a bound,
    // so a header that claims far more than it holds costs nothing up front.
    audio.samples.reserve(std::min<std::uint64_t>(std::uint64_t{source.channels} * source.frames,
                                                  std::uint64_t{1} << 26));
    while (!source.at_end()) source.read(audio.samples);
    return audio;
}

// The limit itself passes: at 48000 Hz that is 86,400,000 frames, and one more throws.
void check_looping_length(std::uint64_t frames, std::uint32_t rate) {
    if (rate == 0 || frames <= kLongestLoopingSeconds * rate) return;
    char seconds[48];
    std::snprintf(seconds, sizeof seconds, "%.2f",
                  static_cast<double>(frames) / static_cast<double>(rate));
    throw std::runtime_error(std::string("the file lasts ") + seconds + " s, longer than the " +
                             std::to_string(kLongestLoopingSeconds) +
                             " s a looping sound may last");
}

DecodedAudio decode_audio_file(std::span<const std::uint8_t> bytes) {
    return read_whole_source(*make_audio_source(bytes));
}

// Needs `from` of at least 1. Stereo to six channels repeats the right one: sources 0, 1, 1, 1, 1,
// 1.
void map_channels(const float* frame, std::uint32_t from, std::uint32_t to, float* target) {
    if (to == 1) {
        float sum = 0.0f;
        for (std::uint32_t c = 0; c < from; ++c) sum += frame[c];
        target[0] = sum / static_cast<float>(from);
        return;
    }
    for (std::uint32_t c = 0; c < to; ++c) target[c] = frame[std::min(c, from - 1)];
}

// `frames` fixes the clip's length: a smaller value than the converted length cuts the sound, a
// larger one leaves silence at the end. Without it the clip is as long as the converted sound.
audio::PcmClip convert_to_clip(const DecodedAudio& audio, std::uint32_t rate,
                               std::uint32_t channels, std::optional<std::uint64_t> frames,
                               float gain) {
    if (audio.rate == 0 || audio.channels == 0 || rate == 0 || channels == 0)
        fail("audio: no channels or rate");
    const std::uint64_t n = audio.samples.size() / audio.channels;
    const std::uint64_t e = converted_frames(n, audio.rate, rate);
    const std::uint64_t f = frames.value_or(e);
    audio::PcmClip clip;
    clip.rate = rate;
    clip.channels = channels;
    clip.samples.assign(f * channels, 0);
    // Leaves an all-silent clip, and keeps source_point from being called with no frames.
    if (n == 0) return clip;
    std::vector<float> mapped(n * channels);
    for (std::uint64_t i = 0; i < n; ++i)
        map_channels(&audio.samples[i * audio.channels], audio.channels, channels,
                     &mapped[i * channels]);
    const bool same = audio.rate == rate;
    const double step = static_cast<double>(audio.rate) / rate;
    const std::uint64_t count = std::min(e, f);
    for (std::uint64_t j = 0; j < count; ++j) {
        const SourcePoint s = source_point(j, same, step, n);
        store_frame(&mapped[s.i0 * channels], &mapped[s.i1 * channels], s.f, channels, gain,
                    &clip.samples[j * channels]);
    }
    return clip;
}

std::unique_ptr<AudioClipDecoder> open_audio_source(std::vector<std::uint8_t> bytes,
                                                    std::uint32_t rate, std::uint32_t channels,
                                                    std::optional<std::uint64_t> frames,
                                                    float gain) {
    if (rate == 0 || channels == 0) fail("audio: no channels or rate");
    auto d = std::make_unique<AudioClipDecoder>();
    // The bytes must be in their final place before the source is made, because a WAV source keeps
    // pointers into them.
    d->bytes = std::move(bytes);
    d->source = make_audio_source(d->bytes);
    if (d->source->channels == 0 || d->source->rate == 0) fail("audio: no channels or rate");
    d->rate = rate;
    d->channels = channels;
    d->gain = gain;
    const std::uint64_t n = d->source->frames;
    const std::uint64_t e = converted_frames(n, d->source->rate, rate);
    const std::uint64_t f = frames.value_or(e);
    // Zero for an empty source, so decode_until never reaches source_point with n = 0.
    d->output_frames = n == 0 ? 0 : std::min(e, f);
    d->step = static_cast<double>(d->source->rate) / rate;
    d->clip = std::make_shared<audio::PcmClip>();
    d->clip->rate = rate;
    d->clip->channels = channels;
    d->clip->samples.assign(f * channels, 0);
    return d;
}

// Fills the clip up to `frames`, continuing where the last call stopped; asking for frames already
// produced writes nothing. The clip is written in place and never resized here.
void AudioClipDecoder::decode_until(std::uint64_t frames) {
    const std::uint64_t target = std::min(output_frames, frames);
    const std::uint64_t n = source->frames;
    const bool same = source->rate == rate;
    const std::uint32_t from = source->channels;
    while (produced < target) {
        const SourcePoint s = source_point(produced, same, step, n);
        // i1 is never below i0, so having it buffered means both are. The loop repeats because one
        // read may yield too few frames, or none while an Ogg source is still skipping its start.
        while (s.i1 >= buffer_start + buffer.size() / channels) {
            if (source->at_end()) fail("audio: the file ended before its declared length");
            scratch.clear();
            const std::uint64_t got = source->read(scratch);
            const std::size_t at = buffer.size();
            buffer.resize(at + got * channels);
            for (std::uint64_t i = 0; i < got; ++i)
                map_channels(&scratch[i * from], from, channels, &buffer[at + i * channels]);
        }
        // Indices are relative to buffer_start. It never passes the next output frame's i0, and i0
        // does not fall as `produced` grows, so the subtraction cannot wrap.
        store_frame(&buffer[(s.i0 - buffer_start) * channels],
                    &buffer[(s.i1 - buffer_start) * channels], s.f, channels, gain,
                    &clip->samples[produced * channels]);
        ++produced;
    }
    if (produced < output_frames) {
        // Drop the source frames no later output frame can need.
        const std::uint64_t keep = source_point(produced, same, step, n).i0;
        if (keep > buffer_start) {
            // When downsampling, the next frame needed may lie beyond everything buffered, so the
            // drop is capped at the buffer's length.
            const std::uint64_t drop =
                std::min<std::uint64_t>(keep - buffer_start, buffer.size() / channels);
            buffer.erase(buffer.begin(),
                         buffer.begin() + static_cast<std::ptrdiff_t>(drop * channels));
            buffer_start += drop;
        }
    }
}

}  // namespace tovik::mods
