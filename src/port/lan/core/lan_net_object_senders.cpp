// The senders that hand the console game a message object instead of packed
// bytes: the object is built in a frame of the console stack by the
// console's base constructor, given its class word and fields, delivered by
// the console routine that packs it for the network (or tells a network
// object to enable or disable), then destroyed. The console decides from the
// object's routing byte where the packed message goes.

#include "lan_net_core.h"

#include "generator_net.h"
#include "lan_game_transport.h"
#include "message_list.h"
#include "lan_net_engine_objects.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_object_manager.h"
#include "lan_net_native_packs.h"

#include <bit>
#include <cmath>
#include <limits>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

// Turns events of the play (deaths, generator and NPC changes, timers, broken glass, objectives)
// into console messages. A sender first does its checks and finds the console block or key it
// addresses, then calls send_message_object with a shape, a lambda that writes the fields and a
// lambda that delivers. Delivery takes one of three ways: posting to a block, the console's own
// pack-and-send and switch routines, or packing into the same stack frame and sending the packet
// to a chosen client or to all. The senders share the core's console memory and the object
// manager's registries, so a generator, NPC or objective must be registered before a message about
// it is sent. Several senders throw while the load pump runs, and the caller has to defer them.
constexpr std::uint32_t kObjNetworkGame = 0x005721C8;
constexpr std::uint32_t kObjNetworkReady = 0x005721D0;
constexpr std::uint32_t kObjConstruct = 0x003C9E30;
constexpr std::uint32_t kObjDestroy = 0x003C9D60;
constexpr std::uint32_t kObjPackAndSend = 0x003FB020;
constexpr std::uint32_t kObjSendEnable = 0x003FF930;
constexpr std::uint32_t kObjSendDisable = 0x003FF650;
constexpr std::uint32_t kObjDestroyPath = 0x001606C0;
constexpr std::uint32_t kObjEveryClient = 0xFFFFFFFFu;
constexpr std::uint32_t kObjEnableDescriptor = 0x0055D4B8;
constexpr std::uint32_t kObjDisableDescriptor = 0x0055D498;
constexpr std::uint32_t kObjEnableClass = 0x004E0880;
constexpr std::uint32_t kObjDisableClass = 0x004E0860;
constexpr std::uint32_t kObjSendPacket = 0x003FAD50;
constexpr std::uint32_t kObjPostToBlock = 0x003C9420;
constexpr std::uint32_t kObjObjectOwner = 0x003FB340;
constexpr char kObjectiveGuard[] = "LAN objective access during background load pump; defer until stop_load_pump";

// Where the object lies in its frame and what it is built and destroyed as.
struct MessageObjectShape {
    // Bytes of console stack the message takes. The object starts at top - below_top, so {256,
    // 192} puts it 64 bytes above the lowered end and leaves 192 bytes for its fields and for any
    // cell or buffer a sender places after it.
    std::uint32_t frame;
    std::uint32_t below_top;
    std::uint32_t descriptor;
    // Class word while the fields are filled and the object is delivered. It can differ from
    // destroy_class, which replaces it just before the destructor runs: the death action is built
    // as 0x004E01E0 and destroyed as 0x004E0840.
    std::uint32_t build_class;
    std::uint32_t destroy_class;
    // Anything other than kObjDestroy here also changes the failure path: send_message_object then
    // destroys the object when its delivery throws.
    std::uint32_t destructor = kObjDestroy;
};

// Drops the routine's answer. A caller that needs the answer uses core.call, host_call or
// post_to_block instead.
void object_call(LanNetCore& core, std::uint32_t address, std::initializer_list<std::uint32_t> words) {
    const std::vector<std::uint32_t> args(words);
    core.call(core.memory, address, args);
}

