#include "character_draw.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "actor_world.h"
#include "animated_character.h"
#include "backpack_draw.h"
#include "box_clip_flags.h"
#include "character_combat.h"
#include "combat_play.h"
#include "combat_throws.h"
#include "followed_actor_view.h"
#include "gear_pass_hook.h"
#include "gun_model_records.h"
#include "gun_overrides.h"
#include "level_npc_figures.h"
#include "player_look.h"
#include "pose_matrix.h"
#include "throw_arc.h"
#include "vision_modes.h"
#include "weapon_database.h"

namespace tovik::play {
namespace {

float dot3(const std::array<float, 4>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The man draw's primitive tags must carry alpha blending (ABE, bit 6 of
// the GIF tag's PRIM field, which starts at bit 15 of the tag's upper word).
bool character_draw_blends(const ManDrawBlendWords& blend) {
    const auto abe = [](std::uint32_t tag) { return ((tag >> 15) & 0x40u) != 0; };
    return abe(blend.words[1]) && abe(blend.words[5]);
}

std::string character_draw_hex(std::uint32_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

std::array<float, 3> character_draw_position(const Float4& p) {
    return {p[0], p[1], p[2]};
}

// The camera as a rigid matrix: its three axis rows and the eye.
ConsoleMatrix camera_rows(const CameraFrame& frame) {
    ConsoleMatrix camera{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) camera[4 * r + c] = frame.view[r][c];
    camera[3] = camera[7] = camera[11] = 0.0f;
    camera[15] = 1.0f;
    return camera;
}

}  // namespace

ConsoleMatrix camera_clip_matrix(const CameraFrame& frame, float aspect, float near_plane,
                                 float far_plane) {
    const auto& right = frame.view[0];
    const auto& forward = frame.view[1];
    const auto& up = frame.view[2];
    const std::array<float, 3> eye{frame.view[3][0], frame.view[3][1], frame.view[3][2]};
    // World to camera: x along the right row, y along up, z against forward.
    ConsoleMatrix view = kConsoleIdentity;
    for (int i = 0; i < 3; ++i) {
        view[i * 4 + 0] = right[i];
        view[i * 4 + 1] = up[i];
        view[i * 4 + 2] = -forward[i];
        view[i * 4 + 3] = 0.0f;
    }
    view[12] = -dot3(right, eye);
    view[13] = -dot3(up, eye);
    view[14] = dot3(forward, eye);
    view[15] = 1.0f;
    const float h = 1.0f / std::tan(frame.fov / 2.0f);
    ConsoleMatrix projection{};
    projection[0] = h / aspect;
    projection[5] = h;
    projection[10] = (far_plane + near_plane) / (near_plane - far_plane);
    projection[11] = -1.0f;
    projection[14] = 2.0f * far_plane * near_plane / (near_plane - far_plane);
    return multiply_matrices(view, projection);
}

CharacterGate character_gate(const ConsoleMatrix& clip, const CameraFrame& frame,
                             const std::array<float, 3>& minimum,
                             const std::array<float, 3>& maximum,
                             const std::array<float, 3>& position, std::uint8_t gate_byte) {
    CharacterGate gate;
    const std::array<float, 3> eye{frame.view[3][0], frame.view[3][1], frame.view[3][2]};
    const std::array<float, 3> offset{position[0] - eye[0], position[1] - eye[1],
                                      position[2] - eye[2]};
    gate.depth = dot3(frame.view[1], offset);
    gate.cull_code = static_cast<std::uint32_t>(
        clip_box_flags(clip, std::numeric_limits<float>::max(), minimum, maximum, ClipObject{}));
    gate.flags = compose_draw_flags(0, gate.cull_code, 0x480000u);
    gate.mode = man_draw_mode(gate.flags, gate_byte, gate.depth);
    return gate;
}

ManDrawAlphaState character_draw_state(const CharacterGate& gate, std::int16_t previous_alpha,
                                       const std::string& who) {
    ManDrawAlphaInput input;
    input.draw_flags = gate.flags;
    input.close_mode = 1;
    input.depth = gate.depth;
    const ManDrawAlphaState state = man_draw_alpha(input, previous_alpha);
    man_draw_test_word(state);
    ManDrawBlendInput blend;
    blend.draw_flags = gate.flags;
    blend.alpha = state.alpha_int;
    blend.alpha_word = state.alpha_word;
    if (!character_draw_blends(man_draw_blend_words(blend))) {
        throw std::runtime_error(who + " man draw: PTI tag without ABE (00386ef8) is not hosted");
    }
    return state;
}

std::string player_gate_text(int mode, std::uint8_t gate_byte, const ManDrawAlphaState& state) {
    std::ostringstream text;
    text << "mode " << mode << (mode == 0 ? " (not drawn)" : "") << ", +2e00 "
         << static_cast<unsigned>(gate_byte) << ", alpha "
         << (state.alpha_int < 128 ? "translucent" : "0x80") << " (RGBAQ.A 0x"
         << character_draw_hex(static_cast<std::uint32_t>(state.alpha_int) & 0xFFu)
         << ", ATST GEQUAL 0x"
         << character_draw_hex(static_cast<std::uint32_t>(state.test_reference) & 0xFFu) << ")";
    return text.str();
}

std::pair<std::array<float, 3>, std::array<float, 3>> skeleton_box(
    const AnimatedCharacter& character) {
    const AnimatedCharacterFollowPose pose(character);
    const RigidPose root = pose.root_pose();
    const std::span<const Matrix16> nodes = pose.node_matrices();
    std::array<float, 3> low{}, high{};
    if (nodes.empty()) {
        low = high = {root[4], root[5], root[6]};
        return {low, high};
    }
    // The root's matrix is the same for every node: made once, not once a node.
    const Matrix16 placed = pose_matrix(root);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Matrix16& node = nodes[i];
        const Float4 p = transform_vec4(placed, {node[12], node[13], node[14], node[15]});
        for (int k = 0; k < 3; ++k) {
            low[k] = i == 0 ? p[k] : std::min(low[k], p[k]);
            high[k] = i == 0 ? p[k] : std::max(high[k], p[k]);
        }
    }
    return {low, high};
}

CharacterDraw::CharacterDraw(CharacterDrawSources sources, WorkerPool& pool, std::ostream& out)
    : sources_(sources), pass_(pool, SkinPassHost{[] { return false; }, {}}), out_(out) {
    pass_.activate_all = sources_.activate_all;
}

void CharacterDraw::copy_part_names(const std::vector<CharacterPart>& parts,
                                    std::vector<std::string>& names) {
    names.clear();
    for (const CharacterPart& part : parts) names.push_back(part.name);
    ++part_name_copies_;
}

void CharacterDraw::prepare(const CameraFrame& frame, std::uint32_t width, std::uint32_t height,
                            std::uint32_t frame_number) {
    ActorWorld& world = *sources_.world;
    const float aspect = height == 0 ? 4.0f / 3.0f : float(width) / float(height);
    const ConsoleMatrix clip = camera_clip_matrix(frame, aspect, 0.1f, 1000.0f);
    const float half_fov = frame.fov / 2.0f;
    const std::array<float, 3> eye{frame.view[3][0], frame.view[3][1], frame.view[3][2]};
    const auto lod_of = [&](const std::array<float, 3>& at) {
        if (sources_.lod0) return 0;
        return choose_character_lod(at[0] - eye[0], at[1] - eye[1], at[2] - eye[2], half_fov, 0, 0)
            .lod;
    };

    if (vision_state_ != nullptr) {
        vision_modes_.night = vision_state_->mode == 1 ? 1 : 0;
        vision_modes_.thermal = vision_state_->mode == 2 ? 1 : 0;
    }
    // A body switch or restore sorts the player's parts again once its new
    // packing is written; the look's changed flag is cleared by the texture
    // list below.
    if (sorting_ && look_ != nullptr && look_->look_changed && look_->body_state != 0 &&
        order_.player_computed) {
        order_.body_request =
            look_->body_state == 2 ? BodyRequestKind::restore : BodyRequestKind::switch_body;
    }
    // The texture list below clears the look's changed flag: a look change
    // (a body switch, restore or disguise) is what renames the player's parts.
    const bool look_changed = look_ != nullptr && look_->look_changed;
    if (textured()) refresh_texture_list(frame_number);
    if (sorting_) {
        order_.draw_ranges.clear();
        // A character's part names change only with its packing: they are
        // copied when it first draws and again after that, not every frame.
        const std::vector<CharacterPart>& player_parts = sources_.player_character->parts();
        if (!player_names_taken_ || look_changed ||
            order_.player_part_names.size() != player_parts.size()) {
            copy_part_names(player_parts, order_.player_part_names);
            player_names_taken_ = true;
        }
        if (sources_.figures) {
            for (const std::shared_ptr<LevelNpcFigure>& figure : *sources_.figures) {
                if (!figure || !figure->actor || !figure->figure.character) continue;
                FigureSort& sort = figure_sorts_[*figure->actor];
                const AnimatedCharacter* character = figure->figure.character.get();
                if (sort.named == nullptr || sort.named != character ||
                    !(sort.packing == figure->figure.appearance)) {
                    sort.sort = NpcPartSort{};
                    sort.packing = figure->figure.appearance;
                    sort.named = character;
                    copy_part_names(character->parts(), sort.names);
                }
            }
        }
    }

    // The NPCs first, in the figures' order, then the player.
    std::vector<CharacterGate> gates;
    pass_.characters.clear();
    pass_.characters.push_back({});
    npc_alpha_.clear();
    npc_cull_codes_.clear();
    if (sources_.figures) {
        for (const std::shared_ptr<LevelNpcFigure>& figure : *sources_.figures) {
            if (!figure || !figure->figure.character) {
                throw std::runtime_error("Character draw: an NPC figure without its character");
            }
            CharacterGate gate;
            bool enabled = false;
            std::int32_t lod = 0;
            if (figure->actor && !world.deleted(*figure->actor)) {
                SoloActorSimulation& actor = world.actor(*figure->actor);
                enabled = actor.enabled() && actor.present() != 0;
                if (enabled || sources_.activate_all) {
                    const auto [low, high] = skeleton_box(*figure->figure.character);
                    const std::array<float, 3> at =
                        character_draw_position(actor.root_matrix().position);
                    gate = character_gate(clip, frame, low, high, at, 0);
                    npc_cull_codes_[*figure->actor] = gate.cull_code;
                    lod = lod_of(at);
                    if (gate.cull_code != 128) {
                        const ManDrawAlphaState state = character_draw_state(
                            gate, previous_alpha_.try_emplace(*figure->actor, 128).first->second,
                            "NPC");
                        previous_alpha_[*figure->actor] = state.alpha;
                        npc_alpha_[*figure->actor] = {
                            static_cast<std::uint8_t>(state.alpha_int),
                            static_cast<std::uint8_t>(state.test_reference)};
                    }
                }
            } else if (figure->actor) {
                previous_alpha_.erase(*figure->actor);
            }
            gates.push_back(gate);
            pass_.characters.push_back(figure_skin_character(
                figure->figure, figure->actor.value_or(0), lod, enabled, nullptr));
        }
    }

    SoloActorSimulation& player = world.actor(sources_.player);
    const auto [low, high] = skeleton_box(*sources_.player_character);
    const std::array<float, 3> at = character_draw_position(player.root_matrix().position);
    player_gate_ = character_gate(clip, frame, low, high, at, sources_.player_gate_byte);
    const ManDrawAlphaState state = character_draw_state(player_gate_, player_alpha_, "Player");
    player_alpha_ = state.alpha;
    const std::string text = player_gate_text(player_gate_.mode, sources_.player_gate_byte, state);
    if (text != last_gate_text_) {
        last_gate_text_ = text;
        out_ << "Player draw gate at frame " << frame_number << " (003870c0): " << text
             << "; cull code 0x" << character_draw_hex(player_gate_.cull_code) << ", flags 0x"
             << character_draw_hex(player_gate_.flags) << ", depth " << player_gate_.depth
             << ", alpha " << state.alpha_int << "\n";
    }
    SkinCharacter& who = pass_.characters[0];
    who.character = sources_.player_character;
    who.textured = textured() ? &player_textured() : nullptr;
    who.actor_index = 0;
    who.lod = lod_of(at);
    who.lod1_parts = player_lod1_meshes();
    who.replacement = player_replacement();

    // Drawn characters: the player and every enabled figure (each one with
    // --activate-all); at level of detail 1 those so chosen.
    for (std::size_t slot = 0; slot < pass_.characters.size(); ++slot) {
        const SkinCharacter& c = pass_.characters[slot];
        if (slot != 0 && !c.enabled && !sources_.activate_all) continue;
        ++drawn;
        if (c.lod == 1) ++drawn_lod1;
    }

    if (gear_) {
        GearDrawing& gear = gear_->drawing;
        gear.frame = frame_number;
        gear.player_lod = who.lod;
        // A character its gate does not draw shows none of its gear.
        gear.player_hidden = player_gate_.mode == 0;
        gear.figures.clear();
        for (std::size_t slot = 1; slot < pass_.characters.size(); ++slot) {
            const SkinCharacter& c = pass_.characters[slot];
            const bool shown = (c.enabled || sources_.activate_all) && gates[slot - 1].mode != 0;
            gear.figures.push_back({c.actor_index, shown, c.lod});
        }
        gear_->first_surface = std::numeric_limits<std::uint64_t>::max();
        // The world's gear is tested against the frame's view and placed
        // about its camera (three axis rows and the eye).
        gear.view = clip;
        gear.camera = camera_rows(frame);
    }

    skin_character_parts(pass_, mesh_);
    if (textured()) texture_parts();
    // The gear follows the characters in the mesh; none of it belongs to
    // the last character's surfaces.
    const std::uint64_t characters_end =
        gear_ ? std::min<std::uint64_t>(gear_->first_surface, mesh_.surfaces.size())
              : mesh_.surfaces.size();

    // Each drawn character's surfaces: hidden when its gate does not draw
    // it, else drawn with its alpha.
    alphas_.clear();
    shadow_sources_.clear();
    spans_.clear();
    const std::vector<CharacterPlacement>& placed = pass_.placements;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const std::uint64_t first = placed[i].first_surface;
        const std::uint64_t end =
            i + 1 < placed.size() ? placed[i + 1].first_surface : characters_end;
        // The player's slot is actor 0; figures name their world actors.
        const bool is_player = placed[i].actor == 0;
        int mode = player_gate_.mode;
        float depth = player_gate_.depth;
        std::pair<std::uint8_t, std::uint8_t> alpha{
            static_cast<std::uint8_t>(state.alpha_int),
            static_cast<std::uint8_t>(state.test_reference)};
        if (!is_player) {
            mode = 0;
            for (std::size_t f = 0; f + 1 < pass_.characters.size(); ++f) {
                if (pass_.characters[f + 1].actor_index == placed[i].actor) {
                    mode = gates[f].mode;
                    depth = gates[f].depth;
                }
            }
            const auto found = npc_alpha_.find(placed[i].actor);
            if (found != npc_alpha_.end()) alpha = found->second;
        }
        spans_.push_back({is_player, mode != 0, first, end - first, depth});
        if (mode == 0) {
            for (std::uint64_t s = first; s < end; ++s) mesh_.surfaces[s].index_count = 0;
            continue;
        }
        alphas_.push_back({static_cast<std::uint32_t>(first),
                           static_cast<std::uint32_t>(end - first), alpha.first, alpha.second});
        shadow_sources_.push_back(
            {is_player ? sources_.player : placed[i].actor,
             {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end - first)}});
    }

