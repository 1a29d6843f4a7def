/*
 * Builds the drawable mesh of a frame's characters, the player in slot 0 first. A call checks the
 * slots, then takes a serial path that appends character after character, or a parallel path that
 * builds replaced characters on the calling thread, hands the remaining slots to the worker pool
 * and joins the pieces in slot order. Both paths get a slot's geometry and gore from form_geometry
 * and record a placement for each drawn character. The lists the workers write are indexed by slot
 * and sized before the jobs start, so a job touches only its own slot's entries.
 */
#include "character_skinning_pass.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

#include "animated_character.h"
#include "character_replacements.h"
#include "figure_builder.h"
#include "worker_pool.h"

namespace tovik {
namespace {

void refresh_if_stale(AnimatedCharacter& character) {
    if (character.skin_stale()) character.refresh_skin();
}

// Casting a float outside the integer's range is undefined in C++, so such values and NaN are
// settled before the cast. The upper test uses 2^31 because the largest int32 has no exact float,
// while -2^31 has one.
std::int32_t truncate_to_i32(float value) {
    if (std::isnan(value)) return std::numeric_limits<std::int32_t>::max();
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

bool is_lod1(const SkinCharacter& who) {
    return who.lod == 1;
}

}  // namespace

SkinCharacter figure_skin_character(NpcFigure& figure, std::uint64_t actor_index, std::int32_t lod,
                                    bool enabled,
                                    const std::vector<std::uint32_t>* lod1_texture_ids) {
    SkinCharacter who;
    who.character = figure.character.get();
    who.actor_index = actor_index;
    who.lod = lod;
    who.enabled = enabled;
    who.textured = &figure.textured;
    who.lod1_parts = figure.lod1_parts;
    who.lod1_texture_ids = lod1_texture_ids;
    who.replacement = figure.replacement_model.get();
    return who;
}

CharacterLodChoice choose_character_lod(float x, float y, float z, float scale,
                                        std::int32_t gore_counter, std::uint8_t force) {
    if (force != 0) return {std::nullopt, false, 1};
    const float d = std::sqrt(std::fabs(x * x + y * y + z * z));
    // With a scale of 1 and no gore, distance 10 gives level 0, distance 20 gives level 1, and
    // distance 30 gives level 2, which falls to the default LOD 1. A NaN distance becomes the
    // largest integer and so also ends as LOD 1.
    const std::int32_t level = truncate_to_i32(d * scale / 12.0f);
    std::int32_t lod = 1;
    // A nonzero gore counter forces LOD 0 at any distance; form_geometry applies gore to that form
    // only.
    if (gore_counter != 0) {
        lod = 0;
    } else if (level < 2) {
        // A negative detail scale would give a negative level, which names no
        // form at all: such a character is drawn in full.
        lod = level < 0 ? 0 : level;
    }
    return {d, true, lod};
}

// Returns null when the actor has no gore arrays, else `out` with one entry per part. A part whose
// array is not present keeps an empty entry, which stands for no gore on that part.
GoreArrays* character_gore_arrays(const std::vector<ActorGoreState>* combat_gore,
                                  AnimatedCharacter& character, std::uint64_t actor,
                                  GoreArrays& out, GoreTotals& totals) {
    // Emptied entry by entry: the entries keep their storage for the next
    // frame.
    for (auto& entry : out) entry.clear();
    if (!combat_gore || actor >= combat_gore->size() || (*combat_gore)[actor].arrays.empty())
        return nullptr;
    refresh_if_stale(character);
    const ActorGoreState& state = (*combat_gore)[actor];
    const auto& parts = character.parts();
    const auto& geometry = character.skinned_parts();
    if (state.arrays.size() != parts.size() || geometry.size() != parts.size())
        throw std::runtime_error("Character gore: gore arrays differ from the drawn parts");
    out.resize(parts.size());
    const std::int32_t offset = pending_gore_offset(state.counter);
    std::uint64_t gored = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const GoreArray& array = state.arrays[i];
        if (!array.present) continue;
        apply_character_gore(parts[i].mesh.chunks, array.bytes, offset,
                             geometry[i].mesh.vertices.size(), out[i]);
        for (CharacterGoreSubtract w : out[i])
            if ((w & 0xFF) != 0 || (w >> 8) != 0) ++gored;
    }
    if (gored != 0) {
        totals.vertices += gored;
        totals.characters += 1;
    }
    return &out;
}

const std::vector<AnimatedCharacterGeometry>& apply_replacement_parts(
    const AnimatedCharacter& character, const mods::CharacterModelOverrides* replacement, bool lod1,
    const std::vector<AnimatedCharacterGeometry>& geometry,
    std::vector<AnimatedCharacterGeometry>& copy, GoreArrays* gore) {
    if (!replacement) return geometry;
    // The incoming geometry can be the character's own cached skin, which later frames may still
    // draw, so the parts are copied before any is overwritten. At LOD 1 the caller passes the same
    // list twice and the work is done in place.
    if (&copy != &geometry) copy = geometry;
    const int level = lod1 ? 1 : 0;
    mods::submit_replacement_draw(*replacement, level, character, copy);
    if (gore) {
        const auto& models = replacement->lods[static_cast<std::size_t>(level)];
        // Gore holds one word per vertex of the part's own mesh, so it would not fit a replacement
        // with another vertex count. The caller's gore pointer refers to this same list and
        // therefore sees the emptied entries.
        for (std::size_t i = 0; i < models.size() && i < gore->size(); ++i)
            if (models[i]) (*gore)[i].clear();
    }
    return copy;
}

CharacterSkinningPass::CharacterSkinningPass(WorkerPool& pool, SkinPassHost host)
    : pool_(pool), host_(std::move(host)) {}

bool CharacterSkinningPass::gpu_skinning() const {
    return host_.gpu_skinning && host_.gpu_skinning();
}

const std::vector<bool>& CharacterSkinningPass::textured_of(const SkinCharacter& who) const {
    // A static list, so the returned reference stays valid after the call when the character has
    // no flags.
    static const std::vector<bool> none;
    return who.textured ? *who.textured : none;
}

void CharacterSkinningPass::place(Mesh& frame, const CharacterPlacement& placement) {
    placements.push_back(placement);
    if (draw_order) draw_order(frame, placements);
}

const std::vector<AnimatedCharacterGeometry>& CharacterSkinningPass::form_geometry(
    const SkinCharacter& who, std::size_t slot, GoreArrays& gore, GoreTotals& totals,
    const GoreArrays*& gore_out) {
    AnimatedCharacter& character = *who.character;
    if (is_lod1(who)) {
        gore_out = nullptr;
        character.skin_parts(who.lod1_parts, cpu_skin_[slot]);
        return cpu_skin_[slot];
    }
    gore_out = character_gore_arrays(combat_gore, character, who.actor_index, gore, totals);
    // Needed even after the gore step, which returns before its own refresh when the actor has no
    // gore.
    refresh_if_stale(character);
    return character.skinned_parts();
}

// Builds one replaced character into `target`, emptying it first. Only one thread may be in here
// at a time, because sources_ and gpu_draws are shared by all slots.
void CharacterSkinningPass::replacement_character_mesh(
    Mesh& target, const SkinCharacter& who, bool lod1,
    const std::vector<AnimatedCharacterGeometry>& geometry, GoreArrays* clear_gore,
    const std::vector<std::uint32_t>* texture_ids, const GoreArrays* gore) {
    const int level = lod1 ? 1 : 0;
    // The draw records must live until the mesh is built; one list per
    // character that may build this frame.
    std::size_t slot = 0;
    while (slot < characters.size() && &characters[slot] != &who) ++slot;
    if (replacement_draws_.size() <= slot) replacement_draws_.resize(slot + 1);
    std::vector<gfx::ReplacementDraw>& draws = replacement_draws_[slot];
    mods::prepare_replacement_draws(*who.replacement, level, *who.character, draws);
    // A default source replaces nothing, so parts without a model keep their own geometry.
    sources_.assign(geometry.size(), PartSource{});
    const auto& models = who.replacement->lods[static_cast<std::size_t>(level)];
    const std::vector<bool>& textured = textured_of(who);
    const bool device_skins = gpu_skinning();
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const gfx::ReplacementDraw& draw = draws[i];
        if (!draw.model) continue;
        if (clear_gore && i < clear_gore->size()) (*clear_gore)[i].clear();
        if (i >= geometry.size()) continue;
        // The device path needs mods_cpu_skinning off, the host's consent and a model that accepts
        // this palette size; otherwise a producer skins the part on the processor.
        const bool gpu = !mods_cpu_skinning && device_skins && i < models.size() &&
                         models[i].get() == draw.model &&
                         draw.model->gpu_skinnable(draw.palette.size());
        if (gpu) {
            gfx::GpuReplacementDraw record;
            record.part = models[i];
            record.bone_palette = draw.palette;
            record.colour = part_colour(textured, i);
            gpu_draws.push_back(std::move(record));
            PartSource& source = sources_[i];
            source.vertex_count = draw.model->vertices.size();
            source.triangles = draw.model->triangles.data();
            source.triangle_count = draw.model->triangles.size();
            // Taken after the push, so numbers start at 1 and 0 stays free for no device draw. The
            // list spans all characters of the frame: after two draws for the player, the next
            // character's first draw is number 3.
            source.gpu_draw = static_cast<std::uint32_t>(gpu_draws.size());
            std::array<float, 3> lo{};
            std::array<float, 3> hi{};
            source.bounds_present = draw.model->posed_bounds(draw.palette, lo, hi);
            if (source.bounds_present) source.bounds = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
            ++gpu_count;
        } else {
            sources_[i] = replacement_source(draw);
            ++cpu_count;
        }
    }
    character_mesh(pool_, target, geometry, textured, false, true, texture_ids, gore, &sources_);
}