// Builds the object, lets `fill` write its fields and `deliver` hand it on,
// then destroys it; the stack pointer comes back on every way out. An
// object with a destructor of its own (a net path, a local timer) is
// destroyed also when its delivery fails, since that destructor frees what
// the fields hold.
template <class Fill, class Deliver>
void send_message_object(LanNetCore& core, const MessageObjectShape& shape, Fill fill, Deliver deliver) {
    // Holds the stack space for the whole send. Addresses derived from the object, such as packet
    // buffers, are valid only until this function returns, so a deliver lambda must finish with
    // them before it ends.
    const LanNetCore::StackFrame frame(core, shape.frame);
    const std::uint32_t object = frame.top() - shape.below_top;
    object_call(core, kObjConstruct, {object, shape.descriptor});
    // Written after the base constructor has run, so that the message's own class word is the one
    // that stands when fill and deliver see the object.
    core.memory.write(object, 4, shape.build_class);
    fill(object);
    const auto destroy = [&] {
        core.memory.write(object, 4, shape.destroy_class);
        object_call(core, shape.destructor, {object, 0});
    };
    // Only deliver is covered. With the plain destructor an exception leaves the object
    // undestroyed and just the stack pointer is restored; with a destructor of its own the object
    // is destroyed first and the exception goes on. A fill that throws skips the destructor for
    // both kinds.
    if (shape.destructor != kObjDestroy) {
        try {
            deliver(object);
        } catch (...) {
            destroy();
            throw;
        }
    } else {
        deliver(object);
    }
    // Also reached when deliver returns early without sending, as the packing senders do on a
    // negative length or a missing clone.
    destroy();
}

// An objective's message or an NPC's net path goes to every other console:
// its delivery flags send to the broadcast destination, so that is every
// client as well as the owner destination (a broadcast destination of 0
// would send the session host's messages to itself alone).
void send_to_every_client(LanNetCore& core, std::uint32_t key, std::uint32_t object) {
    // Takes the object's network key, not its block, and passes every client for both
    // destinations. send_generator_data_to calls the same routine with 0 and one client instead.
    object_call(core, kObjPackAndSend, {key, object, kObjEveryClient, kObjEveryClient});
}

// Both bytes must be nonzero. send_net_path and send_objective_outcome ask only for the first one,
// so they still send while the second is 0.
bool object_network_running(LanNetCore& core) {
    return core.memory.read(kObjNetworkGame, 1) != 0 && core.memory.read(kObjNetworkReady, 1) != 0;
}

// The enable or disable message to the network object of `key`.
void send_switch_object(LanNetCore& core, std::uint32_t key, bool enable, std::uint32_t value, bool routed) {
    // The switch objects keep one class word from construction to destruction, so the same choice
    // fills both class fields.
    const MessageObjectShape shape{256, 192, enable ? kObjEnableDescriptor : kObjDisableDescriptor,
                                   enable ? kObjEnableClass : kObjDisableClass,
                                   enable ? kObjEnableClass : kObjDisableClass};
    send_message_object(
        core, shape,
        [&](std::uint32_t object) {
            core.memory.write(object + 0x24, 4, value);
            core.memory.write(object + 0x1C, 4, 64);
            // When not routed, the routing byte stays as the base constructor left it. Particle
            // switches go this way, generator switches write 4.
            if (routed) core.memory.write(object + 0x20, 1, 4);
        },
        [&](std::uint32_t object) {
            // The two console routines differ in their arguments: the disable one takes a
            // destination, given here as every client, while the enable one takes only the object
            // and the key.
            if (enable)
                object_call(core, kObjSendEnable, {object, key});
            else
                object_call(core, kObjSendDisable, {object, key, kObjEveryClient});
        });
}

// Packs the object with its class's packer into a buffer of the frame and
// answers the length, after checking it is `expected` and that the packer
// stored `registration`; anything else fails at the packer with `failed`.
std::uint32_t pack_object(LanNetCore& core, std::uint32_t packer, std::uint32_t object, std::uint32_t out_cell,
                          std::uint32_t capacity, std::uint32_t buffer, std::uint32_t expected,
                          std::uint32_t registration, const char* failed) {
    // Cleared first so that an old stack value cannot pass for the registration the packer is
    // expected to store. Both callers have already refused a registration of 0, so an untouched
    // cell fails the test below.
    core.memory.write(out_cell, 4, 0);
    const std::uint32_t args[] = {object, 0, out_cell, 0, 0, capacity, buffer};
    const std::uint32_t length = core.call(core.memory, packer, args);
    if (length != expected || core.memory.read(out_cell, 4) != registration)
        LanNetCore::throw_unhosted(packer, failed);
    return length;
}

// Hands the object to the console game at a block address and returns the routine's answer, which
// only send_npc_message uses. The death action passes flag 1, the other senders 0.
std::uint32_t post_to_block(LanNetCore& core, std::uint32_t object, std::uint32_t block, std::uint32_t flag) {
    const std::uint32_t args[] = {object, block, flag};
    return core.call(core.memory, kObjPostToBlock, args);
}

}  // namespace

