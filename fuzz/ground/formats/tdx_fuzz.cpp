// Whole TDX files through the decoder, and the same bytes as a HOG member
// whose frames may run past its listed length.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "tdx_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovik::ByteSpan bytes(data, size);
    try {
        const tovik::Texture t = tovik::decode_tdx(bytes);
        if (t.rgba.size() != std::size_t(t.width) * t.height * 4) std::abort();
        for (std::size_t i = 0; i < t.mips.size(); ++i)
            if (t.mips[i].size() != std::size_t(t.width >> (i + 1)) * (t.height >> (i + 1)) * 4)
                std::abort();
        if (t.frames.size() + 1 != t.frame_count) std::abort();
    } catch (const std::runtime_error&) {
    }
    if (size >= 2) {
        const std::uint64_t length = data[0] % size;
        const std::uint64_t positions[] = {0, length, data[1]};
        try {
            const std::vector<std::uint8_t> member =
                tovik::tdx_member_bytes(bytes, 0, length, positions);
            if (member.size() < length || member.size() > size) std::abort();
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