void CharacterSkinningPass::operator()(Mesh& frame) {
    // These four start over at every call, while gore_totals is only added to here.
    placements.clear();
    gpu_draws.clear();
    gpu_count = 0;
    cpu_count = 0;
    const std::size_t n = characters.size();
    if (n == 0) throw std::logic_error("skin_character_parts: the player's slot is missing");
    for (std::size_t slot = 0; slot < n; ++slot)
        if (!characters[slot].character)
            throw std::logic_error("skin_character_parts: slot " + std::to_string(slot) +
                                   " has no animated character");
    // Grown before any job starts, since a resize while workers hold references into these lists
    // would leave them dangling.
    if (cpu_skin_.size() < n) cpu_skin_.resize(n);
    if (geometry_copies_.size() < n) geometry_copies_.resize(n);
    if (pool_.thread_count() == 0) {
        serial_way(frame);
    } else {
        parallel_way(frame);
    }
    // Runs after all characters are in the frame and before the summary, so replacement parts it
    // builds through this pass are counted.
    if (gear) gear(frame, *this);
    summary();
}

void CharacterSkinningPass::serial_way(Mesh& frame) {
    GoreTotals totals;
    for (std::size_t slot = 0; slot < characters.size(); ++slot) {
        const SkinCharacter& who = characters[slot];
        AnimatedCharacter& character = *who.character;
        if (slot > 0 && !activate_all && !who.enabled) {
            // A skipped character still adds its part entries, because an entry's default texture
            // index is its position. With 5 player parts and 4 skipped ones, the next character
            // still starts at entry 9.
            append_placeholder_parts(frame, character.parts().size(), true);
            continue;
        }
        // The player's append empties the frame mesh first.
        const std::uint64_t first_vertex = slot == 0 ? 0 : frame.vertices.size();
        const std::uint64_t first_surface = slot == 0 ? 0 : frame.surfaces.size();
        const GoreArrays* gore = nullptr;
        // player_gore_ serves the slots in turn, so a character's mesh has to be appended before
        // the next slot reuses the list.
        const auto& geometry = form_geometry(who, slot, player_gore_, totals, gore);
        const bool lod1 = is_lod1(who);
        auto& copy = lod1 ? cpu_skin_[slot] : geometry_copies_[slot];
        const auto& drawn = apply_replacement_parts(character, who.replacement, lod1, geometry,
                                                    copy, lod1 ? nullptr : &player_gore_);
        append_character_parts(frame, drawn, textured_of(who), slot > 0, true,
                               lod1 ? who.lod1_texture_ids : nullptr, gore);
        place(frame, {who.actor_index, first_vertex, frame.vertices.size(), first_surface});
    }
    gore_totals.vertices += totals.vertices;
    gore_totals.characters += totals.characters;
}