// The key is resolved before any stack is taken, so an unknown key throws with no object built.
// `code` goes into the message unchanged.
void LanLevelNetwork::send_death_action(std::uint32_t key, std::uint32_t code) {
    const std::uint32_t target = core_.humans().message_target_block(key);
    if (target == 0)
        LanNetCore::throw_unhosted(0x00186E58, "the death action of an object of no LAN key (0x" + hex8_text(key) + ")");
    send_message_object(
        core_, {256, 192, 0x0055D480, 0x004E01E0, 0x004E0840},
        [&](std::uint32_t object) {
            core_.memory.write(object + 0x24, 4, 0x42);
            core_.memory.write(object + 0x28, 1, 2);
            core_.memory.write(object + 0x2C, 4, code);
            core_.memory.write(object + 0x1C, 4, 64);
            core_.memory.write(object + 0x20, 1, 4);
        },
        [&](std::uint32_t object) { post_to_block(core_, object, target, 1); });
}

// Posts one value of a generator to its block: `kind` says which value it is, and a negative value
// keeps its bit pattern, so -1 is stored as 0xFFFFFFFF. send_generator_data_to builds the same
// object for a single client.
void LanLevelNetwork::send_generator_data(std::uint32_t generator_id, std::uint8_t kind, std::int32_t value) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN GeneratorData send during background load pump; defer until stop_load_pump");
    const std::uint32_t block = core_.object_manager().generator_block(generator_id);
    send_message_object(
        core_, {256, 208, 0x004A4A78, 0x004DB5E0, 0x004DB5E0},
        [&](std::uint32_t object) {
            core_.memory.write(object + 0x24, 4, static_cast<std::uint32_t>(value));
            core_.memory.write(object + 0x28, 1, kind);
            core_.memory.write(object + 0x20, 1, 4);
        },
        [&](std::uint32_t object) { post_to_block(core_, object, block, 0); });
}

void LanLevelNetwork::send_generator_message(std::uint32_t npc_key, std::uint32_t generator_id) {
    // Tested here, ahead of generator_block, so that the failure carries this message's own
    // console address and names the ID.
    if (!core_.object_manager().generator_blocks.contains(generator_id)) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        // Builds the hex text without leading zeros by putting each digit in front: 0x2F gives
        // "f", then "2f". The empty test lets an ID of 0 still produce one digit, "0".
        for (std::uint32_t v = generator_id; hex.empty() || v != 0; v >>= 4) hex.insert(hex.begin(), kDigits[v & 15]);
        LanNetCore::throw_unhosted(0x00157C3C, "the Generator Message to the live object of +150 0x" + hex + ", not a generator");
    }
    const std::uint32_t block = core_.object_manager().generator_block(generator_id);
    const std::uint32_t npc = core_.npc_control().npc_block_of_key(npc_key);
    send_message_object(
        core_, {256, 192, 0x004A4A68, 0x004DB600, 0x004DB660},
        [&](std::uint32_t object) {
            core_.memory.write(object + 0x28, 1, 1);
            // The message carries the NPC's block address in this console's memory, not its
            // network key.
            core_.memory.write(object + 0x24, 4, npc);
        },
        [&](std::uint32_t object) { post_to_block(core_, object, block, 0); });
}

void LanLevelNetwork::send_generator_npc_notice(std::uint32_t generator_id, std::uint32_t npc_key, bool spawned) {
    // Serves both notices. Spawned and despawned differ in descriptor, in build class and in the
    // byte at +0x20 (1 or 2), while both are destroyed under the same class word.
    if (core_.load_pump_running()) throw std::runtime_error("Generator script notice during background load pump");
    const std::uint32_t block = core_.object_manager().generator_block(generator_id);
    const std::uint32_t npc = core_.npc_control().npc_block_of_key(npc_key);
    const MessageObjectShape shape = spawned ? MessageObjectShape{256, 192, 0x004A4A80, 0x004DB640, 0x004DB660}
                                             : MessageObjectShape{256, 192, 0x004A4A88, 0x004DB620, 0x004DB660};
    send_message_object(
        core_, shape,
        [&](std::uint32_t object) {
            core_.memory.write(object + 0x24, 4, npc);
            core_.memory.write(object + 0x20, 1, spawned ? 1 : 2);
        },
        [&](std::uint32_t object) { post_to_block(core_, object, block, 0); });
}

void LanLevelNetwork::send_spawned_npc_notice(std::uint32_t generator_id, std::uint32_t npc_key) {
    send_generator_npc_notice(generator_id, npc_key, true);
}

