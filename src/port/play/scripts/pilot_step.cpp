/*
 * Plays a parsed pilot script against the running level, one step of the frame loop at a time, by
 * writing stick and button values into FrameControls. Each step measures how fast the player moves
 * and turns, then runs the current command; a command that completes is closed by
 * finish_pilot_step and the next one starts in the same step, until one yields. Progress lives in
 * PilotState, where elapsed is the counter the timed commands share, and fire_hold, next_fire and
 * presses pace the Square button. The walking commands steer through steer_pilot_heading, which
 * relies on the measured rate and speed.
 */
#include "pilot_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>

#include "actor_world.h"
#include "combat_play.h"
#include "level_frame_loop.h"
#include "script_recorder.h"
#include "solo_actor_simulation.h"
#include "test_moves.h"

namespace tovik::play {
namespace {

constexpr float kDegreesPerRadian = 57.29578f;

[[noreturn]] void pilot_timed_out(const PilotCommand& command) {
    throw std::runtime_error("Pilot: " + command.name + " timed out: " + command.line);
}

// Trailing numbers may be left out of a line, and their defaults come in through here; required
// ones are indexed directly because the parser has checked the count.
float pilot_number(const PilotCommand& command, std::size_t index, float fallback) {
    return index < command.numbers.size() ? command.numbers[index] : fallback;
}

// Rate is in degrees and speed in ground distance, both per step. The call also stores the present
// pose as the next reference, so it must run once a step: a second call would measure no motion.
PilotMeasure measure_player(PilotState& pilot, SoloActorSimulation& player) {
    PilotMeasure measure;
    measure.heading = root_heading_degrees(player);
    const Float4 at = player.root_matrix().position;
    if (pilot.previous_heading) {
        // The remainder takes the short way round: from 179 to -179 the plain difference is -358,
        // but the rate becomes 2.
        measure.rate = std::remainder(measure.heading - *pilot.previous_heading, 360.0f);
    }
    if (pilot.previous_position) {
        measure.speed = std::hypot(at[0] - (*pilot.previous_position)[0], at[1] - (*pilot.previous_position)[1]);
    }
    pilot.previous_heading = measure.heading;
    pilot.previous_position = std::array<float, 2>{at[0], at[1]};
    return measure;
}

// The controls of a hold line: #2 onward.
void hold_controls(const PilotCommand& command, FrameControls& c) {
    // The order of this array is the order of the numbers in a hold line, so moving an entry
    // changes the meaning of existing scripts. Numbers left out release their control.
    float* const targets[] = {&c.move_x, &c.move_y, &c.r2,     &c.l2,     &c.look_x, &c.look_y,
                              &c.cross,  &c.triangle, &c.square, &c.r1,   &c.l1,     &c.circle,
                              &c.up,     &c.down,   &c.left,   &c.right};
    for (std::size_t i = 0; i < std::size(targets); ++i) *targets[i] = pilot_number(command, i + 1, 0.0f);
    // Select and r3 are either fully pressed or released: a value such as 0.3 becomes 1, unlike
    // the controls above, which take the number as it is.
    c.select = pilot_number(command, 17, 0.0f) != 0.0f ? 1.0f : 0.0f;
    c.r3 = pilot_number(command, 18, 0.0f) != 0.0f ? 1.0f : 0.0f;
}

// With yield the command stays current and the frame goes on; with complete the next command runs
// in the same frame; complete_and_yield moves on to the next command but leaves it for the next
// frame.
enum class PilotOutcome { yield, complete, complete_and_yield };

// A command that waits up to a limit: yields and counts below it, fails at it.
PilotOutcome wait_within(PilotState& pilot, const PilotCommand& command, std::uint32_t limit) {
    // The test comes before the count, so a limit of 3 yields on three steps and throws on the
    // fourth, and a limit of 0 throws at once.
    if (pilot.elapsed >= limit) pilot_timed_out(command);
    ++pilot.elapsed;
    return PilotOutcome::yield;
}

PilotOutcome run_goto(PilotState& pilot, const PilotCommand& command, const PilotMeasure& measure,
                      FrameControls& controls, PilotStepContext& context) {
    const Float4 at = context.player.root_matrix().position;
    const float dx = command.numbers[0] - at[0];
    const float dy = command.numbers[1] - at[1];
    const float distance = std::hypot(dx, dy);
    // The numbers after x and y are optional: the stop radius, the limit in steps and the heading
    // tolerance for setting off from a stand.
    const float stop = pilot_number(command, 2, 0.6f);
    // A player who slips past the point without entering the radius still counts as arrived once
    // the distance grows again close by. With a stop of 0.6 the bound is 0.96, so going from 0.7
    // to 0.8 completes, while 1.1 to 1.2 steers back.
    const bool overshot = pilot.previous_distance && distance > *pilot.previous_distance &&
                          distance <= 1.6f * stop;
    if (distance <= stop || overshot) return PilotOutcome::complete;
    pilot.previous_distance = distance;
    const auto limit = static_cast<std::uint32_t>(pilot_number(command, 3, 3000.0f));
    if (pilot.elapsed >= limit) {
        char where[160];
        std::snprintf(where, sizeof where, "Pilot: goto timed out at (%f, %f, %f): ", at[0], at[1], at[2]);
        throw std::runtime_error(where + command.line);
    }
    if (pilot.elapsed % 120 == 0 && pilot.elapsed != 0) {
        context.out << "Pilot goto at frame " << context.frame << ": (" << at[0] << ", " << at[1] << ", "
                    << at[2] << ") distance " << distance << "\n";
    }
    const float target = std::atan2(-dx, dy) * kDegreesPerRadian;
    // Forward is released early to let the player coast in, by seven steps of the present speed:
    // at 0.1 a step and a stop of 0.6, walking ends at a distance of 1.0.
    const bool walk = distance > 0.5f * stop + measure.speed * 7.0f;
    steer_pilot_heading(target, walk, pilot_number(command, 4, 5.0f), measure, controls);
    ++pilot.elapsed;
    return PilotOutcome::yield;
}

PilotOutcome run_face(PilotState& pilot, const PilotCommand& command, const PilotMeasure& measure,
                      FrameControls& controls) {
    // Turning starts only once the player has nearly stopped. Both phases count on the same
    // elapsed, so coming to rest and turning share the 600 steps.
    if (measure.speed > 0.02f) return wait_within(pilot, command, 600);
    const float tolerance = pilot_number(command, 1, 8.0f);
    const float left = steer_pilot_heading(command.numbers[0], false, tolerance, measure, controls);
    // The turn must have slowed as well, or a player swinging through the target heading would
    // count as facing it.
    if (left < tolerance && std::fabs(measure.rate) < 1.0f) return PilotOutcome::complete;
    return wait_within(pilot, command, 600);
}

// The world slot of the actor whose object ID is `id`.
std::optional<std::size_t> actor_with_id(const PilotWorldView& view, double id) {
    for (std::size_t i = 0; i < view.object_ids.size(); ++i) {
        // Both sides are compared as doubles, which hold every 32-bit ID exactly. The first match
        // wins, and an ID that no slot carries gives no value.
        if (static_cast<double>(view.object_ids[i]) == id) return i;
    }
    return std::nullopt;
}

[[noreturn]] void pilot_fails(const std::string& text, const PilotCommand& command) {
    throw std::runtime_error(text + command.line);
}

bool down(std::uint8_t life_state) { return pilot_actor_down(life_state); }

float horizontal_distance(const Float4& a, const Float4& b) {
    return std::hypot(b[0] - a[0], b[1] - a[1]);
}

float heading_toward(const Float4& from, const Float4& to) { return pilot_heading_toward(from, to); }

// Square while a press is held; true when it was.
bool hold_square(PilotState& pilot, FrameControls& controls) {
    if (pilot.fire_hold == 0) return false;
    // A press sets fire_hold to the number of further frames Square stays down; this spends one of
    // them, so a value of 1 makes a press two frames long.
    --pilot.fire_hold;
    controls.square = 1.0f;
    return true;
}

// The actors the pilot walks to and strikes: stalk, waitnpc and strike, each
// naming its actor by the object-ID table.
PilotOutcome run_actor_command(PilotState& pilot, const PilotCommand& command, SoloActorSimulation& target,
                               std::uint32_t id, const PilotMeasure& measure, FrameControls& controls,
                               PilotStepContext& context) {
    const std::string& name = command.name;
    const Float4 at = context.player.root_matrix().position;
    const Float4 where = target.root_matrix().position;
    const float distance = horizontal_distance(at, where);
    const auto limit = static_cast<std::uint32_t>(command.numbers[0]);
    if (name == "waitnpc") {
        const auto& n = command.numbers;
        // The numbers after the ID are the low x and y, then the high x and y of a ground box
        // whose edges count as inside. Height is ignored.
        if (where[0] >= n[2] && where[0] <= n[4] && where[1] >= n[3] && where[1] <= n[5]) {
            context.out << "Pilot: waitnpc " << id << " at (" << where[0] << ", " << where[1] << ", "
                        << where[2] << ")\n";
            return PilotOutcome::complete;
        }
        if (pilot.elapsed % 60 == 0) {
            context.out << "Pilot waitnpc at frame " << context.frame << ": " << id << " at (" << where[0] << ", "
                        << where[1] << ", " << where[2] << ")\n";
        }
        return wait_within(pilot, command, limit);
    }
    if (name == "stalk") {
        // A target that is down is tested before the limit, so a kill on the last step completes
        // instead of timing out.
        if (down(target.life_state())) {
            context.out << "Pilot: stalk target " << id << " down (life state "
                        << static_cast<int>(target.life_state()) << ")\n";
            return PilotOutcome::complete;
        }
        if (pilot.elapsed >= limit) pilot_timed_out(command);
        if (pilot.elapsed % 30 == 0) {
            context.out << "Pilot stalk at frame " << context.frame << ": " << id << " distance " << distance
                        << " from (" << at[0] << ", " << at[1] << ", " << at[2] << ") target (" << where[0] << ", "
                        << where[1] << ", " << where[2] << ")\n";
        }
        // The pilot may always advance here, and the wide limit of 25 degrees lets it set off
        // before it is well aligned.
        steer_pilot_heading(heading_toward(at, where), true, 25.0f, measure, controls);
        // The optional fourth number scales the forward push, so 0.5 follows at half stick; the
        // turn is not scaled.
        if (command.numbers.size() > 3) controls.move_y *= command.numbers[3];
        // hold_square has to come first in the test, because it spends the held frame even when
        // the target is out of range; while it holds, no new press can start.
        if (!hold_square(pilot, controls) && distance <= command.numbers[1] && pilot.elapsed >= pilot.next_fire) {
            // Two frames of Square, then at most one press every 12 frames.
            controls.square = 1.0f;
            pilot.fire_hold = 1;
            pilot.next_fire = pilot.elapsed + 12;
        }
        ++pilot.elapsed;
        return PilotOutcome::yield;
    }
    // strike
    const auto strikes = static_cast<std::uint32_t>(pilot_number(command, 3, 1.0f));
    // Unlike stalk, a strike that runs out of time completes and the script goes on. After the
    // last press it still waits for next_fire: one strike pressed at step 0 ends at step 30,
    // leaving the blow time to land.
    if (pilot.elapsed >= limit || down(target.life_state()) ||
        (pilot.presses >= strikes && pilot.elapsed >= pilot.next_fire)) {
        return PilotOutcome::complete;
    }
    // Outside the range the pilot walks up; inside it only turns, and it presses Square once the
    // target is less than 20 degrees off.
    if (distance > command.numbers[1]) {
        steer_pilot_heading(heading_toward(at, where), true, 5.0f, measure, controls);
    } else {
        const float angle = steer_pilot_heading(heading_toward(at, where), false, 5.0f, measure, controls);
        if (!hold_square(pilot, controls) && angle < 20.0f && pilot.elapsed >= pilot.next_fire) {
            controls.square = 1.0f;
            pilot.fire_hold = 1;
            pilot.next_fire = pilot.elapsed + 30;
            ++pilot.presses;
            context.out << "Pilot strike at frame " << context.frame << ": " << id << " distance " << distance
                        << " health " << target.health().hit_points << " life "
                        << static_cast<int>(target.life_state()) << "\n";
        }
    }
    ++pilot.elapsed;
    return PilotOutcome::yield;
}

std::array<float, 3> backpack_place(const CombatBackpack& record) {
    std::array<float, 3> at{};
    // The offsets 64, 68 and 72 in the transform give x, y and z in turn.
    for (std::uint32_t k = 0; k < 3; ++k) at[k] = backpack_transform_f32(record.transform, 64 + 4 * k);
    return at;
}

std::string backpack_hex(const CombatBackpack& record) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", backpack_field_u32(record.object, backpack_field::kObjectId));
    return text;
}

// pickup: walks to one backpack after another until none is left to try.
PilotOutcome run_pickup(PilotState& pilot, const PilotCommand& command, const PilotMeasure& measure,
                        FrameControls& controls, PilotStepContext& context, const CombatPlaySession& session) {
    // This limit is for walking to a backpack, not for the whole command: elapsed returns to 0
    // whenever one is reached or given up.
    const auto limit = static_cast<std::uint32_t>(pilot_number(command, 1, 600.0f));
    const Float4 at = context.player.root_matrix().position;
    const std::array<float, 3> player{at[0], at[1], at[2]};
    // The loop lets one step drop a backpack, choose another and start toward it. It ends because
    // every pass that continues adds an index to given_up_backpacks, which the choice skips, until
    // a walk yields or nothing is left.
    for (;;) {
        const std::vector<CombatBackpack>& records = session.backpacks();
        if (pilot.backpack) {
            // One destroyed or boxless since it was chosen is chosen again.
            const CombatBackpack& record = records.at(*pilot.backpack);
            if (record.destroyed != 0 || !record.box) pilot.backpack.reset();
        }
        if (!pilot.backpack) {
            pilot.backpack = pilot_pickup_choice(session, pilot.given_up_backpacks, player, command.numbers[0]);
            if (!pilot.backpack) return PilotOutcome::complete;
            context.out << "Pilot: pickup at frame " << context.frame << " walks to backpack "
                        << backpack_hex(records[*pilot.backpack]) << "\n";
        }
        const CombatBackpack& record = records[*pilot.backpack];
        const std::array<float, 3> where = backpack_place(record);
        const float dx = where[0] - at[0];
        const float dy = where[1] - at[1];
        const float distance = std::hypot(dx, dy);
        const bool reached = distance <= 1.0f;
        if (reached || pilot.elapsed >= limit) {
            context.out << "Pilot: pickup at frame " << context.frame << (reached ? " reached" : " gave up on")
                        << " backpack " << backpack_hex(record) << "\n";
            // Reached and abandoned backpacks are both marked, or the nearest one would be chosen
            // again at once. The set is not cleared by finish_pilot_step, so a later pickup
            // command skips them too.
            pilot.given_up_backpacks.insert(*pilot.backpack);
            pilot.backpack.reset();
            pilot.elapsed = 0;
            continue;
        }
        // Forward is let go early as in goto, here by seven steps of speed plus 0.5: at 0.1 a
        // step, walking ends at 1.2 and the coast covers the rest to 1.0.
        const bool walk = distance > measure.speed * 7.0f + 0.5f;
        steer_pilot_heading(std::atan2(-dx, dy) * kDegreesPerRadian, walk, 5.0f, measure, controls);
        ++pilot.elapsed;
        return PilotOutcome::yield;
    }
}

// The commands that wait on or act through the world's actors, the combat
// session, the co-op partners, pathed and beam objects.
PilotOutcome run_world_command(PilotState& pilot, const PilotCommand& command, const PilotMeasure& measure,
                               FrameControls& controls, PilotStepContext& context) {
    // Without a view the commands see an empty one, so lookups find no actor and the same checks
    // cover both cases.
    static const PilotWorldView kEmpty;
    const PilotWorldView& view = context.view ? *context.view : kEmpty;
    const std::string& name = command.name;
    const auto limit = [&] { return static_cast<std::uint32_t>(command.numbers[0]); };
    if (name == "waitcommand") {
        // The sum tests that the partner command came no earlier than the start of this wait. For
        // a wait begun at frame 100 and now at 110, elapsed is 10, so a command from frame 100
        // passes and one from 99 does not.
        if (view.partner_command_frame &&
            *view.partner_command_frame + pilot.elapsed >= context.frame) {
            return PilotOutcome::complete;
        }
        return wait_within(pilot, command, limit());
    }
    if (name == "waitactive") {
        const std::optional<std::size_t> slot = actor_with_id(view, command.ids[1]);
        if (slot && view.world && view.world->actor(*slot).enabled()) return PilotOutcome::complete;
        // Running out of time completes this wait instead of throwing, so a script continues even
        // when the actor never becomes enabled.
        if (pilot.elapsed >= limit()) return PilotOutcome::complete;
        ++pilot.elapsed;
        return PilotOutcome::yield;
    }
    if (name == "waitnear") {
        // An actor that is not in the table is waited for like one that is too far off, and only
        // the limit ends the command with an error. The numbers after the ID are x, y and the
        // radius.
        if (const std::optional<std::size_t> slot = actor_with_id(view, command.ids[1]); slot && view.world) {
            const Float4 at = view.world->actor(*slot).position();
            if (std::hypot(at[0] - command.numbers[2], at[1] - command.numbers[3]) <= command.numbers[4]) {
                return PilotOutcome::complete;
            }
        }
        return wait_within(pilot, command, limit());
    }
    if (name == "npcwatch") {
        // This only stores the settings and completes. They outlast the command, and reports begin
        // with the next step because run_pilot_step looks at them before it runs commands; a
        // period of 0 turns them off.
        pilot.watch_radius = command.numbers[0];
        pilot.watch_period = static_cast<std::uint32_t>(command.numbers[1]);
        return PilotOutcome::complete;
    }
    if (name == "waitpathed") pilot_fails("Pilot: waitpathed names no PathedGOBJ: ", command);
    if (name == "waitbeam" || name == "waitbeamrise" || name == "waitbeamoff" || name == "waitbeamend") {
        if (!view.mission_scripts) {
            pilot_fails("Pilot: " + std::string(name == "waitbeamrise" ? "waitbeam" : name) +
                            " needs --mission-scripts: ",
                        command);
        }
    } else if (name == "stalk" || name == "waitnpc" || name == "strike") {
        // The ID is the second number of waitnpc but the third of stalk and strike, where a
        // distance comes first.
        const double id = command.ids[name == "waitnpc" ? 1 : 2];
        const std::optional<std::size_t> slot = actor_with_id(view, id);
        // Checked again on each step, so an actor deleted while the command runs ends it with an
        // error before its slot is used.
        if (!slot || !view.world || *slot >= view.world->size() || view.world->deleted(*slot)) {
            pilot_fails(name == "strike" ? "Pilot: strike names no --combat actor: "
                                         : "Pilot: " + name + " needs a --combat actor: ",
                        command);
        }
        return run_actor_command(pilot, command, view.world->actor(*slot), view.object_ids[*slot], measure,
                                 controls, context);
    } else if (name == "aim" || name == "hunt" || name == "clear" || name == "aimat" || name == "pickup") {
        if (!view.combat) {
            pilot_fails("Pilot: " + std::string(name == "hunt" || name == "clear" ? "aim" : name) +
                            " needs --combat: ",
                        command);
        }
        if (name == "pickup" && view.session != nullptr)
            return run_pickup(pilot, command, measure, controls, context, *view.session);
        // A second number of 0, or none, hands aim, hunt and clear to run_pilot_aim, whose true
        // result completes the command.
        if (name != "aimat" && name != "pickup" && pilot_number(command, 1, 0.0f) == 0.0f)
            return run_pilot_aim(pilot, command, measure, controls, context) ? PilotOutcome::complete
                                                                              : PilotOutcome::yield;
    }
    // seek reads the player's interact prompt; aimat and the aim view's aim
    // (a tolerance other than 0) steer the look stick through its dead zone,
    // and a negative tolerance fires on the HUD's headshot probe; the rest
    // measure beam objects.
    throw std::runtime_error("Pilot: " + name +
                             " needs the aim view's look-stick aim, the interact prompt and the beam "
                             "objects of the frame loop for the pilot, not built into this version yet: " +
                             command.line);
}

// npcwatch: the enabled actors with an object ID within the radius.
void watch_npcs(const PilotState& pilot, const PilotWorldView& view, PilotStepContext& context) {
    if (!view.world) return;
    const Float4 at = context.player.root_matrix().position;
    // Both sizes bound the loop, since an ID may have no world slot and a slot no ID. Deleted
    // slots are skipped before the actor is fetched.
    for (std::size_t i = 0; i < view.object_ids.size() && i < view.world->size(); ++i) {
        if (view.world->deleted(i)) continue;
        SoloActorSimulation& actor = view.world->actor(i);
        // The player is an actor of the same world and would otherwise be reported at distance 0.
        if (&actor == &context.player || !actor.enabled()) continue;
        const Float4 where = actor.root_matrix().position;
        const float distance = std::hypot(where[0] - at[0], where[1] - at[1]);
        if (distance > pilot.watch_radius) continue;
        context.out << "Pilot npcwatch at frame " << context.frame << ": " << view.object_ids[i] << " at ("
                    << where[0] << ", " << where[1] << ", " << where[2] << ") distance " << distance << " heading "
                    << root_heading_degrees(actor) << " life " << static_cast<int>(actor.life_state()) << "\n";
    }
}

PilotOutcome run_pilot_command(PilotState& pilot, const PilotCommand& command, const PilotMeasure& measure,
                               FrameControls& controls, PilotStepContext& context) {
    const std::string& name = command.name;
    if (name == "wait") {
        // The elapsed count starts at 0, so wait 3 yields on three steps and completes on the
        // fourth, while wait 0 takes no frame.
        if (static_cast<float>(pilot.elapsed) >= command.numbers[0]) return PilotOutcome::complete;
        ++pilot.elapsed;
        return PilotOutcome::yield;
    }
    if (name == "waitframe") {
        // This compares the absolute frame and leaves elapsed alone; a frame already past
        // completes at once.
        return static_cast<float>(context.frame) >= command.numbers[0] ? PilotOutcome::complete
                                                                       : PilotOutcome::yield;
    }
    if (name == "hold") {
        // The length is tested before the controls are written, so the completing step leaves them
        // to the next command.
        if (static_cast<float>(pilot.elapsed) >= command.numbers[0]) return PilotOutcome::complete;
        hold_controls(command, controls);
        ++pilot.elapsed;
        return PilotOutcome::yield;
    }
    if (name == "teleport") {
        const auto& n = command.numbers;
        test_teleport(context.player, TestMoveTarget{n[0], n[1], n[2], n[3]}, context.frame, context.out);
        // The hook and the recorder run after the move itself, and the recorder gets the requested
        // values, not the resulting position.
        if (context.after_teleport) context.after_teleport();
        if (context.recorder) context.recorder->write_teleport(n[0], n[1], n[2], n[3]);
        // The jump must not be measured as walking or turning: with no earlier pose, the next step
        // compares nothing and only stores a new reference.
        pilot.previous_heading.reset();
        pilot.previous_position.reset();
        controls.move_x = 0.0f;
        controls.move_y = 0.0f;
        // The frame ends here because the measure of this step was taken before the jump and would
        // mislead the next command.
        return PilotOutcome::complete_and_yield;
    }
    if (name == "face") return run_face(pilot, command, measure, controls);
    if (name == "goto") return run_goto(pilot, command, measure, controls, context);
    return run_world_command(pilot, command, measure, controls, context);
}

}  // namespace

