// The console's posts to the global actor message list (0x005435c0 through
// 0x003ca0e0), sorted by class. The console's message loop would hand each
// to its target later; here each becomes a record of the core's queues and,
// for remote humans, an event of the ordered journal, so that the play
// session applies it in order. Most messages are released at once; generic
// object messages, net paths and NPC transfer notices stay alive until the
// receive pump clones and releases them.

#include "lan_net_core.h"
#include "lan_net_received.h"

#include "console_address.h"
#include "path_world.h"
#include "peer_message_rejected.h"
#include "lan_net_c_library.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"
#include "lan_net_typed_receives.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tovik::lan {
namespace {

// This and the next four addresses are not called here; they only name the console routine in a
// refusal.
constexpr std::uint32_t kPostRoutine = 0x003CA0E0;
constexpr std::uint32_t kNpcNotice = 0x001B3B60;
constexpr std::uint32_t kGeneratorRoutine = 0x00221610;
constexpr std::uint32_t kIntActionRoutine = 0x003E4F70;
constexpr std::uint32_t kLocomotionRoutine = 0x001A92A0;
// Compared with a message's target to tell the local player's block from the others.
constexpr std::uint32_t kDispatchLocalPlayer = 0x01D40000;
constexpr std::uint32_t kDispatchClock = 0x0042B1A0;
// This and the other constants ending in TypeWord are addresses in console memory. The word stored
// there is read at dispatch and compared with the first word of the message's type object.
constexpr std::uint32_t kNpcCopyClassWord = 0x0051F0A8;
constexpr std::uint32_t kDespawnTypeWord = 0x0051F068;
constexpr std::uint32_t kGeneratorDataTypeWord = 0x004A4A78;
constexpr std::uint32_t kGeneratorBaseTypeWord = 0x004A4A70;
constexpr std::uint32_t kGeneratorMessageTypeWord = 0x004A4A68;
constexpr std::uint32_t kRunNpcCopy = 0x003CACA0;
// How far ahead of this console's network time a received locomotion's
// stamp may lie. A garbled stamp far ahead would become the figure's newest
// stamp, and every true record after it would be taken for an older one and
// dropped, freezing the figure until the clock caught up. The consoles'
// clocks agree within a latency in a session, and a console whose clock is
// its frames' own drifts by seconds in a level, never by ten minutes.
constexpr std::int32_t kLocomotionStampLead = 600000;

// The first word of a message, its vtable address, selects the case. The fixed underlying type
// lets these values serve as case labels for the 32-bit word read from memory.
enum : std::uint32_t {
    kGenericObject = 0x004DCB90,
    kNetPath = 0x004DE510,
    kTransferNotice = 0x004E0EA0,
    kTransferNoticeToo = 0x004D9300,
    kLocalNpcCopy = 0x004DE4D0,
    kGeneratorSpawnClass = 0x004DE240,
    kGeneratorDespawnClass = 0x004DE260,
    kIntAction = 0x004E01E0,
    kDamage = 0x004E08A0,
    kGeneratorData = 0x004DB5E0,
    kGeneratorBase0 = 0x004DB660,
    kGeneratorBase1 = 0x004DB640,
    kGeneratorBase2 = 0x004DB620,
    kGeneratorMessage = 0x004DB600,
    kLocomotion = 0x004E0100,
};

}  // namespace

std::vector<GeneratorNotice> LanSystemMessages::take_generator_notices() {
    // The exchange leaves an empty queue behind, so a notice is handed out once; the two methods
    // below work the same way.
    return std::exchange(generator_notices, {});
}

std::vector<GeneratorSpawn> LanSystemMessages::take_generator_spawns() {
    return std::exchange(generator_spawns, {});
}

std::vector<GeneratorDespawn> LanSystemMessages::take_generator_despawns() {
    return std::exchange(generator_despawns, {});
}