void LanLevelNetwork::send_despawned_npc_notice(std::uint32_t generator_id, std::uint32_t npc_key) {
    send_generator_npc_notice(generator_id, npc_key, false);
}

void LanLevelNetwork::send_npc_despawn(std::uint32_t npc_key) {
    // The caller names only the NPC; its generator comes from spawn_generators. The message must
    // therefore be sent while the NPC still has its entry there and its block, since both are read
    // below.
    const auto generator = core_.object_manager().spawn_generators.find(npc_key);
    if (generator == core_.object_manager().spawn_generators.end())
        LanNetCore::throw_unhosted(0x0021F6C8, "the despawn message of an NPC without a generator");
    const std::uint32_t block = core_.object_manager().generator_block(generator->second);
    const std::uint32_t npc = core_.npc_control().npc_block_of_key(npc_key);
    send_message_object(
        core_, {256, 192, 0x0051F068, 0x004DE260, 0x004DE260},
        [&](std::uint32_t object) {
            // The two words at +0x0C and +0x10 of the NPC's block identify it in the message;
            // send_npc_spawn_to copies the same pair into the spawn message.
            core_.memory.write(object + 0x2C, 4, core_.memory.read(npc + 0x0C, 4));
            core_.memory.write(object + 0x30, 4, core_.memory.read(npc + 0x10, 4));
            core_.memory.write(object + 0x1C, 4, 64);
            core_.memory.write(object + 0x20, 1, 4);
        },
        [&](std::uint32_t object) { post_to_block(core_, object, block, 0); });
}

void LanLevelNetwork::send_npc_message(std::uint32_t npc_key, std::uint8_t type, std::uint8_t routing, std::uint32_t a,
                                  std::uint32_t b, std::uint32_t c) {
    if (core_.load_pump_running()) throw std::runtime_error("LAN cNetNPCMsgs send during the background load pump");
    const std::uint32_t npc = core_.npc_control().npc_block_of_key(npc_key);
    // Set inside the deliver lambda and read after the object is gone, for the log line. If the
    // send throws, no line is logged.
    std::uint32_t delivered = 0;
    send_message_object(
        core_, {256, 192, 0x0051F0A8, 0x004DE4D0, 0x004DE4D0},
        [&](std::uint32_t object) {
            core_.memory.write(object + 0x2C, 1, type);
            core_.memory.write(object + 0x1C, 4, 64);
            core_.memory.write(object + 0x30, 4, a);
            core_.memory.write(object + 0x34, 4, b);
            core_.memory.write(object + 0x38, 4, c);
            core_.memory.write(object + 0x20, 1, routing);
        },
        [&](std::uint32_t object) { delivered = post_to_block(core_, object, npc, 0); });
    // Asked after delivery and used only for the log, where both answers are printed signed, so
    // 0xFFFFFFFF reads as -1.
    const std::uint32_t owner = host_call(core_, core_.memory, kObjObjectOwner, npc_key);
    core_.log_lines.push_back("002d7290: cNetNPCMsgs type 0x" + hex8_text(type) + " for +c 0x" + hex8_text(npc_key) +
                        " (003c9420 " + std::to_string(static_cast<std::int32_t>(delivered)) + ", owner " +
                        std::to_string(static_cast<std::int32_t>(owner)) + ")");
}

