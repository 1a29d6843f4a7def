// Runs the game sound manager on the sound host over a level disc, for the
// tone check script: "files <dir>" writes the disc's files (the script makes
// the image with xorriso), "play <iso> <raw>" loads the level's sounds, plays
// WEPS.BNK's TONE, renders one second of 48 kHz stereo to <raw> and prints
// the host's log lines and the addresses that the library's allocator chose.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "game_sound_manager.h"
#include "sound_host_fixture.h"
#include "sound_trm_host.h"

namespace {

int write_files(const std::filesystem::path& dir) {
    for (const auto& [path, bytes] : tovik::shost_test::sound_disc_files()) {
        const std::filesystem::path file = dir / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}

void print_log(tovik::SoundTrmHost& host) {
    for (const std::string& line : host.take_messages()) std::cout << "log " << line << "\n";
}

int play(const std::filesystem::path& iso, const std::filesystem::path& raw) {
    std::ifstream stream(iso, std::ios::binary);
    tovik::DiscImage disc(stream, std::filesystem::file_size(iso));
    tovik::audio::Mixer mixer;
    tovik::SoundTrmHost host(disc, {"TEST", 0, 15, 0}, mixer);
    tovik::GameSoundManager manager(&host);
    host.attach_manager(&manager);
    host.on_positioned_listener = [] { return std::optional<std::array<float, 4>>{}; };
    host.on_positioned_camera = [] { return std::optional<tovik::GameSoundCamera>{}; };
    manager.initialize();
    manager.load_level_sounds();
    print_log(host);
    std::cout << "fact buffers " << host.stream_buffer_address() << "\n";
    for (const auto& [head, region] : host.sample_regions())
        std::cout << "fact samples " << host.bank_names().at(head) << " " << region.address << "\n";

    manager.play_snd(1, "TONE");
    manager.pump([](const tovik::GameSoundManager::MessagePump& pump) {
        pump.deliver_through(std::numeric_limits<std::uint64_t>::max());
    });
    manager.update();
    for (std::size_t slot = 0; slot < tovik::GameSoundManager::kSlotCount; ++slot) {
        if (manager.slot(slot).sound.handle == 0) continue;
        const auto vp = manager.volume_and_pan(slot);
        std::cout << "fact played " << slot << " " << vp.volume << " " << vp.pan << " "
                  << static_cast<std::uint32_t>(manager.slot(slot).sound.handle) << "\n";
    }
    std::vector<std::int16_t> out;
    host.render(48000, out);
    print_log(host);
    std::ofstream file(raw, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()),
               static_cast<std::streamsize>(out.size() * sizeof out[0]));
    return file ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "files" && argc == 3) return write_files(argv[2]);
        if (mode == "play" && argc == 4) return play(argv[2], argv[3]);
        std::cerr << "usage: tovik_sound_host_tone files <dir> | play <iso> <raw>\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
