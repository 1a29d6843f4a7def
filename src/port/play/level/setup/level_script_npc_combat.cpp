/*
 * Connects the script NPCs' hooks to the combat session: goggles changes, script-made hits, and
 * the decision whether a hit's source is passed on to the scripts. The hooks keep plain pointers
 * to the session and the output stream, so both must outlive the NPC object's use of them.
 */
#include "level_script_npc_combat.h"

#include <memory>
#include <optional>
#include <set>

#include "actor_world_combat.h"
#include "actor_world_script_npcs.h"
#include "combat_play.h"
#include "combat_throws.h"
#include "weapon_inventory.h"

namespace tovik::play {
namespace {

// The inventory slot that holds an actor's goggles.
constexpr std::uint8_t kNpcGogglesSlot = 6;

}  // namespace

// `word` packs three flags, one per byte from the lowest: a switch-on was tried, it was accepted,
// the message was sent. So 0x010101 prints "accepted" and the message, 0x000001 prints "refused"
// alone. With `on` false the two lower bytes are ignored.
void print_npc_goggles(std::ostream& out, std::uint64_t actor, bool on, bool held,
                       std::uint32_t word) {
    out << "EquipGoggles: actor " << actor << " value " << (on ? 1 : 0) << ", slot 6 "
        << (held ? "held" : "empty");
    // Taking them off switches no infrared on.
    if (on && (word & 0xFFu) != 0)
        out << (((word >> 8) & 0xFFu) != 0 ? ", switch_on_ir accepted" : ", switch_on_ir refused");
    if (((word >> 16) & 0xFFu) != 0) out << ", cEquipGogglesMsg sent (003c9420)";
    out << "\n";
}

void install_script_npc_combat_hooks(ActorWorldScriptNpcs& npcs, CombatPlaySession& session,
                                     std::ostream& out) {
    CombatPlaySession* s = &session;
    std::ostream* o = &out;
    npcs.set_goggles_hook([s, o](std::uint64_t actor, bool on) {
        // Read before goggles_switch runs, so the line tells what the slot held when the request
        // came; a weapon ID of -1 means empty.
        const bool held = s->inventory(actor).slots[kNpcGogglesSlot].weapon_id != -1;
        print_npc_goggles(*o, actor, on, held, s->goggles_switch(actor, on ? 1 : 0));
    });
    // Kill and SetUnconscious hurt the NPC as its own hit: the NPC is the
    // source, so no other actor is credited with it.
    npcs.set_npc_event_hook([s](std::uint64_t actor, std::uint8_t zone, std::uint8_t type,
                                float amount) {
        // The cast drops the fraction: an amount of 12.9 hits for 12, and 0.5 for 0.
        s->combat_actors().apply_actor_hit_effect(actor, std::optional<std::uint64_t>(actor), zone,
                                                  type, static_cast<std::int32_t>(amount));
    });
}

// The hook answers true when the hit is to reach the scripts without an attacker, and false only
// for a handle that `named` accepts. An empty `named` accepts none.
void install_unscripted_hit_sources(ActorWorldScriptNpcs& npcs, CombatPlaySession& session,
                                    std::function<bool(std::uint64_t handle)> named,
                                    std::ostream& out) {
    CombatPlaySession* s = &session;
    std::ostream* o = &out;
    // Shared by copies of the hook, so each unknown handle is printed once however often it hits.
    auto reported = std::make_shared<std::set<std::uint64_t>>();
    npcs.set_unscripted_source_hook([s, o, named = std::move(named),
                                     reported](std::uint64_t handle) {
        if (handle == 0) return true;
        // Tested ahead of `named`, so a runtime fire zone answers true even if `named` would
        // accept its handle.
        if (const CombatThrows* throws = s->combat_throws();
            throws != nullptr && throws->is_runtime_fire_zone(handle))
            return true;
        if (named && named(handle)) return false;
        // The stream keeps its number base, hence the return to decimal after the handle; later
        // numbers would otherwise print in hex.
        if (reported->insert(handle).second)
            *o << "Script NPCs: a hit from object 0x" << std::hex << handle << std::dec
               << ", which no script object stands for, reaches the scripts without an "
                  "attacker\n";
        return true;
    });
}

}  // namespace tovik::play
