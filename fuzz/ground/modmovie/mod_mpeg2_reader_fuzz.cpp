// A mod's bare MPEG-2 video file over any bytes, through the decode-ahead
// reader as a mod movie plays it: the first byte picks how many bytes each
// read of the source hands over (a short read is the file's end, as for a
// failing file), the information is waited for and every frame taken. The
// reader's thread ends by itself with or without a failure text; what it
// publishes is one of the stream's own codes, and every frame holds its
// planes whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "mod_mpeg2_reader.h"
#include "movie_frame.h"

namespace {

[[noreturn]] void finding(const char* what, long long a, long long b) {
    std::fprintf(stderr, "%s (%lld, %lld)\n", what, a, b);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // 0: every read fills the buffer; otherwise at most 1 to 255 x 64 bytes.
    const std::size_t chunk = data[0] == 0 ? SIZE_MAX : std::size_t{data[0]} * 64;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    std::size_t at = 0;
    tovik::mods::ModFileSource source = [file, chunk, &at](std::span<std::uint8_t> out) -> std::uint64_t {
        const std::size_t n = std::min({out.size(), chunk, file.size() - at});
        if (n != 0) std::memcpy(out.data(), file.data() + at, n);
        at += n;
        return n;
    };
    tovik::mods::Mpeg2Reader reader(std::move(source), 2, 4096);
    const tovik::mods::Mpeg2SequenceInfo info = reader.wait_info();
    if (info.valid) {
        if (info.width <= 0 || info.height <= 0 || info.aspect_code < 1 || info.aspect_code > 4 ||
            info.frame_rate_code < 1 || info.frame_rate_code > 8 || info.rate_numerator <= 0 ||
            info.rate_denominator <= 0)
            finding("published information out of its codes", info.aspect_code, info.frame_rate_code);
    }
    tovik::movie::MovieFrame frame;
    std::size_t frames = 0;
    while (reader.pop_frame(frame)) {
        if (!info.valid || frame.width <= 0 || frame.height <= 0)
            finding("a frame without valid information or size", frame.width, frame.height);
        const std::size_t luma = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
        if (frame.y.size() < luma || frame.cb.size() < luma / 4 || frame.cr.size() < luma / 4)
            finding("a frame with short planes", static_cast<long long>(luma),
                    static_cast<long long>(frame.y.size()));
        if (reader.queued_frames() > 2)
            finding("more frames queued than the bound", static_cast<long long>(reader.queued_frames()), 2);
        ++frames;
    }
    if (!info.valid && reader.error_text().empty()) finding("no information and no failure", frames, 0);
    return 0;
}