    // The gear drawing drew only the gear of drawn characters: its
    // surfaces are drawn as one more span at the player's depth.
    if (characters_end < mesh_.surfaces.size()) {
        spans_.push_back(
            {false, true, characters_end, mesh_.surfaces.size() - characters_end, player_gate_.depth});
    }

    shade_vision(frame, frame_number);

    std::uint64_t translucent = 0;
    for (const auto& [actor, bytes] : npc_alpha_) translucent += bytes.first < 0x80 ? 1 : 0;
    if (translucent != last_translucent_) {
        last_translucent_ = translucent;
        out_ << "NPC draw alpha at frame " << frame_number << " (003872d8, +2bdd 0):";
        for (const auto& [actor, bytes] : npc_alpha_) {
            out_ << " actor " << actor << " RGBAQ.A 0x" << character_draw_hex(bytes.first)
                 << " AREF 0x" << character_draw_hex(bytes.second);
        }
        out_ << "\n";
    }
}

bool CharacterDraw::player_switched() const {
    return look_ != nullptr && look_->body_state != 0;
}

const std::vector<Texture>& CharacterDraw::player_textures() const {
    return player_switched() ? look_->textures : *sources_.player_textures;
}

const std::vector<bool>& CharacterDraw::player_textured() const {
    return player_switched() ? look_->textured : *sources_.player_textured;
}

