// The readers against fixtures that a generator written in Python with struct
// makes on its own (sound_fixtures.py): QSN, VPK and SBlk files with their
// expected samples and sample tables, and one-byte mutants with the message
// each must raise.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sample_stream.h"
#include "sound_bank.h"
#include "sound_python.h"
#include "sound_test_errors.h"
#include "tovik_test_paths.h"

namespace tovik::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error, so a missing fixture shows up
// as a failed comparison later.
Bytes read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Renders samples as the text that the generator's .table file must match byte for byte: eight
// numbers, a space, the names joined by commas, and a newline. looping prints as 0 or 1, and a
// sample without names leaves the space at the end of its line.
std::string bank_table(const std::vector<BankSample>& samples) {
    std::string out;
    for (const BankSample& s : samples) {
        out += std::to_string(s.number) + " " + std::to_string(s.body_offset) + " " +
               std::to_string(s.block_count) + " " + std::to_string(s.looping) + " " +
               std::to_string(s.loop_start) + " " + std::to_string(s.note) + " " +
               std::to_string(s.fine_tune) + " " + std::to_string(s.rate) + " ";
        for (std::size_t i = 0; i < s.names.size(); ++i) out += (i ? "," : "") + s.names[i];
        out += "\n";
    }
    return out;
}

TEST(SoundFixturesPython, GeneratedFilesReadAsTheGeneratorSays) {
    std::ifstream script_file(TOVIK_SOUND_FIXTURES_SCRIPT);
    const std::string script(std::istreambuf_iterator<char>(script_file), {});
    if (script.empty()) GTEST_SKIP() << "the generator is not readable here";
    // The random number keeps test runs on the same machine from sharing a directory.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tovik_sound_fixtures_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const auto done = testing::run_python(script, dir.string());
    if (!done) {
        // GTEST_SKIP returns from the test, so the directory has to go first.
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no python3";
    }
    std::ifstream manifest(dir / "manifest.txt");
    int checked = 0;
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream words(line);
        std::string name, kind, verdict;
        // Each line holds a name, a kind and a verdict. What follows is the expected message after
        // "error", otherwise rate, channels and loop flag for streams.
        words >> name >> kind >> verdict;
        SCOPED_TRACE(name);
        const Bytes file = read_all(dir / (name + ".bin"));
        std::string rest;
        std::getline(words, rest);
        // getline starts right after the verdict, so the separating space is still there and would
        // spoil the comparison of messages.
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        ++checked;
        if (kind == "bank") {
            if (verdict == "error") {
                EXPECT_EQ(testing::error_of([&] { parse_bank_file(file); }), rest);
                continue;
            }
            const Bytes table = read_all(dir / (name + ".table"));
            EXPECT_EQ(bank_table(parse_bank_file(file)), std::string(table.begin(), table.end()));
            continue;
        }
        if (verdict == "error") {
            EXPECT_EQ(testing::error_of([&] { open_sample_stream(file); }), rest);
            continue;
        }
        std::istringstream numbers(rest);
        std::uint32_t rate = 0, channels = 0, loops = 0;
        numbers >> rate >> channels >> loops;
        const Bytes raw = read_all(dir / (name + ".pcm"));
        // The copy needs an even number of bytes in the .pcm file, with samples in the byte order
        // of the host.
        std::vector<std::int16_t> pcm(raw.size() / 2);
        std::memcpy(pcm.data(), raw.data(), raw.size());
        const PcmClip clip = open_sample_stream(file);
        EXPECT_EQ(clip.rate, rate);
        EXPECT_EQ(clip.channels, channels);
        EXPECT_EQ(clip.loops, loops != 0);
        EXPECT_EQ(clip.samples, pcm);
        if (kind != "vpk") continue;
        // The same file streamed chunk by chunk, through the ring when it is long.
        auto reader = [&file](std::uint64_t offset, std::uint64_t count) {
            if (offset >= file.size()) return Bytes{};
            const auto n = std::min<std::uint64_t>(count, file.size() - offset);
            return Bytes(file.begin() + offset, file.begin() + offset + n);
        };
        VpkStream s = make_stream_source(file, reader, true, file.size());
        // Ring-buffered beyond six chunks of frames, with a ring of four chunks.
        const std::uint64_t total = pcm.size() / channels;
        // Each channel's share of a chunk is made of 16-byte blocks that decode to 28 frames each.
        const std::uint64_t per_chunk = s.header.chunk_size / channels / 16 * 28;
        EXPECT_EQ(s.clip->ring_frames, total > 6 * per_chunk ? 4 * per_chunk : 0);
        if (name == "vpk_ring_stream") {
            // Four chunks of 3584 frames, each being 128 blocks or 2048 bytes per channel.
            EXPECT_EQ(s.clip->ring_frames, 14336u);
        }
        if (name == "vpk_ring_whole") {
            EXPECT_EQ(s.clip->ring_frames, 0u);
        }
        // Moves on by a third of a chunk, so that most requests end inside one; the lower bound of
        // 1 keeps the loop advancing when a third rounds down to 0.
        for (std::uint64_t want = 1; want <= total;
             want += std::max<std::uint64_t>(1, per_chunk / 3)) {
            s.decode_until(want);
            const std::uint64_t have = s.frames_decoded();
            // With a ring, older frames have been overwritten, so at most the last three of its
            // four chunks are compared. The test on have also keeps the unsigned subtraction from
            // wrapping.
            const std::uint64_t from =
                s.clip->ring_frames != 0 && have > 3 * per_chunk ? have - 3 * per_chunk : 0;
            for (std::uint64_t n = from; n < have; n += 97)
                for (std::uint32_t c = 0; c < channels; ++c)
                    ASSERT_EQ(s.clip->sample_at(n, c), pcm[n * channels + c]) << n;
        }
    }
    // Without this, a missing or cut manifest would pass with nothing compared.
    EXPECT_GE(checked, 30);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tovik::audio
