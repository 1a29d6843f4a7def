/*
 * Carries explosions both ways between the local explosion world and the LAN core. Outgoing, the
 * blast's source is turned into a network key and its centre into raw float bits; incoming, the
 * key is turned back into a local handle and the blast is run on the explosion world.
 * LanNetworkBlasts installs both directions and keeps the NetworkBlastWorld that their callbacks
 * point to, so the callbacks must be taken back before it goes.
 */
#include "network_blasts.h"

#include <bit>
#include <cmath>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "actor_world.h"
#include "actor_world_blast_objects.h"
#include "explosion.h"
#include "lan_actor_keys.h"
#include "lan_net_received.h"
#include "peer_message_rejected.h"
#include "level_lan_session.h"
#include "solo_actor_simulation.h"
#include "world_message_routing.h"
#include "lan_net_typed_receives.h"

namespace tovik::play::netbind {
namespace {

// The console's byte of a started network game.
constexpr std::uint32_t kBlastGameStartedByte = 0x005721D0;

// A nonzero byte counts as true. Both the started flag and the session host flag are read this way
// from the core's memory.
bool blast_console_byte(lan::LanNetCore& core, std::uint32_t address) {
    return core.memory.read(address, 1) != 0;
}

// The actor whose handle this is, when it is one of the world's.
std::optional<std::uint64_t> blast_actor_of_handle(const ActorWorld& world, std::uint64_t handle) {
    // A linear search over the actor slots, passing over deleted ones before their handle is read.
    // No match means that the source is not a live actor, and the sender then keeps the object's
    // own ID as the key.
    for (std::uint64_t actor = 0; actor < world.size(); ++actor)
        if (!world.deleted(actor) && world.actor(actor).handle() == handle) return actor;
    return std::nullopt;
}

}  // namespace

void send_network_blast(const NetworkBlastWorld& w, const BlastRequest& request) {
    // This test stands first, so a blast before the game's start is dropped quietly even when it
    // has no source.
    if (!blast_console_byte(*w.core, kBlastGameStartedByte)) return;
    if (!request.source) throw std::runtime_error("0021a200: network blast lacks its source GOBJ");
    // A placed object's ID is its key on every console; an actor's is the
    // key the network gave it.
    std::uint32_t key = static_cast<std::uint32_t>(request.source->who.object_id);
    if (const auto actor = blast_actor_of_handle(*w.world, request.source->who.handle)) {
        // An actor's key replaces the object ID chosen above. Key 0 means that the actor has none,
        // and sending it would give the other consoles no actor to find, so it throws.
        key = w.key_of_actor(*actor);
        if (key == 0)
            throw std::runtime_error("0021a200: blast actor has no live network identity");
    }
    // A request without its own centre explodes at the source's position.
    const BlastVector centre = request.centre.value_or(request.source->position);
    lan::BlastSend send;
    send.source_key = key;
    send.damage = static_cast<std::int32_t>(request.damage);
    // The coordinates travel as the bits of their floats, not as rounded numbers: 1.0f is sent as
    // 0x3F800000. The receiver reverses this with the same cast.
    for (std::size_t i = 0; i < send.position.size(); ++i)
        send.position[i] = std::bit_cast<std::uint32_t>(centre[i]);
    send.flag_a = request.explosion_kind;
    send.flag_b = request.skip_humans;
    static_cast<void>(w.core->typed_receives().send_blast(send));
    *w.out << "LAN: ID22 blast sent from 0x" << lan::hex8_text(key) << " damage " << send.damage
           << "\n";
}

void receive_network_blast(const NetworkBlastWorld& w, const lan::RemoteBlast& blast) {
    // Word 0 is the source's key, word 1 the damage and words 2 to 4 the centre's x, y and z as
    // float bits.
    const std::uint32_t key = blast.words[0];
    // A centre that is no point would fail the blast's arithmetic and end
    // this console's level: the peer's message is dropped instead.
    for (std::size_t i = 2; i < 5; ++i)
        if (!std::isfinite(std::bit_cast<float>(blast.words[i]))) {
            *w.out << "LAN: ID22 blast from 0x" << lan::hex8_text(key)
                   << " dropped: its centre is not a finite point\n";
            return;
        }
    // The constructor accepts the blast objects and the explosion world only together or not at
    // all, so this test also covers the uses of `objects` below.
    if (w.explosions == nullptr) {
        *w.out << "LAN (port-only): ID22 blast from 0x" << lan::hex8_text(key)
               << " dropped: the level has no combat, whose blasts these are\n";
        return;
    }
    std::optional<std::uint64_t> source;
    // Actors without a network key report 0, so a search for key 0 would pick the first of them.
    // Key 0 therefore skips the actors and is tried only as an object ID.
    if (key != 0) {
        for (std::uint64_t actor = 0; actor < w.world->size() && !source; ++actor)
            if (!w.world->deleted(actor) && w.world->traversable(actor) &&
                w.key_of_actor(actor) == key)
                source = w.world->actor(actor).handle();
    }
    // Actors come first, then placed objects, whose ID is their key. This mirrors the sender's
    // choice between the two kinds of key.
    if (!source) source = w.objects->object_by_id(static_cast<std::int32_t>(key));
    // A source this console does not have leaves nothing to blast.
    if (!source) return;
    BlastRequest request;
    request.source = w.objects->lookup_object(*source);
    request.damage = blast.words[1];
    // The message carries three coordinates; the fourth component is filled in here as 1.
    request.centre =
        BlastVector{std::bit_cast<float>(blast.words[2]), std::bit_cast<float>(blast.words[3]),
                    std::bit_cast<float>(blast.words[4]), 1.0f};
    request.explosion_kind = blast.flag_a;
    request.skip_humans = blast.flag_b;
    // The host flag is read again for each received blast and handed over before the blast runs.
    w.explosions->set_host(blast_console_byte(*w.core, WorldLanCore::kSessionHostByte));
    // The blast refuses what it cannot measure before it applies anything:
    // the message is then the sender's to answer for, not this level's end.
    BlastResult result;
    try {
        result = w.explosions->blast(request, true);
    } catch (const lan::PeerMessageRejected&) {
        // A rejection passes through as it is. Other standard exceptions are wrapped below into
        // the same type, with the sender's key and the reason, so a caller has one type to catch
        // for a refused message.
        throw;
    } catch (const std::exception& e) {
        throw lan::PeerMessageRejected("unhosted(0x002c6370): a cNetCreateBlastMsg from 0x" +
                                       lan::hex8_text(key) + " the blast refused (" + e.what() + ")");
    }
    *w.out << "LAN: ID22 blast from 0x" << lan::hex8_text(key) << " applied quietly, "
           << result.events.size() << " damage events\n";
}

// The parts are checked before anything is installed, so a refused construction leaves the core
// and the explosion world untouched. Sending is bound first, then receiving, and last the blasts
// that were already waiting are applied.
LanNetworkBlasts::LanNetworkBlasts(NetworkBlastWorld world) : world_(std::move(world)) {
    if (world_.core == nullptr || world_.world == nullptr ||
        (world_.objects == nullptr) != (world_.explosions == nullptr) || !world_.key_of_actor ||
        world_.out == nullptr)
        throw std::invalid_argument(
            "The LAN blasts need the core, the actor world, the blast objects with the explosion "
            "world (or neither), the actors' keys and the output");
    // The callbacks need the address of the member, not of the moved-from parameter. It stays
    // valid because the class cannot be copied, and the destructor clears both callbacks.
    const NetworkBlastWorld* w = &world_;
    if (world_.explosions != nullptr)
        world_.explosions->set_network(
            true, [w](const BlastRequest& request) { send_network_blast(*w, request); });
    lan::LanNetCore& core = *world_.core;
    core.run_load_transaction([&core, w] {
        core.typed_receives().blast_receiver = [w](const lan::RemoteBlast& blast) {
            receive_network_blast(*w, blast);
        };
    });
    // What came before the receiver was bound, in arrival order.
    std::vector<lan::RemoteBlast> waiting = std::exchange(core.typed_receives().received_blasts, {});
    // The exchange above emptied the core's list, so each waiting blast is handled once. A
    // rejected one is logged and the next still gets its turn; an exception leaving the
    // constructor would skip the destructor that takes the callbacks back.
    for (const lan::RemoteBlast& blast : waiting) {
        try {
            receive_network_blast(world_, blast);
        } catch (const lan::PeerMessageRejected& refusal) {
            *world_.out << "LAN: dropped a received blast: " << refusal.what() << "\n";
        }
    }
}

// Sending is switched off before the receiver is cleared. A failure of the transaction is only
// logged, since an exception that leaves a destructor ends the program.
LanNetworkBlasts::~LanNetworkBlasts() {
    if (world_.explosions != nullptr) world_.explosions->set_network(false, {});
    try {
        world_.core->run_load_transaction([this] { world_.core->typed_receives().blast_receiver = nullptr; });
    } catch (const std::exception& e) {
        std::cerr << "LAN blasts teardown: " << e.what() << "\n";
    }
}

std::unique_ptr<LanNetworkBlasts> lan_network_blasts(LevelLanSession& lan, ActorWorld& world,
                                                     ActorWorldBlastObjects* objects,
                                                     ExplosionWorld* explosions,
                                                     std::ostream& out) {
    NetworkBlastWorld w;
    w.core = &lan.core();
    w.world = &world;
    w.objects = objects;
    w.explosions = explosions;
    // The key lookup keeps a pointer into the session, so the session must outlive the returned
    // object.
    const LanActorKeys* keys = &lan.keys();
    w.key_of_actor = [keys](std::uint64_t actor) { return keys->lan_key_of_actor(actor); };
    w.out = &out;
    return std::make_unique<LanNetworkBlasts>(std::move(w));
}

}  // namespace tovik::play::netbind
