/*
 * Turns a blast record from the NI event world into an explosion among the combat's blast objects
 * and a camera tremor. The linking function stores a callback in the mission effects and hands the
 * combat its address. When called, the callback finds the record's object, registers it as a blast
 * source, creates the blast and feeds the result's centre and radii to the tremor list.
 */
#include "level_nie_blasts.h"

#include <ostream>
#include <stdexcept>
#include <string>

#include "explosion.h"
#include "level_combat.h"
#include "level_load.h"
#include "level_mission_effects.h"
#include "ni_event_world.h"

namespace tovik::play {

void explode_nie_blast(const NiEventWorld& world, LevelBlasts& blasts, std::vector<Tremor>& tremors,
                       const NiBlastRecord& record, std::uint32_t frame, std::ostream& out) {
    // The table is scanned from its first object: of two with one id the
    // first is the source.
    const std::vector<NiObject>& objects = world.objects();
    std::uint64_t index = 0;
    while (index < objects.size() && objects[index].id != record.id) ++index;
    // Reached with an empty table too. The throw comes before any source is registered or any line
    // is printed, so a failed lookup leaves the blasts and tremors as they were.
    if (index == objects.size())
        throw std::runtime_error("00239960: the blast source is not an NIE: record");
    const std::int32_t id = static_cast<std::int32_t>(record.id);
    const BlastVector at = {record.position[0], record.position[1], record.position[2], 1.0f};
    // The address comes from the table index while the id comes from the record, so a record with
    // id 7 found at index 2 registers nie_console_address(2) with id 7.
    const std::uint64_t source =
        blasts.objects.register_host_source(id, {{nie_console_address(index), id}, true, at});
    const std::uint32_t damage = static_cast<std::uint32_t>(record.blast_type);
    const auto [strength, inner, outer] = record.values;
    out << "NIE blast " << record.id << " (00239960 -> 0021a200): damage " << damage
        << ", strength " << strength << ", inner " << inner << ", outer " << outer << " at ("
        << at[0] << ", " << at[1] << ", " << at[2] << ")" << std::endl;
    const BlastResult result = blasts.explosions.create_blast(source, damage, strength, inner, outer);
    add_tremor(tremors, result.centre, 1.0f, 1.0f, result.inner_radius, result.tremor_outer);
    out << "NIE blast " << record.id << ": " << result.events.size()
        << " damage events; tremor at frame " << frame << " (0021a35c -> 002727b0): inner "
        << result.inner_radius << ", outer " << result.tremor_outer << "\n";
}

void link_nie_blasts(LevelMissionEffects& effects, LevelCombat& combat, std::vector<Tremor>& tremors,
                     const std::uint32_t& frame, std::ostream& out) {
    if (!combat.blasts || !effects.ni_world) return;
    // The callback keeps plain pointers and references, so the world, blasts, tremor list, frame
    // counter and stream must outlive it. The counter is held by reference so that a blast reports
    // the frame it happens in, not the frame of linking.
    effects.combat_blast = [world = effects.ni_world.get(), blasts = combat.blasts.get(), &tremors,
                            &frame, &out](const NiBlastRecord& record) {
        explode_nie_blast(*world, *blasts, tremors, record, frame, out);
    };
    combat.nie_blast = &effects.combat_blast;
}

}  // namespace tovik::play
