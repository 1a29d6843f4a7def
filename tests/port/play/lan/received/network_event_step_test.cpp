/*
 * Runs the per-frame application of received network events over a real receiving core, with
 * stand-alone callbacks in place of the rest of the play. The callbacks and the step's own log
 * lines write to one stream, so its text shows both what was applied and in which order. Tests put
 * records into the core's queues, run the whole step or a single part of it, and compare that
 * text. A queue is emptied when its part runs, so a test that wants a second result has to push
 * its record again. Callbacks that a test leaves unbound raise an error once the step needs them.
 */
#include "network_event_step.h"
#include "lan_net_received.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "play_lan_fixture.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_typed_receives.h"

namespace network_event_step_test {

using tovik::lan::LanNetCore;
using tovik::play::NetworkEventStep;
using tovik::play_lan_test::PeerCores;
using tovik::test::error_of;

constexpr std::uint32_t kNpcKey = 0x0A000010;   // actor 5 here
constexpr std::uint32_t kGoneKey = 0x0A000020;  // no actor here

// A step whose other parts print their names, over the receiving core.
struct Step {
    // The reference below is bound into this member, so cores has to be declared first. The step
    // also keeps the addresses of core and out, and its callbacks capture this, so a Step must not
    // be copied or moved.
    PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    std::ostringstream out;
    NetworkEventStep step;
    // Output of the deactivate callback, as actor numbers; the next member is its input, as
    // network keys.
    std::vector<std::uint64_t> deactivated;
    std::vector<std::uint32_t> deactivated_keys;
    std::vector<std::uint32_t> shattered;

