/*
 * Builds posed character figures for the GUI and draws them, with the weapons they carry, into a
 * GUI draw list. A build goes through resolve_figure_parts, which checks the parts, hands their
 * images to the overlay's gun textures and starts the idle motion. draw_figure_model then places
 * and poses the figure, turns each skinned part into a lit batch and passes on to
 * figure_attach_points for guns and holsters. The FigureOverlay holds what they share: the
 * figures, the frame's time step, the textures, the gun services and the notes already printed.
 * Broken input throws a runtime_error, while a point missing from the hard mesh is noted once and
 * left out.
 */
#include "play_gui_character_figures.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "character_replacements.h"
#include "figure_builder.h"
#include "frontend_disc.h"
#include "graph_manifest.h"
#include "gui_weapon_figures.h"
#include "gun_model_records.h"
#include "pose_matrix.h"
#include "solo_actor_animation.h"
#include "weapon_model_library.h"

namespace tovik {
namespace {

constexpr std::size_t kDrawnPoints = 8;  // points 8 and 9 carry nothing drawn
// Points 0 and 1 are the hands; the holster of hand h hangs at point h + 3, so at 3 or 4.
constexpr std::size_t kHands = 2;

[[noreturn]] void fail(const std::string& text) {
    throw std::runtime_error(text);
}

// A line said once in the overlay's life, however many frames draw it.
void note_once(FigureOverlay& overlay, const std::string& line) {
    // The whole text is the key, so the same trouble at another point or with another model still
    // gets its own line.
    if (!overlay.notes.insert(line).second) return;
    if (overlay.print)
        overlay.print(line);
    else
        std::cout << line << "\n";
}

std::string named(std::string_view name, std::string_view text) {
    return std::string(name) + ": " + std::string(text);
}

// The strap: the first part whose name reads "STRA_" from its second
// character on, left out while neither strap point carries a weapon.
std::optional<std::size_t> strap_part(const AnimatedCharacter& character) {
    const std::vector<CharacterPart>& parts = character.parts();
    // The length test comes first because compare throws when its start lies past the end of the
    // name, as it would for an empty one.
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].name.size() >= 6 && parts[i].name.compare(1, 5, "STRA_") == 0) return i;
    return std::nullopt;
}

// Poses the character for the overlay's frame: the idle motion advances by
// the frame's step; a frame without time (a paused or first frame) keeps the
// pose it has.
void pose_figure(FigureOverlay& overlay, FigureModel& figure) {
    AnimatedCharacter& character = *figure.character;
    // Rejects NaN and infinity as well as zero and negative steps, so a bad clock value cannot
    // reach the animation.
    if (std::isfinite(overlay.frame_time) && overlay.frame_time > 0.0f)
        character.advance_frame(figure.motion.manifest->graph, *figure.motion.clips, {}, MorphHostInput{},
                                overlay.frame_time, RootMotionConstraint{}, AnimatedCharacterResourceInput{}, nullptr);
    // Runs even when no time passed, since a newly set root transform needs the skin rebuilt too.
    if (character.skin_stale()) character.refresh_skin();
    ++figure.frames;
}

// The matrix of an attach slot on the posed figure: the slot's frame under
// its node's posed matrix.
// The point's frame on its node where the figure stands: the player's node
// matrices are the model's own, the stand is the root's placement, which the
// skinned parts also carry.
std::optional<ConsoleMatrix> posed_point(const FigureModel& figure, const AttachSlot& slot) {
    const AnimationPlayerState& player = figure.character->model().player();
    // The low byte of the word is the node index, so 0x0103 names node 3. An index past the
    // skeleton yields no matrix, and the callers decide whether that is a note or an error.
    const std::size_t node = slot.node_word & 0xFFu;
    if (node >= player.world_matrices.size()) return std::nullopt;
    const RigidPose root = {player.root_rotation[0],    player.root_rotation[1],    player.root_rotation[2],
                            player.root_rotation[3],    player.root_translation[0], player.root_translation[1],
                            player.root_translation[2], player.root_translation[3]};
    return multiply_matrices(slot.frame,
                             model_node_matrix(root, player.world_matrices, static_cast<std::int32_t>(node)));
}

