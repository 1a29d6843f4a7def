#pragma once
// Writes small MVX files for the movie tests: program stream packs carrying
// a video elementary stream and the SShd/SSbd block-interleaved PCM.

#include "binary_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tovik::test {

using Bytes = std::vector<uint8_t>;

// The 40-byte audio header.
inline Bytes sshd_header(uint32_t rate, int32_t interleave, uint32_t channels = 2,
                         uint32_t data_size = 0) {
    Bytes h = {'S', 'S', 'h', 'd'};
    append_u32(h, 24);
    append_u32(h, 1);
    append_u32(h, rate);
    append_u32(h, channels);
    append_u32(h, uint32_t(interleave));
    append_u32(h, 0);
    append_u32(h, 0);
    h.insert(h.end(), {'S', 'S', 'b', 'd'});
    append_u32(h, data_size);
    return h;
}

// Interleaved stereo samples as whole blocks of `interleave` bytes a channel
// (the sample count is cut to whole blocks).
inline Bytes pcm_blocks(const std::vector<int16_t>& samples, int interleave) {
    const size_t per_block = size_t(interleave) / 2;  // samples a channel
    const size_t frames = samples.size() / 2 / per_block * per_block;
    Bytes out;
    for (size_t f = 0; f < frames; f += per_block) {
        for (size_t c = 0; c < 2; ++c) {
            for (size_t i = 0; i < per_block; ++i) {
                const uint16_t s = uint16_t(samples[2 * (f + i) + c]);
                out.push_back(uint8_t(s));
                out.push_back(uint8_t(s >> 8));
            }
        }
    }
    return out;
}

inline Bytes pack_header(int stuffing = 0) {
    Bytes p = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, uint8_t(0xF8 | stuffing)};
    p.insert(p.end(), size_t(stuffing), 0xFF);
    return p;
}

inline Bytes skipped_unit(uint8_t id, size_t length) {
    Bytes u = {0, 0, 1, id, uint8_t(length >> 8), uint8_t(length)};
    u.insert(u.end(), length, id == 0xBE ? 0xFF : 0x12);
    return u;
}

// One PES packet; with pts the header carries a 5-byte PTS.
inline Bytes pes(uint8_t id, const uint8_t* payload, size_t size, bool pts, bool audio) {
    const size_t header = pts ? 5 : 0;
    const size_t length = 3 + header + (audio ? 4 : 0) + size;
    Bytes u = {0,
               0,
               1,
               id,
               uint8_t(length >> 8),
               uint8_t(length),
               0x81,
               uint8_t(pts ? 0x80 : 0),
               uint8_t(header)};
    if (pts) {
        u.insert(u.end(), {0x21, 0x00, 0x01, 0x00, 0x01});
    }
    if (audio) {
        u.insert(u.end(), {0xFF, 0xA0, 0x00, 0x00});
    }
    u.insert(u.end(), payload, payload + size);
    return u;
}

// A whole MVX file: packs alternating video and audio payload pieces, with a
// system header in the first pack, stuffing, padding units, PES with and
// without PTS, the end code and `trailing_zeros` zero bytes.
inline Bytes write_mvx(const Bytes& video, const Bytes& audio_stream, size_t piece = 2000,
                       size_t trailing_zeros = 0, bool end_code = true) {
    Bytes out;
    size_t v = 0;
    size_t a = 0;
    int pack = 0;
    auto append = [&](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
    while (v < video.size() || a < audio_stream.size()) {
        append(pack_header(pack % 8));
        if (pack == 0) {
            append(skipped_unit(0xBB, 12));
        }
        if (v < video.size()) {
            const size_t n = std::min(piece, video.size() - v);
            append(pes(0xE0, video.data() + v, n, pack % 3 == 0, false));
            v += n;
        }
        if (a < audio_stream.size()) {
            const size_t n = std::min(piece / 2, audio_stream.size() - a);
            append(pes(0xBD, audio_stream.data() + a, n, pack % 2 == 0, true));
            a += n;
        }
        if (pack % 4 == 1) {
            append(skipped_unit(0xBE, 30));
        }
        ++pack;
    }
    if (end_code) {
        append({0, 0, 1, 0xB9});
    }
    out.insert(out.end(), trailing_zeros, 0);
    return out;
}

}  // namespace tovik::test