// Sorts one list entry by its message's class. The entry holds the message at +4 and the target at
// +8. A case that ends in break has copied what it needs, and the message is released at the
// bottom; a case that returns 0 itself keeps the message alive, because its record still points to
// it. A throw skips the release at the bottom.
std::uint32_t LanSystemMessages::dispatch_queued_actor_message(LevelLoadMemory& m, std::uint32_t entry) {
    const std::uint32_t g = m.read(entry + 4, 4);
    const std::uint32_t h = m.read(entry + 8, 4);
    const std::uint32_t cls = m.read(g, 4);
    const std::uint32_t type_pointer = m.read(g + 4, 4);
    const std::uint32_t type = m.read(type_pointer, 4);
    // Read before the class is known, so the target must be readable for every message, even those
    // whose case ignores the key.
    const std::uint32_t key = m.read(h + 0x0C, 4);
    const auto word = [&](std::uint32_t offset) { return m.read(g + offset, 4); };
    const auto byte = [&](std::uint32_t offset) {
        return static_cast<std::uint8_t>(m.read(g + offset, 1));
    };
    // Draws the next sequence number and moves the journal's mark just past it: order 41 sets
    // next_world_message_order to 42. Generic objects, net paths, transfer notices and generator
    // notices take one; spawns and despawns do not.
    const auto take_order = [&] {
        const std::uint64_t order = next_message_sequence();
        core_.journal().next_world_message_order = order + 1;
        return order;
    };
    // The key alone is not enough: the block registered under it must be this very target, or a
    // stale object with the same key would pass.
    const auto registered_npc = [&] {
        const auto npc = core_.object_manager().npc_blocks.find(key);
        return npc != core_.object_manager().npc_blocks.end() && npc->second == h;
    };
    // The key of the registered generator whose block is the target.
    const auto generator_key = [&](const char* refusal,
                                   std::uint32_t routine) -> std::uint32_t {
        // The table is keyed the other way round, so this searches the values for the target's
        // address and returns the key it is registered under, not the one read from the target.
        const auto found = std::find_if(core_.object_manager().generator_blocks.begin(), core_.object_manager().generator_blocks.end(),
                                        [&](const auto& gen) { return gen.second == h; });
        if (found == core_.object_manager().generator_blocks.end()) LanNetCore::throw_unhosted(routine, refusal);
        return found->first;
    };
    const auto notice = [&](std::uint32_t generator, std::uint32_t object, std::uint8_t kind,
                            std::uint8_t flag_a, std::uint8_t flag_b, std::uint32_t value) {
        // An object of 0 gives key 0 without reading memory. Without a receiving client, the
        // sender is recorded as kNoSender.
        generator_notices.push_back(GeneratorNotice{core_.receiving_client.value_or(GeneratorNotice::kNoSender),
                                                    generator, object != 0 ? m.read(object + 0x0C, 4) : 0,
                                                    kind, flag_a, flag_b, value, object, h,
                                                    take_order()});
    };

    switch (cls) {
        case kGenericObject:
            // The final 0 fills the place where a transfer notice stores the token of its target.
            queued_console_messages.push_back(QueuedConsoleMessage{g, h, key, take_order(), 0});
            return 0;
        case kNetPath: {
            RemoteNetPath path;
            path.client = core_.path_message_sender;
            path.word14 = word(0x14);
            path.word2c = word(0x2C);
            path.word30 = word(0x30);
            path.flag = byte(0x34) != 0;
            path.word38 = word(0x38);
            path.word3c = word(0x3C);
            path.word40 = word(0x40);
            path.target = h;
            path.target_key = key;
            path.token = core_.object_manager().object_for_key(key);
            // The stamp source is optional; without one the stamp is 0.
            path.key_stamp = core_.object_manager().target_stamp_source ? core_.object_manager().target_stamp_source(key) : 0;
            // The record keeps the message's address, which is why this case returns without
            // releasing it.
            path.message = g;
            path.order = take_order();
            received_net_paths.push_back(path);
            return 0;
        }
        case kTransferNotice:
        case kTransferNoticeToo:
            if (!registered_npc()) {
                // Released here because the throw below never reaches the release at the bottom.
                release_received_message(g);
                LanNetCore::throw_unhosted(kNpcNotice, "a transfer notice to an object that is not an NPC block");
            }
            queued_console_messages.push_back(
                QueuedConsoleMessage{g, h, key, take_order(), core_.object_manager().object_for_key(key)});
            return 0;
        case kLocalNpcCopy: {
            if (!registered_npc())
                LanNetCore::throw_unhosted(kNpcNotice,
                               "a local cNetNPCMsgs copy to an object other than a registered NPC");
            if (type != m.read(kNpcCopyClassWord, 4))
                LanNetCore::throw_unhosted(kNpcNotice, "a local cNetNPCMsgs copy with a different message class");
            // The copy is run at once with the target first and the message second. Nothing is
            // queued, so the message can be released straight afterwards.
            const std::uint32_t run[] = {h, g};
            core_.call(m, kRunNpcCopy, run);
            break;
        }
        case kGeneratorSpawnClass: {
            GeneratorSpawn spawn;
            spawn.generator_key =
                generator_key("a spawn message to an object other than a generator", kPostRoutine);
            // The offsets are not contiguous: 0x4C is left out, so words[6] comes from 0x48 and
            // words[7] from 0x50. The loop runs over spawn.words, which must not be longer than
            // this table of twelve.
            constexpr std::uint32_t kOffsets[] = {0x30, 0x34, 0x38, 0x3C, 0x40, 0x44,
                                                  0x48, 0x50, 0x54, 0x58, 0x5C, 0x60};
            for (std::size_t i = 0; i < spawn.words.size(); ++i) spawn.words[i] = word(kOffsets[i]);
            generator_spawns.push_back(spawn);
            break;
        }
        case kGeneratorDespawnClass: {
            // Looked up before the type is checked, so a target that is no generator is refused
            // for that reason first.
            const std::uint32_t generator =
                generator_key("a despawn message to an object other than a generator", kPostRoutine);
            if (type != m.read(kDespawnTypeWord, 4))
                LanNetCore::throw_unhosted(kGeneratorRoutine,
                               "a message of vtable 0x004de260 whose type is not 0x0051f068");
            generator_despawns.push_back(GeneratorDespawn{generator, word(0x2C), word(0x30)});
            break;
        }
        case kIntAction: {
            const std::uint32_t action = word(0x24);
            const std::uint8_t kind = byte(0x28);
            if (action != 7 && action != 40 && action != 66)
                LanNetCore::throw_unhosted(kIntActionRoutine, "an unsupported cCharActionMsg_Int action");
            if (kind != 2)
                LanNetCore::throw_unhosted(kIntActionRoutine, "a cCharActionMsg_Int of kind other than 2");
            // The key comes from the tables of known blocks, not from the target's own memory. The
            // local player counts only while a local human is bound, and a later match replaces an
            // earlier one.
            std::optional<std::uint32_t> target_key;
            if (h == kDispatchLocalPlayer && core_.humans().local_human_bound) target_key = core_.object_manager().local_player_key();
            for (const RemoteHuman& human : core_.humans().remote_humans)
                if (human.block == h) target_key = human.key;
            for (const auto& [npc_key, block] : core_.object_manager().npc_blocks)
                if (block == h) target_key = npc_key;
            if (!target_key)
                LanNetCore::throw_unhosted(kIntActionRoutine, "an Int action to an object of no LAN key");
            // Action 66 becomes a death record with journal kind 15, while 7 and 40 become typed
            // actions with kind 13. Either way the same record goes both into the journal and into
            // a plain list.
            if (action == 66) {
                const DeathAction death{*target_key, h == kDispatchLocalPlayer, word(0x2C),
                                        core_.object_manager().resolve_target(*target_key, h)};
                RemoteHumanLifecycle event;
                event.kind = 15;
                event.death_action = death;
                core_.journal().append_journal_event(std::move(event));
                death_actions.push_back(death);
            } else {
                RemoteTypedCharAction r;
                r.target_key = *target_key;
                r.stamp = word(0x0C);
                r.client = core_.path_message_sender;
                r.class_word = kIntAction;
                r.action = static_cast<std::uint8_t>(action);
                r.kind = 2;
                r.words[0] = word(0x2C);
                r.target = core_.object_manager().resolve_target(*target_key, h);
                // Set before r is copied, so that the journal's copy and the listed one both carry
                // it.
                r.journaled = true;
                RemoteHumanLifecycle event;
                event.kind = 13;
                event.typed_action = r;
                core_.journal().append_journal_event(std::move(event));
                core_.typed_receives().received_typed_actions.push_back(r);
            }
            break;
        }
        case kDamage:
            // The send in progress learns that this console took its
            // message; a DamageMsg queued outside a send leaves no trace.
            if (core_.humans().damage_send_active != 0) core_.humans().damage_send_echoed = 1;
            break;
        case kGeneratorData: {
            const std::uint32_t generator = generator_key(
                "a GeneratorData Message to an object other than a generator", kPostRoutine);
            if (type != m.read(kGeneratorDataTypeWord, 4))
                LanNetCore::throw_unhosted(kGeneratorRoutine,
                               "a message of vtable 0x004db5e0 whose type is not 0x004a4a78");
            // The kind is the message's own byte here, not one derived from the class, and this is
            // the one notice with flag_b set.
            notice(generator, 0, byte(0x28), 0, 1, word(0x24));
            break;
        }
        case kGeneratorBase0:
        case kGeneratorBase1:
        case kGeneratorBase2:
        case kGeneratorMessage: {
            // The three base classes count as base whatever their type. A kGeneratorMessage does
            // so only if its type matches the base type word, and that word is read for this class
            // alone.
            const bool base = cls != kGeneratorMessage || type == m.read(kGeneratorBaseTypeWord, 4);
            if (base) {
                const std::uint32_t generator =
                    generator_key("GeneratorBase notice to a non-generator", kPostRoutine);
                // Kind 3 is left for a kGeneratorMessage of the base type.
                const std::uint8_t kind = cls == kGeneratorBase0   ? 0
                                          : cls == kGeneratorBase1 ? 1
                                          : cls == kGeneratorBase2 ? 2
                                                                   : 3;
                notice(generator, word(0x24), kind, 0, 0, 0);
            } else {
                const std::uint32_t generator =
                    generator_key("Generator Message to a non-generator", kPostRoutine);
                if (type != m.read(kGeneratorMessageTypeWord, 4))
                    LanNetCore::throw_unhosted(kGeneratorRoutine, "Generator Message with an unsupported name");
                // The same kind 3 as above, but flag_a now tells whether the byte at 0x28 is
                // exactly 1; a 2 gives 0.
                notice(generator, word(0x24), 3, byte(0x28) == 1 ? 1 : 0, 0, 0);
            }
            break;
        }
        case kLocomotion: {
            // A locomotion message to the local player is released without a record.
            if (h == kDispatchLocalPlayer) break;
            const auto human = std::find_if(core_.humans().remote_humans.begin(), core_.humans().remote_humans.end(),
                                            [&](const RemoteHuman& r) { return r.block == h; });
            if (human == core_.humans().remote_humans.end())
                LanNetCore::throw_unhosted(kPostRoutine,
                               "a locomotion message to an object other than the player or a "
                               "remote human");
            // A second table must know the block too; being listed as a remote human is not
            // enough.
            if (!core_.humans().remote_humans_by_object.contains(h))
                LanNetCore::throw_unhosted(kLocomotionRoutine,
                               "a remote locomotion target without its native human incarnation");
            RemoteLocomotion r;
            r.key = human->key;
            r.stamp = word(0x0C);
            r.network_time = host_call(core_, m, kDispatchClock, 0);
            // The unsigned difference read as signed survives a wrap of the clock: stamp 5 at time
            // 0xFFFFFFFB is 10 ahead. Stamp 700000 at time 50000 is 650000 ahead and refused,
            // while exactly 600000 still passes. An older stamp gives a negative lead and is let
            // through.
            if (const auto lead = static_cast<std::int32_t>(r.stamp - r.network_time);
                lead > kLocomotionStampLead) {
                // Released before the throw, but only if the message is on the heap's list of live
                // blocks.
                if (core_.c_library().heap_allocated.contains(g)) release_received_message(g);
                throw PeerMessageRejected("unhosted(0x" + hex8(kLocomotionRoutine) +
                                          "): a locomotion message for key 0x" + hex8(human->key) +
                                          " stamped " + std::to_string(lead) +
                                          " ahead of this console's network time");
            }
            // Reads the eight words from 0x30 to 0x4C; the two after them are kept apart as word50
            // and word54.
            for (std::uint32_t i = 0; i < 8; ++i) r.motion[i] = word(0x30 + 4 * i);
            r.word50 = word(0x50);
            r.word54 = word(0x54);
            const std::uint32_t object = word(0x58);
            r.object_key = object != 0 ? m.read(object + 0x0C, 4) : 0;
            r.incarnation = core_.object_manager().object_for_key(human->key);
            // Stored twice: in this list and, as event kind 2, in the ordered journal.
            locomotion_records.push_back(r);
            RemoteHumanLifecycle event;
            event.kind = 2;
            event.locomotion = r;
            core_.journal().append_journal_event(std::move(event));
            break;
        }
        default:
            // A class without a case stops here with its addresses in the text. A new case must
            // choose between break, which releases the message, and return 0, which keeps it for a
            // later reader.
            LanNetCore::throw_unhosted(kPostRoutine, "a queued actor message of vtable 0x" + hex8(cls) +
                                             ", type 0x" + hex8(type_pointer) + ", target 0x" +
                                             hex8(h));
    }
    release_received_message(g);
    return 0;
}

}  // namespace tovik::lan