// The paint keeps the address of the list and a reference to the light rig, so it must not outlive
// the draw call that made it.
GuiGunPartPaint gun_paint(FigureOverlay& overlay, GuiDrawList& list, const ConsoleMatrix& camera,
                          const mods::LightRig& lights, std::uint32_t routine) {
    GuiGunPartPaint paint;
    paint.gun_textures = overlay.gun_services.view.gun_textures;
    paint.list = &list;
    paint.draw_state = routine;
    paint.matrix = camera;
    paint.light = [&lights](const std::array<float, 3>& normal, std::int32_t limit) {
        return mods::light_vertex_colour(lights, normal, static_cast<float>(limit));
    };
    return paint;
}

}  // namespace

// Every entry is the same matrix, which moves a part as one rigid piece whichever entry its
// vertices name.
mods::GunBoneMatrices fill_matrix_palette(const ConsoleMatrix& matrix) {
    mods::GunBoneMatrices palette;
    palette.fill(matrix);
    return palette;
}

// Counts the parts of detail level 0 that have a replacement, the level draw_figure_model submits.
// The text starts with a comma so that it can be appended to a report line; it is empty when the
// figure has no replacement set at all.
std::string figure_replacement_note(const FigureModel& figure) {
    if (!figure.replacements) return {};
    const auto& entries = figure.replacements->lods[0];
    const auto count = std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e != nullptr; });
    return ", " + std::to_string(count) + " replaced by mods (132md3, port-only)";
}

// Fills the figure from scratch. It stays marked for rebuild and not built until the last lines,
// so a throw on the way leaves a figure that draw_figure_model refuses. The images, presence flags
// and replacements must match the character's parts one to one, as they are all read by part index
// later.
void resolve_figure_parts(FigureOverlay& overlay, FigureModel& figure, FigureParts parts,
                          std::uint32_t first_id, std::string_view name, float phase) {
    figure = FigureModel{};
    figure.rebuild = 1;
    figure.images_present = parts.images_present;
    if (!parts.character || parts.motion.manifest == nullptr || parts.motion.clips == nullptr)
        fail(named(name, "the figure without its character or motion set"));
    const std::size_t part_count = parts.character->parts().size();
    if (parts.images.size() != part_count || parts.images_present.size() != part_count)
        fail(named(name, "the figure's part images differ from its parts"));
    if (parts.replacements) {
        if (parts.replacements->lods[0].size() != part_count)
            fail(named(name, "the figure's model replacements differ from its parts (132md3)"));
        figure.replacements = std::move(parts.replacements);
    }
    for (std::size_t i = 0; i < part_count; ++i) {
        // A part without an image still uses up its id, so that texture_ids stays parallel to the
        // parts: part 3 has first_id + 3 whether or not parts 0 to 2 have images.
        const std::uint32_t id = first_id + static_cast<std::uint32_t>(i);
        figure.texture_ids.push_back(id);
        if (parts.images_present[i]) overlay.guns.set_texture(id, parts.images[i]);
    }

    const AnimationGraphManifest& manifest = *parts.motion.manifest;
    // The idle motion is looked up by name among the manifest's roots, and a set without it cannot
    // give a standing figure.
    const auto idle = std::find_if(manifest.roots.begin(), manifest.roots.end(),
                                   [](const GraphManifestRoot& root) { return root.name == kFigureIdleMotion; });
    if (idle == manifest.roots.end())
        fail(named(name, "the player's motion set has no \"DATA_ID_CasualStand\" (004ac600)"));
    MotionRequest request(idle->node, manifest.default_crossfade);
    request.validate();
    // All bits set stands for no group in the manifest and becomes -1 in the request.
    request.group = idle->group == 0xFFFFFFFFu ? -1 : static_cast<std::int32_t>(idle->group);
    // The phase sets where in the idle motion the figure starts; values outside 0 to 1 are brought
    // to the nearer end.
    request.start_phase = std::clamp(phase, 0.0f, 1.0f);
    parts.character->play(request, MotionInstallMode::replace);
    const auto context = default_actor_context();
    parts.character->apply_commands(context);
    // Ownership passes to the figure here, so the motion has to be set up through parts.character
    // before this line.
    figure.character = std::move(parts.character);
    figure.motion = parts.motion;
    figure.rebuild = 0;
    figure.built = true;
}

