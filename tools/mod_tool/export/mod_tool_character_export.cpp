/*
 * Gathers skinned parts from the disc, either one named part or the set a character's appearance
 * manifest asks for, and writes them as glTF bound to one skeleton. Both routes fill ExportPart
 * values, give them textures and morph shapes, read the skeleton and end in write_parts, which
 * writes the files and advances the run's count. The run carries the morph catalogue from one
 * argument to the next, and parts keep raw pointers into it, so a part must not outlive its run.
 * Records handed back by write_parts likewise borrow from the parts they describe.
 */
#include "mod_tool_character_export.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "appearance_block.h"
#include "appearance_manifest.h"
#include "mod_set.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_gltf_writer.h"
#include "mod_tool_skinned_gltf.h"
#include "skeleton_definition.h"
#include "tdx_decoder.h"

namespace tovik::mod_tool {

namespace {

namespace fs = std::filesystem;

// .SKM parts are read against the largest skeleton the format allows.
constexpr std::uint32_t kPartSkeletonSize = 21;
// The same archive in two forms: the text is matched against part names, the DiscPath is used for
// reading. They have to change together, or attach_part_morphs would test one archive and read
// another.
constexpr std::string_view kMorphArchive = "GAMEDATA/COMMON/MORPH.HOG";
const DiscPath kMorphArchivePath = {"GAMEDATA", "COMMON", "MORPH.HOG"};
const DiscPath kSkeletonArchivePath = {"GAMEDATA", "COMMON", "SKEL.HOG"};

// "1HAND1..." style names: bytes 1 to 4 "HAND", byte 0 and byte 5 "1" or "2".
bool is_hand_table(std::string_view name) {
    // The length test comes first because name[5] is read at the end. "1HAND2.BIN" passes;
    // "1HAND.BIN" fails, since its sixth character is a dot.
    return name.size() >= 6 && name.substr(1, 4) == "HAND" && name.ends_with(".BIN") &&
           (name[0] == '1' || name[0] == '2') && (name[5] == '1' || name[5] == '2');
}

std::string upper_skeleton_name(std::string name) {
    // Both sources of a skeleton name can be empty, the option and the manifest, and the male
    // skeleton then stands in.
    if (name.empty()) name = "MALE.SKEL";
    return mods::upper_ascii(name);
}

SkeletonDefinition read_skeleton(DiscImage& disc, const std::string& name) {
    return *read_skeleton_definition(disc.read_hog_member(kSkeletonArchivePath, name));
}

// Writes each part under models/ and returns the records for a whole body.
void write_parts(ModelExportRun& run, const SkeletonDefinition& skeleton, const std::string& skeleton_name,
                 const std::vector<ExportPart>& parts, std::vector<mods::SkinnedPart>& kept) {
    for (const ExportPart& part : parts) {
        const fs::path relative = fs::path("models") / disc_relative_path(part.name);
        const std::string stem = relative.filename().string();
        mods::SkinnedPart record;
        record.name = stem;
        // The record borrows the model, texture and morphs by pointer. The vector of parts must
        // therefore stay alive and unmoved for as long as the caller uses `kept`.
        record.model = &part.model;
        record.texture = part.texture ? &*part.texture : nullptr;
        if (part.morphs) {
            record.morphs = &*part.morphs;
            record.shape_names = part.shape_names;
        }
        const mods::GltfFiles files = mods::write_skinned_gltf(skeleton, std::span(&record, 1), stem);
        // One record goes in, so a non-empty left_out means this very part had nothing to draw.
        // Skipping here, before the write and the push, keeps it out of the count and out of the
        // whole body as well.
        if (!files.left_out.empty()) {
            run.err << "  " << part.name << ": no triangles, only points; not exported\n";
            continue;
        }
        mods::write_gltf_files(run.options.out / relative.parent_path(), stem, files);
        kept.push_back(record);
        run.out << part.name << " (" << skeleton_name;
        if (part.texture) run.out << ", textured";
        if (part.morphs) {
            run.out << ", " << part.morphs->shapes.size() << (part.morphs->kind == 1 ? " hand" : " face")
                    << " shapes";
        }
        run.out << ") -> " << (run.options.out / relative).string() << ".gltf\n";
        ++run.count;
    }
}

}  // namespace

const MorphCatalogue& morph_catalogue(ModelExportRun& run) {
    // Once built, the catalogue is not replaced here, which is what keeps the shape_names pointers
    // of earlier parts valid.
    if (run.catalogue) return *run.catalogue;
    MorphCatalogue catalogue;
    catalogue.face_shapes[0] = read_shape_names(run.disc.read_hog_member(kMorphArchivePath, "FEMALE.BIN"));
    catalogue.face_shapes[1] = read_shape_names(run.disc.read_hog_member(kMorphArchivePath, "MALE.BIN"));
    for (const std::string& name : run.disc.hog_index(kMorphArchivePath)) {
        if (name.size() >= 4 && name.ends_with(".SKF")) catalogue.skf_members.insert(name);
        if (is_hand_table(name)) {
            // The leading digit gives the first index and the digit after HAND the second, with
            // '1' mapping to 1 and '2' to 0. "2HAND1.BIN" therefore fills hand_shapes[0][1].
            // attach_part_morphs uses the same mapping when it looks a table up.
            const std::size_t sex = name[0] == '1' ? 1 : 0;
            const std::size_t variant = name[5] == '1' ? 1 : 0;
            catalogue.hand_shapes[sex][variant] = read_shape_names(run.disc.read_hog_member(kMorphArchivePath, name));
        }
    }
    // The catalogue is filled in a local and stored last, so an exception during the reads leaves
    // the run without one and the next call starts afresh.
    run.catalogue = std::move(catalogue);
    return *run.catalogue;
}

// Works out from the part's own name whether it has shapes and which table names them. Parts from
// other archives, and parts without a matching .SKF, return unchanged. The model must already be
// read, because its chunk count is passed to the morph reader.
void attach_part_morphs(ModelExportRun& run, ExportPart& part, std::uint8_t sex) {
    if (sex > 1) return;
    const std::string prefix = std::string(kMorphArchive) + "/";
    if (!part.name.starts_with(prefix)) return;
    const std::string member = part.name.substr(prefix.size());
    // Six characters are the least that make member[5] readable below.
    if (member.size() < 6 || !member.ends_with(".SKM")) return;
    // The shapes sit beside the part under the same stem: "1HAND2.SKM" looks for "1HAND2.SKF".
    const std::string skf = member.substr(0, member.size() - 4) + ".SKF";
    const MorphCatalogue& catalogue = morph_catalogue(run);
    if (!catalogue.skf_members.contains(skf)) return;
    // The sixth character separates hands from faces. For "1HAND2.SKM" it is '2', so the table is
    // hand_shapes[sex][0]; a name with any other character there takes the face table of that sex.
    // The sex comes from the caller, not from the name's first digit.
    const bool hand = member[5] == '1' || member[5] == '2';
    const ShapeNameTable& table =
        hand ? catalogue.hand_shapes[sex][member[5] == '1' ? 1 : 0] : catalogue.face_shapes[sex];
    // This points into run.catalogue rather than at a copy. write_parts looks at it only when
    // morphs is set.
    part.shape_names = &table;
    part.morphs = read_morph_table(run.disc.read_hog_member(kMorphArchivePath, skf), hand ? 1 : 0,
                                   static_cast<std::uint32_t>(table.size()),
                                   static_cast<std::uint32_t>(part.model.chunks.size()));
}

SkmModel read_part_model(std::span<const std::uint8_t> bytes) {
    return read_skm_model(bytes, kPartSkeletonSize);
}

std::string with_skm_extension(std::string_view text) {
    // The test is made on an upper-case copy but the text keeps its own case: "face.skm" comes
    // back as it is and "face" becomes "face.SKM".
    if (mods::upper_ascii(text).ends_with(".SKM")) return std::string(text);
    return std::string(text) + ".SKM";
}

std::vector<std::string> list_hog_members_or_empty(DiscImage& disc, std::string_view archive) {
    try {
        return disc.hog_index(split_disc_path(archive));
    } catch (const std::exception&) {
        // An archive that cannot be listed counts as an empty one, so gather_character_parts can
        // ask for a mission's archives without first finding out whether they exist.
        return {};
    }
}

std::optional<Image> decode_part_texture(DiscImage& disc, std::string_view key, std::ostream& err) {
    try {
        const DiscMember member = read_disc_member(disc, key);
        // With no container there is no archive to hand on, so the bytes are decoded directly.
        // Otherwise the member's index entry is rebuilt from its name, offset and size, because
        // decode_texture_member works on the container.
        if (member.container.empty()) {
            const Texture texture = decode_tdx(member.bytes);
            return Image{texture.width, texture.height, texture.rgba};
        }
        return decode_texture_member(member.container,
                                     mods::HogMember{member.members.back(), member.offset, member.bytes.size()});
    } catch (const std::exception& e) {
        err << "  " << key << ": " << e.what() << " (exported untextured)\n";
        return std::nullopt;
    }
}

void export_part_model(ModelExportRun& run, std::string_view path, const std::optional<std::string>& texture) {
    static const std::vector<std::string> part_archives = {"MORPH.HOG", "MANSKM.HOG"};
    static const std::vector<std::string> texture_archives = {"MANTEX.HOG", "MORPHTEX.HOG"};
    const std::string found = find_common_member(run.disc, with_skm_extension(path), part_archives);
    const DiscMember member = read_disc_member(run.disc, found);
    ExportPart part;
    part.name = with_skm_extension(disc_member_name(member));
    part.model = read_skm_model(member.bytes, kPartSkeletonSize);
    if (texture) {
        // The lookup is evaluated before decode_part_texture is entered, so an exception from it
        // is not caught there and ends the export instead of giving an untextured part.
        part.texture = decode_part_texture(run.disc, find_common_member(run.disc, *texture, texture_archives), run.err);
    }
    const std::vector<std::string> components = split_disc_path(found);
    // The first character of the member name, '1' or '2', sets the sex used for the shape tables,
    // and '2' also changes the default skeleton. A skeleton given as an option replaces the
    // skeleton but not that sex: a '1' part on FEMALE.SKEL still gets sex 1. For other names the
    // sex follows the skeleton, compared without regard to case.
    const char first = components.back().front();
    std::string skeleton_name = run.options.skeleton;
    if (skeleton_name.empty()) skeleton_name = first == '2' ? "FEMALE.SKEL" : "MALE.SKEL";
    std::uint8_t sex = 1;
    if (first == '1') {
        sex = 1;
    } else if (first == '2') {
        sex = 0;
    } else {
        sex = mods::upper_ascii(skeleton_name) == "FEMALE.SKEL" ? 0 : 1;
    }
    attach_part_morphs(run, part, sex);
    skeleton_name = upper_skeleton_name(skeleton_name);
    const SkeletonDefinition skeleton = read_skeleton(run.disc, skeleton_name);
    std::vector<mods::SkinnedPart> kept;
    // The temporary vector dies with this statement, so the records left in `kept` must not be
    // read afterwards. A single part has no whole body, and nothing here needs them.
    write_parts(run, skeleton, skeleton_name, std::vector<ExportPart>{std::move(part)}, kept);
}

std::vector<ExportPart> gather_character_parts(ModelExportRun& run, const std::vector<std::string>& components,
                                               std::string& skeleton_name) {
    DiscImage& disc = run.disc;
    // Components are indexed without a check: the caller must pass the four parts GAMEDATA,
    // mission, SKL.HOG and member, as export_character_model makes sure of.
    const std::string& mission = components[1];
    const std::string name = components[3].substr(0, components[3].find('.'));

    const DiscPath registry_archive(components.begin(), components.begin() + 3);
    std::vector<RegistryMember> registry;
    // The whole archive is packed, not just the wanted character, because the manifest loader
    // takes a name together with the full registry.
    for (const std::string& member : disc.hog_index(registry_archive)) {
        const std::string key = registry_key_of(member);
        const std::vector<std::uint8_t> bytes = disc.read_hog_member(registry_archive, member);
        registry.push_back({key, pack_appearance(bytes.data(), bytes.size())});
    }

    struct Candidate {
        std::string archive;
        std::string member;
    };
    std::vector<Candidate> parts;
    // The order matters. The search below keeps the last usable candidate, so a part in the
    // mission's own archive wins over one in the morph archive.
    for (const std::string& archive : {std::string(kMorphArchive), "GAMEDATA/" + mission + "/NPCSKM.HOG"}) {
        for (const std::string& member : list_hog_members_or_empty(disc, archive)) {
            if (member.size() > 4 && member.ends_with(".SKM")) parts.push_back({archive, member});
        }
    }
    const std::string npc_textures = "GAMEDATA/" + mission + "/NPCTEX.HOG";
    const std::vector<std::string> textures = list_hog_members_or_empty(disc, npc_textures);
    const std::vector<std::string> man_parts = list_hog_members_or_empty(disc, "GAMEDATA/COMMON/MANSKM.HOG");
    const std::vector<std::string> man_textures = list_hog_members_or_empty(disc, "GAMEDATA/COMMON/MANTEX.HOG");
    const auto listed = [](const std::vector<std::string>& names, const std::string& wanted) {
        return std::find(names.begin(), names.end(), wanted) != names.end();
    };

    const AppearanceManifest manifest = load_appearance_manifest(name, -1, registry.data(), registry.size());
    skeleton_name = manifest.skeleton_name;
    std::vector<ExportPart> gathered;
    for (const AppearanceManifestPair& pair : manifest.pairs) {
        const Candidate* chosen = nullptr;
        bool matched = false;
        for (const Candidate& candidate : parts) {
            // Variant 1 marks the pair as matched but is never chosen. A pair with nothing but
            // variant 1 members is dropped below and does not fall back to MANSKM.HOG.
            const auto variant = skm_member_variant(pair.part.key, candidate.member);
            if (!variant) continue;
            matched = true;
            if (*variant != 1) chosen = &candidate;
        }
        // Declared outside the branch because `chosen` may point at it until the end of this pass.
        Candidate fallback;
        if (chosen == nullptr) {
            if (matched || pair.part.blank || !listed(man_parts, pair.part.files[0])) continue;
            fallback = {"GAMEDATA/COMMON/MANSKM.HOG", pair.part.files[0]};
            chosen = &fallback;
        }
        ExportPart part;
        part.name = mods::member_path_upper(mods::join_path_upper(split_disc_path(chosen->archive)), chosen->member);
        part.model = read_skm_model(disc.read_hog_member(split_disc_path(chosen->archive), chosen->member),
                                    kPartSkeletonSize);
        const std::string* texture = nullptr;
        const std::string* first = nullptr;
        // A variant 0 texture is preferred, the last one if there are several; failing that, the
        // first match of any variant is used. MANTEX.HOG is consulted only when the mission's
        // archive has no match at all.
        for (const std::string& member : textures) {
            const auto variant = tdx_member_variant(pair.texture.key, member);
            if (!variant) continue;
            if (first == nullptr) first = &member;
            if (*variant == 0) texture = &member;
        }
        if (texture == nullptr) texture = first;
        if (texture != nullptr) {
            part.texture = decode_part_texture(disc, mods::member_path_upper(npc_textures, *texture), run.err);
        } else if (!pair.texture.blank && listed(man_textures, pair.texture.files[0])) {
            part.texture = decode_part_texture(
                disc, mods::member_path_upper("GAMEDATA/COMMON/MANTEX.HOG", pair.texture.files[0]), run.err);
        }
        gathered.push_back(std::move(part));
    }
    // The sex comes from the manifest and is shared by all the parts. If it is undetermined (2),
    // attach_part_morphs returns at once and no part gets shapes.
    const auto sex = static_cast<std::uint8_t>(manifest_sex(manifest.packing));
    for (ExportPart& part : gathered) attach_part_morphs(run, part, sex);
    return gathered;
}

void export_character_model(ModelExportRun& run, std::string_view path, std::string_view argument) {
    const std::vector<std::string> components = split_disc_path(path);
    // The code below reads components[3], so it relies on usage_error not returning.
    if (components.size() != 4 || components[2] != "SKL.HOG") {
        usage_error("a character is GAMEDATA/<MISSION>/SKL.HOG/<NAME>.SKL");
    }
    const std::string name = components[3].substr(0, components[3].find('.'));
    std::string manifest_skeleton;
    // `kept` will point into this vector, so it has to live until the whole body is written.
    const std::vector<ExportPart> parts = gather_character_parts(run, components, manifest_skeleton);
    // The option wins over the manifest's skeleton, and if both are empty upper_skeleton_name
    // supplies the male one.
    const std::string skeleton_name =
        upper_skeleton_name(run.options.skeleton.empty() ? manifest_skeleton : run.options.skeleton);
    const SkeletonDefinition skeleton = read_skeleton(run.disc, skeleton_name);
    std::vector<mods::SkinnedPart> kept;
    write_parts(run, skeleton, skeleton_name, parts, kept);
    const fs::path reference = run.options.out / "reference";
    // The body is built from `kept`, so parts without triangles are missing from it, while the
    // part count printed next still includes them.
    mods::write_gltf_files(reference, name, mods::write_skinned_gltf(skeleton, kept, name));
    run.out << argument << ": " << parts.size() << " part(s) on " << skeleton_name << "; whole body -> "
            << (reference / name).string() << ".gltf\n";
}

}  // namespace tovik::mod_tool
