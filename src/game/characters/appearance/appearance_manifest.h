#pragma once
// Appearance manifests: a packed look turned into the mesh and texture files a
// character is built from, looks loaded from the appearance registry with
// their variants, the disguise table, and a disguise merged over a look with a
// backup of the look it replaced.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appearance_block.h"

namespace tovik {

struct RegistryMember {
    std::string key;
    AppearancePacking packing;
};

struct DisguiseEntry {
    std::uint64_t member = 0;
    bool present = false;
    friend bool operator==(const DisguiseEntry&, const DisguiseEntry&) = default;
};

// Row 0 holds the female disguises, row 1 the male and undetermined ones.
struct DisguiseTable {
    std::int32_t count = 0;
    std::array<std::array<DisguiseEntry, 4>, 2> rows{};
    DisguiseEntry entry(std::uint8_t row, int column) const;
};

// The look a disguise or body switch replaced.
struct BodyBackup {
    AppearancePacking packing;
    std::uint8_t saved = 0;
};

struct AppearanceManifestPair {
    AppearancePartFiles part;
    AppearancePartFiles texture;
    friend bool operator==(const AppearanceManifestPair&, const AppearanceManifestPair&) = default;
};

struct AppearanceManifest {
    std::string key;
    std::string bone_preset;
    std::string shape_morph;
    std::string skeleton_name;
    std::optional<std::uint8_t> skeleton_code;
    AppearancePartFiles hard_mesh;
    std::vector<AppearanceManifestPair> pairs;
    std::optional<AppearancePartFiles> terminator_texture;
    std::optional<std::uint64_t> variant;
    char tone = '_';
    AppearancePacking packing;
};

struct DisguiseMerge {
    std::vector<std::string> introduced_names;
    bool backup_made = false;
};

struct AppearanceReading {
    std::vector<std::string> introduced_names;
    bool backup_made = false;
    std::uint16_t pair_count = 0;
    AppearancePartFiles hard_mesh;
    std::vector<AppearancePartFiles> part_files;
    std::vector<AppearancePartFiles> texture_files;
    std::vector<std::string> backup_texture_names;
    std::vector<std::string> backup_part_names;
};

// A member name's characters before its first NUL or '.'.
std::string registry_key_of(std::string_view member_name);

AppearanceManifest load_appearance_manifest(std::string_view key, int variant_number,
                                            const RegistryMember* registry,
                                            std::size_t registry_count);
std::optional<std::uint64_t> apply_manifest_variant(AppearancePacking& packing, int variant_number,
                                                    std::uint64_t pair_count,
                                                    std::string_view manifest_key,
                                                    const RegistryMember* registry,
                                                    std::size_t registry_count);
void unpack_manifest(AppearanceManifest& manifest);
AppearanceManifest unpack_manifest_parts(std::string key, const AppearancePacking& packing);
AppearanceManifest make_custom_manifest(const AppearancePacking& packing);

DisguiseTable build_disguise_table(const std::vector<std::string>& member_keys,
                                   const std::vector<AppearancePacking>& member_packings);
DisguiseMerge apply_disguise_manifest(AppearancePacking& working, AppearancePacking& disguise,
                                      BodyBackup& backup);
AppearanceReading read_appearance_manifest(AppearancePacking& working, AppearancePacking& disguise,
                                           BodyBackup& backup);
bool restore_body_backup(AppearancePacking& working, BodyBackup& backup);

}  // namespace tovik
