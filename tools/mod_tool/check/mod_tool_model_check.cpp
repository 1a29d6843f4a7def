/*
 * Loads each replacement model of the enabled mods against the disc part it replaces and says
 * whether it is accepted. The entry's key decides the path: level model, gun part or character
 * part, each of which reads the disc's data, imports the mod's file and fills a summary with
 * notes. A refusal is an exception, which the loop over the entries turns into one line before it
 * goes on. Skeletons are kept in a cache the caller owns, so one cache should serve a whole run.
 */
#include "mod_tool_model_check.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "character_import.h"
#include "gun_part_decode.h"
#include "gun_part_names.h"
#include "mod_scan.h"
#include "mod_tool_character_export.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_disc_source.h"
#include "mod_tool_gun_export.h"
#include "mod_tool_mod_keys.h"
#include "mod_tool_model_export.h"
#include "mod_tool_texture_memory.h"
#include "morph_shapes.h"
#include "part_shape_notes.h"
#include "static_import.h"
#include "wxm_model.h"

namespace tovik::mod_tool {

namespace {

const DiscPath kSkeletonArchive = {"GAMEDATA", "COMMON", "SKEL.HOG"};

// Gives the highest bone index plus one, not the number of different bones: a model that uses only
// bones 2 and 40 gives 41, the palette length it needs.
std::uint64_t bones_used(const gfx::ReplacementModel& model) {
    std::uint64_t used = 0;
    for (const gfx::ReplacementVertex& vertex : model.vertices) {
        // Both bounds are needed, since the influence count comes with the vertex and may exceed
        // the slots it has.
        for (std::uint8_t i = 0; i < vertex.influences && i < vertex.bones.size(); ++i) {
            used = std::max<std::uint64_t>(used, std::uint64_t{vertex.bones[i]} + 1);
        }
    }
    return used;
}

ModelCheck check_level_model(DiscImage& image, const mods::EntryRow& entry) {
    // The disc's model is parsed first because the importer needs it to fit the replacement to.
    const WxmModel disc = parse_wxm_model(read_disc_member(image, entry.key).bytes);
    const gfx::StaticReplacement model = mods::import_static_gltf_file(entry.path, disc);
    ModelCheck check;
    for (const std::optional<Image>& picture : model.images) {
        if (picture.has_value()) check.add_image(picture->width, picture->height);
    }
    check.summary = mods::static_replacement_summary(model);
    check.notes = model.notes;
    return check;
}

// Checks a replacement for one member of a gun's archive. The gun is loaded whole, because only
// its model tells which parts draw the member and which bones they hang on.
ModelCheck check_gun_part(DiscImage& image, const mods::EntryRow& entry,
                          const std::vector<std::string>& parts) {
    if (parts.size() < 3 || !parts[parts.size() - 2].ends_with(".HOG")) {
        throw std::runtime_error("not a gun part key (<gun archive>/<X>.HOG/<member>)");
    }
    const std::string& member = parts.back();
    // Cutting the key at its last slash leaves the gun's own archive, and the component before the
    // member, up to its first dot, is the gun's name: X.HOG gives X.
    const std::string gun_key = entry.key.substr(0, entry.key.rfind('/'));
    const DiscMember gun = read_disc_member(image, gun_key);
    const std::string& archive_name = parts[parts.size() - 2];
    const std::string name = archive_name.substr(0, archive_name.find('.'));
    GunModel model;
    ToolGunTextures textures;
    const std::uint64_t count = load_tool_gun(model, textures, name, gun.bytes);
    std::string list;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> first;  // part, LOD
    // LOD is the outer loop, so the part remembered as first is one of LOD 0 whenever that level
    // draws the member. The scan goes on after a match because several parts, or both levels, can
    // share one member.
    for (std::uint64_t lod = 0; lod < 2; ++lod) {
        for (std::uint64_t part = 0; part < count; ++part) {
            if (mods::gun_part_member(model, gun.bytes, part, lod) != member) continue;
            if (!list.empty()) list += ", ";
            list += "part " + std::to_string(part) + " LOD " + std::to_string(lod);
            if (!first) first = std::pair{part, lod};
        }
    }
    // A member that no part draws would never be seen in the game, so it is refused before the
    // mod's file is loaded.
    if (list.empty()) throw std::runtime_error("the gun " + name + " draws no part from " + member);
    const SkeletonDefinition skeleton = mods::gun_skeleton(model);
    const gfx::ReplacementModel replacement = mods::load_character_gltf(entry.path, skeleton);
    ModelCheck check;
    if (replacement.image.has_value()) {
        check.add_image(replacement.image->width, replacement.image->height);
    }
    check.skinning = skinning_summary(replacement, skeleton.nodes.size());
    check.summary =
        model_summary(replacement, mods::gun_model_name(model) + ".HOG's bones") + "; " + list;
    // The game notes it against the disc's part as it loads it: so does the
    // check (a part the decoder refuses is noted against nothing there too).
    std::optional<GunPartMesh> disc;
    try {
        disc = mods::decode_gun_part(model, gun.bytes, first->first, static_cast<std::int64_t>(first->second));
    } catch (const std::exception&) {
    }
    if (disc) {
        if (const auto note =
                mods::part_shape_note(replacement, disc->model, skeleton_bind_pose(skeleton), true))
            check.notes.push_back(*note);
    }
    return check;
}

// Checks a character part against the first skeleton its file loads with, then compares shape and
// morph targets with the disc's part. Errors in reading the disc's member or a skeleton pass
// straight out; only a failed load of the mod's file leads on to the next candidate.
ModelCheck check_character_part(DiscImage& image, const mods::EntryRow& entry,
                                const std::vector<std::string>& parts, SkeletonCache& skeletons,
                                const std::string& skeleton_option) {
    const DiscMember member = read_disc_member(image, entry.key);
    const std::string& last = parts.back();
    std::vector<std::string> candidates;
    // A skeleton named in the options is the only candidate, with no second try. Otherwise the
    // member's first character sets the order, and the other skeleton still gets its turn.
    if (!skeleton_option.empty()) {
        candidates.push_back(mods::upper_ascii(skeleton_option));
    } else if (last.starts_with("2")) {
        candidates = {"FEMALE.SKEL", "MALE.SKEL"};
    } else {
        candidates = {"MALE.SKEL", "FEMALE.SKEL"};
    }
    std::optional<std::string> first_error;
    std::optional<gfx::ReplacementModel> model;
    std::string used;
    const SkeletonDefinition* skeleton = nullptr;
    for (const std::string& candidate : candidates) {
        auto found = skeletons.find(candidate);
        if (found == skeletons.end()) {
            found = skeletons
                        .emplace(candidate, read_skeleton_definition(
                                                image.read_hog_member(kSkeletonArchive, candidate)))
                        .first;
        }
        try {
            model = mods::load_character_gltf(entry.path, *found->second);
            used = candidate;
            // The pointer borrows from the cache, which keeps the skeleton alive after this loop.
            skeleton = found->second.get();
            break;
        } catch (const std::exception& e) {
            // The first candidate is the likelier one, so its error is kept and a later one does
            // not replace it; the message below names that same candidate.
            if (!first_error) first_error = e.what();
        }
    }
    if (!model.has_value()) {
        // first_error is set whenever no model was loaded, since the list has at least one
        // candidate and each failed load passes through the catch.
        throw std::runtime_error(*first_error + " (" + candidates.front() + ")");
    }
    ModelCheck check;
    if (model->image.has_value()) check.add_image(model->image->width, model->image->height);
    check.skinning = skinning_summary(*model, skeleton->nodes.size());
    check.summary = model_summary(*model, used);

    // The export code is used here only to find the part's morph shapes; its two output streams
    // lead into a string that is dropped, so nothing of it mixes with the report.
    std::ostringstream quiet;
    Options options;
    ModelExportRun run{image, options, quiet, quiet, std::nullopt, 0};
    ExportPart part;
    part.name = entry.key;
    part.model = read_part_model(member.bytes);
    if (const auto note = mods::part_shape_note(*model, part.model, skeleton_bind_pose(*skeleton), false))
        check.notes.push_back(*note);
    // A leading 1 or 2 in the member's name decides. Any other name follows the skeleton that
    // fitted: 0 for FEMALE.SKEL, 1 for the rest, one named in the options included.
    const std::uint8_t sex = last.starts_with("1")   ? 1
                             : last.starts_with("2") ? 0
                             : used == "FEMALE.SKEL" ? 0
                                                     : 1;
    attach_part_morphs(run, part, sex);
    const std::uint64_t targets = model->shapes.size();
    const std::uint64_t shapes = part.shape_names != nullptr ? part.shape_names->size() : 0;
    // A model without vertices is hidden on purpose, so it gets no remark about shapes that do not
    // move it.
    if (targets == 0 && part.shape_names != nullptr && !model->vertices.empty()) {
        check.summary += "; no morph targets: the part's " + count_text(shapes, "shapes do not move it");
    } else if (targets > 0 && part.shape_names == nullptr) {
        check.summary +=
            ", " + count_text(targets, "morph targets not drawn (the part has no face / hand shapes)");
    } else if (targets > 0) {
        const std::vector<std::int16_t> map = mods::map_morph_shapes(*model, *part.shape_names);
        // A negative entry in the map is a shape without a target, so only entries from 0 up count
        // as bound.
        const auto bound =
            static_cast<std::uint64_t>(std::count_if(map.begin(), map.end(), [](std::int16_t i) { return i >= 0; }));
        check.summary += ", " + count_text(targets, "morph targets on ") + std::to_string(bound) +
                         " of " + count_text(shapes, "shapes");
    }
    return check;
}

}  // namespace

// Adds the image's whole mip chain to the total; call it once per image so that count and bytes
// stay in step.
void ModelCheck::add_image(std::uint32_t width, std::uint32_t height) {
    ++image_count;
    image_bytes += mip_chain_bytes(width, height, 0);
}

std::string count_text(std::uint64_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word);
}

