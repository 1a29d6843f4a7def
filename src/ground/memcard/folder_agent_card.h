#pragma once
// The PC memory card: the card's save directory is a host folder, one host
// file per card entry, with a simulation of the card states a folder never has
// (no card, unformatted, full, another card, failing reads and writes).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vq3_card_file.h"

namespace tovik {

struct AgentCardSimulation {
    bool present = true;
    bool formatted = true;
    std::uint32_t free_kb = 0;
    bool free_kb_set = false;
    bool wrongcard = false;
    bool readfail = false;
    bool writefail = false;
    bool mkdirfail = false;
    bool formatfail = false;
    bool corrupt = false;
    bool enabled = true;
};

struct FolderCardStatus {
    unsigned char reserved = 0;
    bool present = true;
    unsigned char flag = 0;
    std::uint32_t value = 0;
    bool ready = false;
    std::uint32_t identity = 0;
};

inline constexpr std::size_t kAgentCardMaxEntries = 18;
inline constexpr std::size_t kAgentBufferSize = 20000;

// "" or "off" disables the simulation; otherwise tokens separated by "," or "+".
AgentCardSimulation parse_card_simulation(std::string_view text);
// The simulation text again, for logs ("full" prints as "free=0").
std::string card_simulation_text(const AgentCardSimulation& simulation);

// The host file name of a card entry and back; decoding gives no value for a
// file name that is not exactly the escaped form of its decoded name.
std::string escape_card_entry_name(std::string_view name);
std::optional<std::string> decode_card_entry_file_name(std::string_view file_name);

class FolderAgentCard {
public:
    // Finishes a switch of the save directory that a kill interrupted (see
    // replace_save_directory): the old directory comes back when the new
    // one had not yet taken its place, and leftovers of either go.
    explicit FolderAgentCard(const std::filesystem::path& card_folder);

    std::filesystem::path save_directory;
    // Runs before every change; a change whose hook answers false (its
    // backup failed) is not made.
    std::function<bool()> before_change;
    AgentCardSimulation simulation{.enabled = false};

    // The game's view: a folder that cannot be listed holds no entries (the
    // reason is printed once), so a read fails as on a console card.
    std::vector<std::string> list_entries() const;
    // The same for the card commands, which fail naming the folder error.
    std::vector<std::string> list_entries_checked() const;
    // Makes the save directory hold exactly these host files (as
    // read_card_files names them) with one switch: they are written and
    // flushed into "<save directory>.new~" beside it, the old directory
    // moves to "<save directory>.old~", the new one into its place, and the
    // old one is removed. A failure at any step leaves the old files (a
    // kill between the two renames is undone when the card is next opened).
    // Raises with the step and the cause; runs before_change first.
    void replace_save_directory(const std::vector<Vq3CardFile>& files);
    std::optional<std::filesystem::path> find_entry_path(std::string_view pattern) const;
    bool read_entry(std::string_view name, std::span<unsigned char> out) const;
    bool write_entry(std::string_view name, std::span<const unsigned char> bytes);
    bool remove_entry(std::string_view name);
    bool rename_entry(std::string_view old_name, std::string_view new_name);
    std::uint32_t entry_size(std::string_view name) const;
    // The entry exactly as list_entries names it, without the console's
    // matching: an exchange that copies every listed entry must never read
    // "AB" in place of "ABAB". The simulation applies as to read_entry.
    std::uint32_t listed_entry_size(std::string_view name) const;
    bool read_listed_entry(std::string_view name, std::span<unsigned char> out) const;
    bool formatted() const;
    bool create_save_directory();
    bool format();
    std::uint64_t free_bytes() const;
    std::uint32_t card_identity() const;
    FolderCardStatus status(unsigned char flag, std::uint32_t value) const;
    std::function<bool(std::string_view, std::array<unsigned char, kAgentBufferSize>&)> reader();
    std::function<bool(std::string_view, std::span<const unsigned char>)> writer();

private:
    bool usable() const;
    std::vector<std::string> entries_in_folder() const;
    // Lists the folder once; false (the reason printed) when it cannot be.
    bool folder_listable() const;
    mutable std::string listing_error_;
    bool read_entry_file(const std::filesystem::path& path, std::span<unsigned char> out) const;
    std::optional<std::filesystem::path> listed_entry_path(std::string_view name) const;
    // Write, remove and rename: a plain name (no "*" or "?") acts only on the
    // entry equal to it after the ASCII fold, so a new "AB" never overwrites "ABAB".
    std::optional<std::filesystem::path> find_changed_entry_path(std::string_view name) const;
};

}  // namespace tovik
