#include "level_coop.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <variant>

#include "actor_world.h"
#include "coop_breadcrumbs.h"
#include "coop_command_rules.h"
#include "coop_host_slot.h"
#include "coop_nav_queries.h"
#include "coop_rejoin.h"
#include "coop_route_bridge.h"
#include "hotbox_registry.h"
#include "npc_region_groups.h"
#include "npc_roster.h"
#include "npc_route_manager.h"
#include "world_los.h"
#include "spawned_actor_services.h"
#include "coop_roles.h"
#include "character_draw.h"
#include "combat_play.h"
#include "frame_draw.h"
#include "level_actor_world.h"
#include "level_combat.h"
#include "level_damage_rules.h"
#include "level_frame_loop.h"
#include "level_load_steps.h"
#include "level_mission_effects.h"
#include "level_npc_services.h"
#include "level_objects.h"
#include "level_surveys.h"
#include "level_unlock_all.h"
#include "mission_script_host.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "partner_shield.h"
#include "port_cheats.h"
#include "play_frame_message_pump.h"
#include "play_gui_overlay.h"
#include "play_options.h"
#include "solo_actor_simulation.h"
#include "partner_loadout_mode.h"

namespace tovik::play {

namespace {

CoopPoint actor_point(ActorWorld& world, std::uint64_t actor) {
    const auto at = world.actor(actor).position();
    return {at[0], at[1], at[2], 1.0f};
}

// The level's collision between two points (the partner logic's segment
// test), or none without an actor world.
std::function<bool(const NpcVec4&, const NpcVec4&)> level_segment_test(LevelLoad& load) {
    const NpcLosWorld* los = &load.actors->los_world;
    return [los](const NpcVec4& from, const NpcVec4& to) {
        return coop_segment_blocked(*los, {from[0], from[1], from[2], 1.0f}, {to[0], to[1], to[2], 1.0f});
    };
}

// The route manager's region at a point, negative for none (a level
// without region groups has none).
std::function<std::int32_t(const NpcVec4&)> level_region_test(LevelLoad& load) {
    NpcRouteManager* routes = load.npc.routes.get();
    const NpcNodeGraph* graph = &load.nodes.graph;
    return [routes, graph](const NpcVec4& at) -> std::int32_t {
        if (routes == nullptr || routes->regions == nullptr) return -1;
        return routes->regions->region_at(*graph, at, -1, std::nullopt,
                                          "the co-op partner's region test (port-only)");
    };
}

// The breadcrumbs' host tests: a partner walks straight between two points
// when the segment between them, both raised by 0.5, meets neither the
// level's collision nor a blocking box; the region is the route manager's.
void bind_level_breadcrumbs(LevelCoop& coop, LevelLoad& load, bool on) {
    coop.breadcrumbs_on = on;
    coop.crumb_graph = &load.nodes.graph;
    coop.crumb_base = load.nodes.own_count;
    coop.crumb_scan = load.nodes.count_after;
    const std::function<bool(const NpcVec4&, const NpcVec4&)> blocked = level_segment_test(load);
    const HotboxRegistry* boxes = &load.hotboxes.registry;
    coop.crumb_tests.clear_line = [blocked, boxes](const NpcVec4& from, const NpcVec4& to) {
        const NpcVec4 a{from[0], from[1], from[2] + 0.5f, 1.0f};
        const NpcVec4 b{to[0], to[1], to[2] + 0.5f, 1.0f};
        return !blocked(a, b) && !boxes->segment_crosses_type9_box(from, to);
    };
    coop.crumb_tests.region = level_region_test(load);
}

CoopBreadcrumbGraph level_crumb_graph(LevelCoop& coop) {
    return {*coop.crumb_graph, coop.crumb_base, coop.crumb_scan, coop.tuning, coop.crumb_tests};
}

// What the crumb follow-up asks of partner n, over its step state and
// hosts, in the current step (frame and stream of the level's step).
CoopCrumbPartnerHost level_crumb_partner_host(LevelCoop& coop, std::size_t n, std::ostream& out) {
    LevelCoop* held = &coop;
    const auto jobs_now = [held, n, &out](const auto& job) {
        LevelCoopPartner& p = held->partners[n];
        const CoopPartnerJobs jobs{*held->graph, p.hosts->jobs, held->state(n).hold, held->step_frame,
                                   actor_point(*held->world, p.actor), held->follow.height_tolerance, out};
        return job(jobs);
    };
    CoopCrumbPartnerHost host;
    host.release_hold = [jobs_now] { jobs_now([](const CoopPartnerJobs& j) { coop_release_hold(j); return 0; }); };
    host.set_travel_speed = [held, n](float distance) {
        coop_host_slot(held->partners[n].hosts->follow.set_travel_speed, "Coop breadcrumbs", "travel speed")(
            held->follow.travel_speed(distance));
    };
    host.move_to_node = [held, n](std::int32_t node) {
        const CoopFollowDriverHost& follow = held->partners[n].hosts->follow;
        coop_host_slot(follow.clear_path_event, "Coop breadcrumbs", "path event")();
        return coop_host_slot(follow.move_to_node, "Coop breadcrumbs", "MoveToNode")(node);
    };
    host.set_route_goal = [held, n](std::int32_t node) {
        CoopPartnerStepState& s = held->state(n);
        s.pending_move_node = node;
        s.point_route_pending = false;
        s.follow.target_node = node;
    };
    host.reset_follow = [held, n] { held->state(n).follow = CoopFollowState{}; };
    host.reseat_route_start = [jobs_now](const std::string& reason) {
        jobs_now([&reason](const CoopPartnerJobs& j) { coop_reseat_route_start(j, reason); return 0; });
    };
    host.route_start = [jobs_now] {
        return jobs_now([](const CoopPartnerJobs& j) { return coop_partner_route_start(j); });
    };
    return host;
}

// Partner n's share of the breadcrumb step: the recording in the first
// partner's turn, the follow-up of its own queue, the crumb it has no route
// to and the route-start bridges (which it refuses with breadcrumbs off).
void bind_partner_breadcrumbs(LevelCoop& coop, std::size_t n, std::ostream& out) {
    LevelCoop* held = &coop;
    std::ostream* stream = &out;
    LevelCoopHosts& hosts = *coop.partners[n].hosts;
    hosts.record_breadcrumbs = [held, stream] {
        LevelCoop& c = *held;
        std::vector<CoopCrumbPartner> partners;
        for (std::size_t k = 0; k < c.partners.size(); ++k)
            partners.push_back({&c.partners[k].crumbs, &c.state(k).crumb_node});
        coop_record_breadcrumbs(c.recorder, level_crumb_graph(c),
                                level_coop_player_sample(*c.world, c.player, c.step_frame), partners,
                                *stream);
    };
    hosts.follow_breadcrumbs = [held, n, stream](bool with_player, bool blocked, bool busy) {
        LevelCoop& c = *held;
        LevelCoopPartner& p = c.partners[n];
        CoopCrumbFollowFrame now;
        now.frame = c.step_frame;
        now.partner = actor_point(*c.world, p.actor);
        now.player = actor_point(*c.world, c.player);
        now.with_player = with_player;
        now.blocked = blocked;
        now.busy = busy;
        now.first_partner = n == 0;
        now.script_npc = static_cast<std::int32_t>(p.record);
        return coop_follow_breadcrumbs({&p.crumbs, &c.state(n).crumb_node}, level_crumb_graph(c), now,
                                       level_crumb_partner_host(c, n, *stream), *stream);
    };
    hosts.follow.crumb_no_route = [held, n, stream](std::int32_t node) {
        LevelCoop& c = *held;
        CoopPartnerStepState& s = c.state(n);
        coop_crumb_no_route({&c.partners[n].crumbs, &s.crumb_node}, node, c.step_frame, s.bridge.node,
                            level_crumb_partner_host(c, n, *stream), *stream);
    };
    const auto route_bridge = [held, n, stream](const std::string& reason) {
        LevelCoop& c = *held;
        LevelCoopPartner& p = c.partners[n];
        CoopPartnerStepState& s = c.state(n);
        const CoopCrumbPartnerHost crumbs = level_crumb_partner_host(c, n, *stream);
        const CoopRouteBridgeRequest request{c.breadcrumbs_on,
                                             c.step_frame,
                                             actor_point(*c.world, p.actor),
                                             actor_point(*c.world, c.player),
                                             c.recorder.detector.standing_places,
                                             s.bridge,
                                             p.crumbs,
                                             c.recorder.next_id,
                                             crumbs.route_start,
                                             [&s] {
                                                 s.follow_point.reset();
                                                 s.pending_move_node = -1;
                                                 s.point_route_pending = false;
                                             }};
        return find_partner_route_bridge(request, level_crumb_graph(c), reason, *stream);
    };
    hosts.follow.find_route_bridge = route_bridge;
    hosts.moves.find_route_bridge = route_bridge;
}

// The combat session of a --combat level; the partner's pickups run only
// with one.
CombatPlaySession& level_coop_session(const LevelCoop& coop) {
    if (coop.combat_session == nullptr)
        throw std::logic_error("Coop partner pickups: the level has no combat session");
    return *coop.combat_session;
}

// The partner's backpack reads, views and takes through the combat session.
void bind_level_partner_pickups(CoopPickupHost& k, LevelCoop& coop, std::uint64_t partner) {
    const LevelCoop* held = &coop;
    k.partner_backpacks = [held, partner] { return level_coop_session(*held).partner_backpacks(partner); };
    k.backpack_count = [held] { return static_cast<std::uint64_t>(level_coop_session(*held).backpacks().size()); };
    k.backpack_gone = [held](std::uint64_t n) { return level_coop_session(*held).backpacks().at(n).destroyed != 0; };
    k.backpack_word = [held](std::uint64_t n) {
        return backpack_field_u32(level_coop_session(*held).backpacks().at(n).object, 12);
    };
    k.take = [held, partner](std::uint64_t backpack, std::optional<std::int32_t> item) {
        const BackpackTransaction done = level_coop_session(*held).partner_pickup(backpack, partner, item);
        return static_cast<std::int32_t>(done.strings.size());
    };
    k.partner_view = [held, partner] { return level_coop_session(*held).partner_agent_view(partner); };
    k.player_view = [held] { return level_coop_session(*held).partner_agent_view(held->player); };
}

}  // namespace

void bind_level_partner_session(LevelCoop& coop, std::size_t n, const std::vector<NpcRosterEntry>& roster) {
    LevelCoopHosts& hosts = *coop.partners[n].hosts;
    const LevelCoop* held = &coop;
    const std::uint64_t actor = coop.partners[n].actor;
    hosts.life.inventory = [held, actor]() -> const WeaponInventory* {
        return held->combat_session != nullptr ? &held->combat_session->inventory(actor) : nullptr;
    };
    hosts.combat.inventory = hosts.life.inventory;
    bind_level_partner_pickups(hosts.pickups, coop, actor);
    const std::vector<NpcRosterEntry>* entries = &roster;
    const std::uint64_t record = coop.partners[n].record;
    hosts.life.roster_items = [entries, record]() -> std::optional<std::array<std::uint32_t, 2>> {
        for (const NpcRosterEntry& entry : *entries) {
            if (entry.kind == 2 && entry.record_index == record) return entry.item_words;
        }
        return std::nullopt;
    };
}

namespace {

// The co-op agent number of an actor, as the interact pairs name their
// agents for the box logic: the player 0, partner n n + 1; -1 for none or
// an actor that is neither.
std::int64_t level_coop_agent_number(const LevelCoop& coop, std::uint64_t actor) {
    if (actor == coop.player) return 0;
    for (std::size_t k = 0; k < coop.partners.size(); ++k) {
        if (coop.partners[k].actor == actor) return static_cast<std::int64_t>(k + 1);
    }
    return -1;
}

}  // namespace

std::optional<CoopInteractPair> level_coop_interact_pair(const LevelCoop& coop, std::uint64_t box) {
    if (coop.pair_states == nullptr || !coop.box_level) return std::nullopt;
    const HotboxRegistry& boxes = coop.box_level->hotboxes;
    if (box >= boxes.boxes.size()) return std::nullopt;
    // The pair is the one of the object the box's link trigger works.
    const HotboxTrigger trigger = apply_hotbox_link_action(boxes, box);
    const auto found = coop.pair_states->find(static_cast<std::uint32_t>(trigger.target));
    if (found == coop.pair_states->end()) return std::nullopt;
    const InteractPairState& state = found->second;
    const auto agent = [&coop](std::uint64_t key) -> std::int64_t {
        if (key == 0) return -1;
        const std::uint64_t actor = coop.agents != nullptr ? agent_actor_index(*coop.agents, key) : key;
        return level_coop_agent_number(coop, actor);
    };
    return CoopInteractPair{state.done != 0, agent(state.first), agent(state.second), state.pending != 0};
}

void bind_level_partner_boxes(LevelCoop& coop, std::size_t n) {
    CoopPartnerBoxHost& b = coop.partners[n].hosts->boxes;
    const LevelCoop* held = &coop;
    b.clear_pending_crumbs = coop.partners[n].hosts->moves.clear_pending_crumbs;
    b.interact_pair = [held](std::uint64_t box) { return level_coop_interact_pair(*held, box); };
    // The kneel cue: an agent other than this partner waits at the object
    // the box works (the first agent of its pair).
    b.kneel_test = [held, n](std::uint64_t box) {
        const std::optional<CoopInteractPair> pair = level_coop_interact_pair(*held, box);
        return pair && !pair->done && pair->first >= 0 && pair->first != static_cast<std::int64_t>(n + 1);
    };
    // The agent cue: the player or another partner stands in the box.
    b.agent_test = [held, n](std::uint64_t box) {
        const HotboxRegistry& boxes = held->box_level->hotboxes;
        if (box >= boxes.boxes.size()) return false;
        const Hotbox& hotbox = boxes.boxes[box];
        if (hotbox.contains(actor_point(*held->world, held->player))) return true;
        for (std::size_t k = 0; k < held->partners.size(); ++k) {
            if (k != n && hotbox.contains(actor_point(*held->world, held->partners[k].actor))) return true;
        }
        return false;
    };
    // No mission script service answers how many of a rule's items an
    // agent carries, so no carrier is ever missing from its box.
    b.carriers_in_place = [] { return true; };
}

std::vector<std::int32_t> agent_loadout_pool(const AgentData& agent, const AwardRegistries& registries) {
    std::vector<AgentUnlockRow> rows;
    rows.reserve(registries.weapons.size());
    for (const AwardWeaponRow& weapon : registries.weapons) {
        rows.push_back({"weapon " + std::to_string(weapon.weapon_index), weapon.unlock_bit,
                        static_cast<std::uint32_t>(weapon.weapon_index)});
    }
    std::vector<std::int32_t> pool;
    for (const std::uint32_t value : agent_unlock_row(agent, rows)) pool.push_back(static_cast<std::int32_t>(value));
    return pool;
}

LevelCoop* set_up_level_coop(const PlayOptions& options, const PassPartner& settled,
                             LevelLoad& load, LevelObjects& objects, std::ostream& out) {
    if (!load.actors) return nullptr;
    // The shield lists actors by the keys of this level's actor world.
    clear_partner_shields();
    clear_partner_friendly_sources();
    if (port_cheat_on(PortCheat::NpcsIgnoreYou) != 0) set_partner_shield(load.actors->player, true);

    std::vector<CoopAgentRecord> records;
    std::vector<LevelCoopPartner> partners;
    for (const auto& figure : load.npc_figures) {
        if (!figure || figure->kind != LevelNpcFigure::Kind::partner || !figure->actor) continue;
        if (!figure->controller) {
            throw std::runtime_error(
                partners.empty() ? std::string("--coop-partner: the partner record has no AI actor")
                                 : "--coop-partners: partner " + std::to_string(partners.size() + 1) +
                                       "'s record has no AI actor");
        }
        records.push_back({*figure->actor, static_cast<std::int32_t>(figure->actor_id)});
        LevelCoopPartner partner;
        partner.actor = *figure->actor;
        partner.record = figure->identity;
        partner.controller = figure->controller.get();
        partners.push_back(std::move(partner));
    }
    if (partners.empty()) return nullptr;
    LevelCoop& coop = objects.own("agent slots", std::make_unique<LevelCoop>(out));
    coop.level = options.mission;
    coop.partners = std::move(partners);
    coop.roles_option = !options.coop_roles.empty();
    coop.graph = &load.nodes.graph;
    coop.hotboxes = &load.hotboxes.registry;
    coop.world = load.actors->world.get();
    coop.player = load.actors->player;
    // The player and its partners are the agents of the level's co-op
    // boxes: the player's press in one sends its link trigger (to the
    // InteractGOBJ the box works, which pairs the two) as in a multiplayer
    // level.
    coop.world->actor(coop.player).set_multiplayer_flag(1);
    for (const LevelCoopPartner& partner : coop.partners)
        coop.world->actor(partner.actor).set_multiplayer_flag(1);
    // The co-op boxes are the player's hotbox table's, where the box trips
    // find the boxes the player stands in.
    coop.box_level.emplace(CoopBoxLevel{coop.world->actor(coop.player).hotboxes(),
                                        coop_command_rules_for_level(coop.level), coop.level,
                                        options.coop_first_hang_drop});
    for (const auto& figure : load.npc_figures) coop.npcs.push_back(figure.get());
    const bool stealth = options.partner_stealth.value_or(true);
    coop.stealth = stealth;
    if (options.coop_partner_drop) coop.drop = {*options.coop_partner_drop, true};
    coop.partner_pickups = settled.pickups;
    bind_level_breadcrumbs(coop, load, options.coop_breadcrumbs);
    const PartnerLoadoutMode loadout = settled.loadout;
    coop.loadout.mode = static_cast<std::uint8_t>(loadout);
    coop.loadout.mode_name = std::string(partner_loadout_name(loadout));
    // The pool the automatic loadout draws from: a fresh profile's lists
    // unless the front end's agent (whose unlocked weapons the level set-up
    // reads from the session) or --unlock-all (the weapons the combat's
    // unlocked record gives) decides the unlocks; without them the automatic
    // mode stops naming the missing pool.
    if (options.frontend) {
        coop.loadout_pool_source = "the front end's agent";
    } else if (options.unlock_all) {
        coop.loadout_pool_source = "--unlock-all";
    } else {
        coop.loadout_pool_source = "a fresh profile's lists";
        coop.loadout.pool = fresh_profile_items();
    }
    for (std::size_t n = 0; n < coop.partners.size(); ++n) {
        LevelCoopPartner& partner = coop.partners[n];
        set_team(partner.controller->component, 0);
        // The overlay's and the breadcrumbs' links from level nodes lie in
        // the co-op extra link lists, which only partner routes follow.
        partner.controller->set_use_extra_links(true);
        set_partner_shield(partner.actor, stealth);
        LevelCoopHostSources sources;
        sources.world = coop.world;
        sources.actor = partner.actor;
        sources.player = coop.player;
        sources.controller = partner.controller;
        sources.graph = coop.graph;
        sources.height_tolerance = coop.follow.height_tolerance;
        sources.segment_blocked = level_segment_test(load);
        sources.region = level_region_test(load);
        const NpcLosWorld* los = &load.actors->los_world;
        sources.place_hidden_from = [los](const NpcVec4& camera, const NpcVec4& place) {
            return coop_place_hidden_from(*los, camera, place);
        };
        LevelCoop* held = &coop;
        sources.earlier_partners = [held, n] {
            std::vector<CoopPoint> earlier;
            for (std::size_t k = 0; k < n; ++k) earlier.push_back(actor_point(*held->world, held->partners[k].actor));
            return earlier;
        };
        // The renderer's cull code of the partner in the last drawn frame;
        // none before a frame was drawn or without a renderer.
        const std::uint64_t actor = partner.actor;
        sources.last_clip_outside = [held, actor]() -> std::optional<bool> {
            const FrameDraw* draw = held->loop != nullptr ? held->loop->frame_draw : nullptr;
            if (draw == nullptr || !draw->characters) return std::nullopt;
            const std::optional<std::uint32_t> code = draw->characters->cull_code(actor);
            if (!code) return std::nullopt;
            return *code == 128;
        };
        partner.hosts = std::make_unique<LevelCoopHosts>();
        bind_level_coop_hosts(*partner.hosts, sources);
        bind_level_partner_session(coop, n, load.roster.entries);
        bind_level_partner_boxes(coop, n);
        // Cleared inside the partner's context, where the live state holds
        // its current crumb goal.
        std::ostream* stream = &out;
        partner.hosts->moves.clear_pending_crumbs = [held, n, stream](const std::string& reason) {
            coop_clear_pending_crumbs(held->partners[n].crumbs, held->live.crumb_node, reason, *stream);
        };
        partner.hosts->moves.route_start = level_crumb_partner_host(coop, n, out).route_start;
        bind_partner_breadcrumbs(coop, n, out);
    }

    std::vector<std::uint8_t> given;
    for (const std::string& word : options.coop_roles) {
        if (const std::optional<std::uint8_t> role = coop_parse_role_word(word)) given.push_back(*role);
    }
    const auto count = static_cast<std::uint32_t>(coop.partners.size());
    coop_start_level_roles(
        coop.level, count, given, coop.roles_option,
        [&coop](std::size_t i, std::uint8_t role) {
            return i < coop.partners.size() && coop_apply_role(coop.state(i).orders, role);
        },
        coop.commands, out);

    ActorWorld& world = *coop.world;
    const auto player_object = static_cast<std::int32_t>(
        roster_player_object(load.roster.entries, load.population.population));
    coop_set_up_agent_slots(
        coop.slots, player_object, records,
        [&world](int slot, std::uint64_t actor) { world.set_agent_slot(slot, actor); }, out);
    out << "Coop partner (port-only): team 0, partner_stealth "
        << (stealth ? "on (the enemy perception ignores it)" : "off") << "\n";
    std::vector<std::uint64_t> partner_actors;
    for (const LevelCoopPartner& partner : coop.partners) partner_actors.push_back(partner.actor);
    const auto* figures = &load.npc_figures;
    const ActorTeamOf team_of = [figures](std::uint64_t actor) -> std::optional<std::int32_t> {
        for (const std::shared_ptr<LevelNpcFigure>& figure : *figures) {
            if (figure && figure->actor == actor && figure->controller) return team(figure->controller->component);
        }
        return std::nullopt;
    };
    register_partner_friendly_fire(coop.player, team_of, partner_actors, settled.friendly_fire,
                                   options.combat ? &out : nullptr);
    return &coop;
}

void run_level_coop_menu(LevelCoop& coop, std::uint32_t frame, bool paused,
                         FrameControls& controls, std::ostream& out) {
    CoopMenuFrame now;
    now.frame = frame;
    now.paused = paused;
    now.down = {controls.up > 0.0f, controls.down > 0.0f, controls.left > 0.0f,
                controls.right > 0.0f, controls.triangle > 0.0f};
    now.l1_held = controls.l1 > 0.0f;
    now.level = coop.level;
    now.partner_count = coop.partners.size();
    const bool was_open = coop.menu.state.open;
    CoopMenuFrameHost host;
    host.holds_post = [&coop](std::size_t i) { return coop_holds_team_post(coop.team_task, i); };
    host.leave_post = [&coop](std::size_t i) {
        if (coop.team_task && i < coop.team_task->left.size()) coop.team_task->left[i] = true;
    };
    // The menu's pages show in the overlay's four-entry D-pad menu, in the
    // game's own texts where its table has them; its notices go to the
    // HUD's ticker.
    PlayGuiOverlay* overlay = coop.loop != nullptr ? coop.loop->gui_overlay : nullptr;
    if (overlay != nullptr) {
        host.show_quick_menu = [overlay](const std::array<std::string, 4>& texts) {
            overlay->show_quick_chat(true, texts);
        };
        host.hide_quick_menu = [overlay] { overlay->show_quick_chat(false, {}); };
    }
    if (coop.host != nullptr) {
        MissionScriptHost* scripts = coop.host;
        host.entry_text = [scripts](const CoopMenuEntry& entry) -> std::string {
            const auto& strings = scripts->objective_natives.inputs().localization;
            if (entry.text_id && strings) {
                if (const auto text = strings->text_for_key(*entry.text_id)) return std::string(*text);
            }
            return entry.label.value_or("");
        };
        if (scripts->hud != nullptr) {
            HudObject* hud = scripts->hud;
            host.ticker = [hud](const std::string& text) { hud->post_ticker_notice(text); };
        }
    }
    host.open_tasks = [&coop] { return level_coop_open_tasks(coop); };
    const CoopMenuButtons withheld =
        coop_command_menu_frame(coop.menu, now, host, coop.commands, out);
    // While the menu is open its buttons are the menu's; a button still held
    // after it closed reads released until it is let go.
    if (was_open || coop.menu.state.open) controls.right_extra = 0.0f;
    float* const values[] = {&controls.up, &controls.down, &controls.left, &controls.right,
                             &controls.triangle};
    for (std::size_t k = 0; k < withheld.size(); ++k) {
        if (withheld[k]) *values[k] = 0.0f;
    }
}

std::vector<CoopTeamPartner> team_partners(const LevelCoop& coop) {
    std::vector<CoopTeamPartner> partners;
    for (const LevelCoopPartner& partner : coop.partners) {
        CoopTeamPartner p;
        p.orders = &const_cast<LevelCoop&>(coop).state(static_cast<std::size_t>(&partner - coop.partners.data())).orders;
        if (coop.world != nullptr) p.position = actor_point(*coop.world, partner.actor);
        partners.push_back(p);
    }
    return partners;
}

void run_level_coop_sections(LevelCoop& coop, std::uint32_t frame,
                             const std::vector<std::string>& objectives,
                             const std::vector<std::int32_t>& decided, std::ostream& out) {
    const auto count = static_cast<std::uint32_t>(coop.partners.size());
    if (count < 2) {
        coop.section_cursor = std::max(coop.section_cursor, objectives.size());
        return;
    }
    const auto at = static_cast<std::int32_t>(frame);
    const auto holds_post = [&coop](std::size_t i) { return coop_holds_team_post(coop.team_task, i); };
    for (; coop.section_cursor < objectives.size(); ++coop.section_cursor) {
        const std::string& name = objectives[coop.section_cursor];
        if (!coop.roles_option) {
            coop_offer_cover_section(coop.level, count, name, frame, holds_post, coop.commands, {}, out);
        }
        if (coop.graph != nullptr &&
            (!coop.team_task || coop.team_task->state.state == static_cast<std::uint8_t>(CoopTeamState::over))) {
            coop_start_team_task(coop.team_task, coop.level, name, *coop.graph, team_partners(coop), at,
                                 coop.commands, {}, out);
        }
    }
    if (coop.team_task && coop.graph != nullptr) {
        coop_team_task_frame(coop.team_task, *coop.graph, team_partners(coop), at, decided,
                             coop.commands, {}, out);
    }
}

std::vector<std::int32_t> newly_decided_objectives(LevelCoop& coop, const MissionScriptHost& host) {
    std::vector<std::int32_t> decided;
    for (const ObjectiveStages::Record& record : host.objective_natives.stages().records()) {
        if (record.outcome != 0 && coop.decided.insert(record.id).second) decided.push_back(record.id);
    }
    return decided;
}

namespace {

std::string level_coop_objective_name(const LevelCoop& coop, std::int32_t objective) {
    if (coop.objective_name) return coop.objective_name(objective);
    return "Objective " + std::to_string(objective);
}

}  // namespace

std::vector<CoopMenuTask> level_coop_open_tasks(const LevelCoop& coop) {
    std::vector<CoopMenuTask> tasks;
    if (coop.host == nullptr || coop.hotboxes == nullptr) return tasks;
    const ObjectiveStages& stages = coop.host->objective_natives.stages();
    const auto open = [&stages](std::uint32_t objective) {
        const ObjectiveStages::Record* record = stages.objective(objective);
        return record != nullptr && record->outcome == 0 &&
               (record->stage == -1 || static_cast<std::uint32_t>(record->stage) == stages.current_stage());
    };
    for (const std::uint32_t objective :
         coop_open_level_tasks(coop_command_rules_for_level(coop.level), *coop.hotboxes, open)) {
        const auto id = static_cast<std::int32_t>(objective);
        tasks.push_back({id, level_coop_objective_name(coop, id)});
    }
    return tasks;
}

std::vector<std::string> level_objective_names(const MissionScriptHost& host) {
    std::vector<std::string> names;
    for (const ObjectiveHost::Prototype& objective :
         host.objective_natives.configuration().prototypes()) {
        // A level may add a section's objective at its start and put it in
        // play later: its section begins when it is put in play, so the
        // names stop at the first live objective still out of play.
        const ObjectiveStages::Record* record =
            host.objective_natives.stages().objective(objective.id);
        if (record != nullptr && record->state == 0) break;
        // An objective named by key (SetMenuLabel) goes by that key, not by
        // the words the string pools give it; one named by its text by that
        // text.
        std::string name;
        auto found = objective.properties.find("SetMenuLabel");
        if (found == objective.properties.end()) found = objective.properties.find("SetMenuString");
        if (found != objective.properties.end()) {
            for (const Value& value : found->second) {
                if (const auto* text = std::get_if<std::string>(&value)) name = *text;
            }
        }
        names.push_back(std::move(name));
    }
    return names;
}

LevelCoop::LevelCoop(std::ostream& stream) : context(std::make_unique<CoopPartnerContext>(stream)) {
    // One live step state for all partners: partners 2 and 3 keep theirs in
    // the context, which starts them as copies of this fresh one.
    context->bind(live);
}

CoopPartnerStepState& LevelCoop::state(std::size_t n) {
    return context->partner_member(live, static_cast<int>(n));
}

namespace {

// The level's settings and tables for every partner's step (the level needs
// its node graph).
CoopPartnerStepLevel level_step_tables(LevelCoop& coop) {
    return {*coop.graph,   coop.follow,  coop.tuning,
            coop.combat,   coop.catch_up, coop.go_there,
            coop.pickup_limits, coop.loadout, coop.breadcrumbs_on,
            coop.partner_pickups, coop.stealth, coop.graph->node_count(),
            coop.player_object, coop.rejoins, coop.box_level ? &*coop.box_level : nullptr};
}

// The player's root transform as the partner logic reads it.
CoopRootTransform level_player_transform(LevelCoop& coop) {
    SoloActorSimulation& player = coop.world->actor(coop.player);
    const SoloActorSimulation::Pose pose = player.root_pose();
    return {{pose[0], pose[1], pose[2], pose[3]}, actor_point(*coop.world, coop.player)};
}

// Partner n as its step sees it at a frame.
CoopPartnerStepFrame level_partner_frame(LevelCoop& coop, std::size_t n, std::uint32_t frame,
                                         float frame_time) {
    const LevelCoopPartner& partner = coop.partners[n];
    CoopPartnerStepFrame now;
    now.frame = frame;
    now.frame_time = frame_time;
    now.partner = n;
    now.partners = coop.partners.size();
    now.script_npc = static_cast<std::int32_t>(partner.record);
    now.actor = partner.actor;
    now.drop = coop.drop;
    now.command = &coop.commands[n];
    now.level_job = coop.state(n).level_job;
    now.box_driver = coop.box_driver == static_cast<std::uint32_t>(n);
    now.triangle_held = coop.triangle_held;
    now.player_boxes = coop.world->actor(coop.player).box_occupancy().inside;
    for (std::size_t k = 0; k < coop.partners.size(); ++k) {
        if (coop.state(k).orders.role == kCoopRoleTasks) ++now.tasks_partners;
    }
    now.player = level_player_transform(coop);
    // The player as the trail and the crawl hold read it: its crouch bit,
    // its crawl zone (none: the actor simulation keeps no crawl zones) and
    // whether it stands normally. Of the physical state's two airborne
    // bytes the actor simulation names the jump flag alone, so that one
    // decides.
    const CoopPlayerSample sample = level_coop_player_sample(*coop.world, coop.player, frame);
    now.player_crouch = sample.crouch != 0;
    now.player_crawl_zone = sample.crawl_zone != 0;
    now.player_settled = coop_player_settled(sample.jump != 0, false, sample.state,
                                             now.player_crawl_zone, now.player_crouch);
    return now;
}

}  // namespace

void run_level_partner_step(LevelCoop& coop, std::size_t n, std::uint32_t frame, float frame_time,
                            std::ostream& out) {
    if (n >= coop.partners.size() || coop.graph == nullptr) return;
    coop.step_frame = frame;
    const CoopPartnerStepLevel level = level_step_tables(coop);
    coop_partner_step(level, coop.partners[n].hosts->step(), coop.state(n),
                      level_partner_frame(coop, n, frame, frame_time), out);
}

void run_level_coop_test_teleport(LevelCoop& coop, std::uint32_t frame, std::ostream& out) {
    if (coop.graph == nullptr || coop.world == nullptr) return;
    const CoopPartnerStepLevel level = level_step_tables(coop);
    const CoopRootTransform player = level_player_transform(coop);
    for (std::size_t n = 0; n < coop.partners.size(); ++n) {
        coop_in_partner_context(*coop.context, static_cast<int>(n), [&] {
            coop_partner_step_test_teleport(level, coop.partners[n].hosts->step(), coop.state(n), n,
                                            coop.team_task, player, frame, out);
        });
    }
}

CoopPlayerSample level_coop_player_sample(ActorWorld& world, std::uint64_t player,
                                          std::uint32_t frame) {
    SoloActorSimulation& actor = world.actor(player);
    CoopPlayerSample sample;
    sample.frame = frame;
    sample.position = actor_point(world, player);
    sample.state = level_actor_status_word(actor, 1);
    sample.crouch = static_cast<std::uint8_t>((level_actor_status_word(actor, 3) >> 1) & 1u);
    // The physical state's free byte: no floor, edge or ladder under it.
    sample.jump = actor.physical_state().response.free;
    return sample;
}

std::vector<CoopCombatEvent> level_coop_frame_shots(const CombatPlaySession& session) {
    std::vector<CoopCombatEvent> shots;
    const CombatPlaySession::EventView view = session.frame_events();
    for (std::size_t k = 0; k < view.count; ++k) {
        const CombatEvent& event = view.data[k];
        if (event.fire_result && *event.fire_result == 2) shots.push_back({event.actor, 6, true});
    }
    return shots;
}

void run_level_coop_combat_signals(LevelCoop& coop, std::uint32_t frame, float frame_time,
                                   const std::vector<CoopCombatEvent>& events, std::ostream& out) {
    if (coop.world == nullptr) return;
    // What the level's NPCs aim at, for every partner alike.
    std::vector<CoopNpcView> npcs;
    for (const LevelNpcFigure* figure : coop.npcs) {
        if (figure == nullptr || !figure->actor) continue;
        CoopNpcView view;
        view.partner = figure->kind == LevelNpcFigure::Kind::partner;
        view.controller = figure->controller != nullptr;
        view.active = *figure->actor < coop.world->size() && coop.world->actor(*figure->actor).present() != 0;
        if (view.active) view.life_state = coop.world->actor(*figure->actor).life_state();
        if (figure->controller) {
            view.target = figure->controller->perception.target;
            view.enemy_of_player_team = team(figure->controller->component) != 0;
        }
        npcs.push_back(view);
    }
    for (std::size_t n = 0; n < coop.partners.size(); ++n) {
        LevelCoopPartner& partner = coop.partners[n];
        coop_in_partner_context(*coop.context, static_cast<int>(n), [&] {
            CoopPartnerStepState& s = coop.live;
            const CoopCombatSignalFrame now{frame,  frame_time,  s.life.active, partner.actor,
                                            partner.actor, coop.player, 0.0f, events, npcs,
                                            coop.stealth};
            coop_combat_signal_step(partner.hosts->combat, coop.combat, now, s.combat, s.held_shots,
                                    s.orders, out);
        });
    }
}

void attach_level_coop(LevelCoop& coop, MissionScriptHost* host, FrameLoop& loop) {
    coop.host = host;
    coop.loop = &loop;
    LevelCoop* held = &coop;
    loop.stages.add("coop_menus", [held](FrameStageCall& c) {
        FrameLoop& l = c.loop;
        run_level_coop_menu(*held, l.frame, l.paused, *c.controls, l.out);
        if (held->host != nullptr) {
            run_level_coop_sections(*held, l.frame, level_objective_names(*held->host),
                                    newly_decided_objectives(*held, *held->host), l.out);
        }
    });
    // The partners go along when a script or pilot line teleports the player.
    loop.test_hooks.after_test_teleport = [held](FrameLoop& l) { run_level_coop_test_teleport(*held, l.frame, l.out); };
    auto before = std::move(loop.fill_pump);
    loop.fill_pump = [held, before](FrameLoop& l, PlayFramePumpContext& context) {
        if (before) before(l, context);
        context.partners = static_cast<std::uint32_t>(held->partners.size());
        context.graph = held->graph;
        context.partner_context = held->context.get();
        // The pump keeps each partner's spacing from the partners before it
        // (where they stand, where they are heading, their follow points).
        context.partner_state = &held->live;
        context.follow = &held->follow;
        // The level-task closing: the partners' roles, the level's command
        // rules and its objectives as the closing reads them.
        context.rules = &coop_command_rules_for_level(held->level);
        context.partner_role = [held](std::uint32_t j) { return held->state(j).orders.role; };
        context.objective = [held](std::uint32_t id) -> std::optional<CoopObjectiveView> {
            if (held->host == nullptr) return std::nullopt;
            const ObjectiveStages::Record* record = held->host->objective_natives.stages().objective(id);
            if (record == nullptr) return std::nullopt;
            return CoopObjectiveView{record->outcome != 0,
                                     level_coop_objective_name(*held, static_cast<std::int32_t>(id))};
        };
        context.box_driver = &held->box_driver;
        context.triangle_held = &held->triangle_held;
        context.partner_position = [held](std::uint32_t k) -> std::optional<CoopPoint> {
            if (k >= held->partners.size()) return std::nullopt;
            return actor_point(*held->world, held->partners[k].actor);
        };
        std::ostream* out = &l.out;
        const std::uint32_t frame = l.frame;
        const float frame_time = context.frame_time;
        held->frame_time = frame_time;
        context.partner_step = [held, out, frame, frame_time](std::uint32_t partner) {
            run_level_partner_step(*held, partner, frame, frame_time, *out);
        };
    };
}

}  // namespace tovik::play

