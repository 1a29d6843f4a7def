#pragma once

#include <cstdint>
#include <filesystem>

#include <string>
#include <vector>
#include "interop_support.h"

namespace tovik::audio::interop {

using test::Bytes;
using test::quoted;
using test::read_file;
using test::write_file;

// A scratch folder and a shell command, as the codec interop tests have them.
using ScratchDir = test::InteropTempDir;
inline int run(const std::string& command) {
    return test::run_command(command + " >/dev/null").status;
}

// Runs a shell command line; true when it exits with 0.
bool have_tool(const std::string& name);

// A 16-bit PCM WAV of a test signal: per channel a different pair of sines
// with a little noise, `frames` long.
Bytes signal_wav(std::uint32_t rate, std::uint32_t channels, std::uint64_t frames,
                 std::uint32_t seed = 1);

// libvorbisfile's float output of a file and its ov_pcm_total.
struct PeerDecode {
    std::uint32_t rate = 0, channels = 0;
    std::int64_t total = 0;
    std::vector<float> samples;  // interleaved
};
PeerDecode vorbisfile_decode(const std::filesystem::path& file);

}  // namespace tovik::audio::interop