std::string model_summary(const gfx::ReplacementModel& model, const std::string& label) {
    std::string text = label + ", " + count_text(model.vertices.size(), "vertices") + ", " +
                       count_text(model.triangles.size(), "triangles");
    if (model.image.has_value()) {
        text += ", image " + std::to_string(model.image->width) + "x" +
                std::to_string(model.image->height);
    }
    if (model.vertices.empty()) text += ", hidden";
    return text;
}

// The order of the tests matters: a model without triangles draws nothing and gets no text, and
// morph targets are named before bones, so the bone count appears only for a model that has no
// targets.
std::string skinning_summary(const gfx::ReplacementModel& model, std::uint64_t palette) {
    if (model.triangles.empty()) return "";
    if (model.gpu_skinnable(palette)) return "GPU";
    if (!model.shapes.empty()) return "CPU (morph targets)";
    return "CPU (" + std::to_string(bones_used(model)) + " bones used of a " +
           std::to_string(palette) + "-bone palette; the GPU limit is " +
           std::to_string(gfx::kGpuSkinBoneLimit) + ")";
}

ModelCheck check_replacement_model(DiscImage& image, const mods::EntryRow& entry,
                                   SkeletonCache& skeletons, const std::string& skeleton_option) {
    const std::vector<std::string> parts = split_disc_path(entry.key);
    // The level model test comes before the gun archive test, so a key that ends in .WXM is never
    // taken for a gun part.
    if (entry.key.size() >= 4 && entry.key.ends_with(".WXM")) return check_level_model(image, entry);
    if (is_gun_archive_path(parts)) return check_gun_part(image, entry, parts);
    return check_character_part(image, entry, parts, skeletons, skeleton_option);
}

