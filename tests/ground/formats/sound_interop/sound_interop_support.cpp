/*
 * Builds the interop tests' inputs and reference results: a WAV written field by field in memory,
 * a check that a command can be found, and a whole-file decode by libvorbisfile. Tests write the
 * WAV to disk, let an outside encoder turn it into Ogg Vorbis, and compare their own decode with
 * the PeerDecode returned here.
 */
#include "sound_interop_support.h"
#include "binary_writer.h"

#include <vorbis/vorbisfile.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace tovik::audio::interop {

bool have_tool(const std::string& name) {
    return run("command -v " + name) == 0;
}

Bytes signal_wav(std::uint32_t rate, std::uint32_t channels, std::uint64_t frames,
                 std::uint32_t seed) {
    Bytes b;
    auto u32 = [&](std::uint32_t v) { append_u32(b, v); };
    auto u16 = [&](std::uint32_t v) { append_u16(b, static_cast<std::uint16_t>(v)); };
    const auto data = static_cast<std::uint32_t>(frames * channels * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the first 8 bytes of the file: 36 bytes of headers follow them,
    // then the data. 100 mono frames give data = 200 and a size of 236.
    u32(36 + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(data);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 0.02);
    for (std::uint64_t i = 0; i < frames; ++i)
        for (std::uint32_t c = 0; c < channels; ++c) {
            const double t = static_cast<double>(i) / rate;
            const double v = 0.4 * std::sin(2 * M_PI * (220.0 * (c + 1)) * t) +
                             0.2 * std::sin(2 * M_PI * (1250.0 + 310.0 * c) * t + c) + noise(rng);
            u16(static_cast<std::uint16_t>(
                static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32000))));
        }
    return b;
}

PeerDecode vorbisfile_decode(const std::filesystem::path& file) {
    PeerDecode d;
    OggVorbis_File vf;
    if (ov_fopen(file.c_str(), &vf) != 0) throw std::runtime_error("libvorbisfile cannot open");
    const vorbis_info* info = ov_info(&vf, -1);
    d.rate = static_cast<std::uint32_t>(info->rate);
    d.channels = static_cast<std::uint32_t>(info->channels);
    d.total = ov_pcm_total(&vf, -1);
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        // Zero is the end of the stream and a negative value an error; both end the loop with the
        // samples read so far.
        if (n <= 0) break;
        // libvorbisfile hands out one array per channel, valid until the next read, so they are
        // interleaved here at once.
        for (long i = 0; i < n; ++i)
            for (std::uint32_t c = 0; c < d.channels; ++c) d.samples.push_back(pcm[c][i]);
    }
    ov_clear(&vf);
    return d;
}

}  // namespace tovik::audio::interop
