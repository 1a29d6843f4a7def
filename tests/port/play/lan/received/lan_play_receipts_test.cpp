// What a LAN level takes from another console's SpecFx and client interact
// messages: the effect records the received SpecFx become, and the client
// interact receiver bound on a real core (what waited while the level
// loaded, each receipt's line, the receiver taken back with its record).

#include "lan_play_receipts.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"

#include <gtest/gtest.h>

#include <bit>
#include <sstream>
#include <string>
#include <vector>

#include "game_screen_interact.h"
#include "lan_core_fixture.h"
#include "play_lan_fixture.h"
#include "lan_net_generic_messages.h"
#include "lan_net_session.h"

namespace lan_play_receipts_test {

using tovik::lan::LanNetCore;

tovik::lan::RemoteSpecFx spec_fx(bool light, std::uint32_t stamp, std::uint64_t object,
                                 std::array<float, 3> at) {
    tovik::lan::RemoteSpecFx fx;
    fx.long_form = light;
    fx.head.stamp = stamp;
    fx.inner_key = 0x00070002;
    fx.value = light ? 0 : 0xFE;  // effect -2 as a signed byte
    fx.first = std::bit_cast<std::uint32_t>(2.5f);
    fx.second = std::bit_cast<std::uint32_t>(0.75f);
    fx.target = {object, at, 1.0f};
    return fx;
}

TEST(SpecFxSpawnRecords, AParticleTakesItsEffectByteAndALightItsRadiusAndDurationAtTheTarget) {
    const std::vector<tovik::LanSpawnRecord> records = tovik::play::spec_fx_spawn_records(
        {spec_fx(false, 11, 0x00100001, {1, 2, 3}), spec_fx(true, 12, 0x80000005, {4, 5, 6})});
    ASSERT_EQ(records.size(), 2u);
    struct Case {
        bool light;
        std::uint32_t object;
        std::int8_t effect;
        float outer;
        float duration;
        std::uint64_t generation;
        tovik::particle::Quad at;
    };
    const Case cases[] = {{false, 0x00100001, -2, 0.0f, 0.0f, 11, {1, 2, 3, 1}},
                          {true, 0x80000005, 0, 2.5f, 0.75f, 12, {4, 5, 6, 1}}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const tovik::LanSpawnRecord& r = records[i];
        EXPECT_EQ(r.is_light, cases[i].light);
        EXPECT_EQ(r.object_id, cases[i].object);
        EXPECT_EQ(r.effect_index, cases[i].effect);
        EXPECT_EQ(r.outer, cases[i].outer);
        EXPECT_EQ(r.duration, cases[i].duration);
        EXPECT_EQ(r.generation, cases[i].generation);
        EXPECT_EQ(r.position, cases[i].at);
    }
    EXPECT_TRUE(tovik::play::spec_fx_spawn_records({}).empty());
}

// The host's prompt for this client: one queued while the level loaded is
// applied at the binding, later ones as they arrive; each prints its line,
// and the receiver goes with its record.
TEST(LanClientInteract, TheHostsPromptsShowOnTheHudAndTheReceiverGoesWithItsRecord) {
    tovik::lan::test::BuiltCore built;
    built.build(false);
    LanNetCore& core = *built.core;
    core.generic_messages().generic_queues().received_client_interacts.push_back({0, 5, true, 0xFFFFFFFFu, 0});
    tovik::GameScreenInteract interact;
    interact.present = true;
    tovik::play_lan_test::ScriptLevel level;
    std::ostringstream out;
    std::uint32_t frame = 7;
    {
        const auto bound = tovik::play::bind_lan_client_interact(core, &interact, true, level.host.get(),
                                                                 [&frame] { return frame; }, out);
        EXPECT_TRUE(core.generic_messages().take_received_client_interacts().empty()) << "the queued one was applied";
        ASSERT_TRUE(core.session().client_interact_receiver);
        frame = 9;
        core.session().client_interact_receiver({0, 6, false, 0, 2});  // "gate"
        EXPECT_TRUE(interact.script_prompt);
        EXPECT_EQ(interact.script_text, "the gate");
        frame = 10;
        core.session().client_interact_receiver({0, 7, true, 0xFFFFFFFFu, 0});
        EXPECT_FALSE(interact.script_prompt) << "cleared";
    }
    EXPECT_FALSE(core.session().client_interact_receiver) << "unbound with its record";
    EXPECT_EQ(out.str(),
              "LAN (134on3): cClearClientInteractMsg from client 0 at frame 7: prompt cleared (0045eb70), "
              "script prompt none\n"
              "LAN (134on3): cDisplayClientInteractMsg from client 0 at frame 9: tag 0 button 2 (0045ebc0), "
              "script prompt \"the gate\"\n"
              "LAN (134on3): cClearClientInteractMsg from client 0 at frame 10: prompt cleared (0045eb70), "
              "script prompt none\n");
    // Without the in-game GUI the prompt is taken but not shown.
    std::ostringstream plain;
    tovik::GameScreenInteract hidden;
    const auto bound =
        tovik::play::bind_lan_client_interact(core, &hidden, false, level.host.get(), {}, plain);
    core.session().client_interact_receiver({1, 8, false, 0, 3});
    EXPECT_FALSE(hidden.script_prompt);
    EXPECT_EQ(plain.str(),
              "LAN (134on3): cDisplayClientInteractMsg from client 1 at frame 0: tag 0 button 3 (0045ebc0), "
              "no in-game GUI to show it\n");
}

}  // namespace lan_play_receipts_test