namespace tovik::play {

void level_coop_loadout_accepted(LevelCoop& coop, const EquipmentLoadoutSelection& selection) {
    coop.loadout.accepted = selection;
    for (std::size_t n = 0; n < coop.partners.size(); ++n)
        coop.state(n).life.loadout_accept_pending = true;
}

void attach_level_coop_combat(LevelCoop& coop, LevelCombat& combat, FrameLoop& loop) {
    CombatPlaySession* session = combat.session.get();
    coop.combat_session = session;
    coop.loadout.combat_session = session != nullptr;
    if (session != nullptr) coop.loadout.database = &session->weapon_database();
    coop.loadout.accepted = combat.accepted_loadout;
    if (combat.unlock_all && !coop.loadout.pool) coop.loadout.pool = combat.unlock_all->weapons;
    std::ostream& out = loop.out;
    out << "Coop partner (port-only): partner_loadout " << coop.loadout.mode_name << ", partner_pickups "
        << (coop.partner_pickups ? "on" : "off") << "; loadout pool ";
    if (coop.loadout.pool) {
        out << coop.loadout.pool->size() << " weapons (00332ac0, " << coop.loadout_pool_source << ")\n";
    } else {
        out << "not read from " << coop.loadout_pool_source << " (00332ac0)\n";
    }
    if (coop.graph != nullptr && coop.world != nullptr) {
        const CoopPartnerStepLevel level = level_step_tables(coop);
        for (std::size_t n = 0; n < coop.partners.size(); ++n) {
            coop_in_partner_context(*coop.context, static_cast<int>(n), [&] {
                CoopPartnerStepState& s = coop.live;
                coop_partner_note_record_items(level, coop.partners[n].hosts->step(), s,
                                               level_partner_frame(coop, n, loop.frame, 0.0f), out);
            });
        }
    }
    // An Accept made already (--loadout) is taken at each partner's
    // activation; the equipment screen's comes later, while the world waits.
    if (combat.accepted_loadout) level_coop_loadout_accepted(coop, *combat.accepted_loadout);
    LevelCoop* held = &coop;
    combat.loadout_accepted = [held](const EquipmentLoadoutSelection& selection) {
        level_coop_loadout_accepted(*held, selection);
    };
    // The frame's shots are read while its combat frame is still open, and
    // signalled once it has closed.
    auto shots = std::make_shared<std::vector<CoopCombatEvent>>();
    loop.stages.add("coop_shots", [held, shots](FrameStageCall&) {
        *shots = held->combat_session != nullptr ? level_coop_frame_shots(*held->combat_session)
                                                 : std::vector<CoopCombatEvent>{};
    });
    loop.stages.add("coop_signals", [held, shots](FrameStageCall& c) {
        run_level_coop_combat_signals(*held, c.loop.frame, held->frame_time, *shots, c.loop.out);
    });
}

}  // namespace tovik::play
