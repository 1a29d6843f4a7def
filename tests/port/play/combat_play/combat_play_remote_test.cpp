#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "linked_level.h"

namespace combat_play_remote_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::linked_level::kPistol;
using tovik::test::linked_level::kRifle;
using tovik::test::linked_level::Linked;

// The integer parameter 100 is the player's object ID.
NpcAiSend received(std::int32_t code, std::uint8_t kind, std::int32_t parameter = 100) {
    NpcAiSend m;
    // Kind 2 with immediate left at its default is the combination the decoder takes; the decoding
    // test spoils one of the two at a time to get a refusal.
    m.kind = 2;
    m.action = code;
    m.action_arg = kind;
    m.notice_value = parameter;
    return m;
}

TEST(CombatPlayRemoteActions, DecodingOfReceivedActions) {
    Linked l;
    const std::string refused =
        "Combat play: a received actor action or parameter kind that combat does not host";
    // An aim that names an object this console does not know is refused.
    const auto unknown = [](int code) {
        // to_string writes the code in decimal, so the text expected for 0x39 reads "aim action
        // 57".
        return "Combat play: a received aim action " + std::to_string(code) +
               " names object 777, which is no object here; dropped";
    };
    // The code and the parameter kind are judged as a pair: kind 0 is taken with 0x3c but refused
    // with 0x3b, which takes kind 11. An empty error means the action was accepted.
    struct Case {
        std::int32_t code;
        std::uint8_t kind;
        std::string error;
        std::int32_t parameter = 100;
    };
    const std::vector<Case> cases = {
        {0x3b, 11, ""},      {0x3b, 0, refused},  {0x3c, 0, ""},  {0x3c, 1, refused},
        {0x39, 1, ""},       {0x39, 11, ""},      {0x39, 2, refused}, {0x3a, 0, ""},
        {0x3a, 4, refused},  {0x3d, 5, ""},       {0x3e, 5, ""},  {0x3e, 1, refused},
        {0x3f, 0, ""},       {0x40, 0, refused},
        {0x39, 5, unknown(0x39), 777}, {0x3d, 5, unknown(0x3d), 777}, {0x3e, 5, unknown(0x3e), 777},
        // Only the object kind names an object by the parameter.
        {0x39, 1, "", 777},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] {
                      l.session->queue_remote_actor_action(1, received(c.code, c.kind, c.parameter));
                  }),
                  c.error)
            << std::hex << c.code << " " << int{c.kind};

    NpcAiSend wrong = received(0x3c, 0);
    wrong.kind = 1;
    EXPECT_EQ(error_of([&] { l.session->queue_remote_actor_action(1, wrong); }),
              "Combat play: a received actor action with the wrong message kind or transport");
    // The kind goes back to 2 so that immediate alone causes the next refusal; both faults give
    // the same text, so testing them together would prove only one.
    wrong.kind = 2;
    wrong.immediate = 1;
    EXPECT_EQ(error_of([&] { l.session->queue_remote_actor_action(1, wrong); }),
              "Combat play: a received actor action with the wrong message kind or transport");
    EXPECT_EQ(error_of([&] { l.session->queue_remote_actor_action(9, received(0x3c, 0)); }),
              "Combat play: a received actor action for an absent human");
}

TEST(CombatPlayRemoteActions, ReceivedReloadRunsNowAndTheSinkIsRestored) {
    Linked l;
    // The pistol has to be added first: it lands in slot 0, which the next operation addresses by
    // index to set its loaded rounds to 0.
    l.session->apply_remote_weapon_operation(1, 5, kPistol, 1);
    l.session->apply_remote_weapon_operation(1, 3, 0, 0);  // an empty clip
    std::vector<std::uint64_t> sunk;
    l.session->receive_actor_action(1, received(0x3c, 0),
                                    [&](std::uint64_t actor, const NpcAiSend&) {
                                        sunk.push_back(actor);
                                    });
    const CombatPlayFrame frame = l.frame();
    ASSERT_EQ(frame.reload_records.size(), 1u);  // run before the frame opened
    EXPECT_EQ(frame.reload_records[0].actor, 1u);
    // A refused decode leaves the sink as it was (none): nothing reaches `sunk`.
    EXPECT_THROW(l.session->receive_actor_action(1, received(0x3b, 0),
                                                 [&](std::uint64_t a, const NpcAiSend&) {
                                                     // An entry from this second sink would read 101, so
                                                     // it could not be mistaken for the 1 that the first
                                                     // sink would record.
                                                     sunk.push_back(a + 100);
                                                 }),
                 std::runtime_error);
    // This covers both calls: the accepted reload was run by the session without being handed to
    // the first sink, and the refused action never reached the second.
    EXPECT_TRUE(sunk.empty());
}

