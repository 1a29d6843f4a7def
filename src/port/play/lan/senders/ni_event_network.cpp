/*
 * Ties scripted event objects to the network in both directions. Local play modes, camera switches
 * and beam hits leave through callbacks on the NI event host; received ones come in through
 * receivers on the LAN core or through the queues of the network event step. Beams and sightings
 * take a longer path: they are queued on the world with a script ID and a generation, and the
 * host's handlers later turn that pair back into an actor for the scripts. The two classes clear
 * in their destructors what their constructors installed.
 */
#include "ni_event_network.h"

#include "peer_message_rejected.h"

#include <iostream>

#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "mission_script_host.h"
#include "received_world_messages.h"
#include "ni_event_world.h"
#include "world_message_routing.h"
#include "lan_net_engine_objects.h"
#include "lan_net_typed_receives.h"

namespace tovik::play::netbind {

void network_ni_event_host(NiEventWorldHost& host, lan::LanNetCore& core,
                           std::function<std::uint32_t(std::uint64_t actor)> key_of_actor,
                           std::ostream& out) {
    // The networked mark and the authority are set once here. The authority is a copy of the
    // session host byte, so a later change of that byte does not reach it.
    host.networked = true;
    // The session host drives the objects.
    host.default_authority = core.memory.read(WorldLanCore::kSessionHostByte, 1) != 0;
    // The callbacks below keep these plain pointers, so the core and the output must outlive the
    // host and whatever is built from it.
    lan::LanNetCore* lan = &core;
    std::ostream* o = &out;
    host.play_announce = [lan, o](std::uint32_t id, std::uint32_t mode) {
        // Before the game's network is up (a level's autoplay) nothing goes.
        if (!lan->typed_receives().send_ni_shuttle(id, static_cast<std::int32_t>(mode))) return;
        *o << "LAN (port-only): 0023fb30 NI event object 0x" << lan::hex8_text(id) << " play mode " << mode
           << " announced to every client\n";
    };
    // After a camera action the session host tells every client the
    // camera's state (its camera receiver reads the byte as "activated").
    host.camera_notice = [lan, o](std::uint32_t id, bool deactivate) {
        // The flag is turned round for the wire: deactivate true is sent as 0, false as 1. When
        // the send reports that nothing went out, no line is written either.
        if (!lan->typed_receives().send_host_switch(id, deactivate ? 0 : 1)) return;
        *o << "LAN (port-only): 0023f920 NI event camera 0x" << lan::hex8_text(id)
           << (deactivate ? " deactivated" : " activated") << ", told to every client\n";
    };
    // The session host decides a beam's hit: a joiner's beam that crossed a
    // player is sent there with that player's key. A player without a key
    // (its human not yet bound) has nothing the host could name.
    host.beam_host_route = [lan, o, key_of = std::move(key_of_actor)](std::uint32_t id,
                                                                      std::uint64_t actor) {
        // An unset lookup counts as no key, so the beam is logged and dropped instead of calling
        // an empty function.
        const std::uint32_t key = key_of ? key_of(actor) : 0;
        // The key is sent as a signed number, so one above 0x7FFFFFFF would turn negative:
        // 0x80000000 would become the lowest 32-bit value. Such a key is treated like a missing
        // one.
        if (key == 0 || key > 0x7FFFFFFFu) {
            *o << "LAN (port-only): 003c9420 NI event beam 0x" << lan::hex8_text(id) << " crossed actor "
               << actor << ", which has no LAN key: not sent to the host\n";
            return;
        }
        // The player's key goes first and the beam object's ID second.
        lan::send_beam(*lan, static_cast<std::int32_t>(key), id);
        *o << "LAN (port-only): 003c9420 NI event beam 0x" << lan::hex8_text(id)
           << " crossed player key 0x" << lan::hex8_text(key) << ": sent to the host\n";
    };
}

namespace {

// The queue's words of a script ID that may be absent.
constexpr std::uint64_t kNoScriptId = ~std::uint64_t{0};

// Gives the actor's current handle only while its generation is the one the message named. If the
// message says 3 and the script ID now belongs to generation 4, the answer is an empty handle, so
// the scripts never get a newer actor in the old one's place.
RuntimeObjectHandle named_actor(const MissionScriptHost& scripts, std::uint64_t id, std::uint64_t generation) {
    // The mark for an absent ID is 64 bits of ones, which no widened 32-bit ID can equal: even
    // 0xFFFFFFFF stays distinct. The test must come before the cast below, which would cut the
    // mark down to an ordinary-looking ID.
    if (id == kNoScriptId || generation == 0) return {};
    const RuntimeObjectHandle handle = scripts.projected_actor_handle(static_cast<std::uint32_t>(id));
    return handle.generation == generation ? handle : RuntimeObjectHandle{};
}

}  // namespace

void network_ni_event_scripts(NiEventWorldHost& host, MissionScriptHost& scripts) {
    MissionScriptHost* s = &scripts;
    // The target, the second argument, is ignored: the actor is found from the script ID and
    // generation alone. The lookup happens at delivery, not when the message was queued, so an
    // actor replaced in between is noticed.
    host.remote_beam_hit_handler = [s](std::uint32_t id, std::uint64_t, std::uint64_t script_id,
                                       std::uint64_t generation) {
        return s->deliver_beam(id, named_actor(*s, script_id, generation));
    };
    host.remote_seen_handler = [s](std::uint32_t id, std::uint64_t, std::uint64_t script_id,
                                   std::uint64_t generation) {
        return s->deliver_human_seen(id, named_actor(*s, script_id, generation));
    };
}

// The queues hold a plain pointer to the world, so this object must go before the world does.
NiEventReceivedNotices::NiEventReceivedNotices(ReceivedWorldMessages& messages, NiEventWorld& world)
    : messages_(messages) {
    NiEventWorld* w = &world;
    messages.ni_events = w;
    messages.queue_beam = [w](std::uint32_t object, std::uint64_t target, std::optional<std::uint32_t> id,
                              std::uint64_t generation) {
        // An absent script ID is widened to the all-ones mark that named_actor tests for. The
        // generation goes along unchanged.
        w->queue_remote_beam_hit(object, target, id ? *id : kNoScriptId, generation);
    };
    messages.queue_human_seen = [w](std::uint32_t object, std::uint64_t target, std::optional<std::uint32_t> id,
                                    std::uint64_t generation) {
        w->queue_remote_human_seen(object, target, id ? *id : kNoScriptId, generation);
    };
}

NiEventReceivedNotices::~NiEventReceivedNotices() {
    // All three members are cleared together, because each of them points to the same world.
    messages_.ni_events = nullptr;
    messages_.queue_beam = nullptr;
    messages_.queue_human_seen = nullptr;
}

NiEventNetworkReceivers::NiEventNetworkReceivers(lan::LanNetCore& core,
                                                 std::unique_ptr<NiEventWorld>& world,
                                                 std::ostream& out)
    : core_(core) {
    // The receivers keep the address of the slot, not of the world in it. Each message therefore
    // reaches the world that is there at that moment, and an empty slot counts as having no such
    // object.
    std::unique_ptr<NiEventWorld>* slot = &world;
    std::ostream* o = &out;
    core.run_load_transaction([&core, slot, o] {
        // A value for an object this level does not have changes nothing.
        core.engine_objects().ni_shuttle_receiver = [slot, o](std::uint32_t id, std::uint32_t mode) {
            // `applied` stays false for an empty slot or an unknown object, which is only logged.
            // An exception from the object is different: it becomes a rejection of the peer's
            // message that carries the reason.
            bool applied = false;
            try {
                applied = *slot && (*slot)->apply_remote_play_mode(id, mode);
            } catch (const std::exception& e) {
                throw lan::PeerMessageRejected(std::string("unhosted(0x0023f9a0): an NI shuttle message the NI event "
                                                           "object refused (") + e.what() + ")");
            }
            *o << "LAN (port-only): 0023f9a0 NI event object 0x" << lan::hex8_text(id) << " takes play mode "
               << mode << " from the network: " << (applied ? "queued" : "no such object here") << "\n";
        };
        core.engine_objects().ni_event_camera_receiver = [slot, o](std::uint32_t id, bool activate) {
            bool applied = false;
            try {
                // The message says activate while camera_action takes deactivate, hence the
                // negation.
                applied = *slot && (*slot)->camera_action(id, !activate, true);
            } catch (const std::exception& e) {
                throw lan::PeerMessageRejected(std::string("unhosted(0x0023f680): an NI camera message the NI event "
                                                           "object refused (") + e.what() + ")");
            }
            *o << "LAN (port-only): 0023f680 NI event camera 0x" << lan::hex8_text(id)
               << (activate ? " activated" : " deactivated") << " from the network: "
               << (applied ? "taken" : "no live camera here") << "\n";
        };
    });
}

// Both receivers go in one transaction, as they came. Its failure is written to the error stream,
// since an exception must not leave a destructor.
NiEventNetworkReceivers::~NiEventNetworkReceivers() {
    try {
        core_.run_load_transaction([this] {
            core_.engine_objects().ni_shuttle_receiver = nullptr;
            core_.engine_objects().ni_event_camera_receiver = nullptr;
        });
    } catch (const std::exception& e) {
        std::cerr << "NI event network teardown: " << e.what() << "\n";
    }
}

}  // namespace tovik::play::netbind
