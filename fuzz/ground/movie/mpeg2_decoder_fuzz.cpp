// Feeds arbitrary bytes to the MPEG-2 decoder, cut into pieces whose sizes
// the first byte chooses, then finishes and takes every frame. Every outcome
// must be frames or a std::runtime_error; a crash, a read outside a buffer,
// a hang or another exception type is a fault. Frames must match their size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "mpeg2_decoder.h"

namespace {

void check(const tovik::movie::MovieFrame& frame) {
    const auto w = static_cast<size_t>(frame.width);
    const auto h = static_cast<size_t>(frame.height);
    const size_t chroma = ((w + 1) / 2) * ((h + 1) / 2);
    if (frame.y.size() != w * h || frame.cb.size() != chroma || frame.cr.size() != chroma) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t piece = 1 + data[0] % 64;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    tovik::mpeg2::Decoder decoder;
    tovik::movie::MovieFrame frame;
    try {
        for (size_t at = 0; at < bytes.size(); at += piece) {
            decoder.push(bytes.subspan(at, std::min(piece, bytes.size() - at)));
            while (decoder.take_frame(frame)) {
                check(frame);
            }
        }
        decoder.finish();
    } catch (const std::runtime_error&) {
    }
    while (decoder.take_frame(frame)) {
        check(frame);
    }
    return 0;
}