TEST(CombatPlayRemoteActions, WeaponOperations) {
    Linked l;
    set_weapon_record_u32(l.database.records[kPistol], weapon_field::kClips, 3);
    CombatPlaySession& s = *l.session;
    const WeaponInventory& npc = s.combat_world().inventory(1);
    // For operation 5 the slot field carries an item number, not a slot index: kPistol is item 3
    // there, yet the weapon ends up in slot 0.
    struct Case {
        std::uint8_t operation;
        std::uint8_t slot;
        std::int32_t value;
        std::string answer;
    };
    // The rows must stay in this order. The rifle has to be added before slot 2 can be emptied,
    // and only the second removal finds it already empty. An unknown operation is reported as a
    // signed byte: 200 - 256 = -56.
    const std::vector<Case> cases = {
        {5, kPistol, 1, "Add item 3"},        {3, 0, 7, "PickupClip slot 0"},
        {1, 0, 5, "RemoveAmmo slot 0: 5"},    {4, 0, 2, "PickupAmmo slot 0"},
        {2, 0, 1, "operation 2: nothing"},    {200, 0, 1, "operation -56: nothing"},
        {5, kRifle, 0, "Add item 1"},         {0, 2, 0, "RemoveWeapon slot 2"},
        // The sender's slot this figure holds nothing in (its weapon given
        // back already) gives nothing back.
        {0, 2, 1, "RemoveWeapon slot 2: already empty"},
        // An item past this console's weapon table adds nothing.
        {5, 145, 0, "Add item 145: no such weapon here"},
    };
    std::int32_t reserve = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(s.apply_remote_weapon_operation(1, c.operation, c.slot, c.value), c.answer);
        // The reserve is caught right after the pistol is added, because later rows take 5 from it
        // and give 2 back; npc is a reference and shows each change.
        if (c.answer == "Add item 3") reserve = npc.slots[0].reserve;
    }
    EXPECT_EQ(npc.slots[0].weapon_id, kPistol);
    // Operation 3 set the loaded count to 7, and the ammo operations after it moved only the
    // reserve, which ends at 30 - 5 + 2 = 27.
    EXPECT_EQ(npc.slots[0].loaded, 7);
    EXPECT_EQ(reserve, 30);
    EXPECT_EQ(npc.slots[0].reserve, reserve - 5 + 2);
    EXPECT_EQ(npc.slots[2].weapon_id, -1);
    EXPECT_EQ(error_of([&] { s.apply_remote_weapon_operation(1, 0, 9, 0); }),
              "Combat play: 001b3b60: a cNetWeaponMsg slot 9 past the slot array");
    // Slot 9 is no error here, since operation 2 does nothing with a slot.
    EXPECT_EQ(error_of([&] { s.apply_remote_weapon_operation(1, 2, 9, 0); }), "");
}

TEST(CombatPlayRemoteActions, RemoteHumanInventory) {
    Linked l(2);
    CombatPlaySession& s = *l.session;
    s.give_remote_human_inventory(1, {kPistol, kRifle, -1, -1, -1, -1});
    const WeaponInventory& human = s.combat_world().inventory(1);
    EXPECT_EQ(human.slots[0].weapon_id, kPistol);
    // The position in the given list is not the slot: the rifle is second in the list but goes to
    // slot 2.
    EXPECT_EQ(human.slots[2].weapon_id, kRifle);
    EXPECT_EQ(human.active_slot, 0);
    EXPECT_GT(human.slots[0].loaded, 0);

    s.give_remote_human_inventory(2, {-1, -1, -1, -1, -1, -1});
    // No weapons given (a hosted inventory starts with its own default melee item in slot 5).
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ(s.combat_world().inventory(2).slots[k].weapon_id, -1) << k;
    // Still hooked: its frame-end combat update runs in a frame.
    EXPECT_NO_THROW(l.frame());

    // The player and an actor number beyond the level are refused with the same text.
    EXPECT_EQ(error_of([&] { s.give_remote_human_inventory(0, {-1, -1, -1, -1, -1, -1}); }),
              "Combat play: 002c6b70 inventory requires a remote human stand-in");
    EXPECT_EQ(error_of([&] { s.give_remote_human_inventory(7, {-1, -1, -1, -1, -1, -1}); }),
              "Combat play: 002c6b70 inventory requires a remote human stand-in");
}

}  // namespace combat_play_remote_test

namespace combat_play_remote_test {

TEST(CombatPlayRemoteActions, KillStatisticsOfARemoteKill) {
    std::vector<std::pair<std::uint64_t, std::int32_t>> voices;
    Linked l(2, [&](CombatPlayConfig& c) {
        c.agent_statistics = AgentStatistics{};
        // Actors 0 and 2 share team 0 and actor 1 is on team 4, so one killer can make both an
        // enemy kill and a friendly one.
        c.team_of = [](std::uint64_t actor) { return actor == 2 ? 0 : actor == 0 ? 0 : 4; };
        c.friendly_kill_line = [&](std::uint64_t actor, std::int32_t line) {
            voices.emplace_back(actor, line);
        };
    });
    CombatPlaySession& s = *l.session;
    // An enemy killed by a head shot (cause 2): the kill and the head-shot counter.
    std::vector<NpcDeathNoticeEvent> enemy = s.apply_remote_kill_statistics(1, 0, 2);
    // The arguments are victim, killer and cause. This kill yields one event for counter 0 and one
    // for counter 2, and both counters then read 1.
    ASSERT_EQ(enemy.size(), 2u);
    EXPECT_EQ(enemy[0].kind, 2);
    EXPECT_EQ(enemy[0].value, 0u);
    EXPECT_EQ(enemy[1].value, 2u);
    EXPECT_EQ(s.agent_statistics()->value(0), 1u);
    EXPECT_EQ(s.agent_statistics()->value(2), 1u);
    EXPECT_TRUE(voices.empty());
    // A friend of the player: the friendly-kill counter and the player's voice line.
    const std::vector<NpcDeathNoticeEvent> friendly = s.apply_remote_kill_statistics(2, 0, 0);
    ASSERT_EQ(friendly.size(), 3u);
    EXPECT_EQ(friendly[1].value, 7u);
    EXPECT_EQ(friendly[2].kind, 3);
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].first, 0u);
    // The voice line is compared with the event's own value, so the test holds whichever line was
    // picked.
    EXPECT_EQ(voices[0].second, static_cast<std::int32_t>(friendly[2].value));
    // With two actors besides the player the valid numbers are 0 to 2, so 3 is the first one
    // outside.
    EXPECT_EQ(error_of([&] { s.apply_remote_kill_statistics(3, 0, 0); }),
              "Combat play: cNetUpdateStatsMsg names an actor outside the world");
}

}  // namespace combat_play_remote_test
