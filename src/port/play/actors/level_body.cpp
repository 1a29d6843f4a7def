/*
 * Turns a player description into the body a level draws. The motion sets come first, because
 * build_player_body picks its graph and registry from them and adds the morph tables before it
 * moves the part records into the animated character. Level-of-detail 1 data is gathered per part
 * into parallel lists, and the mods' replacements are applied last, since their request needs the
 * character, its morph data and the level-of-detail keys. The player description is shared state:
 * its clip map grows here and its part records are used up. A bad skeleton or a clip conflict ends
 * the load with a std::runtime_error.
 */
#include "level_body.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "animation_clip.h"
#include "disc_image.h"
#include "disc_reading.h"
#include "host_slot.h"
#include "level_character_host.h"
#include "mod_set.h"
#include "tdx_decoder.h"

namespace tovik::play {

namespace {

[[noreturn]] void level_body_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr std::uint32_t kPartNodes = 21;

DiscPath common(const std::string& archive) {
    return {"GAMEDATA", "COMMON", archive};
}

bool lists(const std::vector<std::string>& members, const std::string& name) {
    return std::find(members.begin(), members.end(), name) != members.end();
}

// The test starts at the second character, so any leading character is accepted. The size check
// keeps the five compared characters inside the name.
bool mouth_part(const std::string& member) {
    return member.size() >= 6 && member.compare(1, 5, "MOUT_") == 0;
}

}  // namespace

PlayerMotionSets build_player_motion_sets(DiscImage& disc, const LevelGraphs& graphs,
                                          PlayerDescription& player, std::ostream& out) {
    // The female registry stays empty and female_player false until the checks below have passed.
    PlayerMotionSets sets{make_actor_motion_registry(graphs.male), std::nullopt, false};
    if (graphs.female) {
        // Female clips are read against the bone count of FEMALE.SKEL, whatever skeleton the
        // player has. The lambda ends the reading scope as soon as the count is known.
        const std::uint32_t bones = [&] {
            const DiscReadingScope reading;
            return static_cast<std::uint32_t>(
                read_skeleton_definition(disc.read_hog_member(common("SKEL.HOG"), "FEMALE.SKEL"))
                    ->nodes.size());
        }();
        for (const AnimationGraphNode& node : graphs.female->graph.nodes()) {
            // Nodes of a kind above 1 are passed over before their leaf key is used.
            if (node.kind > 1) continue;
            const auto held = player.clips.find(node.leaf.key);
            // The clip map has one entry per key for both sets. A key already present is reused if
            // its clip has the same bone count, so a clip named by several nodes is read once.
            if (held == player.clips.end()) {
                const DiscReadingScope reading;
                player.clips.emplace(
                    node.leaf.key,
                    read_animation_clip(disc.read_hog_member(common("SKA.HOG"), node.leaf.key),
                                        bones));
            } else if (held->second.bones != bones) {
                // One map entry cannot serve two skeletons of different size, so the load stops
                // instead of keeping whichever clip came first.
                level_body_fail("Clip " + node.leaf.key +
                                " is in both motion sets with different bone counts");
            }
        }
        sets.female = make_actor_motion_registry(*graphs.female);
    }

    if (player.skeleton != "MALE.SKEL" && player.skeleton != "FEMALE.SKEL") {
        level_body_fail("Player skeleton " + player.skeleton +
                        ": 001b3460 sets +3260 only for MALE.SKEL / FEMALE.SKEL (not hosted)");
    }
    sets.female_player = player.skeleton == "FEMALE.SKEL";
    // Past this check female_player implies that sets.female holds a value; build_player_body
    // dereferences both the graph and the registry on that basis.
    if (sets.female_player && !graphs.female) {
        level_body_fail(
            "Player skeleton FEMALE.SKEL: 001ae7d0 selects FEMALE.SKAS (+3260 1); pass "
            "--female-graph");
    }
    if (!player.agent_appearance) {
        out << "Player model (001b3460): skeleton " << player.skeleton << ", +3260 "
            << (sets.female_player ? "1 (FEMALE.SKAS" : "2 (MALE.SKAS") << ", 001ae7d0), hard mesh "
            << player.hard_mesh << "\n";
    }
    return sets;
}

std::optional<std::string> lod1_mesh_name(const std::string& member) {
    // Index 14 is the fifteenth character: "ABCDEFGHIJKLMN0X" gives "ABCDEFGHIJKLMN1X", while a
    // name with '2' there gives none.
    if (member.size() < 15 || member[14] != '0') return std::nullopt;
    std::string name = member;
    name[14] = '1';
    return name;
}

std::optional<std::string> lod1_texture_name(const std::string& member) {
    // Unlike a mesh name, any character but '1' is replaced here. A name that already has '1'
    // gives none, as the result would be the same texture.
    if (member.size() < 15 || member[14] == '1') return std::nullopt;
    std::string name = member;
    name[14] = '1';
    return name;
}

// Each pass appends one entry to meshes, member_keys, lod1_keys and textures, so index i means
// part i in all four; `loaded` grows only when a mesh is read. Meshes that fall back to the part's
// own point into `parts`, which must therefore stay in place while the result is used.
PlayerLod1 load_player_lod1(DiscImage& disc, const PlayerDescription& player,
                            std::span<const CharacterPart> parts) {
    PlayerLod1 lod1;
    const std::size_t count = parts.size();
    std::optional<std::vector<std::string>> mantex;
    bool mouth_seen = false;
    for (std::size_t i = 0; i < count; ++i) {
        const DiscReadingScope reading;  // the part's LOD 1 mesh and texture
        // at() throws if the description names fewer parts than the span holds.
        const auto& [archive, member] = player.parts.at(i);
        // The first mouth part is not drawn at LOD 1; one after it is.
        const bool first_mouth = mouth_part(member) && !mouth_seen;
        mouth_seen = mouth_seen || mouth_part(member);
        const SkmModel* mesh = first_mouth ? nullptr : &parts[i].mesh;
        std::string lod1_member = member;
        // A renamed mesh is read only if the archive lists it. Otherwise the part keeps its own
        // mesh and its own member name for the key.
        if (const std::optional<std::string> name = lod1_mesh_name(member);
            !first_mouth && name && lists(disc.hog_index(common(archive)), *name)) {
            lod1.loaded.push_back(std::make_unique<SkmModel>(
                read_skm_model(disc.read_hog_member(common(archive), *name), kPartNodes)));
            // The model is on the heap, so this pointer stays good when `loaded` grows and moves
            // its unique_ptrs.
            mesh = lod1.loaded.back().get();
            lod1_member = *name;
        }
        lod1.meshes.push_back(mesh);
        lod1.member_keys.push_back(mods::member_key(common(archive), member));
        lod1.lod1_keys.push_back(mesh != nullptr ? mods::member_key(common(archive), lod1_member)
                                                 : "");

        std::optional<Texture> texture;
        // The texture list may be shorter than the part list; a part beyond its end counts as
        // having no texture name.
        const std::string& texture_name = i < player.textures.size() ? player.textures[i] : "";
        if (!texture_name.empty()) {
            if (const std::optional<std::string> name = lod1_texture_name(texture_name)) {
                // The MANTEX.HOG index is read at the first part that needs it and kept for the
                // later ones.
                if (!mantex) mantex = disc.hog_index(common("MANTEX.HOG"));
                if (lists(*mantex, *name)) {
                    texture = decode_tdx(disc.read_hog_member(common("MANTEX.HOG"), *name));
                }
            }
        }
        // Pushed even when empty, to keep the textures in step with the parts.
        lod1.textures.push_back(std::move(texture));
    }
    return lod1;
}

std::uint32_t player_shape_table(const PlayerDescription& player) {
    if (player.agent_appearance) {
        return static_cast<std::uint32_t>(manifest_sex(player.agent_appearance->packing));
    }
    for (const auto& [archive, member] : player.parts) {
        // BODY is tested before the leading digit, so "1BODY" gives 2 and not 1. A part that
        // matches no test leaves the decision to the next one.
        if (member.size() >= 5 && member.compare(1, 4, "BODY") == 0) return 2;
        if (!member.empty() && member[0] == '1') return 1;
        if (!member.empty() && member[0] == '2') return 0;
    }
    return 2;
}

PlayerBody build_player_body(DiscImage& disc, const LevelGraphs& graphs,
                             const PlayerMotionSets& sets, PlayerDescription& player,
                             const std::string& motion, std::uint32_t& shared_flag,
                             std::ostream& out) {
    PlayerBody body;
    const CharacterMeshHost host = level_character_host(disc, out);
    const HogPath morph_archive = common("MORPH.HOG");
    {
        const DiscReadingScope reading;
        body.morph = std::make_unique<MorphResources>(load_morph_resources(host, morph_archive));
    }
    body.shape_table = player_shape_table(player);

    MorphTableCache cache(host, morph_archive);
    std::uint64_t faces = 0;
    std::uint64_t hands = 0;
    for (std::size_t i = 0; i < player.part_records.size(); ++i) {
        // Parts from other archives keep the mesh and morph data they came with.
        if (player.parts.at(i).first != "MORPH.HOG") continue;
        CharacterPart& part = player.part_records[i];
        // The mesh is moved into a view for the table lookup and moved back below; the part has no
        // usable mesh in between.
        CharacterPartMesh view{part.name, std::move(part.mesh), nullptr, 0};
        {
            const DiscReadingScope reading;  // the part's morph table
            attach_part_morph_table(*body.morph, cache, view, part.name, body.shape_table);
        }
        part.mesh = std::move(view.model);
        part.morph = std::move(view.morph_data);
        part.binding = view.morph_binding;
        // Binding 1 counts as a face and any other nonzero binding as a hand; 0 means no morph
        // table was bound and is not counted.
        if (part.binding == 1) {
            ++faces;
        } else if (part.binding != 0) {
            ++hands;
        }
    }
    out << "Player morph parts (00385d40): " << faces << " face, " << hands << " hand, shape table "
        << body.shape_table << "\n";

    // Shape table 2 has no curve set of its own here and takes set 0; 0 and 1 index their own
    // sets.
    const std::uint32_t table = body.shape_table <= 1 ? body.shape_table : 0;
    const AnimationGraphManifest& manifest = sets.female_player ? *graphs.female : graphs.male;
    const ActorMotionRegistry& registry = sets.female_player ? *sets.female : sets.male;
    body.character = std::make_unique<AnimatedCharacter>(
        SkeletonDefinition(*player.skeleton_definition), manifest, std::move(player.part_records),
        CharacterMorphCurves(body.morph->morph_sets[table]), std::vector<Matrix16>{});
    // The records now belong to the character. Clearing the moved-from vector leaves the
    // description with a definite empty list.
    player.part_records.clear();

    // The base shape is chosen only for shape tables 0 and 1; without an agent appearance there is
    // no shape name to choose by.
    if (player.agent_appearance && body.shape_table <= 1) {
        const std::string& name = player.agent_appearance->shape_morph;
        const FaceShapeChoice choice =
            choose_face_shape(*body.morph, static_cast<int>(body.shape_table), name, "player");
        body.character->set_expression(choice.index, choice.deformed);
        out << "Player base shape (0038c920): '" << name << "' index "
            << static_cast<unsigned>(choice.index) << (choice.deformed ? " deformed" : " off")
            << "\n";
    }

    // The character is on the heap, so its address does not change when the PlayerBody is returned
    // or moved.
    body.animation = std::make_unique<CharacterAnimation>(*body.character, manifest, player.clips,
                                                          registry, motion);
    shared_flag = 0;
    // The animation keeps this pointer, so the flag must outlive it.
    body.animation->clock = &shared_flag;
    return body;
}

void apply_player_model_mods(const CharacterModHooks& hooks, PlayerBody& body,
                             PlayerDescription& player, PlayerLod1& lod1) {
    if (!hooks.model_overrides) return;
    const std::vector<CharacterPart>& parts = body.character->parts();
    std::vector<std::uint64_t> deformed;
    // Without this hook the request is made with an empty deformed list.
    if (hooks.deformed_parts) {
        std::vector<CharacterPartMesh> views;
        for (const CharacterPart& part : parts) {
            views.push_back(CharacterPartMesh{part.name, part.mesh, part.morph, part.binding});
        }
        deformed = hooks.deformed_parts(views, body.shape_table);
    }
    const CharacterOverrideRequest request = character_override_request(
        player.skeleton_definition.get(), player.skeleton, lod1.member_keys, lod1.lod1_keys,
        deformed, parts, body.morph.get(), static_cast<int>(body.shape_table));
    body.replacement = hooks.model_overrides(request);
    // No replacement leaves the textures as they were; the apply hook is needed only past this
    // point.
    if (!body.replacement) return;
    host_slot(hooks.apply_replacements, "CharacterModHooks", "apply_replacements", 0x00385d40)(
        *body.replacement, player.part_textures, player.textured, lod1.textures);
}

}  // namespace tovik::play
