// The sound host's mod audio beside the same work without mods: loading a
// bank whose 40 samples a mod replaces a second time (the replacement cache
// holds), and the render chunk while a 10-minute replacement of a looping
// stream decodes as it plays.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "game_sound_manager.h"
#include "mod_set.h"
#include "plain_iso_writer.h"
#include "sound_host_fixture.h"
#include "sound_library_keys.h"
#include "sound_trm_host.h"

namespace {

namespace lib = tovik::sound_library;

// Builds a whole WAV file in memory: a 44-byte header, then mono 16-bit PCM samples of a sine that
// repeats every 97 frames.
std::vector<std::uint8_t> mono_wav(std::uint32_t rate, std::uint32_t frames) {
    std::vector<std::uint8_t> out;
    const auto u16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the 8 bytes of its own chunk header, so 20,000 frames give 36 +
    // 40,000 = 40,036.
    u32(36 + frames * 2);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    // Format tag 1 is PCM and the next 1 is the channel count. The byte rate and the 2-byte block
    // size below assume one channel of 16 bits, so these fields have to change together.
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i)
        u16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * i / 97.0))));
    return out;
}

// The fixture disc, written once, with the mod files beside it.
struct Disc {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tovik_sound_mod_bench";
    std::string image;
    std::map<std::string, tovik::Extent> extents;
    Disc() {
        std::filesystem::create_directories(dir);
        const auto bytes =
            tovik::shost_test::write_plain_iso(tovik::shost_test::sound_disc_files(), extents);
        image.assign(bytes.begin(), bytes.end());
        // The literal length must follow the frame count: 44 + 20,000 * 2 = 40,044 bytes. The
        // temporary vector lives until the end of the statement, so its data stays valid during
        // the write.
        std::ofstream(dir / "sample.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(mono_wav(44100, 20000).data()), 40044);
        const std::vector<std::uint8_t> long_file = mono_wav(22050, 22050 * 600);
        std::ofstream(dir / "long.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(long_file.data()),
                   static_cast<std::streamsize>(long_file.size()));
    }
    std::uint32_t sector(const std::string& path) const {
        return static_cast<std::uint32_t>(extents.at(path).offset / 2048);
    }
};

// Built on the first call and shared afterwards, so the image and the ten-minute WAV are made once
// per process.
const Disc& disc() {
    static const Disc d;
    return d;
}

struct Host {
    // The declaration order matters: the image is built on the stream, and the host on the image
    // and the mixer. The stream holds its own copy of the disc bytes, so no read position is
    // shared between hosts.
    std::istringstream stream{disc().image};
    tovik::DiscImage image{stream, disc().image.size()};
    tovik::audio::Mixer mixer;
    tovik::SoundTrmHost host{image, {"TEST", 0, 15, 0}, mixer};
    tovik::GameSoundHog table(const char* path) {
        tovik::GameSoundHog request;
        request.path = path;
        return host.hog_member_table(request);
    }
};

void install(bool with_mods) {
    if (!with_mods) {
        tovik::mods::install_mod_set(nullptr);
        return;
    }
    auto set = std::make_shared<tovik::mods::ModSet>();
    set->mods.push_back({});
    // The entries below store the address of this element, so the mod has to be in the set before
    // them.
    set->mods[0].name = "BENCH";
    for (int i = 0; i < 40; ++i)
        set->sound_entries["GAMEDATA/TEST/ARMS.HOG/WEPS.BNK/" + std::to_string(i)] = {
            disc().dir / "sample.wav", &set->mods[0], {}};
    set->sound_entries["GAMEDATA/TEST/STREAMS.HOG/SONG.QSN"] = {
        disc().dir / "long.wav", &set->mods[0], {}};
    tovik::mods::install_mod_set(set, [](const std::string&) {});
}

void BM_BankLoadAgain(benchmark::State& state) {
    install(state.range(0) != 0);
    Host h;
    const tovik::GameSoundHog arms = h.table("GAMEDATA\\TEST\\ARMS.HOG");
    const std::vector<std::uint32_t> weps = {arms.first_sector,
                                             arms.header_size + arms.member_offsets.at(1)};
    // An untimed first load, so that the timed loads repeat one already done.
    h.host.call_sound_library(lib::kLoadBank, weps);
    // Without this check, keys that matched nothing would quietly time an unmodded load under the
    // modded label.
    if (h.host.voices().overlays().size() != (state.range(0) != 0 ? 40u : 0u)) {
        state.SkipWithError("the mod set did not replace the bank's 40 samples");
        return;
    }
    tovik::GameSoundManager manager(&h.host);
    h.host.attach_manager(&manager);
    for (auto _ : state) {
        const std::uint32_t head = h.host.call_sound_library(lib::kLoadBank, weps);
        // Only the load is timed. Unloading, syncing and taking the messages happen with the clock
        // stopped, and put the bank out again before the next load.
        state.PauseTiming();
        if (head == 0) state.SkipWithError("the bank was not loaded");
        h.host.call_sound_library(lib::kUnloadBank, {head});
        h.host.call_sound_library(lib::kSync, {});
        h.host.take_messages();
        state.ResumeTiming();
    }
    install(false);
}
BENCHMARK(BM_BankLoadAgain)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RenderChunkWhileDecoding(benchmark::State& state) {
    install(state.range(0) != 0);
    Host h;
    h.table("GAMEDATA\\TEST\\STREAMS.HOG");
    // The stream starts one sector past the start of the archive. Extent keys use forward slashes,
    // unlike the backslash path given to table().
    h.host.call_sound_library(lib::kStreamStart, {disc().sector("GAMEDATA/TEST/STREAMS.HOG") + 1, 0,
                                                  0, 0, 1024, 0, 3, 0, 0, 4, 1});
    std::vector<std::int16_t> out;
    for (auto _ : state) {
        // Clearing keeps the capacity, so the buffer need not be allocated anew for each chunk.
        out.clear();
        h.host.render(200, out);
        benchmark::DoNotOptimize(out.data());
    }
    install(false);
}
BENCHMARK(BM_RenderChunkWhileDecoding)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
