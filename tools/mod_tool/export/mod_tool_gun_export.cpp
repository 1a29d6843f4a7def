/*
 * Loads guns one at a time, decodes their parts at two levels of detail and writes a glTF set for
 * each distinct part that draws, then one for the gun as a whole. load_tool_gun must run first,
 * since the skeleton, the part names and the meshes are all taken from the model it fills. The
 * records for the whole gun point into the decoded meshes and the texture table, which therefore
 * live for the full pass over that gun. An exception while a gun is loaded or its parts are
 * written is reported and the loop moves on.
 */
#include "mod_tool_gun_export.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "gun_hog_loader.h"
#include "gun_part_decode.h"
#include "gun_part_names.h"
#include "mod_set.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_gltf_writer.h"
#include "mod_tool_skinned_gltf.h"
#include "mod_tool_texture_export.h"

namespace tovik::mod_tool {

namespace {

namespace fs = std::filesystem;

// Owns a copy of the gun's archive. The texture host keeps a span of these bytes, so an entry must
// stay in place while its gun is exported.
struct GunArchiveEntry {
    std::string name;  // upper case, X.HOG
    std::vector<std::uint8_t> bytes;
};

// The record byte holding the number of parts the loader recorded.
constexpr std::size_t kPartCountByte = 1036;
constexpr std::uint64_t kPartLimit = 8;

// Cuts at the first dot, so "A.B.HOG" gives "A"; a name without a dot is returned whole.
std::string stem_of(const std::string& name) { return name.substr(0, name.find('.')); }

}  // namespace

std::uint64_t load_tool_gun(GunModel& model, ToolGunTextures& textures, const std::string& stem,
                            std::span<const std::uint8_t> bytes) {
    // The host gets its index and bytes before read_gun_hog runs, because the loader is handed the
    // host to work with.
    textures.members = mods::read_hog_index(bytes);
    textures.archive = bytes;
    init_gun_model(model, stem, 0xFFFF, 0, 1, 0, 0, std::nullopt);
    const HogView view{bytes.data(), static_cast<std::int64_t>(bytes.size()), nullptr, false};
    (void)read_gun_hog(model, view, &textures);
    // The recorded byte is capped: 3 stays 3 and 12 becomes 8. The caller sizes its storage and
    // bounds its loops by this result.
    return std::min<std::uint64_t>(model_byte_checked(model, kPartCountByte, "gun export"), kPartLimit);
}

std::uint64_t export_gun_models(DiscImage& disc, std::string_view path, const Options& options,
                                std::ostream& out, std::ostream& err, std::uint64_t& skeletons) {
    const DiscMember member = read_disc_member(disc, path);
    // No nested member means the path is the gun archive itself and one means a single gun inside
    // it; anything deeper is refused.
    if (member.members.size() >= 2) usage_error(std::string(path) + ": a gun is <gun archive>/<X>.HOG");
    const std::string archive_key = mods::join_path_upper(member.file);
    std::vector<GunArchiveEntry> guns;
    // A gun named directly is taken as it is: the match option filters only when a whole archive
    // is listed.
    if (member.members.size() == 1) {
        guns.push_back({mods::upper_ascii(member.members.front()), member.bytes});
    } else {
        const std::string match = mods::upper_ascii(options.match);
        for (const mods::HogMember& entry : mods::read_hog_index(member.bytes)) {
            const std::string name = mods::upper_ascii(entry.name);
            // Both sides are in upper case, so the match ignores case, and an empty match lets
            // every .HOG entry through.
            if (!name.ends_with(".HOG") || (!match.empty() && name.find(match) == std::string::npos)) continue;
            const auto bytes = hog_member_bytes(member.bytes, entry);
            guns.push_back({name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
        }
    }
    std::uint64_t count = 0;
    for (const GunArchiveEntry& gun : guns) {
        const std::string stem = stem_of(gun.name);
        SkeletonDefinition skeleton;
        std::vector<GunPartMesh> decoded;
        // The records borrow from `decoded` and `textures`. All three are declared outside the try
        // block because the whole gun is written after it.
        std::vector<mods::SkinnedPart> whole;  // the level-0 parts
        ToolGunTextures textures;
        const auto texture_of = [&](const GunPartMesh& part) -> const Image* {
            const auto id = static_cast<std::size_t>(part.texture_slot);
            // A slot that is negative, past the table or without a decoded image gives null, and
            // the part is exported untextured. The bound is tested before the table is indexed.
            if (part.texture_slot < 0 || id >= textures.images.size() || !textures.images[id]) return nullptr;
            return &*textures.images[id];
        };
        try {
            GunModel model;
            const std::uint64_t parts = load_tool_gun(model, textures, stem, gun.bytes);
            skeleton = mods::gun_skeleton(model);
            // At most one mesh is added for each part and level, so 8 parts need 16 places. With
            // fewer reserved, a reallocation would leave the pointers in `whole` dangling.
            decoded.reserve(2 * parts);  // the records point into it
            std::vector<std::string> exported;
            std::string pointed;  // the first part that holds points only
            // Level 0 is finished before level 1 begins. A member used by both levels is thus
            // written as level 0, joins the whole gun, and is skipped as already exported the
            // second time.
            for (std::uint64_t lod = 0; lod < 2; ++lod) {
                for (std::uint64_t i = 0; i < parts; ++i) {
                    const std::string part_member = mods::gun_part_member(model, gun.bytes, i, lod);
                    if (part_member.empty() ||
                        std::find(exported.begin(), exported.end(), part_member) != exported.end()) {
                        continue;
                    }
                    GunPartMesh part =
                        mods::decode_gun_part(model, gun.bytes, i, static_cast<std::int64_t>(lod));
                    // Checked before the member is noted as exported, so a skipped member is
                    // decoded and reported again if another part or level names it.
                    if (!gun_parts_single_group(part)) {
                        err << "  " << stem << " part " << i << " LOD " << lod << " (" << part_member
                            << "): not drawn by the port's skinning; skipped\n";
                        continue;
                    }
                    // Noted before the triangle test below, so a member holding points only is
                    // reported once even when both levels use it.
                    exported.push_back(part_member);
                    decoded.push_back(std::move(part));
                    const GunPartMesh& kept = decoded.back();
                    const std::string key =
                        mods::gun_part_model_key(archive_key, mods::gun_model_name(model), part_member);
                    const fs::path relative = fs::path("models") / disc_relative_path(key);
                    const std::string part_stem = relative.filename().string();
                    const Image* texture = texture_of(kept);
                    mods::SkinnedPart record{part_stem, &kept.model, texture, nullptr, nullptr, true};
                    const mods::GltfFiles files =
                        mods::write_skinned_gltf(skeleton, std::span(&record, 1), part_stem);
                    if (!files.left_out.empty()) {
                        // Points the gun hangs things on (a grip, a pack) draw nothing.
                        err << "  " << key << " (part " << i << ", LOD " << lod
                            << "): no triangles, only points; not exported\n";
                        // Keeps the first such key, which the message further down turns into the
                        // path for a rigged part. Level 0 runs first, so its parts take
                        // precedence.
                        if (pointed.empty()) pointed = key;
                        continue;
                    }
                    mods::write_gltf_files(options.out / relative.parent_path(), part_stem, files);
                    // Level 1 files are written on their own but kept out of the whole gun, which
                    // would otherwise hold both levels of a part on top of each other.
                    if (lod == 0) whole.push_back(record);
                    ++count;
                    out << key << " (part " << i << ", LOD " << lod << ", " << kept.model.chunks.size() << " chunks";
                    if (texture != nullptr) out << ", textured";
                    if (gun_parts_all_flare(kept)) out << ", flare";
                    out << ") -> " << (options.out / relative).string() << ".gltf\n";
                }
            }
            // Needs a part that was left out for holding points only. A gun whose parts were all
            // skipped for their skinning leaves `pointed` empty and gets no skeleton file.
            if (whole.empty() && !pointed.empty()) {
                // Nothing to start a part from but the bones: write them,
                // and say where a part rigged to them goes.
                const fs::path reference = options.out / "reference";
                mods::write_gltf_files(reference, stem, mods::write_skinned_gltf(skeleton, {}, stem));
                ++skeletons;
                out << archive_key << "/" << gun.name << ": no part holds a triangle; the gun's "
                    << skeleton.nodes.size() << " bones -> " << (reference / stem).string()
                    << ".gltf (rig a part to them and save it as "
                    << (fs::path("models") / disc_relative_path(pointed)).string() << ".glb)\n";
            }
        } catch (const std::exception& e) {
            // Part files written before the failure stay on disk and in the count; the whole gun
            // is not written.
            err << "  " << archive_key << "/" << gun.name << ": " << e.what() << "; skipped\n";
            continue;
        }
        if (whole.empty()) continue;
        const fs::path reference = options.out / "reference";
        mods::write_gltf_files(reference, stem, mods::write_skinned_gltf(skeleton, whole, stem));
        out << archive_key << "/" << gun.name << ": whole gun -> " << (reference / stem).string() << ".gltf\n";
    }
    // The gun count is of guns selected, including those that failed.
    out << archive_key << ": " << guns.size() << " gun(s), " << count << " part model(s)\n";
    return count;
}

}  // namespace tovik::mod_tool