// Writes both axes of the move stick and returns how many degrees are left, so callers can judge
// the facing. Anything they put in move_x or move_y before the call is lost.
float steer_pilot_heading(float target, bool may_advance, float near_limit, const PilotMeasure& player,
                          FrameControls& controls) {
    const float d = std::remainder(target - player.heading, 360.0f);
    // A turn already heading for the target runs on after the stick is released, so eight steps of
    // the present rate are allowed for it: at 2 degrees a step with 15 left, the lead is 16 and
    // the stick is let go. A turn the wrong way gets no lead.
    const float lead = player.rate * d > 0.0f ? std::fabs(player.rate) * 8.0f : 0.0f;
    const float size = std::fabs(d);
    // A positive difference needs the stick at -1. Within 2 degrees it stays centred, which avoids
    // hunting from side to side.
    controls.move_x = size > std::max(lead, 2.0f) ? (d > 0.0f ? -1.0f : 1.0f) : 0.0f;
    // Once moving, the pilot keeps walking while up to 20 degrees off and corrects on the way;
    // from a stand it must first come within near_limit. A fast turn stops the advance in both
    // cases.
    const float window = player.speed > 0.1f ? 20.0f : near_limit;
    controls.move_y = may_advance && size < window && std::fabs(player.rate) < 1.5f ? 1.0f : 0.0f;
    return size;
}

