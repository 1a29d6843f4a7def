// Arbitrary bytes as a mod audio file (WAV, or Ogg when they begin "OggS"):
// decoded whole and through the step-by-step clip decoder. Every outcome must
// be audio or a std::runtime_error.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "audio_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const auto audio = tovik::mods::decode_audio_file(bytes);
        if (audio.channels == 0 || audio.samples.size() % audio.channels != 0) std::abort();
    } catch (const std::runtime_error&) {
    }
    try {
        // A frame count keeps the clip small whatever length the file declares.
        auto d = tovik::mods::open_audio_source(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                                48000, 2, 4096, 1.0f);
        d->decode_until(1000);
        d->decode_until(5000);
        if (d->clip->samples.size() != 2 * 4096) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