void LanLevelNetwork::send_npc_spawn_to(const NpcSpawnRecord& record, std::int32_t target) {
    // Word layout as used here: 0 is the generator's ID, 1 the NPC's key, 2 to 4 single fields, 5
    // to 16 the placement rows and 17 to 19 the three words that go to +0x30.
    const auto& w = record.words;
    const std::uint32_t block = core_.object_manager().generator_block(w[0]);
    const std::uint32_t npc = core_.npc_control().npc_block_of_key(w[1]);
    constexpr std::uint32_t kFrame = 1536;
    constexpr std::uint32_t kBelow = 1472;
    send_message_object(
        core_, {kFrame, kBelow, 0x0051F058, 0x004DE240, 0x004DE240},
        [&](std::uint32_t object) {
            core_.memory.write(object + 0x50, 4, core_.memory.read(npc + 0x0C, 4));
            core_.memory.write(object + 0x54, 4, core_.memory.read(npc + 0x10, 4));
            core_.memory.write(object + 0x58, 4, w[2]);
            // The placement rows, as scratch for the heading the console derives from them.
            for (std::uint32_t i = 0; i < 12; ++i) core_.memory.write(object + 0x80 + 4 * i, 4, w[5 + i]);
            const std::uint32_t heading[] = {object + 0x40, object + 0x80};
            core_.call(core_.memory, 0x001BD590, heading);
            for (std::uint32_t i = 0; i < 3; ++i) core_.memory.write(object + 0x30 + 4 * i, 4, w[17 + i]);
            // 0x3F800000 is 1.0f, the fourth component after the three words at +0x30 to +0x38.
            core_.memory.write(object + 0x3C, 4, 0x3F800000u);
            core_.memory.write(object + 0x5C, 4, w[3]);
            core_.memory.write(object + 0x60, 4, w[4]);
            core_.memory.write(object + 0x1C, 4, 64);
            core_.memory.write(object + 0x20, 1, 4);
        },
        [&](std::uint32_t object) {
            // A negative target leaves the routing to the console through the generator's block. A
            // client index of 0 or more bypasses that: the object is packed here and the packet
            // goes to that client alone.
            if (target < 0) {
                post_to_block(core_, object, block, 0);
                return;
            }
            // The frame's lowest address. The object lies at lowered + 64 and its scratch rows at
            // lowered + 192 to 239, so the cell at 272 and the 1024 byte buffer at 384 to 1407
            // overlap neither and stay inside the 1536 bytes.
            const std::uint32_t lowered = object + kBelow - kFrame;
            const std::uint32_t out_cell = lowered + 272;
            const std::uint32_t buffer = lowered + 384;
            core_.memory.write(out_cell, 4, 0);
            const std::uint32_t pack[] = {object, w[0], out_cell, 0, 0, 1024, buffer};
            const auto length = static_cast<std::int32_t>(core_.call(core_.memory, 0x002D1100, pack));
            // A negative length means there is no packet. Returning leaves only the lambda, so the
            // object is still destroyed.
            if (length < 0) return;
            host_call(core_, core_.memory, kObjSendPacket, core_.memory.read(out_cell, 4), static_cast<std::uint32_t>(length),
                      buffer, static_cast<std::uint32_t>(target), 0);
        });
}

void LanLevelNetwork::send_npc_spawn(const NpcSpawnRecord& record) { send_npc_spawn_to(record, -1); }

namespace {

// The generator's rate as the console's cvt.w.s gives it, saturating; a NaN
// has no integer.
std::int32_t rate_word(float rate) {
    // Must come first: a NaN compares false with both limits and would reach the cast, which has
    // no defined result for it.
    if (std::isnan(rate)) LanNetCore::throw_unhosted(0x0021DA70, "generator rate NaN conversion");
    // 2147483648.0f is exactly 2^31, one above the largest int32, so equality must saturate too.
    // What passes both limits fits the cast, which drops the fraction: 900.75 becomes 900 and -1.5
    // becomes -1.
    if (rate >= 2147483648.0f) return 0x7FFFFFFF;
    if (rate <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rate);
}

}  // namespace

// Brings one client up to date on a generator: the enable message if it is active, its paused
// state, its rate, then a spawn for each NPC in the snapshot. The order puts the generator's own
// state ahead of its NPCs.
void LanLevelNetwork::send_generator_created(std::uint32_t generator_id, std::uint32_t target) {
    const GeneratorNetHost host = generator_net_host();
    const std::int32_t slot = generator_net_slot(host.local_slot, "local_slot")();
    // Only the console that owns the generator answers; on the others the call does nothing.
    if (static_cast<std::uint32_t>(slot) != host_call(core_, core_.memory, kObjObjectOwner, generator_id)) return;
    if (!generator_snapshot_source)
        LanNetCore::throw_unhosted(0x0021DA70, "a generator's SendCreated without live play state");
    const GeneratorCreatedSnapshot snapshot = generator_snapshot_source(generator_id);
    if (snapshot.active != 0) {
        constexpr std::uint32_t kBelow = 1472;
        send_message_object(
            core_, {1536, kBelow, kObjEnableDescriptor, kObjEnableClass, kObjEnableClass},
            [&](std::uint32_t object) {
                core_.memory.write(object + 0x24, 4, static_cast<std::uint32_t>(host.local_slot()));
                core_.memory.write(object + 0x1C, 4, 64);
                core_.memory.write(object + 0x20, 1, 4);
            },
            [&](std::uint32_t object) {
                // The enable object is packed here because the console's send-enable routine takes
                // no destination. The cell is at object + 64 and the buffer at object + 192; its
                // 1024 bytes end 256 bytes below the frame's top.
                const std::uint32_t out_cell = object + kBelow - 1408;
                const std::uint32_t buffer = object + kBelow - 1280;
                core_.memory.write(out_cell, 4, 0);
                const std::uint32_t pack[] = {object, generator_id, out_cell, 0, 0, 1024, buffer};
                const auto length = static_cast<std::int32_t>(core_.call(core_.memory, 0x003FF850, pack));
                if (length < 0) return;
                host_call(core_, core_.memory, kObjSendPacket, core_.memory.read(out_cell, 4),
                          static_cast<std::uint32_t>(length), buffer, target, 0);
            });
    }
    send_generator_data_to(generator_id, 0, snapshot.paused, target);
    send_generator_data_to(generator_id, 1, rate_word(snapshot.min_spawn_distance_sq), target);
    for (const NpcSpawnRecord& record : snapshot.npcs) {
        // Checked record by record while sending, so a mismatch throws after the generator's state
        // and the earlier NPCs have already gone out.
        if (record.words[0] != generator_id)
            LanNetCore::throw_unhosted(0x0021DA70, "a spawned actor belongs to another generator");
        send_npc_spawn_to(record, static_cast<std::int32_t>(target));
    }
}

