#pragma once
// The draw order of a character's parts. Translucent and overlapping parts
// must be drawn in the order the Man sort gives each part, so once a
// character's surfaces are in the frame's character mesh (one surface per
// part, in part order) they are hidden where the strap and mouth rules say so
// and reordered by their sort positions, and the character's draw range is
// recorded for the vision-mode shading and the frame's draw plan.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "appearance_block.h"
#include "man_sort.h"

namespace tovik {

// One drawn character of a frame, in the order the characters were appended.
struct ActorDrawRange {
    std::uint64_t actor = 0;  // 0 for the player
    std::uint32_t first_vertex = 0;
    std::uint32_t vertex_count = 0;
    std::uint32_t first_surface = 0;
    std::uint32_t surface_count = 0;
    // Entry j is the part (relative to the first surface) now drawn at place j.
    std::vector<std::uint32_t> order;
    friend bool operator==(const ActorDrawRange&, const ActorDrawRange&) = default;
};

// A character's sort class and sort position per drawn part, in part order.
struct PartClasses {
    std::vector<std::uint8_t> classes;
    std::vector<std::uint64_t> positions;
};

// The draw-order state an NPC figure keeps: its classes (empty until its first
// drawn frame, emptied again by a body switch or restore), the 32 class bytes
// saved from before a switch (indexed by sort position) and its flags.
struct NpcPartSort {
    PartClasses parts;
    std::array<std::uint8_t, 32> saved_classes{};
    bool has_saved_classes = false;
    bool restored_body = false;
};

// What the draw order reads of one NPC figure.
struct NpcDrawParts {
    std::string_view name;
    const AppearancePacking* packing = nullptr;  // its own look
    std::span<const std::uint64_t> part_keys;    // the pair index of each drawn part
    std::span<const std::string> part_names;     // the part names of its animated character
    bool uses_player_look = false;
    NpcPartSort* sort = nullptr;
};

// The pending body request of the player, written by the body switch code.
enum class BodyRequestKind : std::uint32_t { none = 0, switch_body = 1, restore = 2 };

// The player's look as the body code holds it: its packing and whether that
// packing has been written yet.
struct BodyPackingRecord {
    const AppearancePacking* packing = nullptr;
    bool packing_written = false;
};

// The level's draw-order state with the services it reads of the play
// session. The play session keeps one for the level and empties the draw
// ranges each frame.
struct CharacterDrawOrder {
    // Services.
    // The bytes of GAMEDATA/FRONTEND/MANSORT2.TXT.
    std::function<std::vector<std::uint8_t>()> read_man_sort_table;
    // The body record of the player's appearance (its look at level start).
    std::function<BodyPackingRecord()> player_body;
    // The player's current body record (after a switch, the new look).
    std::function<BodyPackingRecord()> current_body;
    // The NPC figure of an actor, none when the actor has no figure.
    std::function<std::optional<NpcDrawParts>(std::uint64_t)> npc;
    // The part names of an actor's animated character (actor 0 the player's),
    // none when it has no figure or no animated character.
    std::function<std::optional<std::span<const std::string>>(std::uint64_t)> character_parts;
    // The actor's ten attached model handles by attach point; none when no
    // combat session exists or the actor is not one of its actors.
    std::function<std::optional<std::array<std::uint32_t, 10>>(std::uint64_t)> attached_models;
    // The actor's draw alpha this frame (128 is opaque); none without an entry.
    std::function<std::optional<std::uint32_t>(std::uint64_t)> draw_alpha;
    // One report line; standard output when empty.
    std::function<void(std::string_view)> print;

    // The player's drawn parts: pair index and name of each.
    std::vector<std::uint64_t> player_part_keys;
    std::vector<std::string> player_part_names;
    // Where the player's look comes from.
    bool player_uses_record0_model = false;
    bool player_uses_agent_packing = false;
    // The player's parts are a list of its own, sorted by their names' keys.
    bool player_uses_part_list = false;
    BodyRequestKind body_request = BodyRequestKind::none;
    // The player's look was refused (it has no packing to sort): the NPCs'
    // classes are still computed from their own looks.
    bool player_refused = false;

