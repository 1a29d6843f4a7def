#pragma once
// game::SwitchBodies and game::RestoreBody: the natives check their target,
// tell the LAN game and queue a request; the frame loop runs the queued
// requests in order, dressing the player or an NPC in a costume NPC's body
// or giving back the body from before the first switch.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player_look.h"

namespace tovik {

struct BodyRequest {
    std::uint8_t restore = 0;  // 1 for RestoreBody
    std::uint32_t costume = 0;
    std::uint64_t actor_key = 0;
    std::uint8_t has_key = 0;  // 0 for the local player
};

// A human of the LAN game as the body native sees it. The LAN roster stands
// behind this until it lands in play.
struct BodyTargetHuman {
    bool has_figure = false;
    std::uint64_t actor_key = 0;
    std::uint32_t object_id = 0;
    std::uint8_t removed = 0;
};

// The LAN game's part of the body natives; every member empty outside a
// LAN game.
struct BodyNativeLan {
    // The actor's LAN key, 0 when it has none.
    std::function<std::uint32_t(std::uint64_t)> lan_key_of_actor;
    // (LAN key, id, 1): the restore's world message.
    std::function<void(std::uint32_t, std::uint32_t, int)> send_body_native;
    // (LAN key, id, costume id, 1): the switch's.
    std::function<void(std::uint32_t, std::uint32_t, std::uint32_t, int)> send_body_native_figure;
    bool running() const { return static_cast<bool>(lan_key_of_actor); }
};

struct BodyNativeTargets {
    std::vector<BodyTargetHuman> humans;
    BodyNativeLan lan;
    std::vector<BodyRequest>* requests = nullptr;
};

// The body native on a live game object; always true. Raises "001b3b60: body
// native on live GOBJ <id> without a figure" before it sends or queues
// anything when no remote human, bound script NPC or NPC figure carries it.
bool queue_gobj_body_request(LookSession& session, BodyNativeTargets& targets, bool restore,
                             std::uint32_t object_id, std::uint32_t costume);

// The player's body native: the same with the local player as target, its
// LAN key (`local_key`) as key and id; the request has no actor key.
bool queue_player_body_request(LookSession& session, BodyNativeTargets& targets, bool restore,
                               std::uint32_t costume, std::uint32_t local_key);

// The index of the figure whose packing serves a costume id.
std::size_t costume_figure(const LookSession& session, std::uint32_t costume);

// Runs one request without an actor key on the player.
void switch_player_body(LookSession& session, const BodyRequest& request);
// Runs one request with an actor key on its NPC; a request for an NPC that is
// gone does nothing.
void switch_npc_body(LookSession& session, const BodyRequest& request);
// Runs the queued requests in order, then empties the queue.
void run_body_requests(LookSession& session, std::vector<BodyRequest>& requests);

}  // namespace tovik
