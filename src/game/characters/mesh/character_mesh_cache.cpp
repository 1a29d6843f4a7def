/*
 * Resolves the parts and textures named by an appearance manifest to members of the game's HOG
 * archives, then reads and decodes them through host callbacks. open_character_archives runs
 * first, since it stores the host and the member lists that the loaders search. load_actor_parts
 * loads from those lists and records in the shared CharacterArchives the MANSKM parts it used and
 * the textures it decoded. mesh_cache_load adds further resident parts by name without reading any
 * bytes. load_mesh_cache later builds its result from the archive lists, those resident records
 * and the texture map. Both loaders fill parallel vectors, and the LOD-1 models they point to are
 * owned by the archives.
 */
#include "character_mesh_cache.h"

#include <exception>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

constexpr std::uint32_t kPartSkeletonSize = 21;
const HogPath kErrorTexturePath{"GAMEDATA", "COMMON", "ERROR.TDX"};

// Takes for granted that raise_unfilled_host_slot does not return, because the dereference after
// it has no other guard against a null host.
const CharacterMeshHost& host_of(const CharacterArchives& archives) {
    if (archives.host == nullptr)
        raise_unfilled_host_slot(kCharacterMeshBundle, "disc", " (the archives were never opened)");
    return *archives.host;
}

std::vector<std::uint8_t> read_member(const CharacterMeshHost& host, const HogMemberRef& ref) {
    return host_slot(host.read_member, kCharacterMeshBundle, "read_member")(ref.path, ref.member);
}

std::vector<std::uint8_t> read_texture_member(const CharacterMeshHost& host, const HogPath& path,
                                              std::string_view member) {
    return host_slot(host.read_member_full, kCharacterMeshBundle, "read_member_full",
                     " (the play session's NPCTEX.HOG short-member read)")(path, member);
}

Texture decode(const CharacterMeshHost& host, const std::vector<std::uint8_t>& bytes) {
    return host_slot(host.decode_tdx, kCharacterMeshBundle, "decode_tdx")(bytes);
}

std::string member_key(const CharacterMeshHost& host, const HogMemberRef& ref) {
    return host_slot(host.member_key, kCharacterMeshBundle, "member_key",
                     " (the mods' replacement keys)")(ref.path, ref.member);
}

Texture error_texture(const CharacterMeshHost& host) {
    return decode(host,
                  host_slot(host.read_file, kCharacterMeshBundle, "read_file")(kErrorTexturePath));
}

SkmModel decode_model(const std::vector<std::uint8_t>& bytes) {
    return read_skm_model(bytes, kPartSkeletonSize);
}

void bind_morph_table(CharacterArchives& archives, CharacterPartMesh& mesh, std::string_view member,
                      unsigned sex_index) {
    // Both tables are dereferenced below, so a MORPH.HOG part cannot be bound until the level's
    // tables are set in the archives.
    if (archives.morph_resources == nullptr || archives.morph_tables == nullptr) {
        throw std::runtime_error(
            "Character meshes: " + std::string(member) +
            " comes from MORPH.HOG but the level's morph tables were not loaded.");
    }
    attach_part_morph_table(*archives.morph_resources, *archives.morph_tables, mesh, member,
                            sex_index);
}

// Any variant counts as a match, LOD 1 included; the comparison is against the record's first file
// name, not its key string.
bool resident_matches(const ResidentPart& record, std::string_view key) {
    return skm_member_variant(key, record.key.files[0]).has_value();
}

// The name must have at least 15 characters, as index 14 is written without a check. For example,
// ABCDEFGHIJKLMN0 with '1' becomes ABCDEFGHIJKLMN1.
std::string with_char14(std::string name, char c) {
    name[14] = c;
    return name;
}

std::string last_component(const HogPath& path) {
    return path.empty() ? std::string() : path.back();
}

}  // namespace

