#pragma once
// Small MVX movies for the paced playback tests: one-macroblock pictures
// whose level tells their number, and a sound of the chosen rate.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "mpeg2_test_stream.h"
#include "mvx_movie.h"
#include "mvx_test_writer.h"

namespace tovik::test {

using movie::MovieFrame;
using movie::MvxMovie;

// `count` one-macroblock intra pictures; picture i is flat at 20 + 5 * i.
inline Bytes pictures(int count) {
    StreamBuilder stream;
    stream.sequence_header(16, 16).gop(true);
    for (int i = 0; i < count; ++i) {
        const int v = 20 + 5 * i;
        stream.picture(i, 1);
        SliceWriter slice;
        slice.increment(1).intra(1, {v, v, v, v}, v + 1, v + 2);
        stream.slice(0, slice.bits);
    }
    stream.end();
    return stream.bytes();
}

inline std::vector<int16_t> sound(size_t frames) {
    std::vector<int16_t> s(frames * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = int16_t(i % 3000);
    }
    return s;
}

inline Bytes audio_stream(const std::vector<int16_t>& samples, uint32_t rate) {
    Bytes a = sshd_header(rate, 0x10);
    const Bytes blocks = pcm_blocks(samples, 0x10);
    a.insert(a.end(), blocks.begin(), blocks.end());
    return a;
}

inline std::unique_ptr<MvxMovie> movie_over(const Bytes& file, size_t chunk) {
    auto bytes = std::make_shared<Bytes>(file);
    size_t at = 0;
    auto movie = std::make_unique<MvxMovie>(
        [bytes, at](std::span<uint8_t> out) mutable {
            const size_t n = std::min(out.size(), bytes->size() - at);
            std::copy_n(bytes->begin() + std::ptrdiff_t(at), n, out.begin());
            at += n;
            return n;
        },
        chunk);
    movie->video_feed_size = 2048;
    return movie;
}

// The number of the picture in out, from its level.
inline int64_t picture_of(const MovieFrame& f) {
    return (int64_t(f.y.at(0)) - 20) / 5;
}

}  // namespace tovik::test
