// Looks of the appearance registry over descriptions the fuzzer writes: the
// first byte is the variant number asked for (a signed byte, -1 for none)
// and which look, then up to four descriptions of a two-byte length each,
// packed as the disc's looks are. The chosen look loads with its variant or
// is refused with a message; a disguise merged over another look with a
// backup gives back the wearer's look when the backup is restored, and the
// disguise reading lists every pair the backup holds.
//
// Seeds: fuzz/make_fuzz_seeds.py (descriptions of parts and textures).

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "appearance_manifest.h"

namespace {

std::vector<tovik::RegistryMember> registry_of(std::span<const std::uint8_t> input) {
    std::vector<tovik::RegistryMember> registry;
    while (input.size() >= 2 && registry.size() < 4) {
        const std::size_t n = std::min<std::size_t>(input[0] | input[1] << 8, input.size() - 2);
        const std::span<const std::uint8_t> piece = input.subspan(2, n);
        input = input.subspan(2 + n);
        try {
            tovik::RegistryMember member;
            member.packing = tovik::pack_appearance(piece.data(), piece.size());
            // A run of keys that begin alike holds a look's variants.
            static const char* const keys[4] = {"LOOK", "LOOKB", "LOOKC", "OTHER"};
            member.key = keys[registry.size()];
            registry.push_back(std::move(member));
        } catch (const std::runtime_error&) {
            // A description the packer refuses is the packing target's to find.
        }
    }
    return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int variant = static_cast<std::int8_t>(data[0]);
    const std::vector<tovik::RegistryMember> registry = registry_of({data + 2, size - 2});
    if (registry.empty()) return 0;
    const std::size_t chosen = data[1] % registry.size();
    try {
        const tovik::AppearanceManifest manifest = tovik::load_appearance_manifest(
            registry[chosen].key, variant, registry.data(), registry.size());
        if (manifest.variant && *manifest.variant >= registry.size()) __builtin_trap();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
    }
    try {
        std::vector<std::string> keys;
        std::vector<tovik::AppearancePacking> packings;
        for (const tovik::RegistryMember& member : registry) {
            keys.push_back(member.key);
            packings.push_back(member.packing);
        }
        const tovik::DisguiseTable table = tovik::build_disguise_table(keys, packings);
        for (const auto& row : table.rows)
            for (const tovik::DisguiseEntry& entry : row)
                if (entry.present && entry.member >= registry.size()) __builtin_trap();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
    }
    const tovik::AppearancePacking wearer = registry[chosen].packing;
    tovik::AppearancePacking working = wearer;
    tovik::AppearancePacking disguise = registry[(chosen + 1) % registry.size()].packing;
    tovik::BodyBackup backup;
    try {
        const tovik::DisguiseMerge merge = tovik::apply_disguise_manifest(working, disguise, backup);
        if (!merge.backup_made || !backup.saved) __builtin_trap();
        if (!tovik::restore_body_backup(working, backup)) __builtin_trap();
        if (!(working == wearer)) __builtin_trap();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        return 0;
    }
    working = wearer;
    disguise = registry[(chosen + 1) % registry.size()].packing;
    tovik::BodyBackup fresh;
    try {
        const tovik::AppearanceReading reading = tovik::read_appearance_manifest(working, disguise, fresh);
        if (fresh.saved) __builtin_trap();
        if (reading.part_files.size() != std::size_t{reading.pair_count} + 1) __builtin_trap();
        if (reading.backup_texture_names.size() != reading.backup_part_names.size() + 1) __builtin_trap();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
    }
    return 0;
}