const std::vector<std::optional<Texture>>& CharacterDraw::player_lod1_textures() const {
    static const std::vector<std::optional<Texture>> none;
    if (player_switched()) return look_->lod1_textures;
    return sources_.player_lod1_textures ? *sources_.player_lod1_textures : none;
}

std::span<const SkmModel* const> CharacterDraw::player_lod1_meshes() const {
    // A switched body's LOD-1 meshes are its own parts': the level's would
    // name the parts it had before, one per old part.
    if (player_switched()) return look_->lod1_meshes;
    return sources_.player_lod1;
}

const mods::CharacterModelOverrides* CharacterDraw::player_replacement() const {
    // A switched body's overrides are its new parts'; the level's name the
    // parts it had before.
    if (player_switched()) return look_->model_overrides.get();
    return sources_.player_replacement;
}

// The draw texture list is built when the level's first frame is drawn,
// again when a body switch or disguise changed a look, when the figures or
// their textures are not the ones it was built from (a generator's NPC
// joins, a released one leaves) and when the weapon model library's
// generation is not the one its gun textures were decoded at.
void CharacterDraw::refresh_texture_list(std::uint32_t frame_number) {
    std::vector<TextureMark> marks;
    const std::vector<Texture>& player = player_textures();
    marks.push_back({nullptr, player.data(), player.size(), 0});
    const std::vector<std::shared_ptr<LevelNpcFigure>> none;
    const std::vector<std::shared_ptr<LevelNpcFigure>>& figures =
        sources_.figures ? *sources_.figures : none;
    for (const std::shared_ptr<LevelNpcFigure>& figure : figures) {
        if (!figure) throw std::runtime_error("Character draw: an NPC figure without its character");
        marks.push_back({figure.get(), figure->figure.textures.data(), figure->figure.textures.size(),
                         marks.back().first + marks.back().count});
    }
    bool changed = !texture_list_built_ || marks != texture_marks_;
    if (look_ != nullptr && look_->look_changed) {
        changed = true;
        look_->look_changed = false;
    }
    DrawTextureSources& sources = texture_sources_;
    if (gear_ && (!sources.gun_textures_decoded ||
                  gear_->textures.generation() != sources.gun_texture_generation)) {
        changed = true;
    }
    // Thermal vision's first frame reads the five class images; the list
    // gives them their indices at its end.
    if (vision_modes_.thermal != 0 && thermal_images_.empty() && thermal_host_.read_file) {
        load_thermal_images(thermal_host_, thermal_folder_, thermal_images_);
        changed = true;
    }
    if (!changed) return;

    sources.player_textures = &player;
    sources.player_lod1_textures = &player_lod1_textures();
    sources.player_lod1_indices = &player_lod1_indices_;
    sources.thermal_images = &thermal_images_;
    sources.figures.clear();
    figure_lod1_indices_.assign(figures.size(), {});
    for (std::size_t f = 0; f < figures.size(); ++f) {
        const NpcFigure& figure = figures[f]->figure;
        sources.figures.push_back({&figure.textures, &figure.lod1_textures, &figure_lod1_indices_[f]});
    }
    if (gear_) {
        Gear* gear = gear_.get();
        sources.host = &gear->host;
        sources.weapons = &gear->textures;
        sources.level_folder = gear->level_folder;
        // The cached gun part meshes name the gun textures they were
        // decoded with.
        sources.clear_gun_part_meshes = [gear] { gear->drawing.part_cache.clear(); };
    }
    // The blank thermal entry takes ERROR.TDX's image from the disc.
    if (!gear_ && thermal_host_.read_file) sources.host = &thermal_host_;
    texture_list_ = build_draw_texture_list(sources);
    if (gear_) take_gear_textures(gear_->drawing, sources);

    texture_list_built_ = true;
    texture_list_handed_ = false;
    texture_marks_ = std::move(marks);

    std::size_t figure_total = 0;
    out_ << "Character draw textures at frame " << frame_number << " (draw texture list): "
         << texture_list_.size() << " images, the player's " << player.size();
    if (!figures.empty()) {
        out_ << ", the NPC figures'";
        for (const std::shared_ptr<LevelNpcFigure>& figure : figures) {
            out_ << " " << figure->figure.textures.size();
            figure_total += figure->figure.textures.size();
        }
    }
    const std::size_t characters_end = gear_ ? static_cast<std::size_t>(sources.gun_texture_base)
                                             : texture_list_.size() - thermal_images_.size();
    out_ << ", LOD 1 " << characters_end - player.size() - figure_total;
    if (gear_) {
        const std::size_t guns = sources.decoded_gun_textures.size();
        out_ << ", the guns' " << guns << ", replaced gun parts' "
             << texture_list_.size() - characters_end - guns - thermal_images_.size();
    }
    if (!thermal_images_.empty())
        out_ << ", thermal " << thermal_images_.size() << " from " << sources.thermal_base;
    out_ << "\n";
}