void LanLevelNetwork::send_personal_timer(std::uint16_t client, std::uint32_t actor_key, float seconds,
                                     std::int32_t localization_index) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN personal timer send during background load pump; defer until stop_load_pump");
    // Without a running network game this returns quietly. The registration checks come after it,
    // so they can fail only in a running game.
    if (!object_network_running(core_)) return;
    const std::uint32_t registration = core_.memory.read(0x005061C8, 4);
    if (registration == 0 || core_.memory.read(0x004F8588, 4) != 19)
        LanNetCore::throw_unhosted(0x00267860, "the cNetLocalTimerMsg registration is unavailable");
    constexpr std::uint32_t kBelow = 480;
    constexpr std::uint32_t kReleaseTag = 306;
    send_message_object(
        core_, {512, kBelow, 0x004F8580, 0x004DCB90, 0x004DCB90, 0x00267980},
        [&](std::uint32_t object) {
            // Routing byte 8 and the 64 at +0x1C are set on the object, but the send below names
            // its client and passes 64 itself.
            core_.memory.write(object + 0x20, 1, 8);
            core_.memory.write(object + 0x1C, 4, 64);
            core_.memory.write(object + 0x24, 4, std::bit_cast<std::uint32_t>(seconds));
            core_.memory.write(object + 0x28, 4, static_cast<std::uint32_t>(localization_index));
        },
        [&](std::uint32_t object) {
            // What gets packed is a clone, not the object on the stack. The clone is this lambda's
            // to release on both ways out; the stack object is destroyed by send_message_object
            // even when this throws, as it has a destructor of its own.
            const std::uint32_t clone = core_.native_packs().clone_local_timer_message(object);
            if (clone == 0) return;
            const std::uint32_t top = object + kBelow;
            try {
                // top - 484 is the word just below the object, which starts at top - 480. The
                // packet buffer at top - 416 begins 64 bytes into the object's space, past the
                // last field written at +0x28.
                core_.memory.write(top - 484, 4, 0);
                const std::int32_t length = core_.engine_objects().pack_message(core_.memory, clone, actor_key, top - 484, 268, top - 416);
                // The packet must be exactly 20 bytes and carry the registration read above; a
                // different result is refused before anything is sent.
                if (length != 20 || core_.memory.read(top - 484, 4) != registration)
                    LanNetCore::throw_unhosted(0x002823E0, "personal timer packing failed");
                host_call(core_, core_.memory, kObjSendPacket, registration, 20, top - 416, client, 64);
            } catch (...) {
                release_message(core_.memory, core_, clone, kReleaseTag);
                throw;
            }
            release_message(core_.memory, core_, clone, kReleaseTag);
        });
}

