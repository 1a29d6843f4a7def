#pragma once
// What the LAN core asks the play about a key it cannot answer itself while
// it decodes a message:
// - the stamp of a key that has no incarnation token here: which object the
//   key named when the message was taken, so that a later test (a stored
//   target, a backpack notice's Who, a taser's or a melee's victim) can tell
//   whether the key still names it. An actor's stamp is its actor world key,
//   which a rebuilt slot changes and which the receivers compare with the
//   actor's key when they apply the message; a level object the play places
//   has a stamp of its own key with the top bit set, so no actor's key is
//   ever taken for it; anything else has 0, which no test accepts.
// - the handle of a sighting's or a beam's target and seen key: the
//   generation of the script object's projected handle, 0 without the
//   mission scripts or for an object they do not project (a record whose
//   target handle is 0 is dropped by the core).
//
// Game thread only: installed once the level's load pump stopped, since the
// answers read the actor world and the scripts, and removed with the level.

#include <cstdint>
#include <functional>
#include <ostream>

#include "lan_net_core_types.h"

namespace tovik {
class MissionScriptHost;
}  // namespace tovik

namespace tovik::play {
class ActorNetworkWorld;
}  // namespace tovik::play

namespace tovik::play::netbind {

class LanActorKeys;

// The stamp a level object's key carries: above every actor world key
// (whose top word is the slot's generation).
inline constexpr std::uint64_t kPlacedObjectStamp = std::uint64_t{1} << 63;

struct PlayKeyStamps {
    lan::LanNetCore* core = nullptr;
    const LanActorKeys* keys = nullptr;
    const ActorNetworkWorld* world = nullptr;
    // The mission scripts of the level, null while none run.
    std::function<MissionScriptHost*()> scripts;
    // The level's lines: the first stamp, the first seen target's handle
    // and the first seen key's handle the play answers with, once a level
    // each.
    std::ostream* out = nullptr;
    bool stamp_reported = false;
    bool target_handle_reported = false;
    bool key_handle_reported = false;
};

// The play's stamp of a key (see above).
std::uint64_t play_key_stamp(PlayKeyStamps& stamps, std::uint32_t key);
// The play's handle of a seen message's target (`seen_key` false) or seen
// key (see above).
std::uint64_t play_script_handle(PlayKeyStamps& stamps, std::uint32_t key, bool seen_key);

// Sets the core's target, check and victim stamp sources and its seen-target
// and seen-key sources to the play's answers; `stamps` outlives them.
void install_play_key_stamps(PlayKeyStamps& stamps);
// Empties the five sources again (the level that answered them goes).
void remove_play_key_stamps(lan::LanNetCore& core);

}  // namespace tovik::play::netbind