// The frame mesh's character part entries name their images in the draw
// texture list, which holds each character's part textures (the player's,
// then each figure's in the figures' order, as the mesh lists their parts)
// and then their LOD-1 textures: a part at LOD 0 takes its character's first
// texture's place plus its part number, one at LOD 1 its LOD-1 index. A part
// without a texture of its own draws in its part colour. The gear after the
// characters named its gun textures as it was drawn; an index the list does
// not hold draws in the part colour too.
void CharacterDraw::texture_parts() {
    std::size_t entry = 0;
    for (std::size_t slot = 0; slot < pass_.characters.size(); ++slot) {
        const SkinCharacter& who = pass_.characters[slot];
        const std::size_t parts = who.character->parts().size();
        const TextureMark* mark = slot < texture_marks_.size() ? &texture_marks_[slot] : nullptr;
        const std::vector<std::int32_t>* lod1 =
            slot == 0 ? &player_lod1_indices_
                      : slot - 1 < figure_lod1_indices_.size() ? &figure_lod1_indices_[slot - 1] : nullptr;
        for (std::size_t part = 0; part < parts && entry < mesh_.part_entries.size(); ++part, ++entry) {
            std::int64_t index = -1;
            const bool has_texture = who.textured != nullptr && part < who.textured->size() &&
                                     (*who.textured)[part] && mark != nullptr && part < mark->count;
            if (has_texture && who.lod == 1) {
                if (lod1 != nullptr && part < lod1->size()) index = (*lod1)[part];
            } else if (has_texture) {
                index = static_cast<std::int64_t>(mark->first + part);
            }
            if (index < 0 || static_cast<std::uint64_t>(index) >= texture_list_.size()) index = -1;
            mesh_.part_entries[entry].texture_index = static_cast<std::int32_t>(index);
        }
    }
    for (; entry < mesh_.part_entries.size(); ++entry) {
        std::int32_t& index = mesh_.part_entries[entry].texture_index;
        if (index < 0 || static_cast<std::uint64_t>(index) >= texture_list_.size()) index = -1;
    }
}

