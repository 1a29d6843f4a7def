// The PC memory card's folder over any bytes, as a player's card folder may
// hold it: the first byte is the length of a card simulation text that
// follows, then up to 18 entries of a name length byte, the file name, a
// two-byte size and the contents, written as files of the save folder. The
// card lists, sizes and reads every entry (the game's reads and the card
// commands' exact ones, and the backup reader's copy of the folder); a name
// that decodes escapes back to itself; a simulation text is read or refused
// with a "Card simulation: " message and prints back as one that reads the
// same. Nothing is read past its buffer, and nothing else is raised.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "card_backups.h"
#include "folder_agent_card.h"
#include "fuzz_scratch_folder.h"

namespace {

namespace fs = std::filesystem;

bool card_message(const std::exception& e, std::string_view prefix) {
    return std::string_view(e.what()).substr(0, prefix.size()) == prefix;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::make_scratch_folder("tovik_folder_card_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 1;
    const std::string_view simulation_text = input.substr(at, data[0]);
    at += simulation_text.size();

    tovik::AgentCardSimulation simulation{.enabled = false};
    try {
        simulation = tovik::parse_card_simulation(simulation_text);
        if (tovik::parse_card_simulation(tovik::card_simulation_text(simulation)).enabled != simulation.enabled)
            __builtin_trap();
    } catch (const std::runtime_error& e) {
        if (!card_message(e, "Card simulation: ")) __builtin_trap();
        simulation = {.enabled = false};
    }

    const fs::path& card_folder = tovik::fuzz::fresh_scratch_folder();
    const fs::path save = card_folder / "BAQRVM-51830";
    fs::create_directories(save);
    for (int entry = 0; entry < 18 && at < input.size(); ++entry) {
        const std::size_t name_size = static_cast<std::uint8_t>(input[at++]);
        const std::string name(input.substr(at, name_size));
        at += name.size();
        std::size_t contents_size = 0;
        if (at + 2 <= input.size()) {
            contents_size = static_cast<std::uint8_t>(input[at]) | static_cast<std::uint8_t>(input[at + 1]) << 8;
            at += 2;
        }
        const std::string_view contents = input.substr(std::min(at, input.size()), contents_size);
        at += contents.size();
        const std::optional<std::string> decoded = tovik::decode_card_entry_file_name(name);
        if (decoded && tovik::escape_card_entry_name(*decoded) != name) __builtin_trap();
        // A name the file system cannot hold is no file a folder has.
        if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
            continue;
        std::ofstream(save / name, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
    }

    tovik::FolderAgentCard card(card_folder);
    card.simulation = simulation;
    auto buffer = std::make_unique<std::array<unsigned char, tovik::kAgentBufferSize>>();
    for (const std::string& entry : card.list_entries()) {
        const std::uint32_t size_found = card.entry_size(entry);
        (void)size_found;
        (void)card.read_entry(entry, *buffer);
        (void)card.listed_entry_size(entry);
        (void)card.read_listed_entry(entry, *buffer);
        (void)card.find_entry_path(entry);
    }
    try {
        (void)card.list_entries_checked();
    } catch (const std::runtime_error&) {
    }
    (void)card.formatted();
    (void)card.free_bytes();
    (void)card.card_identity();
    (void)card.status(0, 0);
    try {
        for (const tovik::Vq3CardFile& file : tovik::read_card_files(save)) (void)file;
    } catch (const std::runtime_error&) {
        // A folder holding what a card cannot (a file too large, a name
        // that does not decode) is refused with its reason.
    }
    return 0;
}
