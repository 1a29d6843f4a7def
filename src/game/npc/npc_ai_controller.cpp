#include "npc_ai_controller.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "actor_world_random.h"
#include "console_int_float.h"
#include "host_slot.h"
#include "hotbox_registry.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_system.h"
#include "npc_route_client.h"
#include "npc_thinker.h"
#include "path_world.h"
#include "world_los.h"

namespace tovik {
namespace {

// r x 2^-31 x 0.5 + 0.25 as the console's FPU forms it, rounding toward zero:
// every step is exact in double, so one truncation to single gives the
// console's value, which stays below 0.75.
float aggressiveness_of(std::uint32_t r) {
    const double exact =
        static_cast<double>(int_to_float_truncated(static_cast<std::int32_t>(r))) * 0x1.0p-32 +
        0.25;
    float single = static_cast<float>(exact);
    if (static_cast<double>(single) > exact) single = std::nextafter(single, 0.0f);
    return single;
}

bool reaches_remote_ai(std::uint8_t category) {
    return category == 1 || category == 3;
}

}  // namespace

NpcAiController::NpcAiController(NpcAiSystem& system_, const NpcNodeGraph& nodes_,
                                 std::int32_t start, std::uint32_t seed,
                                 std::uint64_t& random_state)
    : system(system_), nodes(nodes_), ai_seed(seed), rng(random_state) {
    route_client = std::make_shared<NpcRouteClient>();
    route_client->point_ends_at_node = 1;
    route_client->id = static_cast<std::int32_t>(ai_seed);
    route_client->position = [this] {
        if (actor == nullptr)
            throw std::runtime_error("NPC AI: a route request before the controller saw its actor");
        const NpcMatrix m = actors().root_matrix(*actor);
        return NpcVec4{m[12], m[13], m[14], m[15]};
    };
    route_client->path_events = [this](const NpcPathEvent& event) {
        if (event.kind == 2 || event.kind == 3) {
            if (actor == nullptr)
                throw std::runtime_error(
                    "NPC AI: a path event before the controller saw its actor");
            last_path_event = event.kind;
            path_event_seen = 1;
        }
        NpcAiMessage message;
        message.category = 1;
        message.type = event.kind;
        message.value = event.value;
        message.value2 = event.extra;
        answer_route_client(message, "NPC AI: a path event before the controller saw its actor");
    };
    route_client->region_filter = [this](std::int32_t region) -> bool {
        if (region < 0) return true;
        (void)this;
        throw std::runtime_error(
            "NPC AI: the allowed-region test (region_allowed) is not native yet");
    };
    route_client->deliver_los_result = [this](std::uint8_t result) {
        NpcAiMessage message;
        message.category = 4;
        message.type = result;
        answer_route_client(message,
                            "NPC AI: a LOS-check result before the controller saw its actor");
    };
    start_node = start;
    if (start_node >= 0) nodes.node(start_node);
    component.path.reset(100, start_node);
    component.ai_flags = initial_ai_flags(0);
    component.aggressiveness = aggressiveness_copy = aggressiveness_of(next_random(rng));
}

NpcAiActorHost& NpcAiController::actors() const {
    if (system.actors == nullptr) {
        throw std::runtime_error("NPC AI: the actors are not hosted (NpcAiSystem::actors)");
    }
    return *system.actors;
}

void NpcAiController::answer_route_client(const NpcAiMessage& message, const char* before_actor) {
    if (actor == nullptr) throw std::runtime_error(before_actor);
    NpcAiHost h = host(*actor);
    NpcAiSend record;
    record.kind = 0;
    record.immediate = 1;
    record.message = message;
    host_slot(h.send, "NpcAiHost", "send")(record);
    if (standin != 0 || (remote != 0 && !reaches_remote_ai(message.category))) return;
    npc_host_message(component, message, h);
}

void NpcAiController::add_notes(const NpcNotes& notes) {
    frame_record.notes.insert(frame_record.notes.end(), notes.begin(), notes.end());
}

// ---- The host ----

NpcAiHost NpcAiController::host(SoloActorSimulation& who) {
    NpcAiActorHost* a = &actors();
    SoloActorSimulation* p = &who;
    NpcAiHost h;
    h.node_graph = &nodes;
    h.net_position = net_motion_link.position;
    h.net_travel_speed = net_motion_link.travel_speed;
    h.net_move = net_motion_link.heading;
    if (net_motion_link.route && remote == 0) {
        h.route_report = [this, p](const NpcRouteBuffer& buffer) {
            if (actors().controlled(*p) == 0) return;
            net_motion_link.route(route_summary(buffer));
        };
    }
    h.eligible = [a, p] { return a->enabled(*p); };
    h.life_state = [a, p] { return a->life_state(*p); };
    h.world_matrix = [a, p] { return a->root_matrix(*p); };
    h.posture_flags = [a, p] { return a->stealth_word(*p); };
    h.status_word = [a, p] { return a->status_word(*p); };
    h.path_signal_ready = [a, p] { return a->navigation_bytes(*p)[0] != 0; };
    h.path_signal = [a, p] {
        return static_cast<std::uint8_t>(a->navigation_bytes(*p)[1] != 0 ? 1 : 0);
    };
    h.on_ground = [] { return true; };
    h.movement_mode = [a, p] { return a->movement_mode(*p); };
    h.landing_ready = [a, p] { return a->landing_allowed(*p); };
    h.supported = [a, p] { return a->supported(*p); };
    h.speed_scale = [a, p] { return a->speed_factor(*p); };
    h.stuck_exempt = [a, p] { return a->health_byte_17(*p); };
    h.mode_320c = [a, p] { return a->status_mode_word(*p); };
    h.unattached = [a, p] { return a->roots_unbound(*p); };
    h.held_weapon_class = [a, p] { return a->held_weapon_class(*p); };
    h.clear_motion = [a, p] { a->clear_motion(*p); };
    h.landing = [a, p] { a->run_landing(*p); };
    h.request_bits = [a, p](std::uint32_t bits) { a->or_request_bits(*p, bits); };
    h.dead_landing_wanted = [a, p] { return (a->status_word(*p) & 0x60000000u) != 0; };
    h.dead_landing = [a, p] { a->run_dead_landing(*p); };
    h.ground_probe = [this, a, p]() -> bool {
        if ((a->held_item_word(*p) & 0x02u) == 0) {
            if (system.world_los == nullptr) {
                throw std::runtime_error(
                    "NPC AI: the ground probe (00148290) needs the world line-of-sight query "
                    "(NpcAiSystem::world_los)");
            }
            WorldLosQuery q;
            q.from = a->center_position(*p);
            q.delta = {0.0f, 0.0f, -100.0f, 0.0f};
            q.required_material = 0x00;
            q.excluded_material = 0x40;
            if (world_los_query(*system.world_los, q).hit) return true;
        }
        a->or_request_bits(*p, 2);
        return false;
    };
    if (system.region_lookup) {
        h.region_2fe0 = [this, p] {
            return system.region_lookup(actors().center_position(*p), actors().handle(*p));
        };
    }
    h.deliver_now = [this, p](const NpcAiSend& record) { deliver_now(*p, record); };
    h.remove_dead_actor = [a, p] { a->deactivate(*p, true); };
    h.routes = system.routes;
    if (perception_link != nullptr) {
        h.perception = &perception;
        h.sense = perception_link;
    }
    h.network_game = system.network_game;
    h.control_kind = remote != 0 ? 2 : 1;
    if (system.net_sender) {
        h.net_sender = [this](std::int32_t value) { system.net_sender(ai_seed, value); };
    }
    if (system.carrier_slot) {
        h.carrier_slot = [this] { return system.carrier_slot(ai_seed); };
    }
    h.route_point_counters = system.counters;
    h.node_eligibility = system.node_eligibility;
    h.loaded_with_level = loaded_with_level;
    h.route_client = route_client;
    actor = p;
    h.system = &system;
    h.random = [this] { return next_random(rng); };
    h.held_weapon_rating = []() -> std::int32_t {
        throw std::runtime_error(
            "NPC AI: mode 1 needs the held weapon's rating (combat link inventory)");
    };
    h.send = [this, p](const NpcAiSend& record) { handle_send(*p, record); };
    return h;
}

void NpcAiController::deliver_now(SoloActorSimulation& who, const NpcAiSend& r) {
    NpcAiActorHost& a = actors();
    if (r.kind == 1) {
        a.set_placement(who, r.point, r.heading, r.speed);
    } else if (r.kind == 2 && r.action_arg == 0) {
        a.apply_ai_action(who, r.action, true);
    } else if (r.kind == 4) {
        if (r.teleport_mode != 0 && r.teleport_mode != 2) {
            throw std::runtime_error(
                "NPC AI: a Teleport Message mode other than 0 / 2 from the AI");
        }
        a.teleport(who, r.teleport_mode, r.frame);
    } else {
        throw std::runtime_error("NPC AI: an immediate message to the actor that is not hosted");
    }
}

void NpcAiController::handle_send(SoloActorSimulation& who, const NpcAiSend& r) {
    frame_record.sends.push_back(r);
    switch (r.kind) {
        case 0:
            if (r.immediate == 0) queue_message(r.message);
            return;
        case 2: {
            if (r.immediate != 0) return;
            const std::int32_t b = r.action;
            if (b == 43 && r.action_arg == 5) {
                throw std::runtime_error(
                    "NPC AI: mode 8's pickup needs 0040c540 (NpcPerceptionLink::object_by_id)");
            }
            if ((b == 21 || b == 22) && r.action_arg == 4) {
                actors().queue_vector_message(who, b, r.action_point);
            } else if (b >= 57 && b < 64) {
                throw std::runtime_error(
                    "NPC AI: a combat action to the actor without the combat host "
                    "(NpcCombatLink::actor_action)");
            } else {
                actors().apply_ai_action(who, b, false);
            }
            return;
        }
        case 3: {
            NpcAiMessage m;
            switch (r.notice_type) {
                case kAiWeaponFiredMsg:
                    if (r.immediate != 0)
                        throw std::runtime_error(
                            "NPC AI: an immediate weapon-fired notice is not hosted");
                    m.category = 5;
                    m.value = r.notice_value;
                    m.value2 = r.notice_value2;
                    m.object = r.notice_object;
                    m.flag = r.notice_flag != 0 ? 1 : 0;
                    queue_message(m);
                    return;
                case kAiPickupableAwarenessMsg:
                    if (r.immediate != 0) {
                        throw std::runtime_error(
                            "NPC AI: an immediate dead-object notice (004ff2a8) is not hosted");
                    }
                    m.category = 7;
                    m.object = r.notice_object;
                    queue_message(m);
                    return;
                case kTimeElapsedMsg:
                    if (r.immediate != 0) {
                        throw std::runtime_error(
                            "NPC AI: an immediate TimeElapsed notice (004ff280) is not hosted");
                    }
                    m.category = 8;
                    queue_message(m);
                    return;
                default: {
                    if (r.immediate != 0)
                        throw std::runtime_error(
                            "NPC AI: an immediate script notification is not hosted");
                    const bool awareness = r.notice_type == kAiNewAwarenessMsg;
                    actors().script_ai_notification(who, r.notice_type, r.notice_a, r.notice_b,
                                                    awareness ? r.notice_object : 0,
                                                    awareness ? r.notice_word : -1);
                    return;
                }
            }
        }
        case 5:
            if (r.immediate != 0) {
                throw std::runtime_error(
                    "NPC AI: an immediate sound message from the AI is not hosted");
            }
            actors().play_static_sound(who, r.notice_type);
            return;
        default:
            return;
    }
}

// ---- Messages ----

void NpcAiController::queue_message(const NpcAiMessage& message) {
    QueuedMessage entry;
    entry.message = message;
    if (message.category == 3 && message_target) {
        ControllerMessageTarget target = message_target();
        entry.still_valid = std::move(target.still_valid);
        entry.consumed = std::move(target.consumed);
    }
    entry.sequence = ::tovik::next_message_sequence();
    incoming.push_back(std::move(entry));
}

void NpcAiController::begin_message_pass() {
    current.clear();
    std::swap(incoming, current);
    epoch_at_pass = epoch;
}

std::optional<std::uint64_t> NpcAiController::next_message_sequence() {
    if (epoch_at_pass != epoch || current.empty()) return std::nullopt;
    return current.front().sequence;
}

void NpcAiController::hand_to_ai(const NpcAiMessage& message, NpcAiHost& h) {
    if (standin != 0 || (remote != 0 && !reaches_remote_ai(message.category))) return;
    npc_host_message(component, message, h);
}

void NpcAiController::deliver_messages(SoloActorSimulation& who, std::uint64_t bound) {
    if (epoch_at_pass != epoch || current.empty()) {
        actor = &who;
        return;
    }
    NpcAiHost h = host(who);
    const std::uint64_t started = epoch;
    while (!current.empty() && current.front().sequence <= bound) {
        QueuedMessage entry = std::move(current.front());
        current.pop_front();
        if (epoch != started) return;
        if (entry.still_valid && !entry.still_valid()) continue;
        const NpcAiMessage& m = entry.message;
        frame_record.messages.push_back(m);
        bool offers = true;
        if (system.network_game != 0) {
            if (!system.session_authority) {
                throw std::runtime_error("NPC queue: missing session authority for 003c8de0");
            }
            offers = system.session_authority();
        }
        if (offers) {
            if (m.category == 3 && entry.consumed) {
                if (entry.consumed()) continue;
                if (epoch != started) return;
                if (entry.still_valid && !entry.still_valid()) continue;
            }
            bool taken = false;
            switch (m.category) {
                case 5:
                    taken =
                        weapon_fired_hook && weapon_fired_hook(m.object, m.flag, m.value, m.value2);
                    frame_record.weapon_fired_offers.emplace_back(m.object, taken ? 1 : 0);
                    break;
                case 7:
                    taken = dead_object_hook && dead_object_hook(m.object);
                    frame_record.dead_object_offers.emplace_back(m.object, taken ? 1 : 0);
                    break;
                case 8:
                    taken = time_elapsed_hook && time_elapsed_hook();
                    break;
                case 2:
                    taken = mode_change_hook && mode_change_hook(m.type);
                    frame_record.mode_offers.emplace_back(m.type, taken ? 1 : 0);
                    break;
                default:
                    break;
            }
            if (taken) continue;
        }
        hand_to_ai(m, h);
    }
}

void NpcAiController::flush_messages(SoloActorSimulation& who) {
    bind_actor(who);
    deliver_messages(who, ~std::uint64_t{0});
    current.clear();
}

void NpcAiController::discard_messages() {
    current.clear();
}

void NpcAiController::deliver_at_once(SoloActorSimulation& who, const NpcAiMessage& message) {
    if (standin != 0) return;
    frame_record.messages.push_back(message);
    NpcAiHost h = host(who);
    hand_to_ai(message, h);
}

void NpcAiController::post_ai_event(SoloActorSimulation&, std::int32_t code) {
    if (standin != 0) return;
    if (climb_latch_armed != 0 && code == 6) {
        climb_latch_fired = 1;
        return;
    }
    queue_message({3, static_cast<std::uint8_t>(code), -1});
}

void NpcAiController::deliver_ai_event(SoloActorSimulation& who, std::int32_t code) {
    if (standin != 0) return;
    if (climb_latch_armed != 0 && code == 6) {
        climb_latch_fired = 1;
        return;
    }
    deliver_at_once(who, {3, static_cast<std::uint8_t>(code), -1});
}

void NpcAiController::deliver_hotbox(SoloActorSimulation& who, const HotboxActorEvent& event) {
    deliver_at_once(who, {9, event.action, event.type, event.value});
}

void NpcAiController::body_toss(SoloActorSimulation& who, std::int32_t flag) {
    if (remote != 0) return;
    deliver_at_once(who, {6, 0, flag != 0 ? 1 : 0});
}

void NpcAiController::hit_notice_78(SoloActorSimulation&, std::uint64_t, std::uint64_t) {
    if (standin != 0 || remote != 0) return;
    throw std::runtime_error("NPC AI: the hit notice +78 needs the attacker's view (combat link)");
}

void NpcAiController::hear_landed_projectile(SoloActorSimulation&, std::uint8_t,
                                             const std::array<float, 4>&, float) {
    throw std::runtime_error(
        "NPC AI: the perception is not hosted (NpcAiController::set_perception_link)");
}

// ---- Activation and the frame ----

void NpcAiController::activated(SoloActorSimulation& who) {
    if (standin != 0) return;
    if (remote != 0)
        throw std::runtime_error(
            "NPC AI: the network activation of a remote NPC is not native yet");
    NpcAiHost h = host(who);
    NpcActivationHost activation;
    activation.refused = [this, p = &who] { actors().activate(*p, true); };
    activation.dying_check = [this, p = &who] { return dying_check(*p); };
    activation.dead_list = [] {
        throw std::runtime_error("NPC AI: the corpse view of the dead list is not native yet");
    };
    activation.ai_seed = ai_seed;
    if (perception_link != nullptr) activation.perception = &perception;
    activation.activated = net_motion_link.activated;
    add_notes(npc_activate(component, system, h, activation));
}

void NpcAiController::run_deactivation(SoloActorSimulation& who, std::function<void()> kept) {
    NpcAiHost h = host(who);
    NpcActivationHost activation;
    activation.kept = std::move(kept);
    activation.released = [this](NpcAiSystem&) {
        if (release_hook) {
            throw std::runtime_error(
                "NPC AI: the generator release of a spawned NPC is not native yet");
        }
    };
    add_notes(npc_deactivate(component, system, h, activation));
}

void NpcAiController::deactivated(SoloActorSimulation& who) {
    if (standin != 0) return;
    if (remote != 0)
        throw std::runtime_error(
            "NPC AI: the network deactivation of a remote NPC is not native yet");
    run_deactivation(who, [] {
        throw std::runtime_error("NPC AI: Deactivate re-entered the actor's deactivation");
    });
}

void NpcAiController::deactivate(SoloActorSimulation& who) {
    if (standin != 0) return;
    if (remote != 0)
        throw std::runtime_error(
            "NPC AI: the network deactivation of a remote NPC is not native yet");
    run_deactivation(who, [this, p = &who] { actors().deactivate(*p, true); });
}

void NpcAiController::deactivate_anonymous(SoloActorSimulation& who) {
    NpcAiHost h = host(who);
    add_notes(
        npc_player_activation(h.eligible, [this, p = &who] { actors().deactivate(*p, true); }));
}

void NpcAiController::activate_by_radius(float radius,
                                         std::function<std::optional<float>()> closest) {
    set_activation_radius(component, radius);
    closest_player_eye = std::move(closest);
}

std::int32_t NpcAiController::radius_half(SoloActorSimulation& who) {
    NpcAiHost h = host(who);
    NpcRadiusHost radius;
    radius.closest_player_distance_sq = [this] {
        if (!closest_player_eye) {
            throw std::runtime_error(
                "NPC AI: the radius check needs the closest player's eye distance (003ce850)");
        }
        return closest_player_eye();
    };
    radius.activate = [this, p = &who] { actors().activate(*p, true); };
    radius.deactivate = [this, p = &who] { actors().deactivate(*p, true); };
    radius.seed = ai_seed;
    radius.networked = network_host ? 1 : 0;
    if (network_host) {
        radius.network_predicate = [this] {
            if (!network_host->active_on_remote)
                throw std::runtime_error("NPC AI: 0015a440 needs IsActiveOnRemote 004340c0");
            return network_host->active_on_remote();
        };
        radius.network_activate = [this] {
            if (!network_host->activate_for_player) {
                throw std::runtime_error(
                    "NPC AI: 0015a440 needs the closest player's slot (003ce850)");
            }
            return network_host->activate_for_player();
        };
        radius.network_deactivate = [this, p = &who] {
            if (!network_host->deactivate_global_begin || !network_host->deactivate_global_end) {
                throw std::runtime_error(
                    "NPC AI: 0015a440's +c0 (00157510) without the network host");
            }
            network_host->deactivate_global_begin();
            deactivate_anonymous(*p);
            network_host->deactivate_global_end();
        };
    }
    return npc_radius_watch(component, system, h, radius);
}

void NpcAiController::pre_step(SoloActorSimulation& who, float elapsed) {
    const std::uint32_t n = std::max<std::uint32_t>(1, system.think_groups);
    const std::uint32_t f = actors().state_serial(who);
    system.think_group_index = static_cast<std::int32_t>(f / n);
    if (standin != 0 || (network_host && network_host->runs_here == 0)) return;
    std::int32_t r = -1;
    if (remote == 0 && f % n == n - 1 && (component.ai_flags & kNpcRadiusSet) != 0)
        r = radius_half(who);
    if (pre_step_hook) pre_step_hook(elapsed);
    if (r >= 0) {
        if (!network_host || !network_host->radius_report) {
            throw std::runtime_error("NPC AI: 0015a440's +c8 (00157940) without the network host");
        }
        network_host->radius_report(r);
    }
}

void NpcAiController::think(SoloActorSimulation& who, float elapsed) {
    const std::uint32_t n = std::max<std::uint32_t>(1, system.think_groups);
    const std::uint32_t f = actors().state_serial(who);
    if (n > 1) {
        elapsed_accumulator += elapsed;
        if (f % n != n - 1) return;
        elapsed = elapsed_accumulator;
        elapsed_accumulator = 0.0f;
    }
    system.think_group_index = static_cast<std::int32_t>(f / n);
    if (standin != 0) return;
    last_elapsed = elapsed;
    stepped = 1;
    if (remote != 0)
        throw std::runtime_error("NPC AI: the network update of a remote NPC is not native yet");
    NpcAiHost h = host(who);
    const NpcThinkResult result = npc_think(component, elapsed, system, h);
    frame_record.think_flag = result.was_thinker;
    add_notes(result.notes);
}

// ---- Small operations ----

bool NpcAiController::bind_actor(SoloActorSimulation& who) {
    // Emptied list by list, so a frame reuses the room of the last.
    frame_record.messages.clear();
    frame_record.sends.clear();
    frame_record.notes.clear();
    frame_record.think_flag = 0;
    frame_record.hit_objects.clear();
    frame_record.death_results.clear();
    frame_record.inventory_events.clear();
    frame_record.weapon_fired_offers.clear();
    frame_record.dead_object_offers.clear();
    frame_record.mode_offers.clear();
    actor = &who;
    return true;
}

bool NpcAiController::radius_check_enabled() {
    return (component.ai_flags & kNpcRadiusSet) != 0;
}

void NpcAiController::store_1d6() {
    component.flag_1d6 = 1;
}

void NpcAiController::dead_landing_done() {
    component.death_word = 0;
}

ActorAiController::ControllerView NpcAiController::controller_view() {
    if (standin != 0) return {1, 0, 0};
    return remote != 0 ? ControllerView{0, 0, 1} : ControllerView{0, 1, 0};
}

bool NpcAiController::dying_check(SoloActorSimulation& who) {
    const std::uint8_t life = actors().life_state(who);
    if (life != 2 && life != 3) return true;
    throw std::runtime_error(
        "NPC AI: the corpse view of a dying NPC (dying_check) is not native yet");
}

std::uint8_t NpcAiController::death_code_84(SoloActorSimulation&, std::uint8_t) {
    throw std::runtime_error("NPC AI: the death code +84 is not native yet");
}

void NpcAiController::death_notice_7c(SoloActorSimulation&, const ActorDeathNotice&) {
    throw std::runtime_error("NPC AI: the death notice +7c is not native yet");
}

void NpcAiController::dead_state_drop(SoloActorSimulation&) {
    throw std::runtime_error("NPC AI: the dead-state drop is not native yet");
}

}  // namespace tovik
