/*
 * Runs four AI modes as message handlers that keep their progress in the NPC's component. In
 * category 0, type 0 sets a mode up, type 1 backs out of it and type 3 repeats its check, where
 * the mode handles them; category 1 brings events from in between. The handlers act by queuing
 * routes and node searches, sending action records and rewriting notice_countdown. The functions
 * at the end are the way in: they store the object or node first read when the mode's own messages
 * arrive.
 */
#include "npc_modes.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "npc_ai_component.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_host.h"
#include "npc_host_services.h"
#include "npc_mode_support.h"
#include "npc_perception.h"
#include "npc_route_manager.h"
#include "npc_sub_hosts.h"
#include "npc_thinker.h"

namespace tovik {
namespace {

// Ends the error for a route call that came back without an answer. There is no yes or no to act
// on then, so the mode stops instead of choosing one.
constexpr const char* kUnsetByte =
    " returned an unset stack byte (0015efb0 updated a queued request in place)";

// Throws with the mode's prefix in front of the text. The prefix is a bare pointer, so it must
// outlive the object; the constants below use string literals.
struct ModeError {
    const char* prefix;
    [[noreturn]] void operator()(const std::string& text) const {
        throw std::runtime_error(prefix + text);
    }
    template <class F>
    const F& member(const F& f, const char* text) const {
        // Handing back the same callback lets a caller check it and call it in one expression.
        if (!f) (*this)(std::string("the host does not supply ") + text);
        return f;
    }
};

// These are told apart by address as well as by text: hiding_search compares its argument with
// &kMode10, so a copy of the constant would get the other wording.
constexpr ModeError kMode6{"NPC AI mode 6 (001548f0): "};
constexpr ModeError kMode8{"NPC AI mode 8 (00153150): "};
constexpr ModeError kMode10{"NPC AI mode 10 (001535e0): "};

// Travel speed of a mode's own (priority 10), unless something above holds it.
void set_mode_speed(NpcAiComponent& c, std::int32_t speed_enum) {
    // A speed held at 11 or more stays. With priority 20 nothing changes here, with 10 or less the
    // mode's speed replaces the old one.
    if (c.travel_speed_priority >= 11) return;
    c.travel_speed = npc_travel_speed(speed_enum);
    c.travel_speed_priority = 10;
    // The speed now comes from the mode, so the flag bit for a link's speed must not stay set.
    c.ai_flags &= static_cast<std::uint8_t>(~kNpcLinkSpeed);
}

void leave_mode_speed(NpcAiComponent& c) {
    // Leaving keeps the speed value itself. A priority of 0 goes up to 10 and one of 20 stays, so
    // the next mode's set_mode_speed can still replace what this mode set.
    if (c.travel_speed_priority < 11) c.travel_speed_priority = 10;
}

std::optional<float> mode_change_float(const NpcAiHost& host) {
    // An empty result keeps "no notice time was set" apart from a time of 0.0.
    if (host.mode_notice_set == 0) return std::nullopt;
    return host.mode_notice_time;
}

// The hide and flee searches: any node hidden from `centre`, nearest the
// NPC, over the whole level.
void hiding_search(NpcAiComponent& c, NpcAiHost& host, const ModeError& error,
                   const NpcVec4f* centre) {
    if (host.routes == nullptr || !host.route_client) {
        error("the node search needs the route manager 004ed9b0 (NpcAiHost::routes / "
              "route_client)");
    }
    NpcRouteManager& routes = *host.routes;
    // A request of this NPC is still waiting, so a second one is not queued. search_kind also
    // keeps its value, as it changes only once a search has been requested.
    if (routes.head_request_waiting(host.route_client->id)) return;
    if (host.node_graph == nullptr) error("the node search needs the node collection");
    if (!host.world_matrix) {
        error(&error == &kMode10 ? "the host does not supply the actor's virtual +f4"
                                 : "the actor's virtual +f4 is not hosted");
    }
    const NpcMatrix m = host.world_matrix();
    const NpcVec4f own{m[12], m[13], m[14], m[15]};
    NpcVec4f from{};
    // Mode 10 passes the projectile's position as the centre. Mode 6 passes null, and the search
    // then hides from the target's last known position, which is why the perception is needed on
    // that path alone.
    if (centre != nullptr) {
        from = *centre;
    } else {
        if (host.perception == nullptr || host.sense == nullptr)
            error("the perception (+1ac) is not hosted");
        from = host.perception->last_known_position;
    }
    routes.request_node_search(host.route_client, 10000.0f, NpcScoreParameters{0.0f, -10000.0f, 0},
                               own, from, c.path.patrol_region(*host.node_graph), 6, 2, -1);
    c.search_kind = 2;
}

// The body's ID travels in notice_a, so mode_object must still name the body when this is called,
// both for picking up (43) and for putting down (44).
void send_body_action(NpcAiComponent& c, NpcAiHost& host, std::int32_t action) {
    kMode8.member(host.send, "the sends (NpcAiHost::send)");
    NpcAiSend s = action_record(action, 5);
    s.notice_a = c.mode_object;
    host.send(s);
}

std::int32_t player_region_of(const NpcAiHost& host, const NpcSenseObject& view,
                              const char* missing, const char* negative) {
    // The sense pointer is followed unchecked; both callers test it first. The team serves as the
    // index into the player regions, hence the error for a negative one.
    if (!host.sense->player_region) throw std::runtime_error(missing);
    if (view.team < 0) throw std::runtime_error(negative);
    return host.sense->player_region(view.team);
}

bool carry_route(const std::optional<std::uint8_t>& answer, const char* label) {
    // An empty answer is an error, not a refusal. A present 0 means no route and makes the caller
    // give the mode up.
    if (!answer) kMode8(std::string(label) + kUnsetByte);
    return *answer != 0;
}

// Mode 8's walk to the body: true while waiting for it to die or when a
// route was started.
bool go_to_body_step(NpcAiComponent& c, NpcAiHost& host, NpcCarryHost& carry) {
    kMode8.member(host.object_by_id, "0040c540 (NpcAiHost::object_by_id)");
    const std::uint64_t body = host.object_by_id(c.mode_object);
    // The body no longer exists. False makes carry_body_mode ask for a relaxed mode.
    if (body == 0) return false;
    // Set before the life check, so that a body still dying is looked at again after the
    // countdown.
    c.notice_countdown = 3;
    if (host.sense == nullptr || !host.sense->object) kMode8("the body's view (NpcAiHost::sense)");
    const std::optional<NpcSenseObject> view = host.sense->object(body);
    if (!view) kMode8("no view of the body");
    // Life state 3 is dead. Until then the mode waits: true keeps it running, and mode_stage stays
    // as it was.
    if (view->life_state != 3) return true;
    std::int32_t region = -1;
    std::int32_t node = -1;
    if (view->controller_kind == 1) {
        region = player_region_of(host, *view,
                                  "NPC AI mode 8 (00153150): 004ed9c0 (NpcPerceptionHost::player_region)",
                                  "NPC AI mode 8 (00153150): 004ed9c0 indexed by a negative 003cc950");
    } else if (view->controller_kind == 2) {
        region = view->ai_region;
        node = kMode8.member(carry.hold_4c, "the body's path follower +4c (NpcCarryHost::hold_4c)")(
            body);
        // Folds all negative nodes into -1, the value tested below. A follower that answers -3
        // thus still gets a route to the head's position.
        if (node < 0) node = -1;
    } else {
        kMode8("a body without a player or AI controller (+58 null: 00153284 calls its virtual +58 "
               "through null)");
    }
    const NpcVec4f head = kMode8.member(carry.head_row3, "00133ed0 (NpcCarryHost::head_row3)")(body);
    // Stage 0 is the walk to the body; the arrival event acts on it.
    c.mode_stage = 0;
    bool result = true;
    if (node == -1) {
        result = carry_route(
            kMode8.member(carry.route_to_point, "0015fa70 (NpcCarryHost::route_to_point)")(head,
                                                                                          region),
            "0015fa70");
    } else {
        // The answer of a route to a node is not looked at here, so result stays true. A route to
        // a point can fail and end the mode.
        kMode8.member(carry.route_to_node, "0015fb20 (NpcCarryHost::route_to_node)")(node);
    }
    // The walk is under way and the category 1 events take over, so the countdown of 3 from above
    // is withdrawn.
    c.notice_countdown = -1;
    return result;
}

// The projectile of mode 10, 0 when it no longer exists.
std::uint64_t fled_projectile(const NpcAiComponent& c, NpcAiHost& host, const char* label) {
    kMode10.member(host.object_by_id, "0040c540 (NpcAiHost::object_by_id)");
    const std::uint64_t object = host.object_by_id(c.mode_object);
    if (object == 0) return 0;
    kMode10.member(host.projectile, "the projectile view (NpcAiHost::projectile)");
    // An object that exists but has no projectile view is an error, while a vanished one is an
    // ordinary 0. A nonzero result therefore means that host.projectile is present and had a view
    // of the object.
    if (!host.projectile(object))
        kMode10(std::string(label) + ": +f4 names an object that is not a thrown projectile");
    return object;
}

NpcRouteManager& following_routes(const NpcAiHost& host) {
    // Both the manager and the request handle are checked, so callers can read route_client->id
    // straight after this call.
    if (host.routes == nullptr) {
        throw std::runtime_error(
            "NPC AI: route following needs the route manager 004ed9b0 (NpcAiHost::routes)");
    }
    if (!host.route_client) {
        throw std::runtime_error(
            "NPC AI: route following needs the actor's request handle (NpcAiHost::route_client)");
    }
    return *host.routes;
}

void go_to_dead_object(NpcAiComponent& c, NpcAiHost& host) {
    // An NPC of a level whose NPCs do not perceive has no lookup of the
    // level's objects: it knows of no body to go to, as for an object that
    // is not there (a co-op partner told to go to the player does this when
    // the player stands where no Nav node reaches).
    if (!host.object_by_id) return;
    const std::uint64_t object = host.object_by_id(c.mode_object);
    if (object == 0) return;
    if (host.sense == nullptr || !host.sense->object) {
        throw std::runtime_error(
            "NPC AI: mode 7 toward an object +f4 needs its virtual +108 (NpcAiHost::sense)");
    }
    const std::optional<NpcSenseObject> view = host.sense->object(object);
    if (!view) throw std::runtime_error("NPC AI: mode 7 toward an object +f4 with no view of it");
    // Only the dead are gone to.
    if (view->life_state != 3) return;
    if (host.go_to_body == nullptr) {
        throw std::runtime_error(
            "NPC AI: mode 7 toward a dead object +f4 needs its host (NpcAiHost::go_to_body)");
    }
    NpcGoToBodyHost& g = *host.go_to_body;
    std::int32_t region = -1;
    // The region comes from the controller: a player's from the table by team, an AI's from its
    // own view. Anything else is looked up from its position, with the NPC's own path region
    // passed along.
    if (view->controller_kind == 1) {
        region = player_region_of(
            host, *view, "NPC AI: mode 7 toward a dead player needs 004ed9c0 (NpcPerceptionHost::player_region)",
            "NPC AI: mode 7: 004ed9c0 indexed by a negative 003cc950");
    } else if (view->controller_kind == 2) {
        region = view->ai_region;
    } else {
        if (!g.region_at) {
            throw std::runtime_error(
                "NPC AI: mode 7 toward a dead object needs 0015d790 (NpcGoToBodyHost::region_at)");
        }
        region = g.region_at(view->position, c.path.region, mode_change_float(host));
    }
    if (!g.world_f4 || !g.route_to_point) {
        throw std::runtime_error(
            "NPC AI: mode 7 toward a dead object needs its +f4 and 0015fa70 (NpcGoToBodyHost)");
    }
    // The goal is the translation row of the object's matrix, not the position in its view.
    const NpcMatrix16 m = g.world_f4(object);
    if (!g.route_to_point({m[12], m[13], m[14], m[15]}, region)) {
        throw std::runtime_error(std::string("NPC AI: mode 7: 0015fa70") + kUnsetByte);
    }
    c.notice_countdown = -1;
}

}  // namespace

// Returns true for the set-up message alone. The other messages are still acted on, but report
// false.
bool hide_mode(NpcAiComponent& c, const NpcAiMessage& m, NpcAiHost& host) {
    if (m.category == 1) {
        if (m.type == 7 && m.value == 10) {
            if (host.perception == nullptr || host.sense == nullptr)
                kMode6("the perception (+1ac) is not hosted");
            const std::uint64_t target = resolved_target(host);
            if (target != 0) {
                if (!host.sense->object) kMode6("the target's view is not hosted");
                if (!host.sense->object(target)) kMode6("no view of the target");
                // Asks for a look toward an enemy that is currently not seen. If both sight bits
                // are set there is nothing to turn to.
                if (host.perception->is_enemy(c, *host.sense, target) && !target_seen(c))
                    request_look(c, target, host.perception->target_id, 0, 1.0f);
            }
        } else if (m.type == 6) {
            // Brings the next check forward instead of waiting out the rest of the 60.
            c.notice_countdown = 1;
        }
        return false;
    }
    if (m.category != 0) return false;
    switch (m.type) {
        case 0:
            c.notice_countdown = 60;
            set_weapon_ready(c, 0, 20);
            // Gives both nodes up before a new one is searched for. node_reserved_by compares
            // these fields, so the old nodes no longer count as held through them.
            c.firing_node = -1;
            c.cover_node = -1;
            hiding_search(c, host, kMode6, nullptr);
            return true;
        case 1:
            set_weapon_ready(c, 1, 20);
            return false;
        case 3:
            // Searches again only when the NPC stands still and the target is seen. One that is
            // still moving keeps the route it has.
            if (c.move_state == 0 && target_seen(c)) hiding_search(c, host, kMode6, nullptr);
            c.notice_countdown = 60;
            return false;
        default:
            return false;
    }
}

bool go_to_mode(NpcAiComponent& c, const NpcAiMessage& m, NpcAiHost& host) {
    if (m.category == 1) {
        if (m.type == 2) resume_movement(c, host);
        return false;
    }
    if (m.category != 0) return false;
    if (m.type == 0) {
        NpcRouteManager& routes = following_routes(host);
        // Drops the NPC's earlier requests first, so that an old route cannot be answered after
        // the new one is queued.
        routes.release_requests(host.route_client->id);
        // A node takes precedence over an object. Node 0 is valid, hence the test for >= 0; with
        // -1 in both fields the mode starts without a route.
        if (c.pending_node >= 0) {
            request_route_to_node(routes, c.path, host.route_client, c.pending_node);
        } else if (c.mode_object != -1) {
            go_to_dead_object(c, host);
        }
        set_mode_speed(c, 2);
        return true;
    }
    if (m.type == 1) {
        leave_mode_speed(c);
        return true;
    }
    return false;
}

// The stages run in order: -1 before any walk, 0 walking to the body, 1 picking it up, 2 carrying
// it to mode_place. Arrival (category 1, type 6) moves 0 to 1 and ends 2; the type 3 check starts
// the walks of stages 0 and 2.
bool carry_body_mode(NpcAiComponent& c, const NpcAiMessage& m, NpcAiHost& host) {
    if (m.category == 1) {
        if (m.type == 6) {
            if (c.mode_stage == 0) {
                c.mode_stage = 1;
                // The short countdown brings the type 3 message that starts the carrying route
                // from stage 1.
                c.notice_countdown = 1;
                send_body_action(c, host, 43);
            } else if (c.mode_stage == 2) {
                send_body_action(c, host, 44);
                relax_mode_request(c, host);
            }
        } else if ((m.type == 1 || m.type == 3) && (c.mode_stage == 0 || c.mode_stage == 2)) {
            // These events end the mode only while a route is being walked. In stages -1 and 1
            // there is no walk to break off.
            relax_mode_request(c, host);
        }
        return false;
    }
    if (m.category != 0) return false;
    switch (m.type) {
        case 0:
            c.notice_countdown = 3;
            // At -1 an arrival event left over from an earlier route matches no stage and does
            // nothing.
            c.mode_stage = -1;
            set_mode_speed(c, 1);
            return true;
        case 1:
            leave_mode_speed(c);
            return true;
        case 3: {
            if (host.carry == nullptr) kMode8("mode 8 needs its host (NpcAiHost::carry)");
            NpcCarryHost& carry = *host.carry;
            bool result = false;
            if (c.mode_stage == 1) {
                c.mode_stage = 2;
                result = carry_route(
                    kMode8.member(carry.route_to_node, "0015fb20 (NpcCarryHost::route_to_node)")(
                        c.mode_place),
                    "0015fb20");
                c.notice_countdown = -1;
            } else {
                result = go_to_body_step(c, host, carry);
            }
            // Whichever step ran, a false result means there is no body or no route, and the NPC
            // must not stay in a mode it cannot finish.
            if (!result) relax_mode_request(c, host);
            return result;
        }
        default:
            return false;
    }
}

bool flee_projectile_mode(NpcAiComponent& c, const NpcAiMessage& m, NpcAiHost& host) {
    if (m.category != 0) return false;
    switch (m.type) {
        case 0: {
            const std::uint64_t projectile = fled_projectile(c, host, "001536c8");
            if (projectile != 0) {
                if (host.routes == nullptr || !host.route_client) {
                    kMode10("the node search needs the route manager 004ed9b0 "
                            "(NpcAiHost::routes / route_client)");
                }
                // With a request already waiting, the projectile's position is not needed and is
                // not read.
                if (!host.routes->head_request_waiting(host.route_client->id)) {
                    // Can be read without a check, because fled_projectile has just found this
                    // view.
                    const NpcVec4f at = host.projectile(projectile)->position;
                    hiding_search(c, host, kMode10, &at);
                }
            }
            set_mode_speed(c, 3);
            c.notice_countdown = 4;
            return true;
        }
        case 1:
            leave_mode_speed(c);
            return true;
        case 3: {
            const std::uint64_t projectile = fled_projectile(c, host, "00153638");
            // The danger is over when the ID finds nothing, when there is no view of the object,
            // or when the view is not live. A host without sense views gives an empty view and so
            // also ends the flight.
            bool gone = projectile == 0;
            if (!gone) {
                const std::optional<NpcSenseObject> view =
                    host.sense != nullptr && host.sense->object ? host.sense->object(projectile)
                                                                : std::nullopt;
                gone = !view || !view->live();
            }
            if (gone) {
                // The pending priority is cleared before the request, which itself comes in at
                // priority 0.
                c.pending_mode_priority = 0;
                request_mode(c, 1, 0);
            }
            // Set even when mode 1 was just requested; until the change, the check simply repeats.
            c.notice_countdown = 4;
            return false;
        }
        default:
            return false;
    }
}

bool request_carry_body(NpcAiComponent& c, std::int32_t kind, bool accept, std::int32_t node,
                        std::int32_t object) {
    // The test for mode 8 keeps a second order from swapping the body or the destination under a
    // carry in progress.
    if ((kind == 2 || kind == 3) && accept && c.mode != 8) {
        request_mode(c, 8, 100);
        c.mode_object = object;
        c.mode_place = node;
    }
    return false;
}

bool request_go_to_object(NpcAiComponent& c, std::int32_t object_id) {
    c.mode_object = object_id;
    // go_to_mode looks at pending_node first, so an old node left here would win over the object.
    c.pending_node = -1;
    request_mode(c, 7, 100);
    return true;
}

void request_mode_with_route(NpcAiComponent& c, std::int32_t mode, std::int32_t node,
                             NpcAiHost& host) {
    // Other modes are dropped silently, with no request and no route. The range also makes the
    // narrowing to eight bits below lossless.
    if (mode < 0 || mode > 6) return;
    request_mode(c, mode, 100);
    c.search_kind = static_cast<std::uint8_t>(mode);
    request_route_to_node(following_routes(host), c.path, host.route_client, node);
}

void stop_for(NpcAiComponent& c, std::int32_t priority, float pause, NpcAiHost& host) {
    npc_move_request(c, 0, priority, host);
    // Written after the move request, so these values stand whatever the request does to the
    // component.
    c.pause_timer = pause;
    c.look_resume = 0;
}

}  // namespace tovik
