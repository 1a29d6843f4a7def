/*
 * Changes which body the player or an NPC wears, in two stages: requests are checked and queued,
 * then carried out together. The queue functions find the target and the costume, tell a running
 * LAN game and append a BodyRequest; run_body_requests later hands each one to the player or the
 * NPC path. Both paths edit the appearance packing first and rebuild the manifest, meshes and
 * parts from it. The backup filled by a first switch is what a restore reads, so a restore with no
 * earlier switch changes nothing.
 */
#include "body_switch.h"

#include <stdexcept>
#include <utility>

#include "disguise_registry.h"

namespace tovik {

namespace {

bool live_actor(const LookSession& session, std::uint64_t actor) {
    if (!session.actors.deleted || !session.actors.traversable)
        throw std::runtime_error(
            "001b3b60: the body native was given no actor world (deleted and traversable "
            "queries).");
    // The deleted query comes first, so a deleted actor is not asked whether it is traversable.
    return !session.actors.deleted(actor) && session.actors.traversable(actor);
}

std::vector<CostumeFigure> costume_figures(const LookSession& session) {
    std::vector<CostumeFigure> figures;
    for (const std::shared_ptr<PlayFigure>& figure : session.figures) {
        if (!figure) {
            // An empty slot still gets an entry. The index found in this list is used directly on
            // session.figures, so the two must line up.
            figures.push_back(CostumeFigure{});
            continue;
        }
        figures.push_back(
            CostumeFigure{figure->costume_id, figure->actor_index, figure->gobj_written});
    }
    return figures;
}

// A restore leaves this at its defaults, so its report names no lookups and no backup.
struct SwitchOutcome {
    std::vector<std::string> looked_up;
    bool backup_saved = false;
};

// Dresses `packing` in the costume's body: from the body before the first
// switch, saving it first when no switch saved it yet.
SwitchOutcome switch_to_costume(LookSession& session, AppearancePacking& packing,
                                BodyBackup& backup, ManSortResult& man_sort,
                                std::uint32_t costume) {
    man_sort_lookup(session, packing);
    PlayFigure& source = *session.figures[costume_figure(session, costume)];
    // The body comes from the source's gobj_packing and not from its figure.appearance, which is
    // the packing that switch_npc_body rewrites. An NPC already in a costume is therefore not
    // copied by its current look.
    DisguiseMerge merge = apply_disguise_manifest(packing, source.gobj_packing, backup);
    mesh_cache_load(session_archives(session), merge.introduced_names);
    // Looked up again because the merge has just changed the packing; this second result is the
    // one kept.
    man_sort = man_sort_lookup(session, packing);
    // The names are moved out only now, after the mesh cache has been loaded from them.
    return SwitchOutcome{std::move(merge.introduced_names), merge.backup_made};
}

// The end both switch reports share: the backup note, the names looked up
// and the mesh cache's own text.
std::string switch_report_tail(const SwitchOutcome& outcome, const std::string& cache_report) {
    return std::string(outcome.backup_saved ? ", backup +2c14 saved" : "") + "; cache lookups" +
           listed_names(outcome.looked_up) + ";" + cache_report + "\n";
}

// Besides returning text for the report, this sets the character's expression. It looks at the
// parts the character holds at the time, so the new ones must already be installed.
std::string base_shape_of(LookSession& session, PlayFigure& target,
                          const AppearanceManifest& manifest) {
    AnimatedCharacter& character = *target.figure.character;
    bool has_face = false;
    for (const CharacterPart& part : character.parts()) has_face = has_face || part.binding == 1;
    // Leaving here for a character with no part of binding 1 means that missing morph data is an
    // error only where there is a face to shape.
    if (!has_face) return "off";
    if (session.morph == nullptr)
        throw std::runtime_error("0038c920: NPC " + target.figure.name +
                                 " has a face part but the level's morph data is missing");
    const std::string& name = manifest.shape_morph;
    const FaceShapeChoice choice =
        choose_face_shape(*session.morph, target.shape_table, name, target.figure.name);
    character.set_expression(choice.index, choice.deformed);
    return "'" + name + "'" + (choice.deformed ? " deformed" : " off");
}

// Replaces the NPC's replacement model when mods replace its new parts.
void apply_npc_overrides(LookSession& session, PlayFigure& target, const PartMeshCache& cache,
                         std::string_view skeleton_name) {
    NpcFigure& figure = target.figure;
    std::shared_ptr<const CharacterReplacementModel> overrides;
    if (session.mods.model_overrides) {
        std::vector<std::uint64_t> deformed;
        // The deformed list is optional: without that hook the request goes out with an empty
        // list.
        if (session.mods.deformed_parts) {
            std::vector<CharacterPartMesh> views;
            for (const CharacterPart& part : figure.character->parts())
                views.push_back(CharacterPartMesh{part.name, part.mesh, part.morph, part.binding});
            deformed = session.mods.deformed_parts(views, target.shape_table);
        }
        const CharacterOverrideRequest request = character_override_request(
            &figure.character->skeleton(), skeleton_name, cache.mesh_keys, cache.lod1_mesh_keys,
            deformed, figure.character->parts(), session.morph, target.shape_table);
        overrides = session.mods.model_overrides(request);
    }
    // Stored before the null check so that a model left from the previous body is dropped when
    // nothing replaces the new one.
    figure.replacement_model = overrides;
    if (!overrides) return;
    if (!session.mods.apply_replacements)
        throw std::runtime_error("0038c920: a mod replaces NPC " + figure.name +
                                 "'s model but the mods' replacement pass is missing.");
    session.mods.apply_replacements(*overrides, figure.textures, figure.textured,
                                    figure.lod1_textures);
}

// A switch's costume must resolve before anything is sent; a target with a
// LAN key tells the LAN game, then the request is queued.
void send_and_queue(LookSession& session, BodyNativeTargets& targets, bool restore,
                    std::uint32_t costume, std::uint32_t lan_key, std::uint32_t sent_id,
                    const BodyRequest& request) {
    std::uint32_t costume_id = 0;
    if (!restore) costume_id = session.figures[costume_figure(session, costume)]->costume_id;
    if (targets.requests == nullptr)
        throw std::runtime_error("001b3b60: the body native has no request queue.");
    // A key of 0 means there is nobody to tell: the callers pass it when no LAN game is running.
    if (lan_key != 0) {
        if (restore) {
            host_slot(targets.lan.send_body_native, kCharacterMeshBundle, "send_body_native")(
                lan_key, sent_id, 1);
        } else {
            // The LAN side receives the costume figure's costume_id, while the local request keeps
            // the costume number as it was given.
            host_slot(targets.lan.send_body_native_figure, kCharacterMeshBundle,
                      "send_body_native_figure")(lan_key, sent_id, costume_id, 1);
        }
    }
    // Queued last, so an unresolved costume, a missing queue or a missing LAN hook leaves no
    // request behind.
    targets.requests->push_back(request);
}

}  // namespace

std::size_t costume_figure(const LookSession& session, std::uint32_t costume) {
    const std::vector<CostumeFigure> figures = costume_figures(session);
    return costume_npc_packing(costume, session.script_npcs, figures, session.actors);
}

bool queue_gobj_body_request(LookSession& session, BodyNativeTargets& targets, bool restore,
                             std::uint32_t object_id, std::uint32_t costume) {
    std::optional<std::uint64_t> key;
    // The id sent over LAN is normally the object id; a script NPC found below replaces it with
    // its second id.
    std::uint32_t sent_id = object_id;
    // Three sources are tried in turn, humans, script NPCs and then plain figures, and the first
    // match wins.
    for (const BodyTargetHuman& human : targets.humans) {
        if (human.removed != 0 || !human.has_figure || human.object_id != object_id) continue;
        key = human.actor_key;
        break;
    }
    if (!key) {
        for (const auto& [actor, binding] : session.script_npcs) {
            if (binding.ids[0] != object_id || binding.gone[0] != 0 || binding.gone[1] != 0)
                continue;
            // An actor that is gone does not end the search, so a later binding with the same id
            // can still match.
            if (!live_actor(session, actor)) continue;
            key = actor;
            sent_id = binding.ids[1];
            break;
        }
    }
    if (!key) {
        for (const std::shared_ptr<PlayFigure>& figure : session.figures) {
            if (!figure || figure->costume_id != object_id) continue;
            // Figures bound to a script NPC were already judged by the loop above, so they are not
            // accepted here under their costume id. The range test comes before the cast because a
            // key such as 0x100000005 would otherwise be cut to 5 and match the wrong binding.
            if (figure->actor_index <= 0xFFFFFFFFu &&
                session.script_npcs.contains(static_cast<std::uint32_t>(figure->actor_index)))
                continue;
            if (!live_actor(session, figure->actor_index)) continue;
            key = figure->actor_index;
            break;
        }
    }
    // With no match the call throws, so nothing is sent or queued.
    if (!key)
        throw std::runtime_error("001b3b60: body native on live GOBJ " + std::to_string(object_id) +
                                 " without a figure");
    const std::uint32_t lan_key = targets.lan.running() ? targets.lan.lan_key_of_actor(*key) : 0;
    send_and_queue(session, targets, restore, costume, lan_key, sent_id,
                   BodyRequest{static_cast<std::uint8_t>(restore ? 1 : 0), costume, *key, 1});
    return true;
}

bool queue_player_body_request(LookSession& session, BodyNativeTargets& targets, bool restore,
                               std::uint32_t costume, std::uint32_t local_key) {
    // The local key is both the LAN key and the id sent. The request itself carries key 0 and
    // has_key 0, which is what leads run_body_requests to the player path.
    send_and_queue(session, targets, restore, costume, targets.lan.running() ? local_key : 0,
                   local_key,
                   BodyRequest{static_cast<std::uint8_t>(restore ? 1 : 0), costume, 0, 0});
    return true;
}

void switch_player_body(LookSession& session, const BodyRequest& request) {
    PlayerLook& player = session.player;
    // A restore before any switch gives nothing back, so it needs no look
    // of the player's to start from (whose check could stop the level).
    if (request.restore != 0 && player.body_backup.saved == 0) {
        host_print(session_host(session),
                   "game::RestoreBody: no backup (+2c14 = 0), 00391210 does nothing\n");
        return;
    }
    AppearanceManifest& body = player_body(session);
    // Both are copies because body is assigned anew below: the name is needed to unpack it again
    // and the old slot to compare with the new one.
    const std::string body_name = body.key;
    const std::string skeleton_slot = body.skeleton_name;
    SwitchOutcome outcome;
    if (request.restore != 0) {
        if (!restore_body_backup(body.packing, player.body_backup)) {
            host_print(session_host(session),
                       "game::RestoreBody: no backup (+2c14 = 0), 00391210 does nothing\n");
            return;
        }
    } else {
        outcome = switch_to_costume(session, body.packing, player.body_backup, player.man_sort,
                                    request.costume);
    }
    // The manifest is rebuilt from the edited packing; until this line its part fields still
    // describe the previous body.
    body = unpack_manifest_parts(body_name, body.packing);
    if (body.skeleton_name != skeleton_slot)
        throw std::runtime_error(
            "0038c920: the packing's skeleton slot changed (003aa160 is not run again)");
    PartMeshCache cache = load_mesh_cache(session_archives(session), body, std::nullopt);
    // Copied out before the cache is moved into install_player_look, since the final message still
    // needs the text.
    const std::string cache_report = cache.report;
    install_player_look(session, std::move(cache), body.skeleton_name, request.restore != 0 ? 2 : 1,
                        false);
    const bool restore = request.restore != 0;
    host_print(session_host(session),
               std::string(restore ? "game::RestoreBody" : "game::SwitchBodies") +
                   " (001b3b60 -> " + (restore ? "00391210" : "00390fc0") +
                   ", 0038c920): the player's " + std::to_string(player.character->parts().size()) +
                   " parts, hard mesh " + body.hard_mesh.key +
                   switch_report_tail(outcome, cache_report));
}

void switch_npc_body(LookSession& session, const BodyRequest& request) {
    std::shared_ptr<PlayFigure> found;
    for (const std::shared_ptr<PlayFigure>& figure : session.figures) {
        if (figure && figure->actor_index == request.actor_key) found = figure;
    }
    // The NPC can disappear between queueing and this point. That is no error here: the request is
    // dropped without a message.
    if (!found || !live_actor(session, found->actor_index)) return;
    PlayFigure& target = *found;
    NpcFigure& figure = target.figure;
    if (!figure.character)
        throw std::runtime_error("0038c920: NPC " + figure.name + " has no animated character");
    // Read before the packing is edited, since this is the value the new manifest must still agree
    // with.
    const std::string skeleton_before =
        unpack_manifest_parts(figure.name, figure.appearance).skeleton_name;
    SwitchOutcome outcome;
    const bool restore = request.restore != 0;
    if (restore) {
        // Without a saved backup the function leaves before any part, texture or flag is touched.
        if (!restore_body_backup(figure.appearance, target.body_backup)) return;
        target.restored = 1;
    } else {
        outcome = switch_to_costume(session, figure.appearance, target.body_backup, target.man_sort,
                                    request.costume);
        target.restored = 0;
    }
    const AppearanceManifest manifest = unpack_manifest_parts(figure.name, figure.appearance);
    if (manifest.skeleton_name != skeleton_before)
        throw std::runtime_error("0038c920: NPC " + figure.name +
                                 "'s packing changed its skeleton slot (003aa160 is not run "
                                 "again)");
    // The shape table stays as it is through a switch, so a packing that resolves to a different
    // one is refused before any part is replaced.
    if (manifest_sex(figure.appearance) != target.shape_table)
        throw std::runtime_error("0038c920: NPC " + figure.name +
                                 "'s packing changed its shape table (its morph curves are kept; "
                                 "not hosted)");
    PartMeshCache cache = load_mesh_cache(session_archives(session), manifest, target.shape_table);
    // Tested ahead of replace_parts, so a packing that resolves to nothing cannot leave the
    // character without parts.
    if (cache.meshes.empty())
        throw std::runtime_error("0038c920: NPC " + figure.name +
                                 "'s switched packing resolves no parts");
    AnimatedCharacter& character = *figure.character;
    character.replace_parts(character_parts_of(std::move(cache.meshes)));
    // Takes the cache while its LOD1 meshes are still in place; they are moved into the figure a
    // few lines further down.
    fill_lod1_fallbacks(character, cache);
    const std::string base_shape = base_shape_of(session, target, manifest);

    figure.textures = std::move(cache.textures);
    figure.textured = std::move(cache.textured);
    figure.lod1_textures = std::move(cache.lod1_textures);
    figure.lod1_parts = std::move(cache.lod1_meshes);
    // Has to follow the texture moves above, because the replacement pass works on the figure's
    // own texture lists and a later move would overwrite its changes. The mesh keys it reads from
    // the cache have not been moved.
    apply_npc_overrides(session, target, cache, manifest.skeleton_name);

    if (session.combat != nullptr) {
        // Built from the new parts and the LOD1 meshes now held by the figure, so that hits are
        // tested against the body being worn.
        std::vector<HitPart> entries = hit_parts_of(character, cache.part_names, figure.lod1_parts);
        // This copy is refreshed only where one is already held. It is made before the entries are
        // moved into the combat state.
        if (target.combat_parts) target.combat_parts = entries;
        session.combat->replace_hit_parts(target.actor_index, std::move(entries));
    }
    figure.part_pair_indexes = std::move(cache.part_indices);
    target.part_sort_classes.clear();
    target.part_sort_positions.clear();
    // Raised for an NPC's switch too, although the flag sits on the player's look.
    session.player.look_changed = true;

    host_print(session_host(session),
               std::string(restore ? "game::RestoreBody (001b46cc -> 00391210"
                                   : "game::SwitchBodies (001b469c -> 00390fc0") +
                   ", 0038c920): NPC " + figure.name + " (" + std::to_string(target.costume_id) +
                   ")" +
                   (restore ? std::string(" restores its body")
                            : " wears costume NPC " + std::to_string(request.costume) + "'s body") +
                   ": " + std::to_string(character.parts().size()) + " parts, hard mesh " +
                   manifest.hard_mesh.key + ", base shape " + base_shape +
                   switch_report_tail(outcome, cache.report));
}

void run_body_requests(LookSession& session, std::vector<BodyRequest>& requests) {
    // Requests run in the order they were queued, so a switch followed by a restore of the same
    // actor ends with its own body. The list is emptied once the last one has finished.
    for (const BodyRequest& request : requests) {
        if (request.has_key != 0) {
            switch_npc_body(session, request);
        } else {
            switch_player_body(session, request);
        }
    }
    requests.clear();
}

}  // namespace tovik
