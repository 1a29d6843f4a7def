/*
 * Carries player, box, lift and trigger events between the LAN core and the play world, in both
 * directions. To receive, pump_world_messages builds a ClientWorldPump for the call, which takes
 * five kinds of record from the core, one kind after another, and picks the receiver of each
 * record by its key or id. A record whose effect throws a std::exception is lost alone, while a
 * context without core or output raises before any record is taken. To send, send_player_respawn
 * and send_player_checkpoint first apply the event to the remote player's human placed here, if
 * there is one, and then tell the clients. Actor index 0 stands for the local player throughout.
 */
#include "client_world_messages.h"

#include <ios>
#include <sstream>
#include <stdexcept>
#include <string>

#include "elevator.h"
#include "host_slot.h"
#include "hotbox_registry.h"
#include "interact_triggers.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_world_receives_takes.h"
#include "mission_script_host.h"
#include "path_world.h"
#include "lan_net_object_manager.h"
#include "lan_net_world_receives.h"

namespace tovik::play {

namespace {

constexpr const char* kClientWorldActors = "WorldActors";
// Address, in the core's memory, of one byte that trigger_message reads; any nonzero value counts
// as this console being the session host.
constexpr std::uint32_t kClientSessionHostByte = 0x005721C0;
// Address of a routine, not of data: send_player_respawn calls it through the core with a single
// zero argument and uses the result as the notice's stamp.
constexpr std::uint32_t kNetworkClock = 0x0042B1A0;

struct WorldHex {
    std::uint32_t value;
};

// Puts the stream back to decimal after the value, because the ids and frame numbers later in the
// same line are meant to be decimal. No prefix is written: 31 prints as 1f, and the callers put
// the 0x in front.
std::ostream& operator<<(std::ostream& out, WorldHex hex) {
    return out << std::hex << hex.value << std::dec;
}

// One record's line: composed whole and written once, so a record that
// stops the frame leaves no half line.
class RecordLine {
public:
    explicit RecordLine(std::ostream& out) : out_(out) {}
    template <class T>
    RecordLine& operator<<(const T& value) {
        text_ << value;
        return *this;
    }
    // Has to be called once for each line. Without it the collected text is lost with the object,
    // and a second call would write the whole text again, since text_ is not cleared. The suffix
    // must bring the line's newline.
    void finish(const char* suffix) {
        text_ << suffix;
        out_ << text_.str();
    }

private:
    std::ostream& out_;
    std::ostringstream text_;
};

// Each record of one kind in turn. A record whose effect fails here (a
// value this console cannot take, which another console sent) is that
// console's to answer for: it is dropped with a line naming the sender, and
// the records after it, and the level, go on. Each record's line is
// composed whole, so a dropped one leaves no half line.
template <class Record, class Apply>
void each_received(std::ostream& out, const char* what, const std::vector<Record>& records,
                   const Apply& apply) {
    for (const Record& record : records) {
        try {
            // Nothing is rolled back on a throw: what the record changed before it failed stays
            // changed, so an effect should make its checks before it alters the world.
            apply(record);
        } catch (const std::exception& e) {
            out << "LAN (133lt4): dropped a received " << what << " from client " << record.client << ": "
                << e.what() << "\n";
        }
    }
}

// The actor of a remote player's human here: its slot holds the key and a
// figure whose actor is not deleted.
std::optional<std::uint64_t> remote_human_actor(ClientWorldContext& c, std::uint32_t key) {
    if (key == 0) return std::nullopt;
    const RemotePlayerRecord* slot = remote_slot_of_key(c.remotes, key);
    // The lookup matches the client part of the key alone, so the whole key is compared here. With
    // a slot holding 0x02000005, the key 0x02000009 finds the same slot and is turned away by this
    // test.
    if (slot == nullptr || slot->removed || slot->key != key || !slot->actor) return std::nullopt;
    // Tested only once a slot has matched, so a context without actors raises just for a key that
    // needs them.
    if (c.actors == nullptr)
        throw std::runtime_error("LAN (133lt4): a remote player's human needs the actors");
    if (host_slot(c.actors->deleted, kClientWorldActors, "deleted")(*slot->actor))
        return std::nullopt;
    return slot->actor;
}

// Must run before a ClientWorldPump is built, because its constructor dereferences both of these
// pointers.
void require_client_world(const ClientWorldContext& c) {
    if (c.core == nullptr || c.out == nullptr)
        throw std::runtime_error(
            "LAN (133lt4): the client world messages need the LAN core and the session's output");
}

// Lives for a single call of pump_world_messages and holds references to the context, the core and
// the output, so it must not be kept beyond them.
class ClientWorldPump {
public:
    ClientWorldPump(ClientWorldContext& c, std::uint32_t frame)
        : c_(c),
          core_(*c.core),
          out_(*c.out),
          frame_(frame),
          local_key_(core_.object_manager().local_player_key()) {}

