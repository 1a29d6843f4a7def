/*
 * Carries out the events a lift has queued, turning them into moves, sounds, queued messages,
 * network sends and trace lines. apply_lift_effects takes the lift's whole list and hands the
 * events in order to apply_event, which switches on the event's kind; the meaning of the fields a,
 * b, c and d changes with that kind. The context's trace and frame pointers must be set whenever
 * there is an event, while the geometry, chooser and LAN members are tested where they are used.
 * lift_door goes the other way, building a door's state and pose from the population, the path
 * world and the carried placements.
 */
#include "lift_effects.h"

#include <algorithm>
#include <ios>
#include <stdexcept>
#include <string>

#include "host_slot.h"
#include "path_world.h"
#include "world_message_routing.h"

namespace tovik::play {

namespace {

constexpr const char* kLiftEffects = "LiftEffectsContext";
constexpr const char* kChooser = "LiftFloorChooser";

std::string lift_text(std::uint32_t id) { return "Lift " + std::to_string(id); }

struct LiftHex {
    std::uint64_t value;
};

// Goes back to decimal after the value; otherwise a frame number streamed later, such as 16, would
// print as 10.
std::ostream& operator<<(std::ostream& out, LiftHex hex) {
    return out << std::hex << hex.value << std::dec;
}

void trace_position(std::ostream& out, const PathMatrix& m) {
    out << "(" << m[12] << ", " << m[13] << ", " << m[14] << ")";
}

// Limits the trace of a moving lift: frames 0, 30 and 60 are written, frame 31 only when the event
// carries an arrival value of 1.
bool pose_traced(std::int32_t arrived, std::uint32_t frame) { return arrived == 1 || frame % 30 == 0; }

// The placement a pose gives: basis rows with a fourth column of 0, the
// position with 1.
PathMatrix lift_placement_of(const PathMatrix& m) {
    // Works on a copy, so the caller's matrix keeps its own fourth column; move_object passes that
    // raw matrix to the geometry and the normalised one to the scene object.
    PathMatrix placed = m;
    placed[3] = placed[7] = placed[11] = 0.0f;
    placed[15] = 1.0f;
    return placed;
}

// The geometry and the scene object are moved independently. An id with no geometry entry skips
// only the first part, and an empty move_scene_object skips only the second.
void move_object(LiftEffectsContext& context, std::uint32_t id, const PathMatrix& matrix) {
    if (context.geometry != nullptr) {
        const auto found = context.geometry->find(id);
        if (found != context.geometry->end()) {
            host_slot(context.move_geometry, kLiftEffects, "move_geometry")(found->second, matrix);
        }
    }
    if (context.move_scene_object) context.move_scene_object(id, lift_placement_of(matrix));
}

std::uint32_t local_player_key(const WorldLanCore& lan) {
    return host_slot(lan.local_player_key, "WorldLanCore", "local_player_key")();
}

// The kinds that send a trigger over the LAN, 9, 13 and 14, all go through here. It takes a
// reference, so the null test on context.lan belongs to the caller.
void send_trigger(const WorldLanCore& lan, std::uint32_t object, std::int16_t trigger,
                  std::uint32_t word_28, std::uint32_t extra, std::uint32_t key,
                  std::uint32_t route) {
    host_slot(lan.send_gobj_trigger_event, "WorldLanCore", "send_gobj_trigger_event",
              0x003c9420u)(object, trigger, word_28, extra, key, route);
}

// Adds one item per floor in index order, shows the chooser only once all are in, then traces it.
// event.a is the row selected.
void floor_chooser(LiftEffectsContext& context, std::uint32_t id, ElevatorGOBJ& lift,
                   const LiftEvent& event, std::uint32_t frame) {
    if (context.chooser == nullptr || !context.gui_overlay) {
        throw std::runtime_error(lift_text(id) +
                                 ": the floor chooser 00214bd0 (HUD +6a4 \"choosemenu\") needs "
                                 "--gui-overlay with the HUD");
    }
    LiftFloorChooser& chooser = *context.chooser;
    host_slot(chooser.set_lift, kChooser, "set_lift")(id);
    host_slot(chooser.select, kChooser, "select")(event.a);
    host_slot(chooser.set_title, kChooser, "set_title")(
        host_slot(chooser.localised, kChooser, "localised")("ElevChooseFloor"));
    for (std::size_t floor = 0; floor < lift.floor_count(); ++floor) {
        host_slot(chooser.add_item, kChooser, "add_item")(lift.floor_name(floor));
    }
    host_slot(chooser.show, kChooser, "show")();
    std::ostream& out = *context.trace;
    // Row, shown flag and rows are read back from the chooser, so the trace tells what it holds
    // rather than what was passed in.
    out << lift_text(id) << ": floor chooser 00214bd0 at frame " << frame << " (row "
        << host_slot(chooser.row, kChooser, "row")() << ", shown "
        << (host_slot(chooser.shown, kChooser, "shown")() ? 1 : 0) << "): ";
    const std::vector<std::string> rows = host_slot(chooser.rows, kChooser, "rows")();
    for (std::size_t i = 0; i < rows.size(); ++i) out << (i == 0 ? "" : " | ") << rows[i];
    out << "\n";
}

void apply_event(LiftEffectsContext& context, std::uint32_t id, ElevatorGOBJ& lift,
                 const LiftEvent& event, bool forward_handled) {
    std::ostream& out = *context.trace;
    const std::uint32_t frame = *context.frame;
    const PathMatrix& m = event.matrix;
    switch (event.kind) {
        case 0:
        case 1:
            context.queues->lift_notices.push_back(
                LiftNotice{id, static_cast<std::uint8_t>(event.kind == 1 ? 1 : 0), event.a, event.b});
            return;
        case 2:
        case 3: {
            const bool play = event.kind == 2;
            const std::string& name = lift.sound(static_cast<std::int16_t>(event.a));
            out << lift_text(id) << ": " << (play ? "play 0020f990 " : "stop 0020eba0 ") << "+"
                << LiftHex{static_cast<std::uint32_t>(event.a)} << " '" << name
                << "' -> 004ffb50 at frame " << frame << "\n";
            if (context.lift_sound) context.lift_sound(name, id, play);
            return;
        }
        case 4:
            move_object(context, id, m);
            // The object moves on every such event; only the trace line is thinned out. Here a is
            // the arrival value, and 1 also selects the endpoint wording.
            if (pose_traced(event.a, frame)) {
                out << lift_text(id) << (event.a == 1 ? " endpoint (vt+ac)" : " pose (vt+94)")
                    << " at ";
                trace_position(out, m);
                out << " at frame " << frame << "\n";
            }
            return;
        case 5:
            // The caller says through forward_handled that it has dealt with the forwarded
            // message; otherwise the event is an error rather than being dropped.
            if (forward_handled) return;
            throw std::runtime_error(lift_text(id) +
                                     ": 00214640 forwards a message to the PathedGOBJ receiver "
                                     "00219070 (not hosted)");
        case 6:
        case 7: {
            // A null map and a lift missing from it raise the same out_of_range, so callers can't
            // tell them apart by type or text.
            if (context.recipient_boxes == nullptr) throw std::out_of_range("invalid map<K, T> key");
            const auto boxes = context.recipient_boxes->find(id);
            if (boxes == context.recipient_boxes->end()) {
                throw std::out_of_range("invalid map<K, T> key");
            }
            // event.a indexes this lift's own box list; at() throws when it is out of range, and a
            // negative value becomes a huge index and throws as well.
            const std::uint32_t box = boxes->second.at(static_cast<std::size_t>(event.a));
            const std::int32_t value = event.kind == 6 ? 1 : 0;
            // The player's boxes are offered the change first. Only when that callback is empty or
            // returns false is other_boxes searched, and a box found in neither is an error.
            const bool player_box =
                context.set_player_box && context.set_player_box(box, value);
            if (!player_box) {
                std::uint8_t* slot = nullptr;
                if (context.other_boxes != nullptr) {
                    const auto other = context.other_boxes->find(box);
                    if (other != context.other_boxes->end()) slot = &other->second;
                }
                if (slot == nullptr) {
                    throw std::runtime_error(lift_text(id) + ": recipient box " +
                                             std::to_string(box) + " is not hosted");
                }
                *slot = static_cast<std::uint8_t>(value);
            }
            out << lift_text(id) << ": recipient box " << box
                << (event.kind == 6 ? " vt+64 (0016fd00, +2c = 1)" : " vt+68 (0016fbe0, +2c = 0)")
                << " at frame " << frame << "\n";
            return;
        }
        case 8:
            floor_chooser(context, id, lift, event, frame);
            return;
        case 9: {
            // b tells whether the local player is the source. The local queue takes
            // context.local_player, while the LAN message below takes the key from
            // local_player_key; without a source both are 0.
            const std::uint64_t source = event.b != 0 ? context.local_player : 0;
            context.queues->lift_triggers.push_back(
                LiftTrigger{id, 1, static_cast<std::uint32_t>(event.a), 0, source, 0});
            out << lift_text(id) << ": 00214aa0 posts GOBJTriggerEventMsg 1 (floor " << event.a
                << ") at frame " << frame << "\n";
            if (context.lan != nullptr && lan_byte(*context.lan, WorldLanCore::kRelayByte) != 0) {
                const std::uint32_t key = event.b != 0 ? local_player_key(*context.lan) : 0;
                send_trigger(*context.lan, id, 1, static_cast<std::uint32_t>(event.a), 0, key,
                             0x1ffff);
                out << "LAN (133lt4): lift " << id << ": 00214aa0's trigger (floor " << event.a
                    << ") sent to every client (byte +20 5)\n";
            }
            return;
        }
        case 10: {
            const auto target = static_cast<std::uint32_t>(event.c);
            if (!is_pathed_id(context.pathed_ids, target) || context.path_world == nullptr) {
                throw std::runtime_error(lift_text(id) + ": door trigger to " +
                                         std::to_string(target) + ", not a PathedGOBJ");
            }
            // a and b only shape the trace line; the message posted is the same for extras and
            // links.
            context.path_world->post(target, ObjectMessage{0, 0, -1, 0, 0});
            out << lift_text(id) << ": "
                << (event.a != 0 ? "00214310 triggers door extra " : "00214470 triggers link ")
                << target << " (#" << event.b << ") at frame " << frame << "\n";
            return;
        }
        case 11: {
            const auto door = static_cast<std::uint32_t>(event.c);
            PathMatrix* carried = nullptr;
            if (context.carried != nullptr) {
                const auto found = context.carried->find(door);
                if (found != context.carried->end()) carried = &found->second;
            }
            // Three outcomes in order: a door with an entry in carried has its placement stored
            // and is moved at once, a pathed door gets a new carried root in the path world, and
            // anything else throws. The stored placement is what lift_door later reports for that
            // door.
            if (carried != nullptr) {
                *carried = lift_placement_of(m);
                move_object(context, door, m);
            } else if (is_pathed_id(context.pathed_ids, door) && context.path_world != nullptr) {
                context.path_world->set_carried_root(door, m);
            } else {
                throw std::runtime_error(lift_text(id) + ": 00218200 carries its link " +
                                         std::to_string(door) +
                                         ", not a PathedGOBJ (its vt+94 / 004d9360 handling is "
                                         "not hosted)");
            }
            if (pose_traced(event.b, frame)) {
                out << lift_text(id) << ": 00218200 carries link " << door
                    << (event.b == 1 ? " (004d9360)" : " (vt+94)") << " to ";
                trace_position(out, m);
                out << " at frame " << frame << "\n";
            }
            return;
        }
        case 12:
            if (context.lan == nullptr) {
                throw std::runtime_error(lift_text(id) +
                                         ": a network floor lock (002155f0) outside a LAN game");
            }
            host_slot(context.lan->send_lock_elevator, "WorldLanCore", "send_lock_elevator",
                      0x002155f0u)(id, event.a, event.b != 0);
            out << "LAN (133lt4): lift " << id << " floor " << event.a
                << (event.b != 0 ? " locked" : " unlocked")
                << " (002155f0 / 00215530): cNetLockElevatorMsg sent to every client at frame "
                << frame << "\n";
            return;
        case 13: {
            if (context.lan == nullptr) {
                throw std::runtime_error(lift_text(id) +
                                         ": a network re-send (00214640) outside a LAN game");
            }
            // c names the agent. When it is the local player's id it is replaced by the network
            // key; other values are sent as they are.
            std::uint32_t key = static_cast<std::uint32_t>(event.c);
            // Narrowing to 32 bits before widening stops sign extension: a c of -1 compares as
            // 0xffffffff, not as 64 set bits.
            if (static_cast<std::uint64_t>(static_cast<std::uint32_t>(event.c)) ==
                context.local_player) {
                key = local_player_key(*context.lan);
            }
            send_trigger(*context.lan, id, static_cast<std::int16_t>(event.b),
                         static_cast<std::uint32_t>(event.a), static_cast<std::uint32_t>(event.d),
                         key, 0x1ffff);
            out << "LAN (133lt4): lift " << id << " re-sends trigger " << event.b << " (floor "
                << event.a << ", agent 0x" << LiftHex{key}
                << ") to every client (00214640, byte +20 4) at frame " << frame << "\n";
            return;
        }
        case 14: {
            if (context.lan == nullptr || lan_byte(*context.lan, WorldLanCore::kRelayByte) == 0) {
                out << lift_text(id) << ": 00214920 hands agent " << event.c
                    << "'s trigger to 003fb020 (solo: nothing) at frame " << frame << "\n";
                return;
            }
            const auto key = static_cast<std::uint32_t>(event.c);
            // An owner exists when a remote player's client number plus 1 equals the key's top
            // byte. A key of 0 skips the search and goes to every client.
            bool owner = false;
            if (key != 0 && context.remote_players != nullptr) {
                owner = std::any_of(context.remote_players->begin(), context.remote_players->end(),
                                    [key](const RemotePlayerRecord& player) {
                                        return static_cast<std::uint32_t>(player.client + 1) ==
                                               (key >> 24);
                                    });
            }
            // For key 0x03000005 the top byte is 3, so client 2 is the owner and the route is
            // 0x10000 + 3 - 1 = 0x10002. Without an owner it is 0xffff.
            const std::uint32_t route = owner ? 0x10000u + ((key >> 24) & 0x7fu) - 1u : 0xffffu;
            send_trigger(*context.lan, id, 1, 0xffffffffu, 0, key, route);
            out << "LAN (133lt4): lift " << id << ": 00214920 sends agent 0x" << LiftHex{key}
                << "'s trigger (+24 1, +28 -1) to " << (owner ? "its owner" : "every client")
                << " at frame " << frame << "\n";
            return;
        }
        case 15: {
            if (context.combat == nullptr || !context.combat->move_rider) {
                throw std::runtime_error(lift_text(id) +
                                         ": 00218200 carries a rider without the hosted backpacks");
            }
            const auto rider = static_cast<std::uint32_t>(event.c);
            context.combat->move_rider(rider, event.b == 1, m);
            if (pose_traced(event.b, frame)) {
                out << lift_text(id) << ": 00218200 carries rider 0x" << LiftHex{rider}
                    << (event.b == 1 ? " (004d9360 mode 3 -> 00254600)" : " (vt+a8 00256670)")
                    << " by ";
                trace_position(out, m);
                out << " at frame " << frame << "\n";
            }
            return;
        }
        default:
            return;  // kinds above 15 mean nothing here
    }
}

}  // namespace

bool is_pathed_id(const std::vector<std::uint32_t>* pathed_ids, std::uint32_t id) {
    return pathed_ids != nullptr &&
           std::find(pathed_ids->begin(), pathed_ids->end(), id) != pathed_ids->end();
}

void apply_lift_effects(LiftEffectsContext& context, std::uint32_t lift_id, ElevatorGOBJ& lift,
                        bool forward_handled) {
    // With nothing queued the context isn't read, so trace and frame may be unset.
    if (lift.events().empty()) return;
    // Moved out first: a failing event loses the rest, and events the
    // handlers make land in the lift's fresh list.
    const std::vector<LiftEvent> events = std::move(lift.events());
    // Makes the list certain to be empty before any handler can add to it; this must stay ahead of
    // the loop, or new events would be wiped.
    lift.events().clear();
    for (const LiftEvent& event : events) apply_event(context, lift_id, lift, event, forward_handled);
}

// Builds the door in layers: the record's pose first, then the live motion's, then the carried
// placement. A returned door always has present set, because an id without a record throws.
LiftDoor lift_door(LiftEffectsContext& context, std::uint32_t id) {
    const PopulationObject* record = nullptr;
    if (context.population != nullptr) {
        for (const PopulationObject& object : *context.population) {
            if (object.id == id) {
                record = &object;
                break;
            }
        }
    }
    if (record == nullptr) {
        throw std::runtime_error("Lift door " + std::to_string(id) +
                                 ": 0040c480 resolves it to no level object (a null +7c / +f0 "
                                 "entry)");
    }
    LiftDoor door;
    door.present = true;
    door.kind = static_cast<std::int32_t>(record->kind);
    door.has_state = true;
    // Stays 0 unless a path receiver is found below, while the count always comes from the
    // record's path points and may be 0.
    door.state = 0;
    door.state_count = static_cast<std::int32_t>(record->path_points.size());
    // Spreads the 3 by 3 basis over a 4 by 4 matrix: row 1, column 2 goes from basis[5] to
    // matrix[6]. The fourth column becomes 0, 0, 0, 1.
    const auto fill = [&door](const std::array<float, 9>& basis, float x, float y, float z) {
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) door.matrix[row * 4 + col] = basis[row * 3 + col];
            door.matrix[row * 4 + 3] = 0.0f;
        }
        door.matrix[12] = x;
        door.matrix[13] = y;
        door.matrix[14] = z;
        door.matrix[15] = 1.0f;
    };
    fill(record->basis, record->position.x, record->position.y, record->position.z);
    if (record->kind == 2 && context.path_world != nullptr) {
        if (PathMotion* motion = context.path_world->find_receiver(id)) {
            motion->sync();
            door.state = motion->current_waypoint();
            fill(motion->basis(), motion->position()[0], motion->position()[1],
                 motion->position()[2]);
        }
    }
    if (context.carried != nullptr) {
        const auto carried = context.carried->find(id);
        // Replaces only the matrix; the state taken from the motion stays.
        if (carried != context.carried->end()) door.matrix = carried->second;
    }
    return door;
}

}  // namespace tovik::play