    Step() {
        step.core = &core;
        step.out = &out;
        // Actor 0, the local player, is a valid answer, so a missing actor has to be an empty
        // optional and cannot be told by the number 0.
        step.actor_of_key = [](std::uint32_t key) -> std::optional<std::uint64_t> {
            if (key == kNpcKey) return 5;
            if (key == 0x01000001) return 0;
            return std::nullopt;
        };
        const auto named = [this](const char* name) {
            // The inner callback outlives this call, so it copies the name pointer; a reference to
            // the parameter would dangle once named returns. The pointer itself stays valid
            // because the names are string literals.
            return [this, name](std::uint32_t frame) { out << name << " " << frame << "\n"; };
        };
        step.apply_network_actor_state = named("actor hooks");
        step.log_npc_network_diagnostics = named("npc diagnostics");
        step.apply_spec_fx = [this](const std::vector<tovik::lan::RemoteSpecFx>& records,
                                    std::uint32_t frame) {
            out << "SpecFx effects " << records.size() << " " << frame << "\n";
        };
        step.apply_character_actions = named("character actions");
        // This has to be bound even when there is nothing to remove: the step asks for the
        // removals in a frame without any and raises an error if the callback is absent.
        step.world.take_hud_removals = [] { return std::vector<tovik::play::ReceivedHudRemoval>{}; };
        step.world.live_remote_key = [](std::uint32_t) { return false; };
        step.apply_weapon_messages = named("weapon messages");
        step.receive_npc_message = [this](const tovik::lan::RemoteNpcMessage& r, std::uint32_t frame) {
            // The cast makes the stream print a number even where the type is a character-sized
            // integer.
            out << "npc message type " << static_cast<unsigned>(r.type) << " " << frame << "\n";
        };
        // The exchange hands the keys over and leaves the list empty, so the next frame does not
        // deactivate the same actors again.
        step.take_net_deactivated_keys = [this] { return std::exchange(deactivated_keys, {}); };
        step.deactivate = [this](std::uint64_t actor) { deactivated.push_back(actor); };
        step.apply_damage_messages = [this](std::uint32_t frame) {
            // Taking the records here empties the core's queue. The printed size tells how many
            // were waiting: 1 in the first frame of the order test, 0 in the second.
            out << "damage messages " << core.humans().take_received_damage_messages().size() << " "
                << frame << "\n";
        };
        // Glass 12 is the only one in the level; the tests use 13 as the missing one.
        step.has_glass = [](std::uint32_t glass) { return glass == 12; };
        step.world_transform = [](std::uint64_t actor) {
            // The actor's number is the first element, so a recorded transform shows whose it was:
            // actor 0 gives {0, 1, 2, 1}.
            return std::array<float, 4>{static_cast<float>(actor), 1, 2, 1};
        };
    }
};

// One record of every queue in one frame: each step runs at its place.
TEST(NetworkEventStep, EveryQueueIsAppliedInItsFixedOrder) {
    Step s;
    LanNetCore& core = s.core;
    core.generic_messages().generic_queues().received_spec_fx.push_back({});
    // The victim key has no actor here, so the record ends as a dropped line and the unbound
    // kill_statistics is not needed.
    core.generic_messages().generic_queues().received_kill_statistics.push_back({{1, 0, kGoneKey}, 0x01000001, 3, 4});
    core.generic_messages().generic_queues().received_atmospheric_effects.push_back({{1, 0, 0}, 7});
    core.typed_receives().received_labels.push_back({1, 0, 4, 0xFFFFFFFFu, 0xFFFFFFFFu});
    // Glass 13 does not exist, so the step ends with a line before it would need the unbound
    // shatter callback.
    core.typed_receives().received_shatters.push_back({13, kNpcKey});
    core.typed_receives().received_npc_messages.push_back({kNpcKey, 6, 0, 0, 0, 0});
    s.deactivated_keys = {kNpcKey};
    core.humans().received_damage.push_back({});
    tovik::play::apply_received_network_events(s.step, 9);
    EXPECT_EQ(s.out.str(),
              "actor hooks 9\n"
              "npc diagnostics 9\n"
              "SpecFx effects 1 9\n"
              "LAN (A8): cNetUpdateStatsMsg received for victim +c 0x0a000020 (killer 0x01000001, "
              "type 3, category 4): no NPC actor of the key here (PORT-ONLY: dropped) at frame 9\n"
              "character actions 9\n"
              "LAN: cAtmosphericEffectMsg kind 7 accepted 0 local effect 0 frame 9\n"
              "LAN (134on3): NetLabelMsg received from client 1: kind 0 object 4 keys -1 (null), -1 "
              "(null): not applied (no mission scripts) at frame 9\n"
              "LAN (134lt18): cNetShatterMsg glass 13 destroyer 0x0a000010: no glass here, nothing "
              "(003167c0) at frame 9\n"
              "weapon messages 9\n"
              "npc message type 6 9\n"
              "LAN (134lt7): cDeactivateMsg for +c 0x0a000010 (actor 5): 001b4970 NetDeactivate at "
              "frame 9\n"
              "damage messages 1 9\n");
    // Key 0x0A000010 was turned into actor 5 before the callback was called.
    EXPECT_EQ(s.deactivated, (std::vector<std::uint64_t>{5}));
    // Every queue was taken once: the next frame runs only the other parts.
    s.out.str("");
    // With empty queues, SpecFx effects prints no line, while the damage part is still called and
    // reports 0. The two parts therefore treat an empty queue differently.
    tovik::play::apply_received_network_events(s.step, 10);
    EXPECT_EQ(s.out.str(),
              "actor hooks 10\nnpc diagnostics 10\ncharacter actions 10\n"
              "weapon messages 10\ndamage messages 0 10\n");
}

// A peer's tank create under an ID the level already has costs that record
// only: the queues after it in the frame are still taken and applied.
TEST(NetworkEventStep, APeersBadTankRecordLeavesTheRestOfTheFrameToRun) {
    Step s;
    tovik::play_lan_test::ScriptLevel level;
    s.step.world.scripts = level.host.get();
    // Only key 40 looked up for creation yields an object; a plain lookup finds nothing. This lets
    // the create message through to the level, where ID 40 is already taken.
    s.core.generic_messages().object_lookup = [](std::uint32_t key, bool create) -> std::uint64_t {
        return key == 40 && create ? 0x77 : 0;
    };
    // The body is seven bytes: the word 4 in little-endian order, then the bytes 0, 0 and 1.
    std::vector<std::uint8_t> create = tovik::play_lan_test::le_words({4});
    create.insert(create.end(), {0, 0, 1});
    s.cores.deliver_generic(24, 40, create);
    // These records are handled after the refused create in the frame. If its error escaped the
    // step, their lines would be missing and the queues checked at the end would still be full.
    s.core.typed_receives().received_shatters.push_back({13, kNpcKey});
    s.core.typed_receives().received_npc_messages.push_back({kNpcKey, 2, 0, 0, 0, 0});
    s.deactivated_keys = {kGoneKey};
    s.core.humans().received_damage.push_back({});
    tovik::play::apply_received_network_events(s.step, 5);
    EXPECT_EQ(s.out.str(),
              "actor hooks 5\nnpc diagnostics 5\ncharacter actions 5\n"
              "LAN: 00283e10: received tank ID already registered (cNetMsg ID24 for NIE 40 "
              "dropped) at frame 5\n"
              "LAN (134lt18): cNetShatterMsg glass 13 destroyer 0x0a000010: no glass here, nothing "
              "(003167c0) at frame 5\n"
              "weapon messages 5\n"
              "npc message type 2 5\n"
              "LAN (134lt7): cDeactivateMsg for +c 0x0a000020: no actor here at frame 5\n"
              "damage messages 1 5\n");
    EXPECT_TRUE(s.core.typed_receives().received_shatters.empty());
    EXPECT_TRUE(s.core.typed_receives().received_npc_messages.empty());
}

TEST(NetworkEventStep, KillStatisticsNeedTheCombatSessionForAnActorHere) {
    Step s;
    s.core.generic_messages().generic_queues().received_kill_statistics.push_back({{1, 0, kNpcKey}, 0x01000001, 1, 2});
    const std::string head =
        "LAN (A8): cNetUpdateStatsMsg received for victim +c 0x0a000010 (killer 0x01000001, type "
        "1, category 2)";
    // The line's head is written before the missing callback is noticed, so the stream holds it
    // without a result or a frame number.
    EXPECT_EQ(error_of([&] { tovik::play::apply_received_kill_statistics(s.step, 3); }),
              "cNetUpdateStatsMsg: kill statistics need --combat");
    EXPECT_EQ(s.out.str(), head + "\n");

    s.out.str("");
    // The refused record is already off the queue: the call below prints one line, not two, so the
    // record has to be pushed again to be applied.
    s.core.generic_messages().generic_queues().received_kill_statistics.push_back({{1, 0, kNpcKey}, 0x01000001, 1, 2});
    s.step.kill_statistics = [](std::uint64_t actor, std::uint8_t type, std::uint8_t category) {
        EXPECT_EQ(actor, 5u);
        EXPECT_EQ(type, 1u);
        EXPECT_EQ(category, 2u);
        // Three events come back while the line reports 2 added, so the reported count is not
        // simply the size of this list.
        return std::vector<tovik::NpcDeathNoticeEvent>{{2, 0, 0}, {7, 0, 0}, {2, 1, 0}};
    };
    tovik::play::apply_received_kill_statistics(s.step, 3);
    EXPECT_EQ(s.out.str(), head + ": 00187230 -> 00186f30 on actor 5 added 2 statistic event(s) "
                                  "at frame 3\n");
}

TEST(NetworkEventStep, AShatterNeedsItsGlassItsDestroyerAndThePlaysShatter) {
    Step s;
    struct Case {
        std::uint32_t glass;
        std::uint32_t destroyer;
        std::string tail;
    };
    // Each row lacks one thing: the first has a destroyer but no glass, the second a glass but no
    // destroyer. Neither reaches the unbound shatter callback, so both end in a line and not in an
    // error.
    const Case cases[] = {
        {13, kNpcKey, "glass 13 destroyer 0x0a000010: no glass here, nothing (003167c0) at frame 4"},
        {12, kGoneKey, "glass 12 destroyer 0x0a000020: no destroyer here, nothing (003167c0) at frame 4"},
    };
    for (const Case& c : cases) {
        s.out.str("");
        s.core.typed_receives().received_shatters.push_back({c.glass, c.destroyer});
        tovik::play::apply_received_shatters(s.step, 4);
        EXPECT_EQ(s.out.str(), "LAN (134lt18): cNetShatterMsg " + c.tail + "\n");
    }
    // Now glass and destroyer both exist, so the missing shatter callback is finally needed and
    // its absence is raised as an error.
    s.core.typed_receives().received_shatters.push_back({12, 0x01000001});
    EXPECT_EQ(error_of([&] { tovik::play::apply_received_shatters(s.step, 4); }),
              "unhosted(0x003167c0): Global_Shatter of a received cNetShatterMsg without the play's "
              "shatter (needs --combat)");
    // The local player destroys it with actor 0's transform.
    s.out.str("");
    std::vector<std::pair<std::uint32_t, std::array<float, 4>>> calls;
    s.step.shatter = [&calls](std::uint32_t glass, const std::array<float, 4>& transform) {
        calls.push_back({glass, transform});
    };
    s.core.typed_receives().received_shatters.push_back({12, 0x01000001});
    tovik::play::apply_received_shatters(s.step, 4);
    EXPECT_EQ(s.out.str(), "LAN (134lt18): cNetShatterMsg glass 12 destroyer 0x01000001: "
                           "Global_Shatter(glass, actor 0, 1) at frame 4\n");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second, (std::array<float, 4>{0, 1, 2, 1}));
}

