/*
 * Exports level models, either one named .WXM or those found by walking an archive and the
 * archives nested in it. For each model it looks up the textures in two places, the level's
 * texture archive and the archive holding the model, then writes a static glTF and notes what a
 * replacement would not carry over. A LevelExport is passed down the walk and holds the options,
 * the output streams, the shared texture archive and the counters. Models that cannot be parsed
 * are counted and passed over, so the walk continues.
 */
#include "mod_tool_level_export.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <ostream>
#include <set>

#include "mod_set.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_gltf_writer.h"
#include "mod_tool_static_gltf.h"
#include "replacement_names.h"

namespace tovik::mod_tool {

namespace {

namespace fs = std::filesystem;

// Archives nested in the named one are opened down to this depth.
constexpr int kDeepestScanned = 1;

// The members index into the bytes beside them, so the two belong together.
struct LevelTextureArchive {
    std::vector<std::uint8_t> bytes;
    std::vector<mods::HogMember> members;
};

// Holds references, so the options, streams and texture archive must outlive it. `objects` decides
// which of the two texture sources is tried first.
struct LevelExport {
    const Options& options;
    std::ostream& out;
    std::ostream& err;
    const std::optional<LevelTextureArchive>& textures;
    bool objects = false;
    std::uint64_t undecodable_count = 0;
    std::uint64_t model_count = 0;
};

// Only the name is upper-cased, so the suffix has to be given in upper case.
bool ends_with_upper(std::string_view name, std::string_view suffix) {
    return mods::upper_ascii(name).ends_with(suffix);
}

bool has_component(const std::vector<std::string>& file, std::string_view name) {
    return std::find(file.begin(), file.end(), name) != file.end();
}

std::optional<LevelTextureArchive> level_texture_archive(DiscImage& disc, const std::vector<std::string>& file) {
    // The second component picks the level: GAMEDATA/M1/MAPWXM.HOG leads to
    // GAMEDATA/M1/MAPTEX.HOG, and other files under GAMEDATA/M1 lead to TEX.HOG. Paths of another
    // shape have no level archive.
    if (file.size() < 2 || file[0] != "GAMEDATA") return std::nullopt;
    const std::string path =
        "GAMEDATA/" + file[1] + (has_component(file, "MAPWXM.HOG") ? "/MAPTEX.HOG" : "/TEX.HOG");
    try {
        LevelTextureArchive archive;
        archive.bytes = read_disc_member(disc, path).bytes;
        archive.members = mods::read_hog_index(archive.bytes);
        return archive;
    } catch (const std::exception&) {
        // A missing or unreadable archive is not an error: models can still find textures in their
        // own container.
        return std::nullopt;
    }
}

void export_level_model(LevelExport& context, const std::string& key, std::span<const std::uint8_t> bytes,
                        std::span<const std::uint8_t> container) {
    const Options& options = context.options;
    // The match is tested against the whole key, so it can hit the name of an enclosing archive as
    // well as the model's.
    if (!options.match.empty() && key.find(mods::upper_ascii(options.match)) == std::string::npos) return;
    WxmModel model;
    try {
        model = parse_wxm_model(bytes);
    } catch (const std::exception& e) {
        context.err << "  " << key << ": not decodable (" << e.what() << "); skipped\n";
        ++context.undecodable_count;
        return;
    }
    std::vector<mods::HogMember> container_members;
    // An empty container, or one whose index cannot be read, leaves no members, and from_container
    // then finds nothing.
    if (!container.empty()) {
        try {
            container_members = mods::read_hog_index(container);
        } catch (const std::exception&) {
            container_members.clear();
        }
    }
    // One slot for each of the model's textures, in the same order. A missing picture keeps its
    // slot, because the glTF writer is given the pictures by position.
    std::vector<std::optional<Image>> pictures(model.textures.size());
    std::uint64_t found = 0;
    for (std::size_t t = 0; t < model.textures.size(); ++t) {
        // Gives the upper-case form find_and_decode_texture compares with: "wall" becomes
        // "WALL.TDX".
        const std::string wanted = mods::upper_ascii(model.textures[t] + ".tdx");
        const auto from_level = [&]() -> std::optional<Image> {
            if (!context.textures) return std::nullopt;
            return find_and_decode_texture(wanted, context.textures->bytes, context.textures->members);
        };
        const auto from_container = [&]() -> std::optional<Image> {
            return find_and_decode_texture(wanted, container, container_members);
        };
        // A texture that cannot be decoded leaves its material untextured,
        // named, and the model is still exported.
        try {
            // Objects look in their own archive first and other models in the level's, which
            // matters when both hold a texture of the same name. The second source is tried when
            // the first has no such texture; if the first has it but decoding throws, the second
            // is not asked.
            pictures[t] = context.objects ? from_container() : from_level();
            if (!pictures[t]) pictures[t] = context.objects ? from_level() : from_container();
        } catch (const std::exception& e) {
            context.err << "  " << key << ": texture " << wanted << " not decodable (" << e.what()
                        << "); its material is exported untextured\n";
            pictures[t].reset();
        }
        if (pictures[t]) ++found;
    }
    const fs::path relative = fs::path("models") / disc_relative_path(key);
    const std::string stem = relative.filename().string();
    // Points into `pictures`, which must not change until the files are written.
    std::vector<const Image*> images;
    for (const auto& picture : pictures) images.push_back(picture ? &*picture : nullptr);
    const mods::GltfFiles files = mods::write_static_gltf(model, images, stem);
    mods::write_gltf_files(options.out / relative.parent_path(), stem, files);
    ++context.model_count;
    context.out << key << " (" << model.vertices.size() << " vertices, " << model.indices.size() / 3
                << " triangles, " << model.textures.size() << " textures, " << found << " found) -> "
                << (options.out / relative).string() << ".gltf\n";
    // The two notes exclude each other: what a replacement keeps is mentioned only when one would
    // be accepted.
    const std::string refusal = mods::static_replacement_refusal(model);
    if (!refusal.empty()) {
        context.out << "  note: a replacement of this model is refused: " << refusal << '\n';
    } else if (const std::string notes = replacement_model_notes(model); !notes.empty()) {
        context.out << "  note: a replacement keeps the disc's " << notes << '\n';
    }
}

void scan_level_archive(LevelExport& context, const std::string& key, std::span<const std::uint8_t> bytes,
                        int depth) {
    std::vector<mods::HogMember> entries;
    try {
        entries = mods::read_hog_index(bytes);
    } catch (const std::exception&) {
        // A nested archive that cannot be read is passed over without a message, and its siblings
        // are still scanned.
        return;
    }
    for (const mods::HogMember& entry : entries) {
        const std::string name = mods::member_path_upper(key, entry.name);
        if (ends_with_upper(entry.name, ".WXM")) {
            export_level_model(context, name, hog_member_bytes(bytes, entry), bytes);
        } else if (ends_with_upper(entry.name, ".HOG") && depth <= kDeepestScanned) {
            // The named archive is scanned at depth 0. Archives inside it run at depth 1 and those
            // inside them at depth 2, where 2 <= 1 fails and nothing further is opened. The
            // extended key records the nesting.
            scan_level_archive(context, name, hog_member_bytes(bytes, entry), depth + 1);
        }
    }
}

}  // namespace

std::optional<Image> find_and_decode_texture(std::string_view wanted, std::span<const std::uint8_t> archive,
                                             const std::vector<mods::HogMember>& members) {
    // `wanted` must already be in upper case. The first of several equal names wins, and a
    // decoding error is left to the caller, so an empty result means the name was not found.
    for (const mods::HogMember& entry : members) {
        if (mods::upper_ascii(entry.name) == wanted) return decode_texture_member(archive, entry);
    }
    return std::nullopt;
}

std::string replacement_model_notes(const WxmModel& model) {
    std::string text;
    if (!model.colour_patches.empty()) {
        text = std::to_string(model.colour_patches.size()) +
               " colour patch sets (its lights switch its vertex colours), remapped to the replacement's "
               "nearest vertices";
    }
    std::set<std::uint32_t> animated;
    for (const WxmMesh& surface : model.meshes) {
        // Goes through the meshes, so a material no mesh uses is not listed, and an index past the
        // material table is ignored. Either of two bits is enough: flags 0x5 give 0x4 and count,
        // flags 0x9 give 0. The set drops repeats and lists materials in ascending order.
        if (surface.material < model.materials.size() && (model.materials[surface.material].flags & 0x6) != 0) {
            animated.insert(surface.material);
        }
    }
    if (!animated.empty()) {
        if (!text.empty()) text += "; ";
        text += "animated ";
        bool first = true;
        for (const std::uint32_t m : animated) {
            if (!first) text += ", ";
            first = false;
            text += mods::material_name(m);
        }
        text += " (UV scroll / texture frames), kept with the disc's textures";
    }
    return text;
}

std::uint64_t export_level_models(DiscImage& disc, std::string_view path, const Options& options,
                                  std::ostream& out, std::ostream& err) {
    const DiscMember member = read_disc_member(disc, path);
    const std::string key = disc_member_name(member);
    const std::optional<LevelTextureArchive> textures = level_texture_archive(disc, member.file);
    // The context refers to `textures`, which is read once here and shared by all the models of
    // the call.
    LevelExport context{options, out, err, textures};
    // MAPWXM.HOG takes precedence: a path with both components is not treated as objects.
    context.objects = !has_component(member.file, "MAPWXM.HOG") && has_component(member.file, "OBJECTS.HOG");
    if (ends_with_upper(key, ".WXM")) {
        export_level_model(context, key, member.bytes, member.container);
    } else {
        // Whatever is not a .WXM is scanned as an archive. If it has no readable index, the
        // summary simply reports 0 models.
        scan_level_archive(context, key, member.bytes, 0);
    }
    out << key << ": " << context.model_count << " level model(s)";
    if (context.undecodable_count > 0) out << ", " << context.undecodable_count << " undecodable";
    out << '\n';
    return context.model_count;
}

}  // namespace tovik::mod_tool