    void hotbox_messages();
    void add_checkpoints();
    void respawns();
    void lift_locks();
    void trigger_messages();

private:
    void hotbox_message(const lan::RemoteHotbox& r);
    void add_checkpoint(const lan::RemoteAddCheckpoint& r);
    void respawn(const lan::RemoteRespawn& r);
    void lift_lock(const lan::RemoteLift& r);
    void trigger_message(const lan::RemoteTriggerEvent& r);

private:
    // Raises where a null actor table would be used. Called from a record's handler, the exception
    // ends in each_received, so the record is dropped and the pump goes on.
    WorldActors& actors() {
        if (c_.actors == nullptr)
            throw std::runtime_error("LAN (133lt4): a received world message needs the actors");
        return *c_.actors;
    }
    const RemotePlayerRecord* slot_of(std::uint32_t key) const {
        return remote_slot_of_key(c_.remotes, key);
    }
    // Without a mission host no node has a pose, so a received checkpoint is then dropped as not
    // hosted instead of raising.
    std::optional<MissionScriptHost::NodePose> placement(std::uint32_t node) const {
        if (c_.mission == nullptr) return std::nullopt;
        return c_.mission->node_pose(node);
    }
    // Turns the signed trigger fields back into the unsigned words they came from, so a value of
    // -1 is queued as 0xffffffff. The agent is 64 bits wide because it may be the local player's
    // handle as well as a LAN key.
    void queue_lift_trigger(const HotboxTrigger& trigger, std::uint64_t agent) {
        if (c_.queues == nullptr)
            throw std::runtime_error(
                "LAN (133lt4): a received lift trigger needs the world queues");
        c_.queues->lift_triggers.push_back(
            LiftTrigger{static_cast<std::uint32_t>(trigger.target), trigger.message,
                        static_cast<std::uint32_t>(trigger.value),
                        static_cast<std::uint32_t>(trigger.box_id), agent, 0});
    }
    bool is_lift(std::uint32_t id) const {
        return c_.lifts != nullptr && c_.lifts->find_lift(id) != nullptr;
    }
    // Gives the box's place in the registry's boxes, which is what boxes.at takes, and not the box
    // id that was looked up.
    std::optional<std::uint64_t> box_of(std::uint32_t id) const {
        if (c_.hotboxes == nullptr) return std::nullopt;
        return c_.hotboxes->find_box(static_cast<std::int32_t>(id));
    }