TEST(NetworkEventStep, MissingPartsAreNamedWhenTheFrameReachesThem) {
    struct Case {
        const char* name;
        std::function<void(Step&)> unbind;
        std::string error;
    };
    // The SpecFx row also queues a record, because that service is only needed when there is
    // something to show. The other three raise their error with empty queues, as the step calls
    // them in each frame.
    const std::vector<Case> cases = {
        {"SpecFx", [](Step& s) { s.step.apply_spec_fx = nullptr; s.core.generic_messages().generic_queues().received_spec_fx.push_back({}); },
         "00230ce0/00230980: network SpecFx effect service is unavailable"},
        {"weapons", [](Step& s) { s.step.apply_weapon_messages = nullptr; },
         "the network event step: the LAN core's take_received_weapon_messages (cNetWeaponMsg) is "
         "not bound"},
        {"deactivations", [](Step& s) { s.step.take_net_deactivated_keys = nullptr; },
         "the network event step: the LAN core's take_net_deactivated_keys (NetDeactivate) is not "
         "bound"},
        {"HUD removals", [](Step& s) { s.step.world.take_hud_removals = nullptr; },
         "cNetRemoveHudObjectiveMsg: the LAN core's take_received_hud_removals has not landed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Step for each row, since an unbound callback would otherwise stay unbound and hide
        // the error of the next row.
        Step s;
        c.unbind(s);
        EXPECT_EQ(error_of([&] { tovik::play::apply_received_network_events(s.step, 1); }), c.error);
    }
    // Without SpecFx records the absent effect service is not asked for.
    Step s;
    s.step.apply_spec_fx = nullptr;
    tovik::play::apply_received_network_events(s.step, 1);
    EXPECT_EQ(s.out.str().find("SpecFx effects"), std::string::npos);
}

TEST(NetworkEventStep, ADeactivationOfAKeyWithoutAnActorSaysSo) {
    Step s;
    s.deactivated_keys = {kGoneKey};
    tovik::play::apply_net_deactivations(s.step, 2);
    EXPECT_EQ(s.out.str(), "LAN (134lt7): cDeactivateMsg for +c 0x0a000020: no actor here at frame 2\n");
    // The key is reported and skipped; the deactivate callback is not called with a made-up actor.
    EXPECT_TRUE(s.deactivated.empty());
}

}  // namespace network_event_step_test