void CharacterDraw::hand_to(SceneRenderer& renderer) {
    renderer.alpha_ranges = alphas_;
    if (textured() && texture_list_built_) {
        if (!texture_list_handed_) {
            renderer.set_overlay_textures(texture_list_);
            texture_list_handed_ = true;
        }
    }
    renderer.set_overlay_mesh(&mesh_);
}

std::optional<std::uint32_t> CharacterDraw::cull_code(std::uint64_t actor) const {
    const auto found = npc_cull_codes_.find(actor);
    if (found == npc_cull_codes_.end()) return std::nullopt;
    return found->second;
}

void CharacterDraw::follow_vision(const VisionState& state, CharacterMeshHost host,
                                  std::string level_folder) {
    vision_state_ = &state;
    thermal_host_ = std::move(host);
    thermal_folder_ = std::move(level_folder);
    if (gear_) gear_->drawing.vision = &vision_modes_;
}

void CharacterDraw::attach_gear(const WeaponModelLibrary& library, CombatPlaySession& session,
                                std::function<bool(std::uint32_t region)> zone_active,
                                CharacterMeshHost host, std::string level_folder) {
    gear_ = std::make_unique<Gear>();
    Gear* gear = gear_.get();
    gear->library = gear_library(library);
    gear->textures = weapon_model_textures(library);
    mods::fill_gun_override_services(gear->textures, library);
    gear->host = std::move(host);
    gear->level_folder = std::move(level_folder);
    gear->combat = gear_combat(session.combat_world(), session.combat_actors());
    // The backpacks lying in the level as the drawing reads them: the
    // console object and its transform component with the record's active
    // byte; a destroyed backpack is not drawn.
    gear->combat.backpacks = [gear, &session]() -> const std::vector<BackpackRecord>& {
        gear->backpacks.clear();
        for (const CombatBackpack& backpack : session.backpacks()) {
            gear->backpacks.push_back(
                {std::vector<std::uint8_t>(backpack.object.bytes.begin(), backpack.object.bytes.end()),
                 std::vector<std::uint8_t>(backpack.transform.bytes.begin(),
                                           backpack.transform.bytes.end()),
                 backpack.active, backpack.destroyed});
        }
        return gear->backpacks;
    };
    // The owner's identity in the low word, then its enabled, present and
    // retired bytes.
    gear->combat.backpack_owner_view = [&session](std::size_t backpack) {
        BackpackOwnerView view;
        const std::optional<WeaponBackpackOwner> owner = session.backpack_owner_view(backpack);
        if (!owner) return view;
        view.value = std::uint64_t{owner->identity} | std::uint64_t{owner->enabled} << 32 |
                     std::uint64_t{owner->present} << 40 | std::uint64_t{owner->retired} << 48;
        view.supplied = true;
        return view;
    };
    // The items in flight, each by its key, with its orientation as its
    // world matrix; null while the level runs no throws.
    gear->combat.projectiles = [gear, &session]() -> const std::vector<ThrownProjectile>* {
        CombatThrows* throws = session.combat_throws();
        if (throws == nullptr) return nullptr;
        gear->projectiles.clear();
        for (const ThrownItem& item : throws->throw_world().items()) {
            gear->projectiles.push_back({item.key, item.done, console_matrix(item.orientation),
                                         static_cast<std::uint32_t>(item.weapon)});
        }
        return &gear->projectiles;
    };
    GearDrawing& drawing = gear->drawing;
    // Thermal vision draws every holster.
    if (vision_state_ != nullptr) drawing.vision = &vision_modes_;
    drawing.library = &gear->library;
    drawing.combat = &gear->combat;
    GearWorld& world = drawing.world;
    world.clip_box_flags = [](const ConsoleMatrix& view, const GearBox& box,
                              const ConsoleMatrix& placed) {
        return clip_box_flags(view, 0.0f, box.min, box.max, ClipObject{placed, true});
    };
    world.backpack_visibility = backpack_visibility;
    world.zone_active = std::move(zone_active);
    world.weapon_database_loaded = [&session] { return !session.weapon_database().records.empty(); };
    world.weapon_model = [&session](std::uint32_t weapon) {
        return weapon_record_u32(session.weapon_database().record(static_cast<std::int32_t>(weapon)),
                                 weapon_field::kModelHandle);
    };
    world.projectile_flight_state = [&session](const ThrownProjectile& projectile, std::uint32_t) {
        CombatThrows* throws = session.combat_throws();
        const ThrownItem* item = throws ? throws->throw_world().in_flight(projectile.id) : nullptr;
        if (item == nullptr) return ProjectileFlight{};
        return projectile_flight_state(
            *item, session.weapon_database().record(static_cast<std::int32_t>(projectile.weapon_id)));
    };
    mods::fill_gun_model_routines(drawing.routines, library);
    // The world gear's view tables: its draw flags composed as a
    // character's are.
    drawing.routines.gear_view = [](std::uint32_t, const GunModel& model, std::int8_t fade,
                                    float value, const GunPalette& palette,
                                    const ConsoleVector& position, std::uint32_t frame) {
        return mods::gear_view(model, fade, value, palette, position, frame,
                               [](std::int32_t base, std::int32_t input, std::int32_t mode) {
                                   return static_cast<std::int32_t>(compose_draw_flags(
                                       static_cast<std::uint32_t>(base),
                                       static_cast<std::uint32_t>(input),
                                       static_cast<std::uint32_t>(mode)));
                               });
    };
    drawing.print = [this](std::string_view line) { out_ << line; };
    wire_pass();
}