// Worker job for one slot: parallel_way must have sized the per-slot lists and set active_ first.
// Passing keep as false empties the slot's mesh of its previous frame.
void CharacterSkinningPass::skin_slot(std::size_t slot) {
    const SkinCharacter& who = characters[slot];
    AnimatedCharacter& character = *who.character;
    Mesh& mesh = meshes_[slot];
    if (!active_[slot]) {
        append_placeholder_parts(mesh, character.parts().size(), false);
        return;
    }
    const GoreArrays* gore = nullptr;
    const auto& geometry = form_geometry(who, slot, slot_gore_[slot], slot_totals_[slot], gore);
    if (is_lod1(who)) {
        if (who.replacement)
            mods::submit_replacement_draw(*who.replacement, 1, character, cpu_skin_[slot]);
        append_character_parts(mesh, cpu_skin_[slot], textured_of(who), false, true,
                               who.lod1_texture_ids, nullptr);
        return;
    }
    const auto& drawn = apply_replacement_parts(character, who.replacement, false, geometry,
                                                geometry_copies_[slot], &slot_gore_[slot]);
    append_character_parts(mesh, drawn, textured_of(who), false, true, nullptr, gore);
}

void CharacterSkinningPass::parallel_way(Mesh& frame) {
    const std::size_t n = characters.size();
    if (meshes_.size() < n) {
        meshes_.resize(n);
        slot_gore_.resize(n);
    }
    active_.assign(n, 0);
    done_.assign(n, 0);
    // One total per slot lets workers count without sharing a counter; the sums are made when the
    // pieces are joined.
    slot_totals_.assign(n, GoreTotals{});
    for (std::size_t slot = 0; slot < n; ++slot)
        active_[slot] = slot == 0 || activate_all || characters[slot].enabled;

    bool player_in_frame = false;
    bool built_any = false;
    for (std::size_t slot = 0; slot < n; ++slot) {
        const SkinCharacter& who = characters[slot];
        // Replaced characters are built here, ahead of the jobs, because their mesh build uses the
        // pool itself and writes the shared source and device draw lists.
        if (!who.replacement || !active_[slot]) continue;
        Mesh& target = slot == 0 ? frame : meshes_[slot];
        const GoreArrays* gore = nullptr;
        const auto& geometry = form_geometry(who, slot, slot_gore_[slot], slot_totals_[slot], gore);
        if (is_lod1(who)) {
            replacement_character_mesh(target, who, true, geometry, nullptr, who.lod1_texture_ids,
                                       nullptr);
        } else {
            replacement_character_mesh(target, who, false, geometry, &slot_gore_[slot], nullptr,
                                       gore);
        }
        done_[slot] = 1;
        built_any = true;
        player_in_frame = player_in_frame || slot == 0;
    }

    std::size_t pending = 0;
    for (std::size_t slot = 0; slot < n; ++slot) pending += done_[slot] ? 0 : 1;
    if (pending != 0) {
        pool_.for_each_index(n, [this](std::uint64_t slot) {
            if (!done_[slot]) skin_character_job(*this, slot);
        });
    }

    texture_counts_.assign(n, 0);
    for (std::size_t slot = 0; slot < n; ++slot) {
        const SkinCharacter& who = characters[slot];
        // The count tells the join how many leading entries carry given texture ids: with 3 ids,
        // entries 0 to 2 keep theirs and entry 3 is moved. A count of zero moves every entry of
        // the piece.
        if (active_[slot] && is_lod1(who) && who.lod1_texture_ids)
            texture_counts_[slot] = who.lod1_texture_ids->size();
    }

    if (!built_any) {
        piece_list_.resize(n);
        for (std::size_t slot = 0; slot < n; ++slot) piece_list_[slot] = &meshes_[slot];
        append_actor_pieces(
            pool_, frame, piece_list_, texture_counts_,
            [&](std::uint64_t slot, std::uint64_t first, std::uint64_t end,
                std::uint64_t first_surface) {
                gore_totals.vertices += slot_totals_[slot].vertices;
                gore_totals.characters += slot_totals_[slot].characters;
                if (active_[slot])
                    place(frame, {characters[slot].actor_index, first, end, first_surface});
            });
        return;
    }
    // append_actor_piece adds to what is there, so old contents must go first, unless the player's
    // build has already emptied and filled the frame.
    if (!player_in_frame) {
        frame.vertices.clear();
        frame.indices.clear();
        frame.surfaces.clear();
        frame.part_entries.clear();
    }
    for (std::size_t slot = 0; slot < n; ++slot) {
        // When the player was built in place, the frame holds nothing else yet at slot 0, so the
        // player's range runs from 0 to the current size.
        const std::uint64_t first_vertex = slot == 0 && player_in_frame ? 0 : frame.vertices.size();
        const std::uint64_t first_surface =
            slot == 0 && player_in_frame ? 0 : frame.surfaces.size();
        if (!(slot == 0 && player_in_frame))
            append_actor_piece(pool_, frame, meshes_[slot], texture_counts_[slot]);
        gore_totals.vertices += slot_totals_[slot].vertices;
        gore_totals.characters += slot_totals_[slot].characters;
        if (active_[slot])
            place(frame, {characters[slot].actor_index, first_vertex, frame.vertices.size(),
                          first_surface});
    }
}