void build_loadout_figure(FigureOverlay& overlay, FigureParts parts) {
    // Built in a local first, so the overlay keeps its previous figure if the build throws.
    FigureModel built;
    resolve_figure_parts(overlay, built, std::move(parts), kLoadoutFigureTextures, "002c1100", 0.0f);
    overlay.loadout = std::move(built);
}

// Builds the figure for one player slot and stores it in the roster or the stats set, whichever is
// shown; the drawing is done elsewhere.
void draw_scores_slot_figure(FigureOverlay& overlay, FigureParts parts, std::uint64_t slot) {
    if (slot >= kFigureSlots) fail("0035d430: scores display slot outside four players");
    // Each slot has its own range of texture ids, slot 2 starting two strides after the base. A
    // figure with more parts than the stride would overwrite the next slot's textures.
    const auto offset = static_cast<std::uint32_t>(slot) * kFigureSlotTextureStride;
    FigureModel built;
    if (overlay.roster_shown) {
        // The roster's figures start at a phase of their own per slot, while the stats figures
        // start at 0.
        resolve_figure_parts(overlay, built, std::move(parts), kRosterFigureTextures + offset, "002a47e0",
                             kRosterIdlePhases[slot]);
        overlay.roster[slot] = std::move(built);
    } else {
        resolve_figure_parts(overlay, built, std::move(parts), kStatsFigureTextures + offset, "0035d430", 0.0f);
        overlay.stats[slot] = std::move(built);
    }
}

// Returns the attach-point summary for the caller's report. The batches are appended in part order
// with the guns after them, each carrying the camera as its own clip matrix.
std::string draw_figure_model(FigureOverlay& overlay, GuiDrawList& list, FigureModel& figure,
                              const std::optional<RootTransform>& stand, const ConsoleMatrix& camera,
                              const mods::LightRig& lights, const FigureSlotRecord& slots,
                              const IeDrawState*, std::uint32_t routine) {
    if (!figure.built || !figure.character) fail("002a2590: the figure is not built");
    AnimatedCharacter& character = *figure.character;
    // Set before posing, so that both the skin and the attach points of this frame stand in the
    // new place. Without a stand the figure stays where it was.
    if (stand) character.set_root_transform(anchor_code_key("flor"), stand->rotation, stand->position, false);
    pose_figure(overlay, figure);

    const std::vector<SkinnedPart>* posed = &character.skinned_parts();
    if (figure.replacements) {
        // Works on a copy, so the character's own skinned parts remain as they were and the
        // replacements are put in afresh each frame.
        figure.replaced_parts = character.skinned_parts();
        mods::submit_replacement_draw(*figure.replacements, 0, character, figure.replaced_parts);
        posed = &figure.replaced_parts;
    }
    // Slots 2 and 5 are the strap points; a weapon in either one keeps the strap.
    const std::optional<std::size_t> strap =
        slots[2] == -1 && slots[5] == -1 ? strap_part(character) : std::nullopt;

    for (std::size_t p = 0; p < posed->size(); ++p) {
        if (strap && *strap == p) continue;
        // From here p indexes the posed part, its texture id and its image flag alike, so a
        // replacement has to keep the order of the parts.
        const SkmMesh& mesh = (*posed)[p].mesh;
        GuiBatch batch = list.pop_batch();
        batch.flush = routine;
        batch.clip_matrix = camera;
        batch.own_clip = true;
        batch.texture_flags = kFigureTextureFiltered;
        batch.slot = p < figure.texture_ids.size() ? figure.texture_ids[p] : 0;
        batch.flags = p < figure.images_present.size() && figure.images_present[p] ? 1 : 0;
        batch.vertices.assign(mesh.vertices.size(), GuiVertex{});
        // Marks the vertices already lit, so one shared by several triangles is converted once:
        // two triangles with a common edge have six corners but four conversions. Vertices that no
        // triangle names keep their default value.
        figure.converted.assign(mesh.vertices.size(), 0);
        for (const auto& triangle : mesh.triangles) {
            for (const std::int32_t corner : triangle) {
                // Going through the unsigned type turns a negative corner into a huge index, -1
                // becoming 4294967295, so the single range check below catches both ends.
                const auto v = static_cast<std::size_t>(static_cast<std::uint32_t>(corner));
                if (v >= mesh.vertices.size())
                    fail("002a2590: part " + std::to_string(p) + " names vertex " + std::to_string(v) +
                         " past its " + std::to_string(mesh.vertices.size()));
                batch.indices.push_back(static_cast<std::uint32_t>(v));
                if (figure.converted[v] != 0) continue;
                figure.converted[v] = 1;
                const auto& in = mesh.vertices[v];
                batch.vertices[v] = lit_figure_vertex({in[0], in[1], in[2]}, {in[4], in[5], in[6]}, in[8], in[9], lights);
            }
        }
        // A part without triangles is dropped here, before the batch reaches the list.
        if (batch.indices.empty()) continue;
        // The whole part is one run of indices: 12 triangles make a single entry of 36.
        batch.strips.push_back(static_cast<std::int32_t>(batch.indices.size()));
        list.batches.push_back(std::move(batch));
    }
    return figure_attach_points(overlay, list, figure, camera, lights, slots, routine);
}