void CharacterDraw::sort_parts(std::function<BodyPackingRecord()> player_body,
                               std::function<std::vector<std::uint8_t>()> read_man_sort_table,
                               std::function<AppearancePacking()> part_list) {
    player_body_ = std::move(player_body);
    part_list_ = std::move(part_list);
    order_.read_man_sort_table = std::move(read_man_sort_table);
    // The look's part keys are the ones its packing gave the parts. A player
    // dressed by a part list of its own has no look of the level's: its
    // parts are sorted by the keys their names spell, pair i being part i,
    // so that it is drawn in order and shaded in the goggle views as the
    // NPCs are.
    order_.player_body = [this] {
        if (part_list_packing_) return BodyPackingRecord{&*part_list_packing_, true};
        try {
            const BodyPackingRecord body = player_body_();
            if (look_ != nullptr) order_.player_part_keys = look_->part_indices;
            return body;
        } catch (const std::exception& refusal) {
            if (!part_list_) throw;
            part_list_packing_ = part_list_();
            order_.player_part_keys.resize(order_.player_part_names.size());
            std::iota(order_.player_part_keys.begin(), order_.player_part_keys.end(), std::uint64_t{0});
            order_.player_uses_part_list = true;
            out_ << "Character draw order: the player: " << refusal.what()
                 << "; its parts are sorted by the keys of their own names\n";
            return BodyPackingRecord{&*part_list_packing_, true};
        }
    };
    order_.current_body = order_.player_body;
    order_.npc = [this](std::uint64_t actor) -> std::optional<NpcDrawParts> {
        if (sources_.figures == nullptr) return std::nullopt;
        for (const std::shared_ptr<LevelNpcFigure>& figure : *sources_.figures) {
            if (!figure || figure->actor != actor) continue;
            FigureSort& sort = figure_sorts_[actor];
            return NpcDrawParts{figure->figure.name, &figure->figure.appearance,
                                figure->figure.part_pair_indexes, sort.names, false, &sort.sort};
        }
        return std::nullopt;
    };
    order_.character_parts =
        [this](std::uint64_t actor) -> std::optional<std::span<const std::string>> {
        if (actor == 0) return std::span<const std::string>(order_.player_part_names);
        const auto found = figure_sorts_.find(actor);
        if (found == figure_sorts_.end()) return std::nullopt;
        return std::span<const std::string>(found->second.names);
    };
    // A character carrying a model at its back keeps its strap.
    order_.attached_models =
        [this](std::uint64_t actor) -> std::optional<std::array<std::uint32_t, 10>> {
        if (!gear_ || !gear_->combat.actor_count || !gear_->combat.attached_models) return std::nullopt;
        if (actor >= gear_->combat.actor_count()) return std::nullopt;
        return gear_->combat.attached_models(actor);
    };
    order_.draw_alpha = [this](std::uint64_t actor) -> std::optional<std::uint32_t> {
        if (actor == 0) return static_cast<std::uint32_t>(player_alpha_);
        const auto found = npc_alpha_.find(actor);
        if (found == npc_alpha_.end()) return std::nullopt;
        return found->second.first;
    };
    order_.print = [this](std::string_view line) { out_ << line; };

    shading_.modes = &vision_modes_;
    shading_.draw_ranges = &order_.draw_ranges;
    shading_.part_classes = [this](std::uint64_t actor) {
        return man_part_classes(order_, actor).classes;
    };
    shading_.gpu_draws = &pass_.gpu_draws;
    shading_.thermal_images = &thermal_images_;
    // A bone's three axes turn as directions about the camera, its
    // translation as a point; the normal matrix's axes turn with it.
    const auto convert = [](const gfx::SkinPaletteEntry& bone, const ConsoleMatrix& camera,
                            float tangent, bool to_camera) {
        const std::array<float, 3> eye{camera[12], camera[13], camera[14]};
        const auto point = [&](const std::array<float, 3>& p) {
            return to_camera ? camera_relative_point(camera, tangent, p)
                             : world_point_from_camera(camera, tangent, p);
        };
        gfx::SkinPaletteEntry out = bone;
        for (std::size_t m = 0; m < 2; ++m) {
            for (std::size_t c = 0; c < 4; ++c) {
                if (m == 1 && c == 3) break;
                const float* in = bone.data() + 16 * m + 4 * c;
                std::array<float, 3> v{in[0], in[1], in[2]};
                if (c < 3) {
                    // A direction: the point it reaches from the eye, less
                    // the eye's own image.
                    if (to_camera) {
                        v = point({eye[0] + v[0], eye[1] + v[1], eye[2] + v[2]});
                    } else {
                        const auto p = point(v);
                        v = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
                    }
                } else {
                    v = point(v);
                }
                float* o = out.data() + 16 * m + 4 * c;
                o[0] = v[0];
                o[1] = v[1];
                o[2] = v[2];
            }
        }
        return out;
    };
    shading_.camera_relative_matrix = [convert](const gfx::SkinPaletteEntry& bone,
                                                const ConsoleMatrix& camera, float tangent) {
        return convert(bone, camera, tangent, true);
    };
    shading_.world_matrix_from_camera = [convert](const gfx::SkinPaletteEntry& bone,
                                                  const ConsoleMatrix& camera, float tangent) {
        return convert(bone, camera, tangent, false);
    };
    shading_.print = [this](std::string_view line) { out_ << line; };
    sorting_ = true;
    wire_pass();
}

