/*
 * Turns D-pad menu choices and mission objectives into partner commands, and moves each CPU
 * partner by its orders. set_up_level_coop builds one LevelCoop record from the loaded level, and
 * attach_level_coop then hooks that record into the frame loop. In a step pass the menu runs first
 * and the sections second, both working on the shared coop.commands slots. The message pump's
 * partner step empties partner n's slot through take_command and goes straight on to
 * follow_player. The record borrows its world, graph and controllers from the level load, so the
 * load must outlive the hooks.
 */
#include "level_coop.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <variant>

#include "actor_world.h"
#include "coop_breadcrumbs.h"
#include "coop_roles.h"
#include "level_frame_loop.h"
#include "level_load_steps.h"
#include "level_mission_effects.h"
#include "level_setup.h"
#include "mission_script_host.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "partner_shield.h"
#include "port_cheats.h"
#include "play_frame_message_pump.h"
#include "play_options.h"
#include "solo_actor_simulation.h"

namespace tovik::play {

namespace {

// A hold is a stop of 3600 seconds, one hour, so in play it ends through release_hold rather than
// by running out.
constexpr std::int32_t kHoldPriority = 100;
constexpr float kHoldSeconds = 3600.0f;
// Compared with the travel speed to choose the word "Run" or "Jog" in the follow log line.
constexpr std::int32_t kRunSpeed = 3;

CoopPoint actor_point(ActorWorld& world, std::uint64_t actor) {
    const auto at = world.actor(actor).position();
    return {at[0], at[1], at[2], 1.0f};
}

std::ostream& put_point(std::ostream& out, const CoopPoint& p) {
    return out << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")";
}

// Every number except 0 and 1 reads "go there", so a further move order needs its own case here.
const char* move_order_text(std::uint8_t order) {
    switch (order) {
        case 0: return "follow";
        case 1: return "hold";
        default: return "go there";
    }
}

const char* fire_order_text(std::uint8_t order) {
    switch (order) {
        case 0: return "automatic";
        case 1: return "weapons free";
        default: return "hold fire";
    }
}

// "Coop partner" for the first partner, "Coop partner <k>" for partner k.
std::string partner_name(std::size_t n) {
    // The index is zero-based and the name one-based: n = 0 gives "Coop partner", n = 1 gives
    // "Coop partner 2".
    return n == 0 ? std::string("Coop partner") : "Coop partner " + std::to_string(n + 1);
}

// The hold of a partner that is sent on again.
void release_hold(LevelCoopPartner& partner, ActorWorld& world) {
    // Movement is resumed only for a partner that was stopped by a hold, so callers may call this
    // before any move without checking first.
    if (!partner.holding) return;
    partner.holding = false;
    if (partner.controller != nullptr) partner.controller->resume_movement(world.actor(partner.actor));
}

// Carries out one command in a fixed order: the role, the order itself, the movement it asks for,
// a team post's overrides, and last the level task fields. Later steps write over earlier ones, so
// moving a block changes the final orders. The log line is built up piece by piece along the way
// and closed at the end.
void take_command(LevelCoop& coop, std::size_t n, const PartnerCommand& command,
                  std::uint32_t frame, std::ostream& out) {
    LevelCoopPartner& partner = coop.partners[n];
    CoopPartnerOrders& orders = partner.orders;
    if (command.role) {
        const std::uint8_t was = orders.role;
        coop_apply_role(orders, *command.role);
        out << partner_name(n) << " (port-only) role \"" << coop_role_word(*command.role) << "\" at frame "
            << frame << " (was " << coop_role_word(was) << ")\n";
    }
    // Without a camera record the level has no place to send a partner to,
    // and the attack order needs an R1 pick.
    if (!coop_apply_order(orders, command.order, command.target, command.node)) {
        out << partner_name(n) << " (port-only) order \"" << coop_order_word(command.order)
            << "\" refused at frame " << frame << ": "
            << (command.order == kCoopOrderGoThere ? "no game camera" : "no R1 pick") << "\n";
        // A role in the same command has already been applied by now; the movement, post and level
        // task parts below are skipped.
        return;
    }
    ActorWorld& world = *coop.world;
    const CoopPoint at = actor_point(world, partner.actor);
    const CoopPoint player = actor_point(world, coop.player);
    out << partner_name(n) << " (port-only) order \"" << coop_order_word(command.order) << "\" at frame "
        << frame << ": partner ";
    put_point(out, at) << ", " << coop_distance(at, player) << " from the player";
    if (command.order == kCoopOrderFollow || command.order == kCoopOrderRegroup) {
        release_hold(partner, world);
        // Clears the old follow target and dates the next decision to this frame, because
        // run_level_partner_step calls follow_player right after this, in the same step.
        partner.follow = {};
        partner.follow.next_decision_frame = frame;
    } else if (command.order == kCoopOrderGoThere && coop.graph != nullptr && command.node >= 0 &&
               command.node < coop.graph->node_count()) {
        release_hold(partner, world);
        const NpcPathNode& node = coop.graph->nodes[static_cast<std::size_t>(command.node)];
        // Graph nodes give three coordinates; the fourth is set to 1.0f, as actor_point does, so
        // both kinds of point can be measured against each other.
        const CoopPoint place{node.position[0], node.position[1], node.position[2], 1.0f};
        const bool result =
            partner.controller != nullptr && partner.controller->script_move_to_node(command.node);
        partner.pending_node = command.node;
        // Partners with a higher index read this target in follow_player and keep their distance
        // from the place this one is heading for.
        partner.follow.target_node = command.node;
        out << "; there ";
        put_point(out, place) << ": MoveToNode(" << partner.record << ", " << node.id_word << " at ";
        put_point(out, place) << ") = " << result << " at Run, the reachable node nearest the place";
        coop_set_goto_place(orders, place, false, coop_distance(at, place), frame);
    } else if (command.order == kCoopOrderHold) {
        // Forgets the last node so that a later follow can send the partner there again. With 12
        // left in place, a follow step that picks node 12 after the hold would count as already
        // ordered, return early, and leave the partner standing.
        partner.pending_node = -1;
        if (partner.controller != nullptr) {
            partner.controller->script_stop_movement(world.actor(partner.actor), kHoldPriority,
                                                     kHoldSeconds);
        }
        partner.holding = true;
        out << "; StopMovement: it holds here";
    }
    // Runs after coop_apply_order and the role, so weapons free replaces whatever fire order those
    // two set.
    if (command.team_post != 0) {
        orders.guards_post = 1;
        orders.fire_order = static_cast<std::uint8_t>(CoopFireOrder::weapons_free);
        out << "; a team task post: it guards it, weapons free";
    }
    // A command with a role decides the level task fields by that role, whatever its order is.
    // Without a role, a plain order up to kCoopOrderRegroup cancels the level task, while a team
    // post leaves it as it was.
    if (command.role) {
        orders.level_task_active = *command.role == kCoopRoleTasks ? 1 : 0;
        orders.level_task_idle_reported = 0;
        orders.level_task = command.task;
    } else if (command.team_post == 0 && command.order <= kCoopOrderRegroup) {
        orders.level_task_active = 0;
        orders.level_task = 0;
    }
    out << "; orders: move " << move_order_text(orders.move_order) << ", fire "
        << fire_order_text(orders.fire_order) << "\n";
}

// Asks the follow logic for a node and sends the partner there. It does nothing unless the move
// order is follow and both a graph and a controller exist, so holding and sent partners are left
// alone.
void follow_player(LevelCoop& coop, std::size_t n, std::uint32_t frame, std::ostream& out) {
    LevelCoopPartner& partner = coop.partners[n];
    if (partner.orders.move_order != static_cast<std::uint8_t>(CoopMoveOrder::follow) ||
        coop.graph == nullptr || partner.controller == nullptr) {
        return;
    }
    ActorWorld& world = *coop.world;
    const CoopPoint at = actor_point(world, partner.actor);
    const CoopPoint player = actor_point(world, coop.player);
    // Partner n keeps its spacing from the partners before it, where they
    // stand and where they are heading.
    coop.follow.others.clear();
    // Only lower indices are gathered: partner 0 yields to nobody, and partner 2 sees up to four
    // points, a position and a target node for each of partners 0 and 1. This one-way rule keeps
    // two partners from each giving way to the other.
    for (std::size_t k = 0; k < n; ++k) {
        const LevelCoopPartner& other = coop.partners[k];
        coop.follow.others.push_back(actor_point(world, other.actor));
        if (other.follow.target_node >= 0 && other.follow.target_node < coop.graph->node_count()) {
            coop.follow.others.push_back(coop_node_point(*coop.graph, other.follow.target_node));
        }
    }
    const CoopFollowStep step =
        coop_partner_follow_update(partner.follow, coop.follow, *coop.graph, at, player, frame, {});
    // No node means nothing new was decided, and the pending node means the move is already
    // ordered; sending it again would repeat the MoveToNode call and its log line.
    if (!step.node || *step.node == partner.pending_node) return;
    const float d = coop_distance(at, player);
    const std::int32_t speed = coop.follow.travel_speed(d);
    release_hold(partner, world);
    const bool result = partner.controller->script_move_to_node(*step.node);
    partner.pending_node = *step.node;
    const NpcPathNode& node = coop.graph->nodes[static_cast<std::size_t>(*step.node)];
    out << partner_name(n) << " (port-only) MoveToNode(" << partner.record << ", " << node.id_word
        << " at ";
    put_point(out, {node.position[0], node.position[1], node.position[2], 1.0f})
        << ") = " << result << " at " << (speed == kRunSpeed ? "Run" : "Jog") << " at frame "
        << frame << ": partner ";
    put_point(out, at) << ", player ";
    put_point(out, player) << ", " << d << " apart\n";
}

}  // namespace

// Gathers the partner figures, then fills the record, applies team and shield, gives out roles and
// binds agent slots. The returned pointer is borrowed: `objects` owns the record.
LevelCoop* set_up_level_coop(const PlayOptions& options, LevelLoad& load, LevelObjects& objects,
                             std::ostream& out) {
    if (!load.actors) return nullptr;
    // The shield lists actors by the keys of this level's actor world.
    clear_partner_shields();
    clear_partner_friendly_sources();
    // Comes after the clearing, which would otherwise wipe the player's entry, and before the
    // search for partners, so the cheat works in a level without any.
    if (port_cheat_on(PortCheat::NpcsIgnoreYou) != 0) set_partner_shield(load.actors->player, true);

    std::vector<CoopAgentRecord> records;
    std::vector<LevelCoopPartner> partners;
    for (const auto& figure : load.npc_figures) {
        if (!figure || figure->kind != LevelNpcFigure::Kind::partner || !figure->actor) continue;
        if (!figure->controller) {
            // Thrown before the LevelCoop is made, so no half-filled record is left in `objects`.
            // The text counts the partners already gathered: if one was good and the next has no
            // controller, it names partner 2.
            throw std::runtime_error(
                partners.empty() ? std::string("--coop-partner: the partner record has no AI actor")
                                 : "--coop-partners: partner " + std::to_string(partners.size() + 1) +
                                       "'s record has no AI actor");
        }
        records.push_back({*figure->actor, static_cast<std::int32_t>(figure->actor_id)});
        LevelCoopPartner partner;
        partner.actor = *figure->actor;
        partner.record = figure->identity;
        // The figure keeps ownership of the controller, so this pointer is good only as long as
        // the figure is.
        partner.controller = figure->controller.get();
        partners.push_back(std::move(partner));
    }
    if (partners.empty()) return nullptr;
    LevelCoop& coop = objects.own("agent slots", std::make_unique<LevelCoop>());
    coop.level = options.mission;
    coop.partners = std::move(partners);
    coop.roles_option = !options.coop_roles.empty();
    coop.graph = &load.nodes.graph;
    coop.world = load.actors->world.get();
    coop.player = load.actors->player;
    // Leaving the option out means stealth is on. The shield is then set explicitly for each
    // partner, on or off.
    const bool stealth = options.partner_stealth.value_or(true);
    for (LevelCoopPartner& partner : coop.partners) {
        set_team(partner.controller->component, 0);
        set_partner_shield(partner.actor, stealth);
    }

    std::vector<std::uint8_t> given;
    for (const std::string& word : options.coop_roles) {
        // A word that does not parse is dropped, so `given` can be shorter than the option's list.
        // roles_option was taken from the list itself and stays true even then.
        if (const std::optional<std::uint8_t> role = coop_parse_role_word(word)) given.push_back(*role);
    }
    const auto count = static_cast<std::uint32_t>(coop.partners.size());
    coop_start_level_roles(
        coop.level, count, given, coop.roles_option,
        [&coop](std::size_t i, std::uint8_t role) {
            // The range test comes first so that an index past the partners reports false instead
            // of reading beyond the vector.
            return i < coop.partners.size() && coop_apply_role(coop.partners[i].orders, role);
        },
        coop.commands, out);

    ActorWorld& world = *coop.world;
    const auto player_object = static_cast<std::int32_t>(
        roster_player_object(load.roster.entries, load.population.population));
    // The callback binds each slot in the actor world as the table fills, which keeps the two
    // tables naming the same actors.
    coop_set_up_agent_slots(
        coop.slots, player_object, records,
        [&world](int slot, std::uint64_t actor) { world.set_agent_slot(slot, actor); }, out);
    out << "Coop partner (port-only): team 0, partner_stealth "
        << (stealth ? "on (the enemy perception ignores it)" : "off") << "\n";
    return &coop;
}

void run_level_coop_menu(LevelCoop& coop, std::uint32_t frame, bool paused,
                         FrameControls& controls, std::ostream& out) {
    CoopMenuFrame now;
    now.frame = frame;
    now.paused = paused;
    // The order up, down, left, right, triangle must match `values` below, where withheld[3]
    // clears controls.right.
    now.down = {controls.up > 0.0f, controls.down > 0.0f, controls.left > 0.0f,
                controls.right > 0.0f, controls.triangle > 0.0f};
    now.l1_held = controls.l1 > 0.0f;
    now.level = coop.level;
    now.partner_count = coop.partners.size();
    // Read before the menu's frame, since that frame may close it. The step that closes the menu
    // then still clears right_extra, and the closing input does not reach the game.
    const bool was_open = coop.menu.state.open;
    CoopMenuFrameHost host;
    host.holds_post = [&coop](std::size_t i) { return coop_holds_team_post(coop.team_task, i); };
    host.leave_post = [&coop](std::size_t i) {
        if (coop.team_task && i < coop.team_task->left.size()) coop.team_task->left[i] = true;
    };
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

// Each entry points into coop.partners, so the list is built afresh for every call and must not be
// kept across a change of that vector.
std::vector<CoopTeamPartner> team_partners(const LevelCoop& coop) {
    std::vector<CoopTeamPartner> partners;
    for (const LevelCoopPartner& partner : coop.partners) {
        CoopTeamPartner p;
        p.orders = &partner.orders;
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
        // With fewer than two partners the objectives still count as seen. Taking the maximum
        // keeps the cursor from moving back: cursor 3 with a list of 2 stays 3.
        coop.section_cursor = std::max(coop.section_cursor, objectives.size());
        return;
    }
    const auto at = static_cast<std::int32_t>(frame);
    const auto holds_post = [&coop](std::size_t i) { return coop_holds_team_post(coop.team_task, i); };
    // The cursor is an index into the list, so objectives may only be added at its end. A cursor
    // of 2 with four names offers entries 2 and 3, and the next step offers none.
    for (; coop.section_cursor < objectives.size(); ++coop.section_cursor) {
        const std::string& name = objectives[coop.section_cursor];
        if (!coop.roles_option) {
            coop_offer_cover_section(coop.level, count, name, frame, holds_post, coop.commands, {}, out);
        }
        // An objective that arrives while a team task runs is passed over for good, because the
        // cursor moves on either way.
        if (coop.graph != nullptr &&
            (!coop.team_task || coop.team_task->state.state == static_cast<std::uint8_t>(CoopTeamState::over))) {
            coop_start_team_task(coop.team_task, coop.level, name, *coop.graph, team_partners(coop), at,
                                 coop.commands, {}, out);
        }
    }
    // Placed after the loop so that a task started in this call also gets its first frame in it.
    if (coop.team_task && coop.graph != nullptr) {
        coop_team_task_frame(coop.team_task, *coop.graph, team_partners(coop), at, decided,
                             coop.commands, {}, out);
    }
}

std::vector<std::int32_t> newly_decided_objectives(LevelCoop& coop, const MissionScriptHost& host) {
    std::vector<std::int32_t> decided;
    for (const ObjectiveStages::Record& record : host.objective_natives.stages().records()) {
        // The set insert succeeds once per id, which makes this call consume its result: a second
        // call in the same step would return nothing for the same objectives.
        if (record.outcome != 0 && coop.decided.insert(record.id).second) decided.push_back(record.id);
    }
    return decided;
}

std::vector<std::string> level_objective_names(const MissionScriptHost& host) {
    std::vector<std::string> names;
    for (const ObjectiveHost::Prototype& objective :
         host.objective_natives.configuration().prototypes()) {
        std::string name;
        const auto found = objective.properties.find("SetMenuString");
        if (found != objective.properties.end()) {
            for (const Value& value : found->second) {
                // The loop runs on after a match, so the last string value in the property becomes
                // the name.
                if (const auto* text = std::get_if<std::string>(&value)) name = *text;
            }
        }
        // A nameless objective still adds an entry, because section_cursor relies on positions in
        // this list.
        names.push_back(std::move(name));
    }
    return names;
}

void run_level_partner_step(LevelCoop& coop, std::size_t n, std::uint32_t frame,
                            std::ostream& out) {
    if (n >= coop.partners.size()) return;
    LevelCoopPartner& partner = coop.partners[n];
    if (!partner.active) {
        coop.world->activate(partner.actor);
        partner.active = true;
        out << partner_name(n) << " (port-only): " << partner.record << " activated in agent slot "
            << n + 1 << " at frame " << frame << "\n";
        // A command that was already waiting stays in its slot and is taken in the partner's next
        // step.
        return;
    }
    if (std::optional<PartnerCommand> command = coop.commands[n]) {
        // The slot is emptied before the command is carried out, so each command is taken once.
        coop.commands[n].reset();
        take_command(coop, n, *command, frame, out);
    }
    follow_player(coop, n, frame, out);
}

void attach_level_coop(LevelCoop& coop, MissionScriptHost* host, FrameLoop& loop) {
    coop.host = host;
    // The hooks keep this bare pointer, so the record must live as long as the loop can call them.
    LevelCoop* held = &coop;
    loop.coop_step = [held](FrameLoop& l, FrameControls& controls) {
        run_level_coop_menu(*held, l.frame, l.paused, controls, l.out);
        // The menu has run by now, so a post left through it already shows when the sections ask
        // who holds one.
        if (held->host != nullptr) {
            run_level_coop_sections(*held, l.frame, level_objective_names(*held->host),
                                    newly_decided_objectives(*held, *held->host), l.out);
        }
    };
    // The earlier hook is taken out before the new one is stored and is called first inside it, so
    // the partner fields set afterwards win. coop_step, by contrast, is simply replaced.
    auto before = std::move(loop.fill_pump);
    loop.fill_pump = [held, before](FrameLoop& l, PlayFramePumpContext& context) {
        if (before) before(l, context);
        context.partners = static_cast<std::uint32_t>(held->partners.size());
        context.graph = held->graph;
        std::ostream* out = &l.out;
        const std::uint32_t frame = l.frame;
        // The frame number is copied, so every partner stepped through this context logs the frame
        // in which the pump was filled.
        context.partner_step = [held, out, frame](std::uint32_t partner) {
            run_level_partner_step(*held, partner, frame, *out);
        };
    };
}

}  // namespace tovik::play