// Draws in two passes: first the guns at points 0 to 7, then the holsters of the hand weapons,
// which depend on what the first pass drew. It must follow pose_figure, whose node matrices it
// reads.
std::string figure_attach_points(FigureOverlay& overlay, GuiDrawList& list, FigureModel& figure,
                                 const ConsoleMatrix& camera, const mods::LightRig& lights,
                                 const FigureSlotRecord& slots, std::uint32_t routine) {
    // Leaving before the services are checked lets an unarmed figure be drawn in a session that
    // has no weapon models.
    if (std::all_of(slots.begin(), slots.end(), [](std::int32_t id) { return id == -1; })) return " none attached";
    FigureGunServices& services = overlay.gun_services;
    const WeaponModelLibrary* library = services.view.library;
    if (library == nullptr) fail("003870c0: the loadout figure's attached weapons without --weapon-models");
    if (services.view.gun_textures == nullptr)
        fail("003870c0: the loadout figure's attached weapons without decoded gun textures (--textured)");
    if (!services.player_attach_points || !services.weapon_model)
        fail("0038e100: the loadout figure's attach points without the combat session");
    const AttachSet* points = services.player_attach_points();
    if (points == nullptr) fail("0038e100: the player's attach points are not built (no hard mesh)");

    overlay.guns.keep_generation(*library);
    GuiFigureHost& host = overlay.guns.figure_host(services.view);
    const GuiGunPartPaint paint = gun_paint(overlay, list, camera, lights, routine);
    std::string summary;
    // What the first pass leaves for the second: whether the hand's gun was drawn, which model it
    // holds, and which points had a gun drawn at them.
    std::array<bool, kHands> hand_drawn{};
    std::array<std::uint32_t, kHands> hand_model{};
    std::array<bool, kDrawnPoints> drawn_by_default{};

    for (std::uint32_t j = 0; j < kDrawnPoints; ++j) {
        const std::int32_t id = slots[j];
        if (id == -1) continue;
        // No value is a missing weapon record and an error, while a handle of 0 is an item without
        // a model and is passed over.
        const std::optional<std::uint32_t> handle = services.weapon_model(id);
        if (!handle) fail("003870c0: a null weapon record " + std::to_string(id) + " in the figure's +2470 table");
        if (*handle == 0) continue;
        if (!library->is_loaded(*handle))
            fail("003870c0: weapon model handle " + std::to_string(*handle) + " is not loaded");
        const GunModel& model = library->model(*handle);
        if (j < kHands) hand_model[j] = *handle;
        // Comes after the hand's model is recorded, so a hand weapon that is not drawn here still
        // reaches the holster pass.
        if (!mods::gun_model_attach_default(model, false)) continue;
        const AttachSlot& slot = (*points)[j];
        const std::optional<ConsoleMatrix> at = slot.present != 0 ? posed_point(figure, slot) : std::nullopt;
        if (!at) {
            // A hard mesh without this point gives the gun nowhere to hang:
            // the figure goes without it rather than the screen ending.
            note_once(overlay, "0038e100: the figure's attach point " + std::to_string(j) + " holds model " +
                                   std::to_string(*handle) +
                                   " but the hard mesh wrote no point: that gun is not drawn on the figure");
            summary += " point " + std::to_string(j) + " item " + std::to_string(id) + " (no point)";
            // Its holster goes with it: the holster draws from the hand's
            // texture entry, which only the hand's draw writes.
            if (j < kHands) hand_model[j] = 0;
            continue;
        }
        // Zeroed counters stand for a gun that is not firing, and the same ones serve the matrices
        // and the choice of parts.
        const mods::FlashCounters idle{};
        const mods::GunBoneMatrices palette = mods::gun_attach_point_matrix(model, *at, j, idle, overlay.draw_flags);
        const mods::GunPartList parts = mods::gun_parts_at_attach_point(model, j, idle, 0, false, false);
        for (const std::uint64_t part : parts) {
            const std::shared_ptr<const GunPartMesh> mesh = gui_gun_part_mesh(host, *handle, model, part);
            draw_gui_gun_part(host, paint, *mesh, palette, *handle, part);
        }
        if (j < kHands) hand_drawn[j] = true;
        drawn_by_default[j] = true;
        overlay.drawn_weapons.insert(id);
        summary += " point " + std::to_string(j) + " item " + std::to_string(id) + " (" +
                   std::to_string(parts.size()) + " parts)";
    }

    for (std::size_t h = 0; h < kHands; ++h) {
        if (hand_model[h] == 0) continue;
        const GunModel& model = library->model(hand_model[h]);
        const std::optional<std::uint64_t> holster = mods::gun_holster_part(model, 0);
        if (!holster) continue;
        // The holster takes its texture entry from the hand's draw, so a holster whose hand gun
        // was not drawn stops with an error rather than showing some other texture.
        if (!hand_drawn[h])
            fail("003855d0: the holster of hand " + std::to_string(h) + " reads slot " + std::to_string(h) +
                 "'s texture entry from an earlier draw (0038af40 did not write it; not ported)");
        const AttachSlot& slot = (*points)[h + 3];
        if (slot.present == 0) {
            note_once(overlay, "003883d8: the figure's holster point " + std::to_string(h + 3) +
                                   " was not written by 0038e100: the holster is not drawn on the figure");
            continue;
        }
        const std::optional<ConsoleMatrix> at = posed_point(figure, slot);
        // An error here, unlike in the first pass: the mesh did write the point, so a node outside
        // the skeleton means the data disagree.
        if (!at) fail("0019f350: the figure's attach point node outside the skeleton");
        // The model's part offset is applied unless a gun was drawn at the holster point itself:
        // for hand 0 with nothing drawn at point 3, the matrix is offset.
        const ConsoleMatrix matrix = drawn_by_default[h + 3] ? *at : mods::offset_gun_part_matrix(model, *at);
        const std::shared_ptr<const GunPartMesh> mesh = gui_gun_part_mesh(host, hand_model[h], model, *holster);
        // The palette below repeats one matrix, which is right only for a part that needs no
        // separate bone matrices; others are refused.
        if (!gun_parts_plain(*mesh))
            fail("003855d0: the holster part of model " + std::to_string(hand_model[h]) +
                 " reads matrices 1..10 (the WX's last slot; not ported)");
        draw_gui_gun_part(host, paint, *mesh, fill_matrix_palette(matrix), hand_model[h], *holster);
        summary += " holster " + std::to_string(h) + " part " + std::to_string(*holster);
    }
    // Tells a figure whose items gave nothing to draw apart from one with empty slots, which
    // returned " none attached" above.
    return summary.empty() ? " none drawn" : summary;
}

}  // namespace tovik