// The pass's draw order and gear hooks: the gear drawing marks where its
// surfaces begin, and a refused sort leaves the characters in part order.
void CharacterDraw::wire_pass() {
    GearDrawing* drawing = gear_ ? &gear_->drawing : nullptr;
    if (sorting_) {
        wire_character_pass(pass_, order_, drawing, mods::gun_replacement_palette);
        DrawOrderHook sort = std::move(pass_.draw_order);
        pass_.draw_order = [this, sort = std::move(sort)](Mesh& frame,
                                                          std::span<const CharacterPlacement> placed) {
            if (placed.empty()) return;
            const std::uint64_t actor = placed.back().actor;
            if (unsorted_.count(actor) != 0) return;
            try {
                sort(frame, placed);
            } catch (const std::exception& refusal) {
                refuse_sort(actor, refusal.what());
            }
        };
    } else if (drawing != nullptr) {
        pass_.gear = gear_pass_hook(*drawing, mods::gun_replacement_palette);
    }
    if (gear_) {
        Gear* gear = gear_.get();
        pass_.gear = [gear, hook = std::move(pass_.gear)](Mesh& frame, CharacterSkinningPass& pass) {
            gear->first_surface = frame.surfaces.size();
            hook(frame, pass);
        };
    }
}

// A character whose look the sort refuses (the player of a --part list has
// no packing to sort) is drawn in part order, and without the vision
// shading, for the rest of the level; the others are still sorted.
void CharacterDraw::refuse_sort(std::uint64_t actor, const std::string& why) {
    unsorted_.insert(actor);
    if (actor == 0) order_.player_refused = true;
    out_ << "Character draw order: " << (actor == 0 ? std::string("the player")
                                                    : "actor " + std::to_string(actor))
         << ": " << why
         << "; drawn in part order and without the vision shading for the rest of the level\n";
}