    // State of the level.
    std::vector<ManSortRecord> man_sort_records;
    bool player_computed = false;
    PartClasses player;
    ManSortResult saved_sort;
    bool saved_sort_valid = false;
    std::string player_source;
    // This frame's draw ranges.
    std::vector<ActorDrawRange> draw_ranges;
};

// The text before the first '.' (all of it when there is none).
std::string_view part_name_stem(std::string_view name);

// A class byte saved from before a body switch, by sort position; a position
// outside the 32 saved bytes is refused with std::out_of_range.
std::uint8_t saved_sort_class(const std::array<std::uint8_t, 32>& saved, std::uint64_t position,
                              std::string_view whose);

// The classes and positions of actor `actor`'s drawn parts, computed when
// first needed (for the player at the level's first call and again after a
// body switch or restore whose packing is written).
const PartClasses& man_part_classes(CharacterDrawOrder& order, std::uint64_t actor);

// The part (relative to the first surface) to hide, when the rules hide one:
// the first strap part, unless the actor carries a model at attach point 2
// or 5; the first mouth part when the actor's draw alpha is not 128.
std::optional<std::uint32_t> strap_part_to_hide(const CharacterDrawOrder& order,
                                                std::uint64_t actor, std::uint32_t surface_count);
std::optional<std::uint32_t> mouth_part_to_hide(const CharacterDrawOrder& order,
                                                std::uint64_t actor, std::uint32_t surface_count);

// The stable permutation of one character's parts by sort position (smallest
// first; equal positions keep part order), after checking that the character
// draws `surface_count` parts with as many sorted positions.
std::vector<std::uint32_t> part_draw_permutation(CharacterDrawOrder& order, std::uint64_t actor,
                                                 std::uint32_t surface_count);

inline constexpr std::uint32_t kMeshEnd = std::numeric_limits<std::uint32_t>::max();

// `FrameMesh` is the frame's character mesh: `surfaces` (entries with an
// `index_count`, 0 drawing nothing) and `vertices`.
template <class FrameMesh>
void hide_strap_part(const CharacterDrawOrder& order, FrameMesh& mesh, std::uint64_t actor,
                     std::uint32_t first_surface, std::uint32_t surface_count) {
    if (const auto b = strap_part_to_hide(order, actor, surface_count)) {
        mesh.surfaces.at(std::size_t{first_surface} + *b).index_count = 0;
    }
}

template <class FrameMesh>
void hide_mouth_part(const CharacterDrawOrder& order, FrameMesh& mesh, std::uint64_t actor,
                     std::uint32_t first_surface, std::uint32_t surface_count) {
    if (const auto b = mouth_part_to_hide(order, actor, surface_count)) {
        mesh.surfaces.at(std::size_t{first_surface} + *b).index_count = 0;
    }
}

// Checks a character's stretch of the mesh and returns its surface count.
std::uint32_t actor_surface_count(std::uint64_t actor, std::size_t mesh_surfaces,
                                  std::size_t mesh_vertices, std::uint32_t first_vertex,
                                  std::uint32_t first_surface, std::uint32_t vertex_end);

// A placement's vertex or surface index as the draw range keeps it; past 32
// bits (or the all-ones end marker) it is refused.
std::uint32_t placement_index(std::uint64_t actor, std::uint64_t value);

// Puts the surfaces of actor `actor` (from `first_surface` to the mesh's end;
// vertices from `first_vertex` to `vertex_end`, or to the mesh's end for
// kMeshEnd) in draw order and appends its draw range. A refusal leaves the
// mesh as it was; ranges recorded before it stay.
template <class FrameMesh>
void sort_actor_parts(CharacterDrawOrder& order, FrameMesh& mesh, std::uint64_t actor,
                      std::uint32_t first_vertex, std::uint32_t first_surface,
                      std::uint32_t vertex_end) {
    const std::uint32_t n = actor_surface_count(actor, mesh.surfaces.size(), mesh.vertices.size(),
                                                first_vertex, first_surface, vertex_end);
    std::vector<std::uint32_t> permutation = part_draw_permutation(order, actor, n);
    const std::optional<std::uint32_t> strap = strap_part_to_hide(order, actor, n);
    const std::optional<std::uint32_t> mouth = mouth_part_to_hide(order, actor, n);
    ActorDrawRange range{
        actor,
        first_vertex,
        (vertex_end == kMeshEnd ? static_cast<std::uint32_t>(mesh.vertices.size()) : vertex_end) -
            first_vertex,
        first_surface,
        n,
        {}};
    order.draw_ranges.reserve(order.draw_ranges.size() + 1);

    const auto begin = mesh.surfaces.begin() + first_surface;
    if (strap) begin[*strap].index_count = 0;
    if (mouth) begin[*mouth].index_count = 0;
    const std::vector<typename std::remove_cvref_t<decltype(mesh.surfaces)>::value_type> old(
        begin, begin + n);
    for (std::uint32_t j = 0; j < n; ++j) begin[j] = old[permutation[j]];
    range.order = std::move(permutation);
    order.draw_ranges.push_back(std::move(range));
}

// The skinning pass's draw-order hook: sorts the last placed character.
// `Placement` carries `actor`, `first_vertex`, `first_surface` and a real
// `vertex_end`; values past 32 bits are refused.
template <class FrameMesh, class Placement>
void sort_placed_actor_parts(CharacterDrawOrder& order, FrameMesh& mesh,
                             std::span<const Placement> placed) {
    if (placed.empty()) {
        throw std::runtime_error("Character drawing: the draw order was called with no character.");
    }
    const Placement& last = placed.back();
    sort_actor_parts(order, mesh, last.actor, placement_index(last.actor, last.first_vertex),
                     placement_index(last.actor, last.first_surface),
                     placement_index(last.actor, last.vertex_end));
}

}  // namespace tovik
