#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tovik::audio::interop {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the temporary folder, removed at destruction.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs a shell command line; returns its exit status and standard output.
int run(const std::string& command, std::string* output = nullptr);
bool have_tool(const std::string& name);
std::string quoted(const std::filesystem::path& p);
Bytes read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const Bytes& bytes);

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