// The size test has to come first: for a text shorter than the suffix the unsigned subtraction
// would wrap and substr would throw. With "A.SKM" and ".SKM" the tail starts at 5 - 4 = 1. Case
// matters.
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Builds the texture_map key: the text before the first dot, with ASCII letters raised to upper
// case. "ab1.tdx" gives "AB1"; a name without a dot is kept whole, because substr accepts npos as
// a length.
std::string member_stem_key(std::string_view member) {
    std::string key(member.substr(0, member.find('.')));
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

CharacterArchives open_character_archives(const CharacterMeshHost& host,
                                          std::string_view level_folder) {
    CharacterArchives archives;
    // Only the address is kept, so the host must outlive the archives and everything loaded
    // through them.
    archives.host = &host;
    const auto& members = host_slot(host.archive_members, kCharacterMeshBundle, "archive_members");
    const HogPath npcskm{"GAMEDATA", std::string(level_folder), "NPCSKM.HOG"};
    const HogPath npctex{"GAMEDATA", std::string(level_folder), "NPCTEX.HOG"};
    // The morph archive is listed before NPCSKM.HOG, and the loaders let a later match overwrite
    // an earlier one, so NPCSKM.HOG wins when both hold the same variant. The cast is there
    // because a braced list needs a single element type and &npcskm points to const.
    for (const HogPath* path : {static_cast<const HogPath*>(&archives.morph_path), &npcskm}) {
        for (const std::string& name : members(*path)) {
            if (ends_with(name, ".SKM")) archives.skm_members.push_back({*path, name});
        }
    }
    for (const std::string& name : members(npctex))
        archives.npctex_members.push_back({npctex, name});
    for (const std::string& name : members(archives.manskm_path))
        archives.manskm_members.insert(name);
    for (const std::string& name : members(archives.mantex_path))
        archives.mantex_members.insert(name);
    return archives;
}

void add_resident_part(std::vector<ResidentPart>& list, const AppearancePartFiles& key,
                       std::string_view member, const std::optional<std::string>& lod1_member) {
    // The first record for a part stays; a repeated load leaves the list unchanged, including that
    // record's LOD-1 member.
    for (const ResidentPart& record : list) {
        if (resident_matches(record, key.key)) return;
    }
    list.push_back({key, std::string(member), lod1_member});
}

// Makes the named parts available to load_mesh_cache by recording their MANSKM member names. A
// name that occurs twice in the list is added once, since the second pass finds the record left by
// the first. If a name throws, the records added before it remain.
void mesh_cache_load(CharacterArchives& archives, const std::vector<std::string>& keys) {
    for (const std::string& name : keys) {
        const AppearancePartFiles key = part_files_of_name(name);
        bool served = false;
        for (const HogMemberRef& ref : archives.skm_members) {
            served = served || skm_member_variant(key.key, ref.member).has_value();
        }
        for (const ResidentPart& record : archives.resident_parts) {
            served = served || resident_matches(record, key.key);
        }
        // A part found in the level archives or already resident needs no MANSKM member, so this
        // test must precede the throw below.
        if (served) continue;
        if (!archives.manskm_members.contains(key.files[0])) {
            throw std::runtime_error("00390940: MeshCache_Load of " + name +
                                     " absent from MANSKM.HOG (not hosted)");
        }
        std::optional<std::string> lod1;
        if (archives.manskm_members.contains(key.files[1])) lod1 = key.files[1];
        add_resident_part(archives.resident_parts, key, key.files[0], lod1);
    }
}

// Builds one entry per manifest pair that has a LOD-0 mesh. Unlike load_actor_parts it catches no
// texture errors, so a texture that throws while loading abandons the whole result. Morph tables
// are bound only when shape_index is given.
PartMeshCache load_mesh_cache(CharacterArchives& archives, const AppearanceManifest& manifest,
                              std::optional<std::uint8_t> shape_index) {
    const CharacterMeshHost& host = host_of(archives);
    PartMeshCache out;
    std::ostringstream report;
    std::optional<std::size_t> mouth;
    // Stops at the first mouth part; a later one in the manifest is treated as an ordinary part.
    for (std::size_t i = 0; i < manifest.pairs.size() && !mouth; ++i) {
        if (is_mouth_part_name(manifest.pairs[i].part.key)) mouth = i;
    }
    for (std::size_t i = 0; i < manifest.pairs.size(); ++i) {
        const AppearancePartFiles& part = manifest.pairs[i].part;
        const AppearancePartFiles& texture = manifest.pairs[i].texture;
        std::optional<HogMemberRef> lod0;
        std::optional<HogMemberRef> lod1;
        bool matched = false;
        for (const HogMemberRef& ref : archives.skm_members) {
            const auto variant = skm_member_variant(part.key, ref.member);
            if (!variant) continue;
            // The scan goes on after a hit, because LOD 0 and LOD 1 are separate members and both
            // have to be collected.
            matched = true;
            (*variant == 1 ? lod1 : lod0) = ref;
        }
        // A hit of either variant rules out the resident records. A part with just a LOD-1 member
        // in the level archives therefore ends up reported as having no mesh.
        if (!matched) {
            for (const ResidentPart& record : archives.resident_parts) {
                if (!resident_matches(record, part.key)) continue;
                lod0 = HogMemberRef{archives.manskm_path, record.member};
                if (record.lod1_member)
                    lod1 = HogMemberRef{archives.manskm_path, *record.lod1_member};
                break;
            }
        }
        // Leaving before the first push keeps the parallel vectors equal in length. part_indices
        // then ties each entry to its manifest pair: with three pairs and the second skipped it
        // holds 0 and 2.
        if (!lod0) {
            report << ' ' << part.key << "(no mesh)";
            continue;
        }
        CharacterPartMesh mesh{lod0->member, decode_model(read_member(host, *lod0)), {}, 0};
        if (shape_index && lod0->path == archives.morph_path) {
            bind_morph_table(archives, mesh, lod0->member, *shape_index);
        }
        out.meshes.push_back(std::move(mesh));
        out.part_names.push_back(part.key);
        out.part_indices.push_back(i);

        // An empty optional compares unequal to every index, so without a mouth part this is false
        // throughout.
        const bool is_mouth = mouth == i;
        if (!is_mouth && lod1) {
            // Held by unique_ptr so that the raw pointers handed out stay valid when the vector
            // grows. The archives must outlive the returned cache.
            archives.lod1_models.push_back(
                std::make_unique<SkmModel>(decode_model(read_member(host, *lod1))));
            out.lod1_meshes.push_back(archives.lod1_models.back().get());
        } else {
            out.lod1_meshes.push_back(nullptr);
        }
        // The mouth gets no LOD-1 mesh, no fallback and an empty LOD-1 key, while other parts
        // without a LOD-1 member reuse the LOD-0 key.
        out.lod1_fallback.push_back(!is_mouth);

        const std::string lod0_key = member_key(host, *lod0);
        out.mesh_keys.push_back(lod0_key);
        if (is_mouth) {
            out.lod1_mesh_keys.emplace_back();
        } else {
            out.lod1_mesh_keys.push_back(lod1 ? member_key(host, *lod1) : lod0_key);
        }

        // An exact lookup, so it hits only if the manifest key equals the upper-case stem stored
        // by member_stem_key. Level or MANTEX member lists are not searched here.
        const auto found = archives.texture_map.find(texture.key);
        if (found != archives.texture_map.end()) {
            out.textures.push_back(
                decode(host, read_texture_member(host, found->second.path, found->second.member)));
        } else {
            out.textures.push_back(error_texture(host));
            report << ' ' << texture.key << "(ERROR.TDX)";
        }
        // Holds for both branches above, since a missing texture is replaced by the error image.
        out.textured.push_back(true);

        std::optional<Texture> lod1_texture;
        // Protects with_char14, which writes index 14. Shorter keys simply get no LOD-1 texture.
        if (texture.key.size() >= 15) {
            const auto second = archives.texture_map.find(with_char14(texture.key, '1'));
            if (second != archives.texture_map.end()) {
                lod1_texture = decode(
                    host, read_texture_member(host, second->second.path, second->second.member));
            }
        }
        out.lod1_textures.push_back(std::move(lod1_texture));
        // A part with a missing texture appears twice in the report: first as " KEY(ERROR.TDX)",
        // then as " MEMBER/ERROR.TDX".
        report << ' ' << lod0->member << '/'
               << (found != archives.texture_map.end() ? found->second.member : "ERROR.TDX");
    }
    out.report = report.str();
    return out;
}

// Turns a failed read or decode into an untextured part, so one bad image does not stop the actor
// from loading.
void load_part_texture(const CharacterMeshHost& host, Texture& target, bool& textured,
                       std::uint64_t& undecoded_count,
                       std::map<std::string, HogMemberRef>& texture_map, const HogPath& archive,
                       std::string_view member, std::string_view label) {
    try {
        target = decode(host, read_texture_member(host, archive, member));
        // Reached only after a successful decode, so a failed image is not entered in the map.
        // try_emplace keeps the first archive member recorded for a stem.
        texture_map.try_emplace(member_stem_key(member),
                                HogMemberRef{archive, std::string(member)});
    } catch (const std::exception& error) {
        textured = false;
        ++undecoded_count;
        host_print(host, "  " + std::string(label) + " texture " + last_component(archive) + "/" +
                             std::string(member) + ": " + error.what() + " (drawn untextured)\n");
    }
}

// On failure the target stays empty and neither the textured flag nor the undecoded count changes,
// because the part still has its LOD-0 image.
void load_part_lod1_texture(const CharacterMeshHost& host, std::optional<Texture>& target,
                            std::map<std::string, HogMemberRef>& texture_map,
                            const HogPath& archive, std::string_view member,
                            std::string_view label) {
    try {
        target = decode(host, read_texture_member(host, archive, member));
        texture_map.try_emplace(member_stem_key(member),
                                HogMemberRef{archive, std::string(member)});
    } catch (const std::exception& error) {
        host_print(host, "  " + std::string(label) + " texture " + last_component(archive) + "/" +
                             std::string(member) + ": " + error.what() + " (LOD 0 image drawn)\n");
    }
}

LoadedActorParts load_actor_parts(CharacterArchives& archives, const AppearanceManifest& manifest,
                                  std::string_view label) {
    LoadedActorParts out;
    // Returning before host_of lets an empty manifest pass even when the archives were never
    // opened.
    if (manifest.pairs.empty()) return out;
    const CharacterMeshHost& host = host_of(archives);
    for (std::size_t i = 0; i < manifest.pairs.size(); ++i) {
        const AppearancePartFiles& part = manifest.pairs[i].part;
        const AppearancePartFiles& texture = manifest.pairs[i].texture;

        // LOD-0 mesh source.
        bool matched = false;
        std::optional<HogMemberRef> lod0;
        std::optional<HogMemberRef> lod1;
        for (const HogMemberRef& ref : archives.skm_members) {
            const auto variant = skm_member_variant(part.key, ref.member);
            if (!variant) continue;
            matched = true;
            (*variant == 1 ? lod1 : lod0) = ref;
        }
        // MANSKM is tried only when the level archives gave no variant at all, and never for a
        // blank part.
        const bool from_manskm =
            !matched && !part.blank && archives.manskm_members.contains(part.files[0]);
        if (from_manskm) lod0 = HogMemberRef{archives.manskm_path, part.files[0]};
        if (!lod0) continue;
        const std::vector<std::uint8_t> mesh_bytes = read_member(host, *lod0);
        // An empty read drops the part before anything is pushed, which keeps the output vectors
        // aligned.
        if (mesh_bytes.empty()) continue;

        // Texture candidates.
        std::optional<HogMemberRef> tex0;
        std::optional<HogMemberRef> tex1;
        for (const HogMemberRef& ref : archives.npctex_members) {
            const auto variant = tdx_member_variant(texture.key, ref.member);
            if (!variant) continue;
            (*variant == 1 ? tex1 : tex0) = ref;
        }
        bool textured = true;
        Texture image;
        if (tex0 || tex1) {
            // A lone LOD-1 texture stands in as the main image; the LOD-1 slot then stays empty.
            const HogMemberRef& use = tex0 ? *tex0 : *tex1;
            load_part_texture(host, image, textured, archives.undecoded_texture_count,
                              archives.texture_map, use.path, use.member, label);
        } else if (texture.blank) {
            textured = false;
            ++archives.blank_texture_count;
            host_print(host, "  " + std::string(label) + " part " + part.key + ": blank texture " +
                                 texture.key + " (texture-cache entry 0, drawn untextured)\n");
        } else if (archives.mantex_members.contains(texture.files[0])) {
            load_part_texture(host, image, textured, archives.undecoded_texture_count,
                              archives.texture_map, archives.mantex_path, texture.files[0], label);
        } else {
            image = error_texture(host);
        }

        std::optional<Texture> lod1_image;
        // The LOD-1 image comes from the same source as the main one: level archive with level
        // archive, MANTEX with MANTEX. It is skipped when the main image failed, as the part is
        // then drawn untextured.
        if (tex0) {
            if (tex1 && textured) {
                load_part_lod1_texture(host, lod1_image, archives.texture_map, tex1->path,
                                       tex1->member, label);
            }
        } else if (!tex1 && !texture.blank && archives.mantex_members.contains(texture.files[1]) &&
                   textured) {
            load_part_lod1_texture(host, lod1_image, archives.texture_map, archives.mantex_path,
                                   texture.files[1], label);
        }

        CharacterPartMesh mesh{part.key, decode_model(mesh_bytes), {}, 0};
        if (matched && lod0->path == archives.morph_path) {
            bind_morph_table(archives, mesh, lod0->member,
                             static_cast<unsigned>(manifest_sex(manifest.packing)));
            // Binding 1 counts as a face and any other non-zero value as a hand; 0 is not counted.
            if (mesh.morph_binding == 1) {
                ++archives.face_binding_count;
            } else if (mesh.morph_binding != 0) {
                ++archives.hand_binding_count;
            }
        }
        out.meshes.push_back(std::move(mesh));
        out.textures.push_back(std::move(image));
        out.textured.push_back(textured);
        out.lod1_textures.push_back(std::move(lod1_image));

        // LOD-1 mesh source.
        std::optional<HogMemberRef> lod1_source = lod1;
        if (!matched && !part.blank && archives.manskm_members.contains(part.files[1])) {
            lod1_source = HogMemberRef{archives.manskm_path, part.files[1]};
        }
        // Guards the back() call below. Without it, a part whose LOD-1 read came back empty would
        // be given the model of an earlier part.
        bool lod1_read = false;
        if (lod1_source) {
            const std::vector<std::uint8_t> bytes = read_member(host, *lod1_source);
            if (!bytes.empty()) {
                archives.lod1_models.push_back(std::make_unique<SkmModel>(decode_model(bytes)));
                lod1_read = true;
            }
        }
        out.lod1_meshes.push_back(lod1_read ? archives.lod1_models.back().get() : nullptr);

        const std::string lod0_key = member_key(host, *lod0);
        out.mesh_keys.push_back(lod0_key);
        // A LOD-1 member from the level archives supplies its own key even if its bytes were
        // empty, whereas a MANSKM one must have been read. Otherwise the LOD-0 key is repeated.
        if (lod1 && matched) {
            out.lod1_mesh_keys.push_back(member_key(host, *lod1));
        } else if (!matched && lod1_read) {
            out.lod1_mesh_keys.push_back(member_key(host, *lod1_source));
        } else {
            out.lod1_mesh_keys.push_back(lod0_key);
        }

        // Lets a later load_mesh_cache find this part, since that function does not search the
        // MANSKM list itself. It runs after the mesh has decoded, so a part that threw leaves no
        // record.
        if (from_manskm) {
            std::optional<std::string> lod1_member;
            if (archives.manskm_members.contains(part.files[1])) lod1_member = part.files[1];
            add_resident_part(archives.resident_parts, part, part.files[0], lod1_member);
        }
        out.part_indices.push_back(i);
    }
    return out;
}

}  // namespace tovik