void finish_pilot_step(PilotState& pilot, const PilotCommand& command, std::uint32_t frame,
                       SoloActorSimulation& player, std::ostream& out) {
    const Float4 at = player.root_matrix().position;
    out << "Pilot: \"" << command.line << "\" done at frame " << frame << " (" << at[0] << ", " << at[1]
        << ", " << at[2] << ") heading " << root_heading_degrees(player) << "\n";
    // The counters go back to their start so the next command cannot inherit them, as it may run
    // in the same frame. The npcwatch settings, the given-up backpacks and the previous pose are
    // kept on purpose of lasting across commands.
    ++pilot.current;
    pilot.elapsed = 0;
    pilot.previous_distance.reset();
    pilot.fire_hold = 0;
    pilot.next_fire = 0;
    pilot.presses = 0;
    pilot.aim = PilotState::Aim{};
}

bool pilot_actor_down(std::uint8_t life_state) { return life_state == 2 || life_state == 3; }

// Heading 0 points along positive y and grows toward negative x: a target one unit away at
// negative x gives 90 degrees. Height plays no part.
float pilot_heading_toward(const std::array<float, 4>& from, const std::array<float, 4>& to) {
    return std::atan2(-(to[0] - from[0]), to[1] - from[1]) * kDegreesPerRadian;
}

