// An MVX program stream over any bytes, pushed into the demuxer in pieces
// whose sizes the first byte chooses, the audio it splits off unpacked as it
// comes: refusals are "MVX: " and "MVX audio: " messages, and neither stage
// keeps or makes more than the input could hold.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there the
// files the movie tests build (video and block PCM in alternating packs,
// with stuffing, padding units and PTS), so the fuzzer starts from streams
// that demux.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mvx_demux.h"
#include "mvx_test_writer.h"

namespace {

bool mvx_message(const std::runtime_error& e, std::string_view prefix) {
    return std::string_view(e.what()).substr(0, prefix.size()) == prefix;
}

void write_seed(const std::filesystem::path& folder, const std::string& name,
                const std::vector<std::uint8_t>& bytes) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_seeds(const std::filesystem::path& folder) {
    using namespace tovik::test;
    std::filesystem::create_directories(folder);
    const Bytes video = {0, 0, 1, 0xB3, 0x02, 0x00, 0x10, 0x13, 0xFF, 0xFF, 0xE0, 0x18,
                         0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x40, 0, 0, 1, 0xB7};
    std::vector<std::int16_t> samples(2 * 256);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 97);
    for (const int interleave : {16, 512}) {
        Bytes audio = sshd_header(22050, interleave);
        const Bytes blocks = pcm_blocks(samples, interleave);
        audio.insert(audio.end(), blocks.begin(), blocks.end());
        write_seed(folder, "mvx-" + std::to_string(interleave), write_mvx(video, audio, 300));
    }
    // The first byte of every seed picks the piece size: one seed whole.
    Bytes whole = write_mvx(video, sshd_header(48000, 64, 1), 1000, 16);
    whole.insert(whole.begin(), 0);
    write_seed(folder, "mvx-mono", whole);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) write_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // 0 pushes the rest whole; otherwise pieces of 1 to 255 bytes.
    const std::size_t piece = data[0] == 0 ? size : data[0];
    const std::span<const std::uint8_t> stream(data + 1, size - 1);
    tovik::movie::ProgramStreamDemuxer demuxer;
    tovik::movie::BlockPcmUnpacker unpacker;
    std::size_t video = 0;
    std::size_t audio = 0;
    std::size_t samples = 0;
    bool audio_failed = false;
    std::vector<std::int16_t> taken;
    try {
        for (std::size_t at = 0; at < stream.size() && !demuxer.ended(); at += piece) {
            demuxer.push(stream.subspan(at, std::min(piece, stream.size() - at)));
            video += demuxer.video_bytes.size();
            audio += demuxer.audio_bytes.size();
            if (!audio_failed && !demuxer.audio_bytes.empty()) {
                try {
                    unpacker.push(demuxer.audio_bytes);
                    unpacker.take_samples(taken);
                    samples += taken.size();
                    taken.clear();
                } catch (const std::runtime_error& e) {
                    if (!mvx_message(e, "MVX audio: ")) __builtin_trap();
                    audio_failed = true;
                }
            }
            demuxer.video_bytes.clear();
            demuxer.audio_bytes.clear();
        }
    } catch (const std::runtime_error& e) {
        if (!mvx_message(e, "MVX: ")) __builtin_trap();
    }
    // Payloads are cut out of the input, never made up; samples are two
    // bytes each of the audio payload.
    if (video + audio > stream.size() || samples * 2 > audio) __builtin_trap();
    int rate = 0;
    int channels = 0;
    if (unpacker.audio_format(rate, channels) && channels <= 0) __builtin_trap();
    return 0;
}