void CharacterSkinningPass::summary() {
    // Stays quiet until a first replacement part is skinned; after that, a drop to none is logged
    // once as two zeros.
    if (gpu_count == 0 && cpu_count == 0 && last_summary_.empty()) return;
    std::string text =
        std::to_string(gpu_count) + " on the GPU, " + std::to_string(cpu_count) + " on the CPU";
    if (text == last_summary_) return;
    last_summary_ = text;
    const std::string line =
        "Mods: replacement parts skinned (port-only, 132md8, MODDING.md \"Speed\"): " + text;
    if (host_.log_line) {
        host_.log_line(line);
    } else {
        std::cout << line << '\n';
    }
}

void skin_character_parts(CharacterSkinningPass& pass, Mesh& frame) {
    pass(frame);
}

// `target` loses its earlier contents, so a caller adding to a frame needs a separate mesh here
// and a join afterwards.
void replacement_character_mesh(CharacterSkinningPass& pass, Mesh& target, const SkinCharacter& who,
                                bool lod1, const std::vector<AnimatedCharacterGeometry>& geometry,
                                GoreArrays* clear_gore,
                                const std::vector<std::uint32_t>* texture_ids,
                                const GoreArrays* gore) {
    pass.replacement_character_mesh(target, who, lod1, geometry, clear_gore, texture_ids, gore);
}

}  // namespace tovik
