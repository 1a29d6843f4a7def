// Every generic kind a console receives, over any bytes: the first byte
// picks the inner ID (any of the kinds, or one past them) and whether this
// console hosts the session, the second the sending client, the rest is the
// message's body, its length the body's. The core (the LAN core tests'
// built core, net-ready, knowing client 1's human, with the play's answers a
// LAN level binds: targets, stamps, an effect table of two entries) takes
// it whole or refuses it at the door as the sender's fault, its length, its
// sender's role, its points and values, its indices; then every queue and
// the journal are taken, as a LAN level's pumps take them each frame. Any
// error but the door's refusal is a finding, as is a crash or a queue that
// grows when it is taken.
//
// One core serves a run of 256 inputs; TOVIK_FUZZ_FRESH=1 builds it afresh
// for every input. TOVIK_FUZZ_SHOW_REFUSALS=1 prints each refusal.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_generic_messages.h"
#include "lan_net_generic_records.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"
#include "peer_message_rejected.h"

namespace {

constexpr std::uint32_t kMessage = 0x01E00000;
constexpr std::uint32_t kPeerHuman = 0x02000001;
constexpr std::uint32_t kPeerBlock = 0x01D50000;

struct Door {
    tovik::lan::test::BuiltCore built;

    explicit Door(bool host) {
        built.build(host);
        tovik::lan::LanNetCore& core = *built.core;
        core.memory.write(0x005721D0, 1, 1);
        tovik::lan::RemoteHuman human;
        human.key = kPeerHuman;
        human.block = kPeerBlock;
        core.humans().remote_humans.push_back(human);
        core.object_manager().bind_incarnation(kPeerHuman);
        built.library.netmap[kPeerHuman] = {1, kPeerBlock};
        core.humans().local_human_bound = true;
        core.generic_messages().spec_fx_target_of_key =
            [](std::uint32_t key) -> std::optional<tovik::lan::SpecFxTarget> {
            if (key == 0) return std::nullopt;
            return tovik::lan::SpecFxTarget{0x55, {1, 2, 3}, 1.0f};
        };
        core.generic_messages().effect_loaded = [](std::int32_t index) {
            return index == 3 || index == 23;
        };
        core.generic_messages().seen_target_source = [](std::uint32_t key) {
            return 0x100000000ull | key;
        };
        core.object_manager().target_stamp_source = [](std::uint32_t key) {
            return std::uint64_t{key};
        };
        core.generic_messages().object_lookup = [](std::uint32_t key, bool) {
            return 0x400000000ull | key;
        };
    }
};

void take_everything(tovik::lan::LanNetCore& core) {
    static_cast<void>(core.journal().take_remote_human_lifecycle());
    static_cast<void>(core.generic_messages().take_received_agent_updates());
    static_cast<void>(core.generic_messages().take_received_human_seen());
    static_cast<void>(core.generic_messages().take_received_kill_statistics());
    static_cast<void>(core.generic_messages().take_received_quips());
    static_cast<void>(core.generic_messages().take_received_atmospheric_effects());
    static_cast<void>(core.generic_messages().take_received_spec_fx());
    static_cast<void>(core.generic_messages().take_received_global_timers());
    static_cast<void>(core.generic_messages().take_received_personal_timers());
    static_cast<void>(core.generic_messages().take_backpack_events());
    static_cast<void>(core.generic_messages().take_received_beams());
    static_cast<void>(core.generic_messages().take_received_tanks());
    static_cast<void>(core.generic_messages().take_received_kicks());
    static_cast<void>(core.generic_messages().take_received_quick_chats());
    static_cast<void>(core.generic_messages().take_received_add_objectives());
    static_cast<void>(core.generic_messages().take_received_client_interacts());
    // A queue a take empties stays empty.
    if (!core.generic_messages().take_received_quick_chats().empty() ||
        !core.journal().take_remote_human_lifecycle().empty())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 2 + 256) return 0;
    static const bool fresh = std::getenv("TOVIK_FUZZ_FRESH") != nullptr;
    static const bool show = std::getenv("TOVIK_FUZZ_SHOW_REFUSALS") != nullptr;
    static std::unique_ptr<Door> doors[2];
    static unsigned runs = 0;
    const bool host = (data[0] & 0x80) != 0;
    std::unique_ptr<Door>& door = doors[host ? 1 : 0];
    if (!door || fresh || ++runs % 256 == 0) door = std::make_unique<Door>(host);
    tovik::lan::LanNetCore& core = *door->built.core;
    const auto inner =
        static_cast<std::uint16_t>((data[0] & 0x7F) % (tovik::lan::kGenericMessageKindCount + 1));
    const std::uint32_t client = data[1] % 4;
    const std::size_t body = size - 2;
    core.memory.write(kMessage, 4, 0x107);
    core.memory.write(kMessage + 4, 4, kPeerHuman);
    core.memory.write(kMessage + 8, 2, static_cast<std::uint32_t>(body));
    core.memory.write(kMessage + 10, 2, inner);
    for (std::size_t i = 0; i < body; ++i)
        core.memory.write(kMessage + 12 + static_cast<std::uint32_t>(i), 1, data[2 + i]);
    door->built.library.payload_length = static_cast<std::uint32_t>(body + 12);
    const std::uint32_t args[] = {0, 0, client, kMessage};
    try {
        core.call(core.memory, 0x002822F0, args);
    } catch (const tovik::lan::PeerMessageRejected& refusal) {
        if (show) std::fprintf(stderr, "refused at the door: %s\n", refusal.what());
    }
    take_everything(core);
    return 0;
}