void LanLevelNetwork::send_end_level(std::uint8_t kind, bool quit) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN ENDLEVEL send during background load pump; defer until stop_load_pump");
    // Only the session host ends the level for the others. Called on another console, or without a
    // running network game, it does nothing.
    if (!object_network_running(core_) || !core_.transport.is_host()) return;
    const std::uint32_t registration = core_.memory.read(0x004F53A0, 4);
    if (registration == 0) LanNetCore::throw_unhosted(0x0012FA60, "the ENDLEVEL HNE registration is unavailable");
    constexpr std::uint32_t kBelow = 224;
    send_message_object(
        core_, {256, kBelow, 0x004F5398, 0x004DADB0, 0x004DADB0},
        [&](std::uint32_t object) {
            core_.memory.write(object + 0x24, 1, kind);
            core_.memory.write(object + 0x28, 4, quit ? 1 : 0);
            // These offsets reach past the object into the packet buffer, which starts at object +
            // 80 (top - 144). They clear bytes 9 to 11 of the 16 byte packet, so whatever the
            // packer leaves unwritten there goes out as 0.
            core_.memory.write(object + 0x59, 1, 0);
            core_.memory.write(object + 0x5A, 2, 0);
        },
        [&](std::uint32_t object) {
            const std::uint32_t top = object + kBelow;
            const std::uint32_t length = pack_object(core_, 0x0020E4C0, object, top - 160, 16, top - 144, 16,
                                                     registration, "ENDLEVEL packet packing or registration failed");
            host_call(core_, core_.memory, kObjSendPacket, registration, length, top - 144, kObjEveryClient,
                      core_.memory.read(object + 0x1C, 4));
        });
}

void LanLevelNetwork::send_shatter(std::uint32_t glass, std::uint32_t destroyer) {
    if (core_.load_pump_running()) throw std::runtime_error("LAN cNetShatterMsg send during the background load pump");
    if (!object_network_running(core_)) return;
    const std::uint32_t registration = core_.memory.read(0x0052ACB8, 4);
    // Stricter than the other senders' test for 0: the value has to fit one byte and be nonzero.
    if (registration < 1 || registration > 255)
        LanNetCore::throw_unhosted(0x00316900, "the cNetShatterMsg registration (*0052acb8) is unavailable");
    constexpr std::uint32_t kBelow = 480;
    send_message_object(
        core_, {512, kBelow, 0x0052ACC0, 0x004DE5F0, 0x004DE5F0},
        [&](std::uint32_t object) {
            core_.memory.write(object + 0x24, 4, glass);
            core_.memory.write(object + 0x28, 4, destroyer);
        },
        [&](std::uint32_t object) {
            // The object starts at top - 480, so the cell is at object + 64 and the buffer at
            // object + 96. The packer is told it has 128 bytes, yet the packet must come out as
            // exactly 16.
            const std::uint32_t top = object + kBelow;
            const std::uint32_t length = pack_object(core_, 0x00316900, object, top - 416, 128, top - 384, 16,
                                                     registration, "cNetShatterMsg packing or registration failed");
            // A refused send is not reported; the line says what was asked.
            host_call(core_, core_.memory, kObjSendPacket, registration, length, top - 384, kObjEveryClient, 0);
            core_.log_lines.push_back("00230de0: cNetShatterMsg glass " + std::to_string(glass) + " destroyer 0x" +
                                hex8_text(destroyer));
        });
}

// The single-client form of send_generator_data. It addresses the generator by its ID rather than
// its block, and does no registry lookup and no load pump check of its own.
void LanLevelNetwork::send_generator_data_to(std::uint32_t generator_id, std::uint8_t kind, std::int32_t value,
                                        std::uint32_t target) {
    send_message_object(
        core_, {256, 208, 0x004A4A78, 0x004DB5E0, 0x004DB5E0},
        [&](std::uint32_t object) {
            core_.memory.write(object + 0x24, 4, static_cast<std::uint32_t>(value));
            core_.memory.write(object + 0x28, 1, kind);
            core_.memory.write(object + 0x20, 1, 4);
        },
        [&](std::uint32_t object) { object_call(core_, kObjPackAndSend, {generator_id, object, 0, target}); });
}

void LanLevelNetwork::send_generator_switch(std::uint32_t generator_id, std::int32_t value, bool enable) {
    // Asked only so that an unregistered generator fails here.
    core_.object_manager().generator_block(generator_id);
    // The switch goes out under the generator's ID; the block looked up above is not used.
    send_switch_object(core_, generator_id, enable, static_cast<std::uint32_t>(value), true);
}

void LanLevelNetwork::send_particle_switch(std::uint32_t key, bool on) {
    if (core_.load_pump_running()) throw std::runtime_error("LAN particle message during the background load pump");
    // Sends 0xFFFFFFFF as the value and leaves the routing byte alone. The key goes to the console
    // as given, without a lookup in the placement registry.
    send_switch_object(core_, key, on, 0xFFFFFFFFu, false);
}

