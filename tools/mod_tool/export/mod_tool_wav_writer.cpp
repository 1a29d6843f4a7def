#include "mod_tool_wav_writer.h"

#include "wav16.h"

namespace tovik::mod_tool {

std::vector<std::uint8_t> write_wav16(const audio::PcmClip& clip) {
    // Sizes are 32-bit in the header; a clip past them is beyond any mod
    // sound (the audio cap is 1 GiB), and wraps as the format itself would.
    const auto data_bytes = static_cast<std::uint32_t>(clip.samples.size() * 2);
    std::vector<std::uint8_t> out = audio::wav16_header(clip.rate, clip.channels, data_bytes);
    out.reserve(out.size() + clip.samples.size() * 2);
    for (const std::int16_t s : clip.samples) {
        const auto v = static_cast<std::uint16_t>(s);
        out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

}  // namespace tovik::mod_tool