bool npc_from_step_generators(const PilotCommand& command, std::int32_t npc_key,
                              const std::map<std::int32_t, std::int32_t>& generator_of_npc) {
    if (command.g.empty()) return false;
    const auto found = generator_of_npc.find(npc_key);
    if (found == generator_of_npc.end()) return false;
    return std::any_of(command.g.begin(), command.g.end(), [&](std::uint32_t generator) {
        // The signed 64-bit comparison keeps a large unsigned value apart from a negative one:
        // 4294967295 would equal -1 in 32 bits.
        return static_cast<std::int64_t>(generator) == found->second;
    });
}

bool npc_within_step_radius(const PilotCommand& command, const std::array<float, 4>& npc,
                            const std::array<float, 4>& player) {
    // A radius of 0, the default when no r option is given, means no limit, so every distance
    // passes.
    if (command.r <= 0.0f) return true;
    return std::hypot(npc[0] - player[0], npc[1] - player[1]) <= command.r;
}

bool step_targets_all_down(const PilotCommand& command, std::size_t first,
                           const std::vector<std::int32_t>& downed) {
    // Targets start at the index first, after the command's other numbers. With none left to test
    // the answer is true, so a caller must tell an empty list apart itself.
    for (std::size_t i = first; i < command.ids.size(); ++i) {
        const double target = command.ids[i];
        // Negative entries name no target and do not hold up the result.
        if (target < 0.0) continue;
        const bool seen = std::any_of(downed.begin(), downed.end(),
                                      [&](std::int32_t key) { return static_cast<double>(key) == target; });
        if (!seen) return false;
    }
    return true;
}

