/*
 * Fills a table of callbacks that lets the character mesh code read archives, decode textures and
 * print without knowing the disc or the mods. The disc and output callbacks hold references, while
 * an opened executable owns its image.
 */
#include "level_character_host.h"

#include <memory>
#include <ostream>

#include "disc_image.h"
#include "elf_image.h"
#include "hog_member_full.h"
#include "mod_set.h"
#include "tdx_decoder.h"

namespace tovik::play {

CharacterMeshHost level_character_host(DiscImage& disc, std::ostream& out) {
    CharacterMeshHost host;
    host.read_file = [&disc](const HogPath& path) { return disc.read(disc.file(path)); };
    host.archive_members = [&disc](const HogPath& path) { return disc.hog_index(path); };
    host.read_member = [&disc](const HogPath& path, std::string_view name) {
        return disc.read_hog_member(path, name);
    };
    host.read_member_full = [&disc](const HogPath& path, std::string_view name) {
        return read_hog_member_full(disc, path, name);
    };
    host.open_executable = [](std::vector<std::uint8_t> bytes) {
        // Both callbacks share this image, so it lives as long as either of them or a copy does,
        // even after the ConsoleExecutable itself is gone.
        auto elf = std::make_shared<const derived::ElfImage>(std::move(bytes));
        ConsoleExecutable exe;
        exe.bytes_at = [elf](std::uint32_t address, std::uint32_t length) {
            const auto view = elf->bytes_at(address, length);
            // The bytes are copied out, so the caller's result does not depend on the image
            // staying alive.
            return std::vector<std::uint8_t>(view.begin(), view.end());
        };
        exe.string_at = [elf](std::uint32_t address) { return elf->registration_name(address); };
        return exe;
    };
    host.decode_tdx = [](std::span<const std::uint8_t> bytes) { return decode_tdx(bytes); };
    host.member_key = [](const HogPath& path, std::string_view member) {
        return mods::member_key(path, member);
    };
    host.print = [&out](std::string_view text) { out << text; };
    return host;
}

}  // namespace tovik::play