    ClientWorldContext& c_;
    lan::LanNetCore& core_;
    std::ostream& out_;
    std::uint32_t frame_;
    // Read once, so that all records of a pump are compared with the same key. It is initialised
    // through core_, which must stay declared before it.
    std::uint32_t local_key_;
};

void ClientWorldPump::hotbox_messages() {
    each_received(out_, "HotboxMsg", core_.world_receives().take_received_hotbox_messages(),
                  [this](const lan::RemoteHotbox& r) { hotbox_message(r); });
}

// Tries the target as the local player, then as a remote human placed here, and last as a box id.
// Each way out finishes the line, including the ones that drop the message.
void ClientWorldPump::hotbox_message(const lan::RemoteHotbox& r) {
    {
        RecordLine line(out_);
        line << "LAN (133lt4): 00170200 HotboxMsg " << r.hotbox_id << " (code " << r.code
             << ", +2c " << r.value_2c << ") to 0x" << WorldHex{r.target} << " occupant 0x"
             << WorldHex{r.occupant} << " from client " << r.client << " at frame " << frame_;
        const HotboxActorEvent message{static_cast<std::int32_t>(r.code), 0, r.hotbox_id};
        std::optional<std::uint64_t> actor;
        if (r.target == local_key_) {
            actor = 0;
        } else {
            actor = remote_human_actor(c_, r.target);
        }
        // Tests whether an actor was found, not its index: the local player is index 0 and must
        // pass here.
        if (actor) {
            host_slot(actors().queue_game_message, kClientWorldActors, "queue_game_message")(
                *actor, message, r.value_2c);
            line.finish(": queued to the player actor\n");
            return;
        }
        // A player key whose human is not placed here, or whose actor is deleted, also comes this
        // far and is looked up as a box id.
        const auto box = box_of(r.target);
        if (!box) {
            line.finish(": no hosted box (0040c540 finds none): dropped\n");
            return;
        }
        // A box message names the player in the box; one whose player this
        // console does not know (yet: the human's creation may come after
        // the box it walked into) has nobody to deliver for.
        if (r.occupant == 0 || slot_of(r.occupant) == nullptr) {
            line.finish(": its occupant is no remote player here: dropped\n");
            return;
        }
        // The occupant is registered with the mission scripts before the box message is queued,
        // and only when they do not hold it yet.
        if (c_.mission != nullptr && !c_.mission->remote_players.contains(r.occupant))
            c_.mission->register_remote_player(r.occupant);
        // Only the low byte of hotbox_id is handed to the box, so 0x104 would arrive as 4.
        host_slot(actors().queue_box_message, kClientWorldActors, "queue_box_message")(
            0, *box, static_cast<std::uint8_t>(r.hotbox_id), r.occupant);
        // The count is read after the message was queued, so the line shows the occupancy as the
        // call left it. The registry cannot be null here, since box_of found the box in it.
        line << ": queued to the box (+98 now " << c_.hotboxes->boxes.at(*box).occupancy << ")";
        line.finish("\n");
    }
}

void ClientWorldPump::add_checkpoints() {
    each_received(out_, "cAddCheckpointMsg", core_.world_receives().take_received_add_checkpoints(),
                  [this](const lan::RemoteAddCheckpoint& r) { add_checkpoint(r); });
}

// Needs a placed player and a hosted node, and settles both before the checkpoint hook is called;
// a record lacking either leaves its line and changes nothing.
void ClientWorldPump::add_checkpoint(const lan::RemoteAddCheckpoint& r) {
    {
        RecordLine line(out_);
        line << "LAN (133lt4): 0022e710 cAddCheckpointMsg for 0x" << WorldHex{r.key} << " node "
             << r.node << " \"" << r.name << "\" from client " << r.client << " at frame "
             << frame_;
        std::optional<std::uint64_t> actor;
        if (r.key == local_key_) {
            actor = 0;
        } else if (const RemotePlayerRecord* slot = slot_of(r.key);
                   slot != nullptr && !slot->removed && slot->actor) {
            actor = slot->actor;
        }
        if (!actor) {
            line.finish(": another player's human, not placed here: dropped\n");
            return;
        }
        // The node is the sender's choice: one this level does not host is
        // refused before the checkpoint changes.
        const auto pose = placement(r.node);
        if (!pose) {
            line.finish(": its node is not hosted here (0022e800): dropped\n");
            return;
        }
        host_slot(actors().add_checkpoint, kClientWorldActors, "add_checkpoint")(*actor, *pose,
                                                                                 r.name);
        if (*actor == 0) {
            line.finish(": MSGGAME_ADD_CHECKPOINT queued to the local player\n");
        } else {
            line << ": MSGGAME_ADD_CHECKPOINT queued to the remote human (actor " << *actor << ")";
            line.finish("\n");
        }
    }
}

void ClientWorldPump::respawns() {
    each_received(out_, "checkpoint notice", core_.world_receives().take_received_respawns(),
                  [this](const lan::RemoteRespawn& r) { respawn(r); });
}

// Acts only on a notice for a player the mission scripts have registered. A notice for the local
// player or for an unregistered key leaves its line and has no other effect.
void ClientWorldPump::respawn(const lan::RemoteRespawn& r) {
    // A respawn reaches its player through the ordered actor events.
    if (r.respawn) return;
    {
        RecordLine line(out_);
        line << "LAN (133lt4): 0022e4f0 MSGGAME_NOTIFY_CHECKPOINT for 0x" << WorldHex{r.key}
             << " from client " << r.client << " at frame " << frame_;
        if (r.key == local_key_) {
            line.finish(
                ": to the local player's controller (its own respawn already queued one; no "
                "network sender targets it)\n");
        } else if (c_.mission != nullptr && c_.mission->remote_players.contains(r.key)) {
            // Delivered before the line is finished, because the ending depends on the result. If
            // the delivery throws, this line is never written and the drop line of each_received
            // stands in its place.
            const bool handled = c_.mission->deliver_notify_checkpoint(r.key);
            line.finish(handled ? ": the remote player's controller: script handler\n"
                                : ": the remote player's controller: no script handler\n");
        } else {
            line.finish(": another player's controller here (no port state)\n");
        }
    }
}

void ClientWorldPump::lift_locks() {
    each_received(out_, "lift lock", core_.world_receives().take_received_lift_locks(),
                  [this](const lan::RemoteLift& r) { lift_lock(r); });
}

void ClientWorldPump::lift_lock(const lan::RemoteLift& r) {
    {
        RecordLine line(out_);
        line << "LAN (133lt4): 002115e0 lift " << r.lift << " floor " << r.floor
             << (r.locked ? " locked" : " unlocked") << " from client " << r.client << " at frame "
             << frame_;
        // A level without lifts and an unknown lift id are treated alike: the record ends with its
        // line and no lock changes.
        ElevatorGOBJ* lift = c_.lifts != nullptr ? c_.lifts->find_lift(r.lift) : nullptr;
        if (lift == nullptr) {
            line.finish(": no hosted lift (003fb4b0 finds none)\n");
            return;
        }
        // From the network: the lock is applied without announcing it again.
        if (r.locked) {
            lift->lock_floor(r.floor, true);
        } else {
            lift->unlock_floor(r.floor, true);
        }
        line.finish(": applied silently\n");
    }
}

void ClientWorldPump::trigger_messages() {
    each_received(out_, "GOBJTriggerEventMsg", core_.world_receives().take_received_trigger_messages(),
                  [this](const lan::RemoteTriggerEvent& r) { trigger_message(r); });
}

// The order of the cases decides the receiver. The agent is tested first, as the local player and
// then as a known remote player; only for other agents does the object choose between lift, pathed
// object and script NPC.
void ClientWorldPump::trigger_message(const lan::RemoteTriggerEvent& r) {
    const bool session_host = core_.memory.read(kClientSessionHostByte, 1) != 0;
    {
        // Goes straight to the output, not through RecordLine, so it is already complete when
        // delivery starts. If a step below throws, the drop line of each_received follows it.
        out_ << "LAN (133lt4): 00211700 GOBJTriggerEventMsg " << r.event << " (+28 " << r.value_28
             << ", +2c " << r.value_2c << ", +30 0x" << WorldHex{r.agent} << ") to " << r.object
             << " from client " << r.client << " at frame " << frame_ << "\n";
        HotboxTrigger trigger{0,
                              0,
                              static_cast<std::int32_t>(r.object),
                              r.event,
                              static_cast<std::int32_t>(r.value_28),
                              static_cast<std::int32_t>(r.value_2c)};
        // The +2c word is tried as a box id. When no box has that id, trigger.box keeps its 0, so
        // a 0 there does not prove that a box was found.
        if (const auto box = box_of(r.value_2c)) {
            trigger.box = *box;
            const Hotbox& record = c_.hotboxes->boxes.at(*box);
            // All four conditions must hold for the refusal. A console that is not the session
            // host lets the same trigger of a disabled box go on to its receiver.
            if (session_host && record.type == 8 && record.enabled == 0 && r.event == 4) {
                out_ << "LAN (133lt4): box " << record.id
                     << " is disabled: 001729b0 refuses the trigger\n";
                return;
            }
        }
        if (r.agent == local_key_) {
            if (is_lift(r.object)) {
                // The lift gets the local player's handle from the context as its agent, not the
                // LAN key that the record carries.
                queue_lift_trigger(trigger, c_.local_player);
            } else {
                host_slot(actors().send_trigger, kClientWorldActors, "send_trigger")(0, trigger);
            }
        } else if (r.agent != 0 && slot_of(r.agent) != nullptr) {
            // A remote player's trigger never reaches a lift from here: the
            // delivery treats it as that player's own.
            if (c_.interact == nullptr)
                throw std::runtime_error(
                    "LAN (133lt4): a remote player's trigger needs the interact hooks");
            // The case above matched the slot by client alone. The callee compares the whole key
            // and returns without effect if it differs, or if the slot is removed or has no actor.
            deliver_remote_gobj_trigger(*c_.interact, r.agent, trigger, frame_);
        } else if (is_lift(r.object)) {
            // A player of the sending console (one this console places no
            // human of) called the lift: the lift's scripts name it as one
            // of their remote players, as a box message's occupant is.
            if (c_.mission != nullptr && (r.agent >> 24) == static_cast<std::uint32_t>(r.client) + 1 &&
                !c_.mission->remote_players.contains(r.agent))
                c_.mission->register_remote_player(r.agent);
            // The registration above asks that the key's top byte be the sending client plus one:
            // 0x03000001 qualifies from client 2 but not from client 1. The trigger is queued for
            // the lift in either case.
            queue_lift_trigger(trigger, r.agent);
        } else if (c_.path_world != nullptr && is_pathed_id(c_.networked_pathed_ids, r.object)) {
            // The pathed object's scripts take a trigger from no one, the
            // player, an NPC or a box; any other agent the sender named is
            // refused here, before the object's queue holds it.
            if (c_.mission != nullptr && !c_.mission->trigger_agent_known(r.agent)) {
                out_ << "LAN (133lt4): the trigger to " << r.object << " from client " << r.client
                     << " names agent " << r.agent << ", neither an NPC nor a box here: dropped\n";
                return;
            }
            // Without a mission host the agent test above is skipped, and the message is posted
            // with whatever agent the record names.
            c_.path_world->post(r.object, ObjectMessage{0, r.event, -1, r.value_28, r.agent});
        } else if (!c_.script_npc_trigger) {
            // Only the mission scripts bring script NPCs; without them a
            // peer's trigger for an agent this console does not know is
            // dropped, not this console's level.
            out_ << "LAN (133lt4): the trigger to " << r.object << " names agent 0x"
                 << WorldHex{r.agent}
                 << ", neither a player, lift nor pathed object here and no script NPCs: dropped\n";
        } else {
            // Here the agent is looked up as a box id, unlike the earlier lookup of the +2c word,
            // so the last member is empty unless the agent itself is a box.
            c_.script_npc_trigger(ScriptNpcTrigger{r.object, r.event, r.value_28, r.value_2c,
                                                   r.agent, box_of(r.agent)});
        }
    }
}

}  // namespace

// A key with no live human here is still sent to the clients; only the local notice is left out.
// Failures are raised, so a normal return is true.
bool send_player_respawn(ClientWorldContext& c, std::optional<std::uint32_t> key) {
    require_client_world(c);
    std::uint32_t k = 0;
    if (key) {
        k = *key;
        if (const auto actor = remote_human_actor(c, k)) {
            const std::uint32_t clock[] = {0};
            // The clock is called only when there is a human to notify, just before its notice is
            // queued.
            const std::uint32_t stamp = c.core->call(c.core->memory, kNetworkClock, clock);
            host_slot(c.actors->queue_notice, kClientWorldActors, "queue_notice")(*actor, stamp);
        }
    } else {
        k = c.core->object_manager().local_player_key();
    }
    c.core->world_receives().send_respawn(k, 0);
    *c.out << "LAN (133lt4): 0022e1d0's MSGGAME_RESPAWN for player 0x" << WorldHex{k}
           << " sent to every client (byte +20 5)\n";
    return true;
}

bool send_player_checkpoint(ClientWorldContext& c, std::optional<std::uint32_t> key,
                            std::uint32_t node, const std::string& name) {
    require_client_world(c);
    std::uint32_t k = 0;
    if (key) {
        k = *key;
        if (const auto actor = remote_human_actor(c, k)) {
            const auto pose = c.mission != nullptr ? c.mission->node_pose(node) : std::nullopt;
            // Raised before anything is queued or sent, so no client hears of a checkpoint that
            // could not be applied here. The node is checked only when the player's human is
            // placed here; for the local player or an unplaced one it is sent as given.
            if (!pose) throw std::runtime_error("Script remote checkpoint on an unhosted node");
            host_slot(c.actors->add_checkpoint, kClientWorldActors, "add_checkpoint")(*actor, *pose,
                                                                                      name);
        }
    } else {
        k = c.core->object_manager().local_player_key();
    }
    c.core->world_receives().send_add_checkpoint(k, node, name);
    *c.out << "LAN (133lt4): cAddCheckpointMsg for player 0x" << WorldHex{k} << " (node " << node
           << ", \"" << name << "\") sent to every client (event byte 5)\n";
    return true;
}

// Each kind is finished before the next begins, whatever order the records arrived in, so a
// checkpoint is handed over before a notice for the same player. Taking the records happens
// outside the per-record catch: a throw there ends the pump and leaves the later kinds untouched.
void pump_world_messages(ClientWorldContext& context, std::uint32_t frame) {
    require_client_world(context);
    ClientWorldPump pump(context, frame);
    pump.hotbox_messages();
    pump.add_checkpoints();
    pump.respawns();
    pump.lift_locks();
    pump.trigger_messages();
}

}  // namespace tovik::play
