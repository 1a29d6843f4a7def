#pragma once
// The mod audio fixtures that make_mod_audio_fixtures.py writes: mod folders
// and Info-ZIP archives with WAV files from sox and Ogg Vorbis files from
// oggenc, named "<scenario>/<path inside the mods folder>", and the numpy
// model's results, named "model/<name>": QR-ADPCM blocks (".adpcm") or
// little-endian 16-bit samples (".pcm").

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::mod_audio_fixtures {

struct Blob {
    const char* name;
    const std::uint8_t* bytes;
    std::size_t size;
};

extern const Blob kBlobs[];
extern const std::size_t kBlobCount;

inline std::vector<std::uint8_t> blob(std::string_view name) {
    for (std::size_t i = 0; i < kBlobCount; ++i)
        if (name == kBlobs[i].name) return {kBlobs[i].bytes, kBlobs[i].bytes + kBlobs[i].size};
    throw std::out_of_range("no mod audio fixture " + std::string(name));
}

inline std::vector<std::int16_t> model_pcm(std::string_view name) {
    const std::vector<std::uint8_t> bytes = blob(name);
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return pcm;
}

}  // namespace tovik::mod_audio_fixtures