std::optional<std::uint64_t> pilot_pickup_choice(const CombatPlaySession& session,
                                                 const std::set<std::uint64_t>& given_up,
                                                 const std::array<float, 3>& player, float radius) {
    std::optional<std::uint64_t> best;
    // Starting from the radius makes it an exclusive bound, and the strict comparison below keeps
    // the earlier record when two are equally near.
    float nearest = radius;
    const std::vector<CombatBackpack>& records = session.backpacks();
    for (std::uint64_t n = 0; n < records.size(); ++n) {
        const CombatBackpack& record = records[n];
        if (record.destroyed != 0 || record.deleted != 0 || !record.box || given_up.contains(n)) continue;
        if (backpack_field_u32(record.object, backpack_field::kOwner) == 0) continue;
        const std::array<float, 3> where = backpack_place(record);
        // Ground distance alone would pick backpacks on other floors, so the height may differ by
        // less than 30; the negated test also drops NaN.
        if (!(std::fabs(where[2] - player[2]) < 30.0f)) continue;
        const float distance = std::hypot(where[0] - player[0], where[1] - player[1]);
        if (distance < nearest) {
            nearest = distance;
            // The result is an index into the session's list, the same key that run_pickup stores
            // in given_up_backpacks.
            best = n;
        }
    }
    return best;
}

bool run_pilot_step(PilotState& pilot, FrameControls& controls, PilotStepContext& context) {
    // Measured once before the loop, so commands that follow each other within one frame share the
    // same rate and speed.
    const PilotMeasure measure = measure_player(pilot, context.player);
    if (pilot.watch_period != 0 && context.frame % pilot.watch_period == 0 && context.view) {
        watch_npcs(pilot, *context.view, context);
    }
    // Several commands can finish in one frame, so their order in the script matters but not the
    // number of frames between them.
    while (pilot.current < pilot.commands.size()) {
        const PilotCommand& command = pilot.commands[pilot.current];
        const PilotOutcome outcome = run_pilot_command(pilot, command, measure, controls, context);
        if (outcome == PilotOutcome::yield) return true;
        finish_pilot_step(pilot, command, context.frame, context.player, context.out);
        if (outcome == PilotOutcome::complete_and_yield) return true;
    }
    // Reached only when no command is left, and false tells the caller so. A teleport at the end
    // of the script still returns true, and this message then comes one step later.
    context.out << "Pilot: commands finished at frame " << context.frame << "\n";
    return false;
}

}  // namespace tovik::play