// Returns 1 when at least one model was refused, else 0, also when no entry matched. Failures in
// scanning the mods or opening the disc are not caught here and pass to the caller.
int check_models(const Options& options, std::ostream& out) {
    std::vector<std::string> notes;
    // The settings' switches, as the game reads them: a mod the player has
    // switched on counts though its manifest says otherwise.
    const std::unique_ptr<mods::ModSet> set =
        mods::scan_mods(options.mods, notes, read_mod_switches(options));
    for (const std::string& note : notes) out << note << '\n';
    // Flushed so that the scan's notes are out before the disc is opened, which can fail.
    out.flush();
    DiscSource disc = open_disc_image(options.iso);
    SkeletonCache skeletons;
    // The filter is put in upper case and looked for anywhere in the key; an empty one lets every
    // model through.
    const std::string match = mods::upper_ascii(options.match);
    std::uint64_t accepted = 0;
    std::uint64_t refused = 0;
    for (const mods::EntryRow& entry : set->list_entries()) {
        if (entry.kind != "models") continue;
        if (!match.empty() && entry.key.find(match) == std::string::npos) continue;
        const std::string mod = entry.mod != nullptr ? entry.mod->name : std::string();
        // The try covers one entry, so a refused model is counted and the next is still checked.
        try {
            const ModelCheck check =
                check_replacement_model(disc.image, entry, skeletons, options.skeleton);
            out << "models/" << entry.key << " <- " << mod << " (" << check.summary << ")\n";
            for (const std::string& note : check.notes) out << "  note: " << note << '\n';
            ++accepted;
        } catch (const std::exception& e) {
            out << "models/" << entry.key << " from " << mod << " REFUSED (" << e.what()
                << "); the disc's model would be drawn\n";
            ++refused;
        }
    }
    // The total leads the line, as in "5 model(s): 4 accepted, 1 refused".
    out << count_text(accepted + refused, "model(s): ") << accepted << " accepted, " << refused
        << " refused\n";
    return refused != 0 ? 1 : 0;
}

int check_models(const Options& options) {
    return check_models(options, std::cout);
}

}  // namespace tovik::mod_tool
