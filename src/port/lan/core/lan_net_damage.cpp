// The DamageMsg the play session sends to the object of a LAN key: built on
// the console stack as the console game builds it and posted to the target's
// block, which either queues it on this console (an object it owns) or sends
// it to the owner; the actor message dispatch tells the send which of the
// two happened.

#include "console_address.h"
#include "lan_net_core.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

#include <bit>
#include <string>
#include <utility>

namespace tovik::lan {
namespace {

constexpr std::uint32_t kDamageRoutine = 0x003CCB00;
constexpr std::uint32_t kDamageLocalPlayerBlock = 0x01D40000;
constexpr std::uint32_t kDamageSourceRecord = 0x01D43E00;
constexpr std::uint32_t kDamageDescriptor = 0x005716F0;
constexpr std::uint32_t kDamageClass = 0x004E08A0;
constexpr std::uint32_t kDamageFrame = 512;
constexpr std::uint32_t kDamageObjectBelowTop = 448;
constexpr std::uint32_t kConstructMessage = 0x003C9E30;
constexpr std::uint32_t kDestroyMessage = 0x003C9D60;
constexpr std::uint32_t kPostMessage = 0x003C9420;
constexpr std::uint32_t kDamageVirtual = 0x01D38F20;

}  // namespace

std::uint32_t LanHumans::message_target_block(std::uint32_t key) {
    std::uint32_t target = 0;
    if (key == core_.object_manager().local_player_key()) target = kDamageLocalPlayerBlock;
    for (const RemoteHuman& human : remote_humans)
        if (human.key == key) target = human.block;
    if (target == 0)
        if (const auto npc = core_.object_manager().npc_blocks.find(key); npc != core_.object_manager().npc_blocks.end()) target = npc->second;
    return target;
}

bool LanHumans::send_damage(const DamageSend& d) {
    std::uint32_t target = message_target_block(d.target_key);
    if (target == 0 && core_.object_manager().placed_object_lookup)
        if (const std::optional<PlacedObjectRecord> placed = core_.object_manager().placed_object_lookup(d.target_key))
            target = core_.object_manager().mirror_placed_object(d.target_key, *placed);
    if (target == 0)
        LanNetCore::throw_unhosted(kDamageRoutine,
                       "a DamageMsg to an object of no LAN key (0x" + hex8(d.target_key) + ")");

    core_.memory.write(kDamageSourceRecord + 0x0C, 4, d.source_key);
    const LanNetCore::StackFrame frame(core_, kDamageFrame);
    const std::uint32_t object = frame.top() - kDamageObjectBelowTop;
    // The flag lives only for this send; every way out clears it.
    struct ClearActive {
        std::uint8_t& active;
        ~ClearActive() { active = 0; }
    } clear{damage_send_active};
    damage_send_active = 1;
    damage_send_echoed = 0;

    const std::uint32_t construct[] = {object, kDamageDescriptor};
    core_.call(core_.memory, kConstructMessage, construct);
    core_.memory.write(object, 4, kDamageClass);
    core_.memory.write(object + 0x1C, 4, d.flags);
    core_.memory.write(object + 0x20, 1, d.kind);
    core_.memory.write(object + 0x24, 4, d.amount);
    core_.memory.write(object + 0x28, 4, kDamageSourceRecord);
    core_.memory.write(object + 0x2C, 1, d.a);
    core_.memory.write(object + 0x2D, 1, d.b);
    core_.memory.write(object + 0x2E, 1, d.c);
    const std::uint32_t post[] = {object, target, 0};
    core_.call(core_.memory, kPostMessage, post);
    core_.memory.write(object, 4, kDamageClass);
    const std::uint32_t destroy[] = {object, 0};
    core_.call(core_.memory, kDestroyMessage, destroy);
    return damage_send_echoed != 0;
}

std::uint32_t LanHumans::receive_damage_virtual(std::span<const std::uint32_t> args) {
    // Only the received DamageMsg's own call reaches here; any other caller
    // would pass other flags and expect the console's damage handling.
    if (arg(args, 4) != 0 || arg(args, 5) != 1 || arg(args, 6) != 0)
        LanNetCore::throw_unhosted(kDamageRoutine,
                       "a damage virtual +0x100 other than 004081e0's (t0 0, quiet 1, t2 0)");
    const std::uint32_t victim = arg(args, 0);
    const std::uint32_t attacker = arg(args, 1);
    ReceivedDamage d;
    d.target_key = core_.object_manager().key_of_block(victim);
    d.local_target = victim == kDamageLocalPlayerBlock;
    d.source_key = attacker != 0 ? core_.object_manager().key_of_block(attacker) : 0;
    // The source as it is now, so that the play can tell later whether the
    // object under the key is still the one that did the damage.
    const QueuedActorTarget source = core_.object_manager().resolve_target(d.source_key, attacker);
    d.source = StatsTarget{source.key, source.token, 0, source.stamp};
    d.source_remote_human = source.human_token != 0;
    // 004081e0 passes the message's +45 (the sender's hit zone) before its
    // +44 (the damage type), as every damage virtual takes them: read the
    // other way round, a round at a vest arrived as a body hit of another
    // type, and the owner's victim never lost its armour.
    d.category = static_cast<std::uint8_t>(arg(args, 2));
    d.type = static_cast<std::uint8_t>(arg(args, 3));
    d.amount = std::bit_cast<float>(arg(args, 7));
    received_damage.push_back(d);
    return 0;
}

std::vector<ReceivedDamage> LanHumans::take_received_damage_messages() {
    return std::exchange(received_damage, {});
}

}  // namespace tovik::lan
