/*
 * Answers the core's questions about keys from the level's actors, placed objects and scripts, and
 * connects those answers to the core. A stamp is looked up among the actors first and among the
 * placed objects second, while a script handle comes from the mission scripts alone. Installing
 * stores callables that point at the one PlayKeyStamps record, so that record must stay in place
 * until the sources are removed.
 */
#include "play_key_stamps.h"

#include <stdexcept>

#include "actor_network_hooks.h"
#include "lan_actor_keys.h"
#include "mission_script_host.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace tovik::play::netbind {
namespace {

// The scripts callable is not demanded here, because a level without scripts is valid and answers
// with handle 0.
PlayKeyStamps& checked(PlayKeyStamps& stamps) {
    if (stamps.core == nullptr || stamps.keys == nullptr || stamps.world == nullptr || stamps.out == nullptr)
        throw std::logic_error("the play's key stamps without the LAN core, the actor keys, the actor world "
                               "and the level's output");
    return stamps;
}

}  // namespace

std::uint64_t play_key_stamp(PlayKeyStamps& stamps, std::uint32_t key) {
    checked(stamps);
    // Neither value names an object, so both get the stamp 0 before any lookup or log line.
    if (key == 0 || key == 0xFFFFFFFFu) return 0;
    const ActorNetworkWorld& world = *stamps.world;
    if (const auto actor = stamps.keys->actor_of_lan_key(key, false, 0)) {
        // The size test has to come first, since the two tests after it index the world by this
        // actor. A key whose actor is gone ends here with 0 and is not tried as a placed object.
        if (*actor >= world.size() || world.deleted(*actor) || !world.traversable(*actor)) return 0;
        const std::uint64_t stamp = world.world_key(*actor);
        // The flag is shared with the placed object branch below, so whichever kind of key is
        // stamped first gets the only line.
        if (!stamps.stamp_reported) {
            stamps.stamp_reported = true;
            *stamps.out << "LAN (port-only, 132ln5e): the play stamps key 0x" << lan::hex8_text(key)
                        << " with its actor's world key 0x" << std::hex << stamp << std::dec << " (actor "
                        << *actor << ") for the core's stored targets\n";
        }
        return stamp;
    }
    // The lookup may be unset, in which case no key counts as a placed object.
    const auto& placed = stamps.core->object_manager().placed_object_lookup;
    if (!placed || !placed(key)) return 0;
    if (!stamps.stamp_reported) {
        stamps.stamp_reported = true;
        *stamps.out << "LAN (port-only, 132ln5e): the play stamps key 0x" << lan::hex8_text(key)
                    << " as its placed level object for the core's stored targets\n";
    }
    // The key fills the low 32 bits under the top bit, so key 0x12 becomes 0x8000000000000012.
    return kPlacedObjectStamp | key;
}

std::uint64_t play_script_handle(PlayKeyStamps& stamps, std::uint32_t key, bool seen_key) {
    checked(stamps);
    // Asked anew on each call, so scripts that start or stop during the level are noticed.
    MissionScriptHost* scripts = stamps.scripts ? stamps.scripts() : nullptr;
    if (scripts == nullptr) return 0;
    const std::uint64_t generation = scripts->projected_actor_handle(key).generation;
    // A reference to the flag, so setting it below marks the record itself. A generation of 0
    // leaves it unset and the line waits for the first real handle.
    bool& reported = seen_key ? stamps.key_handle_reported : stamps.target_handle_reported;
    if (generation != 0 && !reported) {
        reported = true;
        *stamps.out << "LAN (port-only, 132ln5e): the play's handle of the " << (seen_key ? "seen key" : "seen target")
                    << " 0x" << lan::hex8_text(key) << " is its script object's generation " << generation << "\n";
    }
    return generation;
}

void install_play_key_stamps(PlayKeyStamps& stamps) {
    lan::LanNetCore& core = *checked(stamps).core;
    // The lambdas copy this pointer, not the record, so moving or destroying the record while they
    // are installed would leave them dangling.
    PlayKeyStamps* s = &stamps;
    // One answer serves the three: the stamp taken when a message is decoded
    // is tested against the same answer when it applies.
    const auto stamp = [s](std::uint32_t key) { return play_key_stamp(*s, key); };
    core.object_manager().target_stamp_source = stamp;
    core.humans().check_stamp_source = stamp;
    core.generic_messages().victim_stamp_source = stamp;
    core.generic_messages().seen_target_source = [s](std::uint32_t key) { return play_script_handle(*s, key, false); };
    core.generic_messages().seen_key_source = [s](std::uint32_t key) { return play_script_handle(*s, key, true); };
}

// Needs only the core and not the record. It has to run before the record goes, since the core
// would otherwise keep callables that point into it.
void remove_play_key_stamps(lan::LanNetCore& core) {
    core.object_manager().target_stamp_source = nullptr;
    core.humans().check_stamp_source = nullptr;
    core.generic_messages().victim_stamp_source = nullptr;
    core.generic_messages().seen_target_source = nullptr;
    core.generic_messages().seen_key_source = nullptr;
}

}  // namespace tovik::play::netbind
