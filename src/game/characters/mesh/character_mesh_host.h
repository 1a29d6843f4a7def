#pragma once
// What the character mesh code needs of the port: disc files and HOG
// members, the console executable's tables by console address, the TDX
// decoder, the mods' replacement keys and the log. The play session fills it
// over its disc image; tests fill it over images of their own.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host_slot.h"
#include "tdx_texture.h"

namespace tovik {

using HogPath = std::vector<std::string>;

// The console executable opened as an image, read by console address.
struct ConsoleExecutable {
    // Exactly `length` bytes at a console address.
    std::function<std::vector<std::uint8_t>(std::uint32_t, std::uint32_t)> bytes_at;
    // The NUL-terminated printable name at a console address.
    std::function<std::string(std::uint32_t)> string_at;
};

struct CharacterMeshHost {
    // The bytes of a file by its path components ({"QRVM_518.30"}).
    std::function<std::vector<std::uint8_t>(const HogPath&)> read_file;
    // A HOG archive's member names in archive order.
    std::function<std::vector<std::string>(const HogPath&)> archive_members;
    // One member's bytes.
    std::function<std::vector<std::uint8_t>(const HogPath&, std::string_view)> read_member;
    // One texture member's bytes, read on past a short NPCTEX.HOG member up
    // to the size its header declares.
    std::function<std::vector<std::uint8_t>(const HogPath&, std::string_view)> read_member_full;
    // Opens the console executable's bytes.
    std::function<ConsoleExecutable(std::vector<std::uint8_t>)> open_executable;
    std::function<Texture(std::span<const std::uint8_t>)> decode_tdx;
    // The key under which mods replace a disc member.
    std::function<std::string(const HogPath&, std::string_view)> member_key;
    // One report text for the log; standard output when not set.
    std::function<void(std::string_view)> print;
};

// The bundle's name in the messages of its empty slots: "Character meshes:
// the host has no <slot> service<what>." (tovik::host_slot).
inline constexpr std::string_view kCharacterMeshBundle = "Character meshes";

void host_print(const CharacterMeshHost& host, std::string_view text);

}  // namespace tovik
