/*
 * Gives each drawn part of a character a class and a position from the Man sort, and turns the
 * positions into the order in which the parts are drawn. Queries go through man_part_classes,
 * which computes the player's result first, because an NPC that shares the player's look copies
 * it. It then either applies a pending body request to the player or hands over to the NPC path.
 * Results are kept in the CharacterDrawOrder for the player and in the figure's NpcPartSort for an
 * NPC, and are reused until a body change. The strap and mouth rules look at part names and do not
 * depend on the sort.
 */
#include "part_draw_order.h"
#include "host_slot.h"

#include <algorithm>
#include <iostream>
#include <numeric>
#include <stdexcept>

namespace tovik {

namespace {

// The text brings its own newline. The flush puts a report out at once instead of leaving it in
// the stream's buffer.
void print(const CharacterDrawOrder& order, const std::string& text) {
    if (order.print) {
        order.print(text);
    } else {
        std::cout << text << std::flush;
    }
}

constexpr std::string_view kBundle = "Character draw order";

// The reference is to the packing the record points at, not to the record, so it stays usable
// after a temporary record is gone, for as long as the packing's owner keeps it.
const AppearancePacking& packing_of(const BodyPackingRecord& record, std::string_view whose) {
    if (record.packing == nullptr) {
        throw std::runtime_error("Character drawing: " + std::string(whose) +
                                 " body record holds no packing.");
    }
    return *record.packing;
}

// Uses the sort records as they stand and loads none, so load_man_sort_records must have run
// before.
ManSortResult sort_packing(const CharacterDrawOrder& order, const AppearancePacking& packing) {
    const std::vector<ManSortPair> pairs = man_sort_pairs(packing);
    return man_sort(pairs.data(), pairs.size(), order.man_sort_records.data(),
                    order.man_sort_records.size());
}

// Name "head", class 3 and position 12 give " head=3@12"; the leading space separates the entries
// of a report line.
std::string class_entry(std::string_view name, std::uint8_t klass, std::uint64_t position) {
    return " " + std::string(name) + "=" + std::to_string(unsigned{klass}) + "@" +
           std::to_string(position);
}

// The level's first call: the records, then the player's classes from the
// packing its look was built from.
void load_man_sort_records(CharacterDrawOrder& order) {
    // An empty vector is the mark for "not loaded yet", so the table is read once per level, and
    // again on the next call if it parsed to no records.
    if (order.man_sort_records.empty()) {
        const std::vector<std::uint8_t> table =
            host_slot(order.read_man_sort_table, kBundle, "read_man_sort_table")();
        order.man_sort_records = parse_man_sort_table(table.data(), table.size());
    }
}

// Writes the player's state only after the sort and the lookups have succeeded. A throw before
// that leaves player_computed false, and the next call starts over.
void compute_player_classes(CharacterDrawOrder& order) {
    load_man_sort_records(order);
    const BodyPackingRecord body = host_slot(order.player_body, kBundle, "player_body")();
    // Keys and names are parallel lists. The report below indexes the names by part number, so a
    // difference in length has to stop here.
    if (order.player_part_keys.size() != order.player_part_names.size()) {
        throw std::runtime_error(std::to_string(order.player_part_keys.size()) + " parts for " +
                                 std::to_string(order.player_part_names.size()) + " drawn");
    }
    const ManSortResult state = sort_packing(order, packing_of(body, "the player's"));
    PartClasses parts;
    // Both lookups use the same key on the same sort result, so classes[i] and positions[i]
    // describe drawn part i.
    for (const std::uint64_t key : order.player_part_keys) {
        parts.classes.push_back(man_sort_class_of_pair(state, key));
        parts.positions.push_back(man_sort_slot_of_pair(state, key));
    }
    // The first flag that is set names the source, with record 0's appearance as the fallback. The
    // flags change the report text only, not the sort.
    std::string source = order.player_uses_record0_model
                             ? "00390570 on record 0's own model (app +250)"
                         : order.player_uses_agent_packing ? "00390570 on the agent's packing"
                         : order.player_uses_part_list     ? "00390570 on the part list's names (port-only)"
                                                           : "00390570 on record 0's appearance";
    std::string line = "Man part sort (00390570; MANSORT2.TXT 00403490: " +
                       std::to_string(order.man_sort_records.size()) +
                       " records), player (part=class@position):";
    for (std::size_t i = 0; i < parts.classes.size(); ++i) {
        line += class_entry(part_name_stem(order.player_part_names[i]), parts.classes[i],
                            parts.positions[i]);
    }
    line += " (" + source + ")\n";

    order.player = std::move(parts);
    order.player_source = std::move(source);
    // Seeds the saved sort that a later restore takes its class bytes from. One that is already
    // valid is kept.
    if (!order.saved_sort_valid) {
        order.saved_sort = state;
        order.saved_sort_valid = true;
    }
    order.player_computed = true;
    print(order, line);
}

// A body switch or restore whose packing has been written: the player's
// classes follow the new packing, or on a restore the classes saved before
// the switch.
void apply_player_body_request(CharacterDrawOrder& order) {
    if (order.body_request == BodyRequestKind::none) return;
    const BodyPackingRecord body = host_slot(order.current_body, kBundle, "current_body")();
    // The request stays pending while the packing is unwritten, and the caller goes on getting the
    // player's present classes.
    if (!body.packing_written) return;
    const bool restore = order.body_request == BodyRequestKind::restore;
    // The none value has returned above, so this catches raw values outside the enum, such as 3.
    if (!restore && order.body_request != BodyRequestKind::switch_body) {
        throw std::runtime_error("00390570: body request " +
                                 std::to_string(static_cast<std::uint32_t>(order.body_request)) +
                                 " is neither a switch (1) nor a restore (2).");
    }
    // A restore is sorted too: its positions come from the current packing, and only its classes
    // come from the saved bytes.
    const ManSortResult state = sort_packing(order, packing_of(body, "the player's current"));
    if (restore && !order.saved_sort_valid) {
        throw std::runtime_error(
            "00391210: the player's +2dd0 classes come from no 00390570 sort of its packing (port "
            "inference)");
    }
    if (order.player_part_keys.size() != order.player_part_names.size()) {
        throw std::runtime_error(std::to_string(order.player_part_keys.size()) + " parts for " +
                                 std::to_string(order.player_part_names.size()) + " drawn");
    }
    PartClasses parts;
    // A part whose key sorts to position 5 gets the class the new sort gives its key on a switch,
    // but the saved byte 5 on a restore.
    for (const std::uint64_t key : order.player_part_keys) {
        const std::uint64_t position = man_sort_slot_of_pair(state, key);
        parts.positions.push_back(position);
        parts.classes.push_back(
            restore ? saved_sort_class(order.saved_sort.klass, position, "the player's")
                    : man_sort_class_of_pair(state, key));
    }
    std::string line = std::string("Man part sort, player after ") +
                       (restore ? "game::RestoreBody (00391210, no 00390570; +2dd0 kept)"
                                : "game::SwitchBodies (00390fc0 -> 00390570)") +
                       " (part=class@position):";
    for (std::size_t i = 0; i < parts.classes.size(); ++i) {
        line += class_entry(order.player_part_names[i], parts.classes[i], parts.positions[i]);
    }
    line += "\n";

    order.player = std::move(parts);
    // Only a switch replaces the saved sort; a restore reads it and leaves it as it was.
    if (!restore) {
        order.saved_sort = state;
        order.saved_sort_valid = true;
    }
    // Cleared after the new state is in place, so a throw above keeps the request for the next
    // player call. It is also cleared before printing, so a throwing print callback does not cause
    // the request to be applied twice.
    order.body_request = BodyRequestKind::none;
    print(order, line);
}

// The returned reference points into the figure's own NpcPartSort, so it is good only while that
// figure lives and its classes are not emptied by a body change.
const PartClasses& npc_classes(CharacterDrawOrder& order, std::uint64_t actor) {
    const std::optional<NpcDrawParts> found = host_slot(order.npc, kBundle, "npc")(actor);
    if (!found) throw std::runtime_error("00390570: no figure for actor " + std::to_string(actor));
    const NpcDrawParts& npc = *found;
    if (npc.sort == nullptr) {
        throw std::runtime_error("Character drawing: NPC " + std::string(npc.name) +
                                 " keeps no part sort state.");
    }
    NpcPartSort& sort = *npc.sort;
    // Non-empty classes are the cache mark. A figure with no drawn parts never sets it and is
    // worked out again on each call.
    if (!sort.parts.classes.empty()) return sort.parts;

    PartClasses parts;
    // A figure that uses the player's look is still sorted on its own packing once it has saved
    // classes, since from then on its body can differ from the player's.
    if (!npc.uses_player_look || sort.has_saved_classes) {
        if (npc.packing == nullptr) {
            throw std::runtime_error("Character drawing: NPC " + std::string(npc.name) +
                                     " has no packing to sort.");
        }
        const ManSortResult state = sort_packing(order, *npc.packing);
        // A restored body takes its classes from the saved bytes, so without them there is nothing
        // to restore. The throw comes before the figure's state is touched.
        if (sort.restored_body && !sort.has_saved_classes) {
            throw std::runtime_error(
                "00391210: NPC RestoreBody lacks the previous 00390570 class state");
        }
        const std::string whose = "NPC " + std::string(npc.name) + "'s";
        for (const std::uint64_t key : npc.part_keys) {
            const std::uint64_t position = man_sort_slot_of_pair(state, key);
            parts.positions.push_back(position);
            parts.classes.push_back(sort.restored_body
                                        ? saved_sort_class(sort.saved_classes, position, whose)
                                        : man_sort_class_of_pair(state, key));
        }
    } else {
        // man_part_classes has computed the player's result before coming here, unless the player
        // was refused.
        parts = order.player;
    }
    std::string line =
        "Man part sort (00390570), " + std::string(npc.name) + " (part=class@position):";
    // Copied classes can outnumber this figure's own part names; the entries past the last name
    // are printed with an empty one.
    for (std::size_t i = 0; i < parts.classes.size(); ++i) {
        const std::string_view name =
            i < npc.part_names.size() ? std::string_view(npc.part_names[i]) : std::string_view();
        line += class_entry(name, parts.classes[i], parts.positions[i]);
    }
    line += npc.uses_player_look ? " (the player's)\n" : " (00390570 on its look)\n";

    sort.parts = std::move(parts);
    // The flag is used up by this computation. The next time the classes are emptied, the figure
    // is sorted afresh unless the flag has been set again.
    sort.restored_body = false;
    print(order, line);
    return sort.parts;
}

// Returns a part index below surface_count, so callers can add it to the first surface and stay
// within the actor's stretch. With 6 names and 4 surfaces, only names 0 to 3 are tested.
std::optional<std::uint32_t> first_part(const CharacterDrawOrder& order, std::uint64_t actor,
                                        std::uint32_t surface_count,
                                        bool (*matches)(std::string_view)) {
    const auto parts = host_slot(order.character_parts, kBundle, "character_parts")(actor);
    if (!parts) return std::nullopt;
    for (std::size_t b = 0; b < parts->size() && b < surface_count; ++b) {
        if (matches((*parts)[b])) return static_cast<std::uint32_t>(b);
    }
    return std::nullopt;
}

}  // namespace

std::uint8_t saved_sort_class(const std::array<std::uint8_t, 32>& saved, std::uint64_t position,
                              std::string_view whose) {
    // Position 31 is the last one accepted; 32 throws.
    if (position >= saved.size()) {
        throw std::out_of_range("00391210: " + std::string(whose) + " sort position " +
                                std::to_string(position) +
                                " lies outside the 32 saved class bytes.");
    }
    return saved[position];
}

// With no dot, find returns npos and substr keeps the whole name. The result is a view into the
// caller's characters and must not outlive them.
std::string_view part_name_stem(std::string_view name) {
    return name.substr(0, name.find('.'));
}

const PartClasses& man_part_classes(CharacterDrawOrder& order, std::uint64_t actor) {
    // A player whose look was refused leaves the NPCs' own looks to sort.
    if (!order.player_computed && (actor == 0 || !order.player_refused)) {
        compute_player_classes(order);
    }
    if (actor != 0) {
        // Needed here as well, because a refused player skips the computation that would have
        // loaded the records.
        load_man_sort_records(order);
        return npc_classes(order, actor);
    }
    // Has to follow the first computation, which would otherwise overwrite the classes of the
    // switched or restored body.
    apply_player_body_request(order);
    return order.player;
}

std::optional<std::uint32_t> strap_part_to_hide(const CharacterDrawOrder& order,
                                                std::uint64_t actor, std::uint32_t surface_count) {
    const std::optional<std::uint32_t> strap =
        first_part(order, actor, surface_count, is_strap_part_name);
    if (!strap) return std::nullopt;
    // This service is optional. Without it, or when it has no entry for the actor, the strap is
    // hidden.
    if (order.attached_models) {
        if (const auto models = order.attached_models(actor)) {
            // A handle of 0 means nothing is attached, so a nonzero one in either slot keeps the
            // strap drawn.
            if ((*models)[2] != 0 || (*models)[5] != 0) return std::nullopt;
        }
    }
    return strap;
}

std::optional<std::uint32_t> mouth_part_to_hide(const CharacterDrawOrder& order,
                                                std::uint64_t actor, std::uint32_t surface_count) {
    const std::optional<std::uint32_t> alpha =
        host_slot(order.draw_alpha, kBundle, "draw_alpha")(actor);
    // An actor without an alpha entry counts as opaque. The test is for inequality, so values
    // above 128 hide the mouth part just as 127 does.
    if (!alpha || *alpha == 128) return std::nullopt;
    return first_part(order, actor, surface_count, is_mouth_part_name);
}

std::vector<std::uint32_t> part_draw_permutation(CharacterDrawOrder& order, std::uint64_t actor,
                                                 std::uint32_t surface_count) {
    const PartClasses& parts = man_part_classes(order, actor);
    // The comparison below indexes positions by surface number, so both counts must agree before
    // sorting.
    if (parts.positions.size() != surface_count) {
        throw std::runtime_error("003870c0: actor " + std::to_string(actor) + " draws " +
                                 std::to_string(surface_count) + " parts with " +
                                 std::to_string(parts.positions.size()) + " sorted positions");
    }
    std::vector<std::uint32_t> permutation(surface_count);
    std::iota(permutation.begin(), permutation.end(), 0u);
    // Positions 7, 2, 2 give the permutation 1, 2, 0: parts 1 and 2 tie and keep their part order,
    // and part 0 is drawn last.
    std::stable_sort(permutation.begin(), permutation.end(),
                     [&parts](std::uint32_t a, std::uint32_t b) {
                         return parts.positions[a] < parts.positions[b];
                     });
    return permutation;
}

std::uint32_t placement_index(std::uint64_t actor, std::uint64_t value) {
    // kMeshEnd itself is refused along with larger values, because sort_actor_parts would read it
    // as "to the end of the mesh" and not as an index.
    if (value >= kMeshEnd) {
        throw std::runtime_error("003870c0: actor " + std::to_string(actor) +
                                 "'s placement index " + std::to_string(value) +
                                 " does not fit the draw range.");
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t actor_surface_count(std::uint64_t actor, std::size_t mesh_surfaces,
                                  std::size_t mesh_vertices, std::uint32_t first_vertex,
                                  std::uint32_t first_surface, std::uint32_t vertex_end) {
    const std::size_t end = vertex_end == kMeshEnd ? mesh_vertices : vertex_end;
    // Checking first_surface here also keeps the subtraction below from wrapping around. A
    // first_surface equal to the mesh's count is allowed and yields 0 parts.
    if (first_surface > mesh_surfaces || first_vertex > end || end > mesh_vertices) {
        throw std::runtime_error("003870c0: actor " + std::to_string(actor) + "'s surfaces from " +
                                 std::to_string(first_surface) + " and vertices " +
                                 std::to_string(first_vertex) + " to " + std::to_string(end) +
                                 " lie outside a mesh of " + std::to_string(mesh_surfaces) +
                                 " surfaces and " + std::to_string(mesh_vertices) + " vertices.");
    }
    if (mesh_surfaces - first_surface > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("003870c0: actor " + std::to_string(actor) +
                                 " draws more parts than 32-bit counts hold.");
    }
    // Counts up to the end of the mesh, so the actor must be the last one appended: 40 surfaces
    // with a first surface of 34 give 6 parts.
    return static_cast<std::uint32_t>(mesh_surfaces - first_surface);
}

}  // namespace tovik