// Thermal and night vision over the frame's sorted characters. The ghosts
// are drawn translucent after the characters and their gear, each at its
// character's depth with no alpha test (their alpha is below any test
// reference an opaque figure draws with).
void CharacterDraw::shade_vision(const CameraFrame& frame, std::uint32_t frame_number) {
    ghost_entries_.clear();
    ghost_ranges_.clear();
    if (!sorting_ || vision_state_ == nullptr) return;
    if (vision_modes_.thermal == 0 && vision_modes_.night == 0) return;
    shading_.gear_records = gear_ ? &gear_->drawing.records : nullptr;
    shading_.thermal_base = texture_sources_.thermal_base;
    shading_.world_frame = frame_number;
    const ConsoleMatrix camera = camera_rows(frame);
    VisionDrawState player;
    std::map<std::uint64_t, VisionDrawState> npcs;
    std::map<std::uint64_t, float> depths;
    for (std::size_t i = 0; i < pass_.placements.size() && i < spans_.size(); ++i) {
        const CharacterSpan& span = spans_[i];
        const std::uint64_t actor = pass_.placements[i].actor;
        depths[actor] = span.parameter;
        if (span.player) {
            player.alpha = static_cast<std::uint8_t>(std::clamp<int>(player_alpha_, 0, 255));
            player.drawn = span.drawn ? 1 : 0;
            continue;
        }
        const auto found = npc_alpha_.find(actor);
        if (!span.drawn || found == npc_alpha_.end()) continue;
        npcs[actor] = VisionDrawState{found->second.first, found->second.second, 1};
    }
    try {
        shade_vision_modes(shading_, mesh_, camera, frame.fov / 2.0f, player, 0, npcs,
                           ghost_entries_, ghost_ranges_, frame_number);
    } catch (const std::exception& refusal) {
        // The frame's characters keep what the shading had done; the next
        // frame tries again, and one line says each new refusal.
        ghost_entries_.clear();
        if (refusal.what() != last_shading_refusal_) {
            last_shading_refusal_ = refusal.what();
            out_ << "Vision shading at frame " << frame_number << ": " << last_shading_refusal_
                 << "; the characters are drawn without it\n";
        }
        return;
    }
    for (const auto& [actor, range] : ghost_ranges_) {
        const auto depth = depths.find(actor);
        spans_.push_back({false, true, range.first, range.count,
                          depth != depths.end() ? depth->second : player_gate_.depth});
    }
    for (const GhostDrawEntry& ghost : ghost_entries_)
        alphas_.push_back({ghost.first_surface, ghost.surface_count, ghost.alpha, 0});
}

void CharacterDraw::clear(SceneRenderer& renderer) {
    mesh_ = Mesh{};
    npc_cull_codes_.clear();
    alphas_.clear();
    shadow_sources_.clear();
    spans_.clear();
    renderer.alpha_ranges.clear();
    renderer.set_overlay_mesh(nullptr);
}

}  // namespace tovik::play
