/*
 * Reports which NPC AI calls on a list fail to compile, as an ordinary test failure instead of a
 * broken build. Each NPC_ASKS entry wraps an expression in a requires expression inside a generic
 * lambda, calls that lambda on the spot and stores the answer with a name in a Service. The
 * expressions are never evaluated, so the test needs no controller, actor or AI record, and calls
 * that would change state change nothing. The test then gathers the names whose answer was false
 * and expects that list to be empty.
 */
#include <gtest/gtest.h>

#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "npc_conversions.h"
#include "npc_perception.h"

namespace npc_services_list_test {
using namespace tovik;

// What the script NPC interface and the combat session call of the NPC AI,
// under the names the NPC AI builds them by, each asked of the compiler.
struct Service {
    // Only a label for the failure text; the expression beside it alone decides built. Where the
    // callers' name differs from the member's, the label often gives both: "aim_percent
    // (script_aim_percent)" is answered by c.script_aim_percent().
    const char* asked;  // the name the callers' list gives
    bool built;
};

// Whether the expression compiles against the controller (c), an actor (a)
// and an AI record (n); dependent, so a missing member answers false.
#define NPC_ASKS(name, ...)                                                                       \
    Service {                                                                                     \
        name, [                                                                                   \
        ]<class C = NpcAiController, class A = SoloActorSimulation, class N = NpcAiComponent>() { \
            return requires(C & c, A & a, N & n) {                                                \
                __VA_ARGS__;                                                                      \
            };                                                                                    \
        }                                                                                         \
        ()                                                                                        \
    }

// A pass proves only that each call is well formed with these argument types. The values 1, -1 or
// 1.0f have no effect, return types are not compared, and a parameter that changes from float to
// int still passes through the implicit conversion. What the calls do has to be tested elsewhere.
TEST(NpcServicesList, TheCallersOperationsAreBuilt) {
    // A new entry has to use c, a or n somewhere in its expression, because only then does a
    // failure turn into false; an expression that uses none of them is checked when the template
    // is parsed and can stop the build. That is why the free functions take a field of the record,
    // such as npc_float_to_int(n.skill). Types written out by name, such as NpcCombatLink or
    // NpcPlayerSlot, must exist in either case. An entry without a call, such as
    // c.transfer_link.lookup, asks just for the member.
    const Service services[] = {
        NPC_ASKS("script_add_weapon", c.script_add_weapon(1)),
        NPC_ASKS("script_draw_weapon", c.script_draw_weapon(-1)),
        NPC_ASKS("script_change_weapon", c.script_change_weapon()),
        NPC_ASKS("script_store_weapon", c.script_store_weapon()),
        NPC_ASKS("script_remove_weapon", c.script_remove_weapon(1)),
        NPC_ASKS("script_active_weapon", c.script_active_weapon()),
        NPC_ASKS("aim_percent (script_aim_percent)", c.script_aim_percent()),
        NPC_ASKS("script_move_to_node", c.script_move_to_node(1)),
        NPC_ASKS("script_move_to_gobj", c.script_move_to_gobj(1)),
        NPC_ASKS("set_mode_at_node (script_set_mode_at_node)", c.script_set_mode_at_node(a, 1, 1)),
        NPC_ASKS("script_stop_movement", c.script_stop_movement(a, 100, 1.0f)),
        NPC_ASKS("script_set_pickupable", c.script_set_pickupable(a, true)),
        NPC_ASKS("remove_awareness (script_remove_awareness)", c.script_remove_awareness(a, 1)),
        NPC_ASKS("set_view_cone_radius", c.script_set_view_cone_radius(1.0f)),
        NPC_ASKS("set_view_cone_angle", c.script_set_view_cone_angle(1.0f)),
        NPC_ASKS("restrict_to_node_group", c.script_restrict_movement_to_node_group(1)),
        NPC_ASKS("add_group_to_path_region", c.script_add_group_to_path_region(1)),
        NPC_ASKS("remove_group_from_path_region", c.script_remove_group_from_path_region(1)),
        NPC_ASKS("owner_method", c.owner_method(8, 0, 0, 0)),
        NPC_ASKS("NpcAiComponent::apply_owner_method (controller)", c.apply_owner_method(8, 0, 0)),
        NPC_ASKS("corpse_removable (dying_check, slot 5)", c.dying_check(a)),
        NPC_ASKS("activate_by_radius", c.activate_by_radius(1.0f, nullptr)),
        NPC_ASKS("activate_by_radius_off (script_activate_by_radius_off)",
                 c.script_activate_by_radius_off()),
        NPC_ASKS("remote_activate_by_radius (received_radius)", c.received_radius(1, nullptr)),
        NPC_ASKS("remote_activate_by_radius_off (received_radius_off)", c.received_radius_off()),
        NPC_ASKS("remote_teleport (received_teleport_node)", c.received_teleport_node(1)),
        NPC_ASKS("activated", c.activated(a)),
        NPC_ASKS("deactivate", c.deactivate(a)),
        NPC_ASKS("deactivate_anonymous", c.deactivate_anonymous(a)),
        NPC_ASKS("reset_teardown", c.reset_teardown(a)),
        NPC_ASKS("set_combat_link", c.set_combat_link(NpcCombatLink{})),
        NPC_ASKS("set_perception_link", c.set_perception_link(nullptr)),
        NPC_ASKS("set_player_standin", c.set_player_standin(true)),
        NPC_ASKS("NpcTransferLink slots", c.transfer_link.lookup),
        NPC_ASKS("remote_state", c.remote_state.speed_blend),
        NPC_ASKS("node_sense_view (node_sense_object)", node_sense_object(n.team, NpcPoint{})),
        NPC_ASKS("npc_float_to_int", npc_float_to_int(n.skill)),
        NPC_ASKS("set_grenade_source", set_grenade_source(n, 0, -1, 4.0f, true)),
        NPC_ASKS("closest_player_search (scan_player_slots)",
                 scan_player_slots(n.follow_offset, std::vector<NpcPlayerSlot>{})),
        NPC_ASKS("set_grenade_target", c.script_set_grenade_target(a, 0)),
        NPC_ASKS("set_grenade_target_node", c.script_set_grenade_target_node(a, 0)),
        NPC_ASKS("add_awareness", c.script_add_awareness(a, 1)),
        NPC_ASKS("add_awareness_of_node", c.script_add_awareness_node(a, 1)),
        NPC_ASKS("add_awareness_of_players", c.script_add_awareness_of_players(a)),
        NPC_ASKS("in_view_cone", c.script_in_view_cone(a, 1)),
        NPC_ASKS("resend_new_awareness", c.script_resend_new_awareness(a, 1)),
        NPC_ASKS("request_awareness_of_players (script_send_new_awareness_of_players)",
                 c.script_send_new_awareness_of_players()),
        NPC_ASKS("script_teleport_to_node", c.script_teleport_to_node(a, 1)),
        NPC_ASKS("stop_and_look_around", c.script_stop_and_look_around(a)),
        NPC_ASKS("script_set_target", c.script_set_target(a, 1)),
        NPC_ASKS("script_set_target_node", c.script_set_target_node(a, 1)),
        NPC_ASKS("script_resume_ai_targeting", c.script_resume_ai_targeting(a)),
        NPC_ASKS("script_resume_ai_mode", c.script_resume_ai_mode(a)),
        NPC_ASKS("dont_drop_weapons (script_dont_drop_weapons)", c.script_dont_drop_weapons()),
        NPC_ASKS("force_weapon_fire", c.script_force_weapon_fire(a, 1, 1, 1.0f)),
        NPC_ASKS("script_force_holster", c.script_force_holster()),
        NPC_ASKS("look_request", c.look_request(14, 0, 0, 0, 0)),
        NPC_ASKS("motion_method", c.motion_method(a, 16, 0, 0)),
        NPC_ASKS("node_group", c.node_group(0)),
        NPC_ASKS("set_not_gasable", c.set_not_gasable(true)),
    };
    // Collecting names before the one comparison lets a single run show all the gaps in list
    // order. If script_add_weapon and node_group stopped compiling, the failure would print those
    // two labels against an empty list, where a check on each bool would print only true and
    // false.
    std::vector<std::string> missing;
    for (const Service& s : services)
        if (!s.built) missing.push_back(s.asked);
    // Every one the callers name is built.
    EXPECT_EQ(missing, std::vector<std::string>{});
}

#undef NPC_ASKS

}  // namespace npc_services_list_test
