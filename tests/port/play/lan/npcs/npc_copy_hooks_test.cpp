// The AI state an authored NPC carries when its control moves, over two LAN
// cores of one game: the host's copy message is filled from its controller,
// and the joiner's controller continues from it through the core's
// conversion and takeover services.

#include "npc_copy_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "error_text.h"
#include "lan_net_library.h"
#include "npc_binding_fixture.h"
#include "npc_transfer_record.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"

namespace npc_copy_hooks_test {

using tovik::NpcTransferRecord;
using tovik::play_lan_test::kGuardKey;
using tovik::play_lan_test::NpcBindingConsole;
using tovik::test::error_of;

constexpr std::uint32_t kScratch = 0x00690000;
constexpr std::uint32_t kCopyPayloadAt = 0x30;

tovik::NpcTransferSources no_objects() {
    tovik::NpcTransferSources sources;
    sources.object_by_id = [](std::int32_t) { return std::uint64_t{0}; };
    sources.actor_live = [](std::uint64_t) { return false; };
    return sources;
}

std::uint32_t controller_of(NpcBindingConsole& console) {
    return console.core().npc_control().npc_block_of_key(kGuardKey) + 0x3800;
}

// The host's copy message of the guard, its payload read back.
NpcTransferRecord host_copy(NpcBindingConsole& host) {
    const std::uint32_t message = host.core().npc_transfer().make_npc_copy_message(controller_of(host));
    EXPECT_NE(message, 0u);
    NpcTransferRecord record{};
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>(
            host.core().memory.read(message + kCopyPayloadAt + static_cast<std::uint32_t>(i), 1));
    return record;
}

// One console's play side over a core with the translated routines, which
// build and read the copy messages.
struct CopyConsole {
    tovik::lan::test::BuiltCore built;
    std::unique_ptr<NpcBindingConsole> play;
    explicit CopyConsole(bool host, tovik::NpcTransferSources sources = no_objects()) {
        built.library.local_index = host ? 0 : 1;
        built.build_with(tovik::lan::lan_translated_routines(), host);
        play = std::make_unique<NpcBindingConsole>(host, &built);
        tovik::play::netbind::install_npc_copy_hooks(*play->binding, std::move(sources));
    }
    NpcBindingConsole& operator*() { return *play; }
};

void put_payload(NpcBindingConsole& console, const NpcTransferRecord& record) {
    for (std::size_t i = 0; i < record.size(); ++i)
        console.core().memory.write(kScratch + static_cast<std::uint32_t>(i), 1, record[i]);
}

TEST(NpcCopyHooks, TheHostsStateReachesTheJoinersControllerAndATakeoverContinuesFromIt) {
    CopyConsole host_console(true);
    CopyConsole joiner_console(false);
    NpcBindingConsole& host = *host_console;
    NpcBindingConsole& joiner = *joiner_console;
    host.controller().component.mode = 2;
    host.controller().component.team = 3;

    // The copy message carries exactly what the controller writes.
    const NpcTransferRecord copied = host_copy(host);
    NpcTransferRecord expected{};
    tovik::write_transfer(host.controller(), expected);
    EXPECT_EQ(copied, expected);

    // The joiner followed the host's record; the copy makes the guard its
    // own AI with the host's state.
    joiner.core().npc_transfer().swap_npc_controller({kGuardKey, 2, 0});
    ASSERT_EQ(joiner.controller().remote, 1);
    joiner.take_out();
    put_payload(joiner, copied);
    joiner.core().npc_transfer().convert_npc_from_copy(controller_of(joiner), kScratch);
    EXPECT_EQ(joiner.controller().remote, 0);
    EXPECT_EQ(joiner.controller().component.mode, 2);
    EXPECT_EQ(joiner.controller().component.team, 3);
    EXPECT_EQ(joiner.take_out(),
              "LAN (134lt11): 002d5ee0: NPC +c 0x00010007 (actor 1) is this console's AI again "
              "(00148cd0)\n");

    // Its owner dropped: the joiner, running the guard already, continues
    // from the last state the owner sent.
    host.controller().component.team = 4;
    put_payload(joiner, host_copy(host));
    joiner.core().npc_transfer().restore_npc_from_transfer(controller_of(joiner), kScratch);
    EXPECT_EQ(joiner.controller().remote, 0);
    EXPECT_EQ(joiner.controller().component.team, 4);
    EXPECT_EQ(joiner.controller().aggressiveness_copy, joiner.controller().component.aggressiveness);
    EXPECT_EQ(joiner.take_out(),
              "LAN (134lt17): 0015a440: NPC +c 0x00010007 (actor 1) taken over from its dropped "
              "owner (00148cd0)\n");
}

TEST(NpcCopyHooks, Refusals) {
    struct Case {
        const char* name;
        std::function<void(NpcBindingConsole&)> prepare;
        std::function<void(NpcBindingConsole&)> call;
        std::string text;
    };
    static const std::array<std::uint8_t, 736> zeros{};
    const tovik::lan::LanNpcTransfer::NpcCopyView payload(zeros);
    const Case cases[] = {
        {"a takeover on the remote controller",
         [](NpcBindingConsole& c) { c.core().npc_transfer().swap_npc_controller({kGuardKey, 2, 0}); },
         [](NpcBindingConsole& c) { c.core().npc_transfer().restore_npc_from_transfer(controller_of(c), kScratch); },
         "NPC AI: 00148cd0 on the remote NPC controller (002d5ee0 makes the AI controller first)"},
        {"a conversion of this console's own AI", [](NpcBindingConsole&) {},
         [](NpcBindingConsole& c) { c.core().npc_transfer().convert_npc_from_copy(controller_of(c), kScratch); },
         "NPC AI: cNetNPC_ConvertToNpc 002d5ee0 outside the remote NPC controller"},
        {"a takeover of a key with no actor here", [](NpcBindingConsole&) {},
         [&](NpcBindingConsole& c) { c.core().npc_transfer().copy_restore_hook(0x00010009u, payload); },
         "00148cd0: an NPC key with no actor here"},
        {"a copy of a key with no actor here", [](NpcBindingConsole&) {},
         [](NpcBindingConsole& c) {
             std::array<std::uint8_t, 736> out{};
             c.core().npc_transfer().copy_fill_hook(0x00010009u, tovik::lan::LanNpcTransfer::NpcCopyPayload(out));
         },
         "00158350: an NPC key with no actor here"},
    };
    for (const Case& c : cases) {
        CopyConsole console(false);
        NpcBindingConsole& joiner = *console;
        c.prepare(joiner);
        joiner.controller().component.team = 7;
        EXPECT_EQ(error_of([&] { c.call(joiner); }), c.text) << c.name;
        EXPECT_EQ(joiner.controller().component.team, 7) << c.name;
    }

    // Without the combat session's object lookup no identity of the state
    // can be named here.
    CopyConsole console(false, {});
    NpcBindingConsole& joiner = *console;
    EXPECT_EQ(error_of([&] { joiner.core().npc_transfer().copy_restore_hook(kGuardKey, payload); }),
              "NPC transfer: the transfer link needs the combat session's object lookup (0040c540)");
    EXPECT_EQ(joiner.take_out(), "");
}

TEST(NpcCopyHooks, NothingWithoutACore) {
    NpcBindingConsole joiner(false);
    joiner.binding->core = nullptr;
    tovik::play::netbind::install_npc_copy_hooks(*joiner.binding, no_objects());
    EXPECT_FALSE(joiner.core().npc_transfer().copy_fill_hook);
    EXPECT_FALSE(joiner.core().npc_transfer().copy_convert_hook);
    EXPECT_FALSE(joiner.core().npc_transfer().copy_restore_hook);
}

}  // namespace npc_copy_hooks_test
