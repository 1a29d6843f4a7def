#pragma once
// What other consoles send for the mission scripts' world rather than for an
// actor: a human or a beam an NI event object noticed, the creation and
// orders of script tanks, weather effects and HUD texts (objective removals,
// labels, quick chat, callouts). Each step takes its queue from the LAN core
// once a frame and hands every record to the mission script host or its NI
// event world; sightings and beams print nothing, tanks only what they
// applied, the others one line per record.
//
// A record a peer got wrong (a tank body that does not decode, a tank ID the
// level already has or that no registration can have, a body key that
// names no NI event object here, a tank that does not exist, a string tag
// outside the
// loaded pools, a quick chat whose line or argument the level's texts lack)
// is dropped with a "LAN: " line and the step goes on with the other
// records. What this console lacks still raises.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "lan_net_core_types.h"
#include "tank_create_body.h"
#include "mission_script_host.h"

namespace tovik {
class NiEventWorld;
}

namespace tovik::play {

// A cNetRemoveHudObjectiveMsg removal as the core's dispatcher keeps it.
struct ReceivedHudRemoval {
    std::uint32_t object = 0;
    std::uint16_t client = 0;
};

struct ReceivedWorldMessages {
    lan::LanNetCore* core = nullptr;
    MissionScriptHost* scripts = nullptr;  // null without mission scripts
    // Whether the key is that of a remote player's slot that is not retired
    // (the play's LAN remote roster).
    std::function<bool(std::uint32_t key)> live_remote_key;
    // The core's queue of HUD objective removals.
    std::function<std::vector<ReceivedHudRemoval>()> take_hud_removals;
    std::ostream* out = nullptr;

    // For the sightings and beams: the mission's NI event world (null
    // without one), the actor of a LAN key (not deleted, in the traversal),
    // the NPC ID of a spawned NPC's actor, whether a remote player's slot
    // that is not retired and has a figure holds the key with that
    // incarnation token, and the NI event world's queues (object, target
    // handle, script ID, its generation).
    const NiEventWorld* ni_events = nullptr;
    std::function<std::optional<std::uint64_t>(std::uint32_t key)> actor_of_key;
    std::function<std::optional<std::uint32_t>(std::uint64_t actor)> spawned_npc_id;
    std::function<bool(std::uint32_t key, std::uint64_t token)> remote_human_current;
    using NiQueue = std::function<void(std::uint32_t object, std::uint64_t target_handle,
                                       std::optional<std::uint32_t> id, std::uint64_t generation)>;
    NiQueue queue_human_seen;
    NiQueue queue_beam;

    // The tank number of each create applied in this level, by tank ID: an
    // update is matched by its number also when it arrives frames after its
    // create (on a loaded machine the two come in different frames).
    std::map<std::uint32_t, std::uint64_t> tank_numbers;
};

// The text of a string tag ID for a received label: none for -1 and none
// without the host's localization, else the tag's key.
std::optional<std::string> label_tag_text(const MissionScriptHost& scripts, std::int32_t id);

// The callout extras on the mission host's HUD message: extra a is the
// slot, extra b the number (a whole number on the wire), extra c the extra
// word; style a and b are the two flags.
MissionScriptHost::NetHudMessage callout_hud_message(bool clear, std::uint32_t object,
                                                     std::uint32_t extra_a, std::uint32_t extra_b,
                                                     std::uint32_t extra_c, std::uint8_t style_a,
                                                     std::uint8_t style_b);

// The steps, in the order the frame's network event step runs them:
// sightings and beams before the kill statistics, the others after the
// character actions.
void apply_received_sightings_and_beams(ReceivedWorldMessages& context, std::uint32_t frame);
void apply_received_tanks(ReceivedWorldMessages& context, std::uint32_t frame);
void apply_received_atmospheric_effects(ReceivedWorldMessages& context, std::uint32_t frame);
void apply_received_hud_removals(ReceivedWorldMessages& context, std::uint32_t frame);
void apply_received_labels(ReceivedWorldMessages& context, std::uint32_t frame);
void apply_received_quick_chats(ReceivedWorldMessages& context, std::uint32_t frame);
void apply_received_callouts(ReceivedWorldMessages& context, std::uint32_t frame);
// The six after the character actions.
void apply_received_world_messages(ReceivedWorldMessages& context, std::uint32_t frame);

}  // namespace tovik::play