void LanLevelNetwork::send_net_path(std::uint32_t key, std::uint32_t first, std::uint32_t second, std::uint8_t flag,
                               const float position[3]) {
    if (core_.load_pump_running())
        throw std::runtime_error("LAN net path send during background load pump; defer until stop_load_pump");
    if (core_.memory.read(kObjNetworkGame, 1) == 0) return;
    // The shape names a destructor of its own, so the path object is destroyed even when the
    // broadcast throws.
    send_message_object(
        core_, {512, 480, 0x0051F0C0, 0x004DE510, 0x004DE510, kObjDestroyPath},
        [&](std::uint32_t object) {
            core_.memory.write(object + 0x2C, 4, first);
            core_.memory.write(object + 0x30, 4, second);
            core_.memory.write(object + 0x34, 1, flag);
            for (std::uint32_t i = 0; i < 3; ++i)
                core_.memory.write(object + 0x38 + 4 * i, 4, std::bit_cast<std::uint32_t>(position[i]));
        },
        [&](std::uint32_t object) { send_to_every_client(core_, key, object); });
}

void LanLevelNetwork::send_objective_activation(std::uint32_t script_id, bool active) {
    if (core_.load_pump_running()) throw std::runtime_error(kObjectiveGuard);
    const auto found = core_.object_manager().objective_blocks.find(script_id);
    if (found == core_.object_manager().objective_blocks.end())
        LanNetCore::throw_unhosted(active ? 0x00229000 : 0x00229100,
                       "an activation for an objective without a category-0xF6 key");
    // Done before the network test, so this console's objective changes state even when no message
    // is sent. Outside a network game this byte is the call's whole effect.
    core_.memory.write(found->second.block + 37, 1, active ? 1 : 0);
    if (!object_network_running(core_)) return;
    const std::uint32_t key = found->second.key;
    const MessageObjectShape shape = active ? MessageObjectShape{256, 192, 0x00572188, 0x004E0E60, 0x004E0E60}
                                            : MessageObjectShape{256, 192, 0x00572198, 0x004E0E80, 0x004E0E80};
    send_message_object(
        core_, shape,
        [&](std::uint32_t object) {
            // The deactivation message has no fields of its own here; it goes out as the
            // constructor left it, under its own descriptor and class.
            if (!active) return;
            core_.memory.write(object + 0x1C, 4, 64);
            core_.memory.write(object + 0x24, 4, 0xFFFFFFFFu);
            core_.memory.write(object + 0x28, 1, 0);
        },
        [&](std::uint32_t object) { send_to_every_client(core_, key, object); });
}

std::uint8_t LanLevelNetwork::send_objective_outcome(std::uint32_t script_id, bool flag) {
    if (core_.load_pump_running()) throw std::runtime_error(kObjectiveGuard);
    const auto found = core_.object_manager().objective_blocks.find(script_id);
    if (found == core_.object_manager().objective_blocks.end())
        LanNetCore::throw_unhosted(0x00225FA0, "an outcome for an objective without a category-0xF6 key");
    // An objective that is not registered throws even outside a network game, because the lookup
    // comes before this test.
    if (core_.memory.read(kObjNetworkGame, 1) == 0) return 0;
    const std::uint32_t key = found->second.key;
    send_message_object(
        core_, {256, 192, 0x0051F0B0, 0x004DE4F0, 0x004DE4F0},
        [&](std::uint32_t object) {
            core_.memory.write(object + 0x1C, 4, 64);
            core_.memory.write(object + 0x20, 1, 4);
            core_.memory.write(object + 0x2C, 1, flag ? 1 : 0);
            core_.memory.write(object + 0x30, 4, 0xFFFFFFFFu);
            core_.memory.write(object + 0x34, 4, 0);
            // Clears the four words at +0x38, +0x3C, +0x40 and +0x44.
            for (std::uint32_t at = 0x38; at < 0x48; at += 4) core_.memory.write(object + at, 4, 0);
        },
        [&](std::uint32_t object) { send_to_every_client(core_, key, object); });
    // Read after the send and not a sign of delivery: the message has been handed over even when
    // this answers 0. Outside a network game the answer is 0 with nothing sent.
    return static_cast<std::uint8_t>(core_.memory.read(kObjNetworkReady, 1));
}

}  // namespace tovik::lan
