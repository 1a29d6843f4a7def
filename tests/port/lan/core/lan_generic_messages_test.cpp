/*
 * Exercises the receiving side of the LAN generic messages: the checks on header, length, sender
 * and content, the queues that accepted messages fill, and the journal that keeps their order. The
 * fixture writes a message into the core's memory, calls the receive routine on it and then
 * inspects the queues, the journal and the error text. A refused message throws and leaves nothing
 * behind, while one that does not concern this console is consumed without an error. Queues and
 * journal share records, so taking the journal also empties the matching queue entries. The
 * LanJournal tests build a core of their own and cover queued world messages, queued targets and
 * the session's one-time flags.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"
#include "lan_net_generic_records.h"

#include "error_text.h"
#include "peer_message_rejected.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"
#include "lan_net_system_messages.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace lan_generic_messages_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::lan::LanNetSession;
using tovik::lan::PeerMessageRejected;
using tovik::test::error_of;

constexpr std::uint32_t kReceive = 0x002822F0;
constexpr std::uint32_t kMessage = 0x01E00000;
// While this byte is 0, messages that pass the header and length checks are consumed but have no
// effect, so the fixture sets it to 1.
constexpr std::uint32_t kNetReady = 0x005721D0;
// Tests read this byte after a call and expect 0, also when the call ended in an exception.
constexpr std::uint32_t kBusy = 0x005723C8;
constexpr std::uint32_t kPeerHuman = 0x02000001;  // client 1's player
constexpr std::uint32_t kPeerBlock = 0x01D50000;
// With this as the library's payload length, the truncation checks do not trigger, so a case gets
// through to the body limit of 256 or to the inner ID check.
constexpr std::uint32_t kUnknownLength = 0xFFFFFFFFu;

// Stands in for the network clock with a constant, so no test depends on real time.
std::uint32_t clock_word(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return 0x1234;
}

// Client 0's console in a ready network game that knows client 1's human
// (key kPeerHuman, block kPeerBlock, in the console key map).
class GenericMessages : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        // The local human is left unbound here. The kick and queued target tests rely on that and
        // set the flag themselves halfway through.
        build(false);
        core->bind_routine("tovik::lan::network_clock", clock_word);
        core->memory.write(kNetReady, 1, 1);
        add_remote_human(kPeerHuman, kPeerBlock);
    }

    void add_remote_human(std::uint32_t key, std::uint32_t block) {
        tovik::lan::RemoteHuman human;
        human.key = key;
        human.block = block;
        core->humans().remote_humans.push_back(human);
        // Without an incarnation a key names nothing on this console, and messages addressed to it
        // are dropped even if the console key map has it. The grenade test shows this with key
        // 0x0A000009.
        core->object_manager().bind_incarnation(key);
        library.netmap[key] = {1, block};
        tovik::lan::RemoteHumanLifecycle created;
        created.human = human;
        // The creation goes into the journal as well, so tests that count journal events start
        // from one record, not from zero.
        core->journal().append_journal_event(created);
    }

    // Lays the message out at kMessage: the stamp word, the target key, the
    // body length, the inner ID and the body.
    void lay_out(std::int16_t id, std::uint32_t target, const std::vector<std::uint8_t>& body,
                 std::uint32_t stamp_word = 0x00000107) {
        // The offsets are 0 for the stamp word, 4 for the target key, 8 for the body length, 10
        // for the inner ID and 12 for the body. Tests that patch a single field afterwards, such
        // as the length at +8, depend on them.
        auto& m = core->memory;
        m.write(kMessage, 4, stamp_word);
        m.write(kMessage + 4, 4, target);
        m.write(kMessage + 8, 2, static_cast<std::uint32_t>(body.size()));
        // The cast to 16 bits keeps a negative ID from being widened: -1 is passed as 0xFFFF and
        // not as 0xFFFFFFFF.
        m.write(kMessage + 10, 2, static_cast<std::uint16_t>(id));
        for (std::size_t i = 0; i < body.size(); ++i)
            m.write(kMessage + 12 + static_cast<std::uint32_t>(i), 1, body[i]);
    }

    // Returns the number of bytes consumed, the 12 of the header plus the body, so a 7-byte body
    // gives 19. A refused message throws instead of returning.
    std::uint32_t receive(std::uint16_t client = 1) {
        const std::uint32_t args[] = {0, 0, client, kMessage};
        return core->call(core->memory, kReceive, args);
    }

    // From client 1, or from the session host (client 0) for a kind only
    // the host sends.
    std::string deliver(std::int16_t id, std::uint32_t target, const std::vector<std::uint8_t>& body,
                        std::optional<std::uint16_t> client = std::nullopt) {
        lay_out(id, target, body);
        // The range check has to come before the table lookup, because an ID below 0 or past the
        // last kind would index outside kGenericMessageKinds.
        const bool host_only = id >= 0 && id < static_cast<std::int16_t>(tovik::lan::kGenericMessageKindCount) &&
                               tovik::lan::kGenericMessageKinds[id].sender == tovik::lan::ReceivedSender::host;
        // An explicit client wins over the choice made from the table, which is how the sender
        // test sends a kind from the wrong side. The result is the error text, empty when the
        // message was consumed, whether it was queued or dropped.
        return error_of([&] { receive(client.value_or(host_only ? 0 : 1)); });
    }
};

// Writes each word with its lowest byte first, as message bodies hold them: 0x0A000005 becomes 05
// 00 00 0A.
std::vector<std::uint8_t> le(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return bytes;
}

// The cases follow the order of the checks: 12 header bytes present, body length at most 256, body
// within the known payload, inner ID known. Several cases would also fail a later check, so the
// error they get proves which one ran first.
TEST_F(GenericMessages, TheHeaderAndTheBodyLengthAreCheckedBeforeTheKind) {
    struct Case {
        std::uint32_t known_length;
        std::uint32_t body_length;
        std::int16_t id;
        const char* error;
    };
    // In the fourth case the payload has 12 + 7 bytes while the body claims 8, so it is one byte
    // short. IDs run from 0 to 33, which makes 34 the first one past the end and -1 the one below
    // the start.
    const Case cases[] = {
        // Known length 11 fails with the header even when the body would fit.
        {11, 0, 9, "unhosted(0x002822f0): a truncated generic cNetMsg header"},
        // 257 is refused before the inner ID is looked at.
        {kUnknownLength, 257, 99, "unhosted(0x002822f0): an oversized generic cNetMsg body"},
        {1000, 257, 99, "unhosted(0x002822f0): an oversized generic cNetMsg body"},
        {12 + 7, 8, 10, "unhosted(0x002822f0): a truncated generic cNetMsg body"},
        {kUnknownLength, 0, 34, "unhosted(0x002822f0): an unsupported generic cNetMsg inner ID"},
        {kUnknownLength, 0, -1, "unhosted(0x002822f0): an unsupported generic cNetMsg inner ID"},
    };
    for (const Case& c : cases) {
        library.payload_length = c.known_length;
        // No oversized body is written at all. The next line only patches the length field to 257,
        // which is enough because the limit is checked on that field.
        lay_out(c.id, 0, std::vector<std::uint8_t>(c.body_length > 256 ? 0 : c.body_length));
        core->memory.write(kMessage + 8, 2, c.body_length);
        bool peer = false;
        // Catching this one exception type is part of the test: any other type leaves the try
        // block and fails the test, even with the same text.
        try {
            receive();
        } catch (const PeerMessageRejected& e) {
            peer = true;
            EXPECT_EQ(std::string(e.what()), c.error) << c.id;
        }
        EXPECT_TRUE(peer) << c.error;
        // The refusal left the routine by an exception, and the busy byte must still be back at 0,
        // or the next message would find the core busy.
        EXPECT_EQ(core->memory.read(kBusy, 1), 0u);
    }
}

// The messages go to a human this console knows and come from client 1, also for kinds that only
// the host sends. Getting the size error for those shows that the length is checked before the
// sender.
TEST_F(GenericMessages, EveryKindRefusesABodyOutsideItsLengthRule) {
    struct Case {
        std::int16_t id;
        std::uint32_t n;
        const char* error;
    };
    // IDs 16 and 22 appear twice because their body length is a range, refused both just below and
    // above it. For the timer 6 and 23 are refused, while 22 is accepted in the test of its key.
    const Case cases[] = {
        {0, 2, "unhosted(0x0012f0d0): an invalid AgentUpdate stream or origin"},
        {1, 5, "unhosted(0x0017a080): an invalid cHumanSeenMsg payload size"},
        {2, 0, "unhosted(0x00199500): an invalid cEquipGogglesMsg payload size"},
        {3, 3, "unhosted(0x00199190): an invalid cNetSetFlagMsg payload size"},
        {4, 15, "unhosted(0x00197440): an invalid cNetThrowStarMsg payload size"},
        {5, 4, "unhosted(0x00197380): an invalid cNetMeleeAttackMsg payload size"},
        {6, 7, "unhosted(0x00187230): an invalid cNetUpdateStatsMsg payload size"},
        {7, 2, "unhosted(0x00185630): an invalid cNetForceHolsterMsg payload size"},
        {8, 8, "unhosted(0x00184f90): an invalid cNetShockMsg payload size"},
        {9, 1, "unhosted(0x001c7500): an invalid cStopAllQuipsMsg payload size"},
        {10, 7, "unhosted(0x001c7340): an invalid cPlayQuipMsg payload size"},
        {11, 3, "unhosted(0x002101d0): an invalid cMaxActiveNpcCountMsg payload size"},
        {12, 5, "unhosted(0x0020ffd0): an invalid cAtmosphericEffectMsg payload size"},
        {13, 2, "unhosted(0x0022f210): an invalid cTimerExpiredMsg payload size"},
        {14, 4, "unhosted(0x00230c80): an invalid cNetSpawnParticle/LightMsg payload size"},
        {15, 13, "unhosted(0x00230920): an invalid cNetSpawnParticle/LightMsg payload size"},
        {16, 6, "unhosted(0x00245750): an invalid cNetTimerMsg payload size"},
        {16, 23, "unhosted(0x00245750): an invalid cNetTimerMsg payload size"},
        {17, 11, "unhosted(0x00258b50): an invalid backpack script notice body"},
        {18, 13, "unhosted(0x00258770): an invalid backpack script notice body"},
        {19, 4, "unhosted(0x002679f0): an invalid cNetLocalTimerMsg payload size"},
        {20, 2, "unhosted(0x0027bb70): an invalid cNetTaserMsg payload size"},
        {21, 19, "unhosted(0x0027c070): an invalid cNetGrenadeMsg payload size"},
        {22, 5, "unhosted(0x00281620): a short cNetBackpackMsg payload"},
        {22, 233, "unhosted(0x00281620): an invalid cNetBackpackMsg payload"},
        {23, 3, "unhosted(0x00282880): an invalid cBeamMsg payload size"},
        {24, 8, "unhosted(0x00283da0): an invalid cNetCreateTankMsg body size"},
        {25, 10, "unhosted(0x002838b0): an invalid cNetUpdateTankMsg body size"},
        {26, 4, "unhosted(0x0029bba0): an invalid cNetKickMsg payload size"},
        {27, 9, "unhosted(0x00323ad0): an invalid cNetQuickChatMsg payload size"},
        {28, 0, "unhosted(0x00326c00): an invalid cEnableSuperJumpMsg payload size"},
        {29, 8, "unhosted(0x00333d60): an invalid cNetAddObjectiveMsg payload size"},
        {30, 4, "unhosted(0x0045ebc0): an invalid cDisplayClientInteractMsg payload size"},
        {31, 1, "unhosted(0x0045eb70): an invalid cClearClientInteractMsg payload size"},
        {32, 5, "unhosted(0x00470b20): an invalid cNetInventoryMsg payload size"},
        {33, 2, "unhosted(0x004768e0): an invalid cActivateBodyTossMsg payload size"},
    };
    for (const Case& c : cases) {
        lay_out(c.id, kPeerHuman, std::vector<std::uint8_t>(c.n));
        // The flag records that something was thrown. Without it, a message that was accepted
        // would skip the text comparison and pass unnoticed.
        bool peer = false;
        try {
            receive();
        } catch (const PeerMessageRejected& e) {
            peer = true;
            EXPECT_EQ(std::string(e.what()), c.error) << "ID " << c.id << " n " << c.n;
        }
        EXPECT_TRUE(peer) << "ID " << c.id << " n " << c.n;
    }
    EXPECT_TRUE(core->journal().remote_records.size() == 1u);  // only the human's creation
}

// The receiver and the senders name a kind; each name must be the row of
// its own message, at the inner ID the consoles' wire gives that message
// (the length rule's table above holds the IDs by number).
TEST(GenericKindNames, EachNameIsItsMessagesRowAtItsWireId) {
    using tovik::lan::GenericKindId;
    struct Case {
        GenericKindId kind;
        std::uint32_t wire_id;
        const char* message;  // as its refusal names it
    };
    // IDs 14 and 15 share one message text, and so do 17 and 18, so for these pairs the text alone
    // cannot tell the names apart and the numeric ID has to.
    const Case cases[] = {
        {GenericKindId::agent_update, 0, "AgentUpdate"},
        {GenericKindId::human_seen, 1, "cHumanSeenMsg"},
        {GenericKindId::goggles, 2, "cEquipGogglesMsg"},
        {GenericKindId::human_flag, 3, "cNetSetFlagMsg"},
        {GenericKindId::star_throw, 4, "cNetThrowStarMsg"},
        {GenericKindId::melee_attack, 5, "cNetMeleeAttackMsg"},
        {GenericKindId::kill_statistics, 6, "cNetUpdateStatsMsg"},
        {GenericKindId::force_holster, 7, "cNetForceHolsterMsg"},
        {GenericKindId::shock, 8, "cNetShockMsg"},
        {GenericKindId::stop_all_quips, 9, "cStopAllQuipsMsg"},
        {GenericKindId::play_quip, 10, "cPlayQuipMsg"},
        {GenericKindId::max_active_npc_count, 11, "cMaxActiveNpcCountMsg"},
        {GenericKindId::atmospheric_effect, 12, "cAtmosphericEffectMsg"},
        {GenericKindId::timer_expired, 13, "cTimerExpiredMsg"},
        {GenericKindId::spec_fx_particle, 14, "cNetSpawnParticle/LightMsg"},
        {GenericKindId::spec_fx_light, 15, "cNetSpawnParticle/LightMsg"},
        {GenericKindId::global_timer, 16, "cNetTimerMsg"},
        {GenericKindId::crate_interact_notice, 17, "backpack script notice"},
        {GenericKindId::inventory_notice, 18, "backpack script notice"},
        {GenericKindId::local_timer, 19, "cNetLocalTimerMsg"},
        {GenericKindId::taser, 20, "cNetTaserMsg"},
        {GenericKindId::grenade, 21, "cNetGrenadeMsg"},
        {GenericKindId::backpack, 22, "cNetBackpackMsg"},
        {GenericKindId::beam, 23, "cBeamMsg"},
        {GenericKindId::create_tank, 24, "cNetCreateTankMsg"},
        {GenericKindId::update_tank, 25, "cNetUpdateTankMsg"},
        {GenericKindId::kick, 26, "cNetKickMsg"},
        {GenericKindId::quick_chat, 27, "cNetQuickChatMsg"},
        {GenericKindId::super_jump, 28, "cEnableSuperJumpMsg"},
        {GenericKindId::add_objective, 29, "cNetAddObjectiveMsg"},
        {GenericKindId::display_client_interact, 30, "cDisplayClientInteractMsg"},
        {GenericKindId::clear_client_interact, 31, "cClearClientInteractMsg"},
        {GenericKindId::inventory, 32, "cNetInventoryMsg"},
        {GenericKindId::body_toss, 33, "cActivateBodyTossMsg"},
    };
    // A kind added to the table without a case here stops the test at this point, so the name list
    // cannot fall behind the table.
    ASSERT_EQ(std::size(cases), tovik::lan::kGenericMessageKindCount) << "every kind has its case";
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::lan::generic_inner_id(c.kind), c.wire_id) << c.message;
        // Only part of size_text has to match, since the text also holds the rest of the refusal
        // around the message name.
        EXPECT_NE(std::string(tovik::lan::generic_kind_row(c.kind).size_text).find(c.message), std::string::npos)
            << "ID " << c.wire_id << ": " << tovik::lan::generic_kind_row(c.kind).size_text;
    }
    // The notices' sender takes the scripts' IDs 17 and 18 by these names.
    EXPECT_EQ(tovik::lan::generic_kind_row(GenericKindId::crate_interact_notice).send_routine, 0x002589E0u);
    // The rows of 17 and 18 have the same message text, so their differing send routines are what
    // shows that each name leads to its own row.
    EXPECT_EQ(tovik::lan::generic_kind_row(GenericKindId::inventory_notice).send_routine, 0x00258600u);
}

TEST_F(GenericMessages, AnythingWellFormedIsConsumedAndIgnoredUntilTheGameIsReady) {
    core->memory.write(kNetReady, 1, 0);
    // ID 99 is outside the table and would be refused in a ready game. Here it is consumed as 12 +
    // 7 = 19 bytes, so readiness is looked at before the ID.
    lay_out(99, 0, std::vector<std::uint8_t>(7));
    EXPECT_EQ(receive(), 19u);
    // This grenade has a valid length and a known target and would be queued in a ready game, so
    // the empty queue below is due to the ready byte alone.
    lay_out(21, kPeerHuman, std::vector<std::uint8_t>(20));
    EXPECT_EQ(receive(), 32u);
    EXPECT_TRUE(core->generic_messages().generic_queues().received_grenades.empty());
    EXPECT_EQ(core->memory.read(kBusy, 1), 0u);
}

TEST_F(GenericMessages, AnAgentUpdateComesFromOneOfFourClientsAndNamesOneOfFourSlots) {
    // Clients 0 to 3 may send an agent update. Here the slot in the first body byte is valid and
    // only the client, 4, is out of range.
    EXPECT_EQ(deliver(0, 0, {1, 2, 3}, 4),
              "unhosted(0x0012f0d0): an invalid AgentUpdate stream or origin");
    // Now the client is valid and the slot is 4, one past the last. The two limits have different
    // error texts, so a swapped check would be noticed.
    EXPECT_EQ(deliver(0, 0, {4, 2, 3}, 3),
              "unhosted(0x0012f0d0): an AgentUpdate client outside four slots");
    EXPECT_EQ(deliver(0, 7, {2, 9, 8, 7}, 3), "");
    ASSERT_EQ(core->generic_messages().generic_queues().received_agent_updates.size(), 1u);
    const auto& r = core->generic_messages().generic_queues().received_agent_updates[0];
    EXPECT_EQ(r.client, 3u);
    EXPECT_EQ(r.slot, 2u);
    // The stamp word laid out by default is 0x107, and 0x107 shifted right by two is 0x41. The two
    // lowest bits are not part of the stamp.
    EXPECT_EQ(r.stamp, 0x41u);
    EXPECT_EQ(r.target_key, 7u);
    // The stored body is complete and still starts with the slot byte, so whoever reads it must
    // not expect the data to begin at index 0.
    EXPECT_EQ(r.body, (std::vector<std::uint8_t>{2, 9, 8, 7}));
    // A bound receiver takes it at once instead.
    std::vector<std::uint8_t> seen;
    // With a receiver bound, the update goes to it during the call and is not queued as well. The
    // queue therefore still has the one record from before.
    core->session().bind_agent_data_receiver([&](const tovik::lan::RemoteAgentUpdate& u) { seen = u.body; });
    EXPECT_EQ(deliver(0, 7, {1, 0, 0}, 2), "");
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{1, 0, 0}));
    EXPECT_EQ(core->generic_messages().generic_queues().received_agent_updates.size(), 1u);
}

TEST_F(GenericMessages, AGlobalTimerKeyIsCheckedAgainstItsLengthAndTerminator) {
    // Builds a timer body of n bytes: the end time as a float, the key length at byte 4, a zero at
    // byte 5 and the key from byte 6. The key length counts the terminator, so a valid body has 6
    // + key_length bytes; 6 + 16 gives the 22 used first.
    const auto timer = [](std::uint32_t key_length, std::uint32_t n, std::uint8_t fill) {
        std::vector<std::uint8_t> body = le({0x42C80000});  // 100.0
        body.push_back(static_cast<std::uint8_t>(key_length));
        body.push_back(0);
        // Written as i + 6 < n and not i < n - 6, because n is unsigned and the subtraction would
        // wrap for an n below 6.
        for (std::uint32_t i = 0; i + 6 < n; ++i) body.push_back(fill);
        // The terminator is the last key byte, at 5 + key_length. It is written only if it lies
        // inside the body: with length 16 and n 21 that index is 21, one past the end, so that
        // body stays without one.
        if (n >= 7 && 5 + key_length < n) body[5 + key_length] = 0;
        return body;
    };
    // Sixteen key bytes, the last the terminator: fifteen characters.
    EXPECT_EQ(deliver(16, 0, timer(16, 22, 'K')), "");
    ASSERT_EQ(core->generic_messages().generic_queues().received_global_timers.size(), 1u);
    EXPECT_EQ(core->generic_messages().generic_queues().received_global_timers[0].key, std::string(15, 'K'));
    EXPECT_EQ(core->generic_messages().generic_queues().received_global_timers[0].end, 100.0f);
    EXPECT_EQ(deliver(16, 0, timer(16, 21, 'K')),
              "unhosted(0x00245750): an invalid cNetTimerMsg localization key");
    // A key length of 3 with 9 bytes puts the key at bytes 6 to 8. Overwriting byte 8 removes the
    // terminator while the length still adds up.
    std::vector<std::uint8_t> unterminated = timer(3, 9, 'A');
    unterminated[8] = 'A';
    EXPECT_EQ(deliver(16, 0, unterminated),
              "unhosted(0x00245750): an invalid cNetTimerMsg localization key");
    // The terminator at byte 8 stays and a second zero goes into byte 7. Accepting it would make
    // the key shorter than its stated length, so it has an error of its own.
    std::vector<std::uint8_t> embedded = timer(3, 9, 'A');
    embedded[7] = 0;
    EXPECT_EQ(deliver(16, 0, embedded),
              "unhosted(0x00245750): an embedded NUL in cNetTimerMsg's localization key");
    EXPECT_EQ(core->generic_messages().generic_queues().received_global_timers.size(), 1u);
}

TEST_F(GenericMessages, ATankCreateBodyFollowsItsTwoFlagBytes) {
    // Answers only when asked to create a body, so the updates further down cannot find a live
    // object and depend on the number remembered from the create.
    core->generic_messages().object_lookup = [](std::uint32_t, bool create) { return create ? 0x77u : 0u; };
    struct Case {
        std::uint32_t n;
        std::uint8_t byte4;
        std::uint8_t byte5;
        bool accepted;
    };
    // A create has 7 bytes, plus 16 if byte 4 is set and 44 if byte 5 is set: 7, 23, 51 and 67.
    // The last three cases pair a valid total with the wrong flags, so the flags decide and not a
    // list of allowed sizes.
    const Case cases[] = {
        {7, 0, 0, true}, {23, 1, 0, true}, {51, 0, 1, true}, {67, 1, 1, true},
        {51, 1, 0, false}, {23, 0, 1, false}, {7, 1, 0, false},
    };
    std::uint64_t expected_number = 0;
    for (const Case& c : cases) {
        std::vector<std::uint8_t> body(c.n);
        // The body starts with the tank's own key, which is separate from the target key 0x30.
        // Using the size as that key gives the tanks the keys 7, 23, 51 and 67.
        body[0] = static_cast<std::uint8_t>(c.n);
        body[4] = c.byte4;
        body[5] = c.byte5;
        const std::string error = deliver(24, 0x30, body);
        if (c.accepted) {
            EXPECT_EQ(error, "") << c.n;
            ASSERT_FALSE(core->generic_messages().generic_queues().received_tanks.empty());
            // Accepted creates are numbered from 1 upwards in the order they arrive, so the tank
            // with key 51 is number 3.
            EXPECT_EQ(core->generic_messages().generic_queues().received_tanks.back().tank_number, ++expected_number);
            EXPECT_EQ(core->generic_messages().generic_queues().received_tanks.back().body_object, 0x77u);
            EXPECT_EQ(core->generic_messages().generic_queues().received_tanks.back().body.size(), c.n);
        } else {
            EXPECT_EQ(error, "unhosted(0x00283da0): an invalid cNetCreateTankMsg body size") << c.n;
        }
    }
    EXPECT_EQ(core->generic_messages().generic_queues().received_tanks.size(), 4u);
    // An update of a tank created under its key takes the number kept for it.
    EXPECT_EQ(deliver(25, 51, std::vector<std::uint8_t>(9)), "");
    EXPECT_EQ(core->generic_messages().generic_queues().received_tanks.back().tank_number, 3u);
    // One of no known tank and no object here is dropped.
    EXPECT_EQ(deliver(25, 52, std::vector<std::uint8_t>(9)), "");
    // Five records are the four creates and one update. The update for key 52 returned no error
    // but added nothing.
    EXPECT_EQ(core->generic_messages().generic_queues().received_tanks.size(), 5u);
    EXPECT_EQ(core->generic_messages().take_received_tanks().size(), 5u);
    // An update taken a frame after its create still finds the number.
    EXPECT_EQ(deliver(25, 51, std::vector<std::uint8_t>(9)), "");
    ASSERT_EQ(core->generic_messages().generic_queues().received_tanks.size(), 1u);
    EXPECT_EQ(core->generic_messages().generic_queues().received_tanks.back().tank_number, 3u);
}

// A peer's tank create under a key that names nothing this console can give
// a tank body, or one reaching a console whose play installed no object
// lookup, is dropped with one line naming the sender and the key; the
// message is consumed, the tank counter and numbers stay, and the messages
// after it are received as before.
TEST_F(GenericMessages, ATankCreateForAKeyWithoutABodyHereIsDroppedWithItsLine) {
    core->generic_messages().object_lookup = [](std::uint32_t key, bool create) { return key == 0x30 && create ? 0x77u : 0u; };
    // The tank key 9 fills the first four bytes and resize adds zeros up to 7. Both flag bytes are
    // then 0, for which 7 is the valid size, so the body itself gives no reason to drop the
    // message.
    std::vector<std::uint8_t> create = le({9});
    create.resize(7);
    struct Case {
        bool lookup;
        std::uint16_t client;
        std::uint32_t key;
        const char* line;
    };
    // The second case uses key 0x30, which the lookup would accept, so the missing lookup is the
    // only reason for its drop.
    const Case cases[] = {
        {true, 1, 0x00ABCDEF,
         "LAN: a tank create (tank 9) from client 1 for key 0x00abcdef dropped: no object of this console has "
         "the key (00283e10 has no live body NIE binding)"},
        {false, 2, 0x30,
         "LAN: a tank create (tank 9) from client 2 for key 0x00000030 dropped: the play installs no object "
         "lookup (LanNetCore::object_lookup) (00283e10 has no live body NIE binding)"},
    };
    // A copy is kept because the second case empties the installed lookup and the last part of the
    // test needs it again.
    const auto lookup = core->generic_messages().object_lookup;
    for (const Case& c : cases) {
        core->generic_messages().object_lookup = c.lookup ? lookup : nullptr;
        // Cleared for each case, since the comparison below expects the log to hold exactly one
        // line.
        core->log_lines.clear();
        lay_out(24, c.key, create);
        std::uint32_t consumed = 0;
        EXPECT_EQ(error_of([&] { consumed = receive(c.client); }), "") << c.line;
        // The return value covers header and body, so a dropped create is still consumed
        // completely and the caller can go on to the next message.
        EXPECT_EQ(consumed, 7u + 12u);
        EXPECT_EQ(core->log_lines, (std::vector<std::string>{c.line}));
        EXPECT_TRUE(core->generic_messages().generic_queues().received_tanks.empty());
        EXPECT_EQ(core->generic_messages().tank_counter, 0u);
        EXPECT_TRUE(core->generic_messages().tank_numbers.empty());
        EXPECT_EQ(core->memory.read(kBusy, 1), 0u);
    }
    // The next create, under a key with a body, is the first tank.
    core->generic_messages().object_lookup = lookup;
    EXPECT_EQ(deliver(24, 0x30, create), "");
    ASSERT_EQ(core->generic_messages().generic_queues().received_tanks.size(), 1u);
    // The first accepted tank gets number 1, so neither of the two dropped creates has used up a
    // number.
    EXPECT_EQ(core->generic_messages().generic_queues().received_tanks[0].tank_number, 1u);
    EXPECT_EQ(core->generic_messages().tank_numbers.at(9), 1u);
}

TEST_F(GenericMessages, ATaserModeMustAgreeWithItsBodyLength) {
    // The long form has the mode in byte 0, the victim key in bytes 1 to 4, the dart point in
    // bytes 5 to 16 and the bone in byte 19. Modes 0 and 1 need these 20 bytes, while mode 2 is
    // the single mode byte.
    std::vector<std::uint8_t> long_form(20);
    long_form[0] = 1;
    for (std::uint32_t i = 1; i < 5; ++i) long_form[i] = 0xFF;  // no victim
    EXPECT_EQ(deliver(20, kPeerHuman, {2}), "");
    EXPECT_EQ(deliver(20, kPeerHuman, long_form), "");
    EXPECT_EQ(deliver(20, kPeerHuman, {1}),
              "unhosted(0x0027bb70): a cNetTaserMsg mode with the wrong body length");
    long_form[0] = 2;
    EXPECT_EQ(deliver(20, kPeerHuman, long_form),
              "unhosted(0x0027bb70): a cNetTaserMsg mode with the wrong body length");
    // The bone a fire or a hit names is one of the taser's 21.
    for (const std::uint8_t mode : {0, 1}) {
        long_form[0] = mode;
        // Bones are numbered 0 to 20, so 21 is the first value out of range.
        long_form[19] = 21;
        EXPECT_EQ(deliver(20, kPeerHuman, long_form),
                  "unhosted(0x0027bb70): a cNetTaserMsg naming bone 21 outside the taser's 21 bones");
    }
    long_form[19] = 0;
    ASSERT_EQ(core->generic_messages().generic_queues().received_tasers.size(), 2u);
    EXPECT_EQ(core->generic_messages().generic_queues().received_tasers[0].mode, 2u);
    // The one-byte form carries no victim, and its record has the same -1 that the long form gets
    // from four 0xFF bytes. Readers can test for -1 without looking at the mode.
    EXPECT_EQ(core->generic_messages().generic_queues().received_tasers[0].victim_key, -1);
    EXPECT_EQ(core->generic_messages().generic_queues().received_tasers[1].victim_key, -1);
    EXPECT_TRUE(core->generic_messages().generic_queues().received_tasers[1].remote_human);
}

TEST_F(GenericMessages, AGrenadeBecomesARecordAndAJournalEventOfKindSeven) {
    const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
    const std::uint32_t two = std::bit_cast<std::uint32_t>(2.0f);
    const std::uint32_t three = std::bit_cast<std::uint32_t>(3.0f);
    // Five words make the 20 bytes of a grenade: its own key, the three floats of the point and
    // one last word. The floats are kept as bit patterns, so the comparison below is exact.
    const std::vector<std::uint8_t> body = le({0x0A000005, one, two, three, 0x99});
    EXPECT_EQ(deliver(21, kPeerHuman, body), "");
    ASSERT_EQ(core->generic_messages().generic_queues().received_grenades.size(), 1u);
    const tovik::lan::RemoteGrenade& r = core->generic_messages().generic_queues().received_grenades[0];
    EXPECT_EQ(r.head.client, 1u);
    EXPECT_EQ(r.head.stamp, 0x41u);
    EXPECT_EQ(r.head.target_key, kPeerHuman);
    EXPECT_EQ(r.grenade_key, 0x0A000005u);
    EXPECT_EQ(r.words, (std::array<std::uint32_t, 3>{one, two, three}));
    EXPECT_EQ(r.last, 0x99u);
    // The token identifies the incarnation of the human at the time of receipt, and the object is
    // the block found for the key in the console key map. The record holds both, so the two
    // lookups are checked separately.
    EXPECT_EQ(r.token, core->object_manager().object_for_key(kPeerHuman));
    EXPECT_TRUE(r.remote_human);
    EXPECT_EQ(r.key_stamp, 0u);
    EXPECT_EQ(r.object, kPeerBlock);
    const auto& event = core->journal().remote_records.back();
    EXPECT_EQ(event.kind, 7u);
    EXPECT_EQ(event.flag, 1u);
    EXPECT_EQ(event.grenade.grenade_key, r.grenade_key);
    // The event took the next free order and moved the counter on by one. Queued world messages
    // draw from the same counter, which puts both kinds into one sequence.
    EXPECT_EQ(core->journal().next_world_message_order, event.order + 1);
    // A key with no incarnation here names nothing: dropped.
    library.netmap[0x0A000009] = {1, 0x01D60000};
    EXPECT_EQ(deliver(21, 0x0A000009, body), "");
    EXPECT_EQ(core->generic_messages().generic_queues().received_grenades.size(), 1u);
}

TEST_F(GenericMessages, AFailingMessageAddsNothingAndKeepsWhatEarlierOnesAdded) {
    EXPECT_EQ(deliver(21, kPeerHuman, std::vector<std::uint8_t>(20)), "");
    // Counted after the first grenade, so the comparison at the end covers only what the three
    // failing messages might have added.
    const std::size_t events = core->journal().remote_records.size();
    EXPECT_NE(deliver(21, kPeerHuman, std::vector<std::uint8_t>(21)), "");
    EXPECT_NE(deliver(20, kPeerHuman, {1}), "");
    // The body has the right length of 6 but is all zeros, so the killer key does not name the
    // local player. This covers a failure in the content, where the two before it fail on length.
    EXPECT_NE(deliver(6, 5, std::vector<std::uint8_t>(6)), "");
    EXPECT_EQ(core->generic_messages().generic_queues().received_grenades.size(), 1u);
    EXPECT_TRUE(core->generic_messages().generic_queues().received_tasers.empty());
    EXPECT_EQ(core->journal().remote_records.size(), events);
}

TEST_F(GenericMessages, KillStatisticsMustNameThisConsolesPlayerAndARegisteredNpc) {
    // The body is the killer's key and two single bytes, and the victim is the message's target
    // key. Key 0x02000001 is client 1's player, not this console's.
    std::vector<std::uint8_t> body = le({0x02000001});
    body.push_back(3);
    body.push_back(4);
    // The victim is not registered at this point either, so the error about the local player shows
    // that the killer is checked first.
    EXPECT_EQ(deliver(6, 0x0B000001, body),
              "unhosted(0x00187230): cNetUpdateStatsMsg does not name this console's local player");
    body = le({0x01000001});
    body.push_back(3);
    body.push_back(4);
    EXPECT_EQ(deliver(6, 0x0B000001, body),
              "unhosted(0x00187230): cNetUpdateStatsMsg victim is not a registered NPC");
    // Registering the victim is the only change before the same message is accepted, so the
    // refusal above came from the missing entry.
    core->object_manager().npc_blocks[0x0B000001] = 0x01D54000;
    EXPECT_EQ(deliver(6, 0x0B000001, body), "");
    const auto taken = core->generic_messages().take_received_kill_statistics();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].killer_key, 0x01000001u);
    EXPECT_EQ(taken[0].first, 3u);
    EXPECT_EQ(taken[0].second, 4u);
}

TEST_F(GenericMessages, AKickReachesOnlyTheConsoleItNamesOnceItsHumanIsBound) {
    // The second word is the client to be kicked. Client 0 is this console, but its human is not
    // bound yet, so the message is dropped without an error.
    EXPECT_EQ(deliver(26, 0, le({0x02000001, 0})), "");
    EXPECT_TRUE(core->generic_messages().generic_queues().received_kicks.empty());
    core->humans().local_human_bound = true;
    // The human is bound now and the kick names client 2, so it is meant for another console and
    // is ignored here.
    EXPECT_EQ(deliver(26, 0, le({0x02000001, 2})), "");
    EXPECT_TRUE(core->generic_messages().generic_queues().received_kicks.empty());
    EXPECT_EQ(deliver(26, 0, le({0x02000001, 0})), "");
    ASSERT_EQ(core->generic_messages().generic_queues().received_kicks.size(), 1u);
    EXPECT_EQ(core->generic_messages().generic_queues().received_kicks[0].kicker, 0x02000001u);
}

TEST_F(GenericMessages, SmallRecordsCarryTheirFields) {
    // Only the lowest byte of the word is the effect: 0x00000105 is recorded as 5.
    EXPECT_EQ(deliver(12, 0, le({0x00000105})), "");
    ASSERT_EQ(core->generic_messages().generic_queues().received_atmospheric_effects.size(), 1u);
    EXPECT_EQ(core->generic_messages().generic_queues().received_atmospheric_effects[0].effect, 5u);

    // Stop and play messages share one queue, where a stop is marked by its flag and carries quip
    // -1. Applying them by their order matters, since a stop handled after the later play would
    // silence the new quip.
    EXPECT_EQ(deliver(9, 0, {}), "");
    EXPECT_EQ(deliver(10, 0, le({7, 8})), "");
    const auto quips = core->generic_messages().take_received_quips();
    ASSERT_EQ(quips.size(), 2u);
    EXPECT_TRUE(quips[0].stop);
    EXPECT_EQ(quips[0].quip, -1);
    EXPECT_EQ(quips[1].quip, 7);
    EXPECT_EQ(quips[1].value, 8u);
    EXPECT_LT(quips[0].order, quips[1].order);

    // A clear and a display also share a queue. The clear has no body, so its first value is
    // filled with all ones.
    EXPECT_EQ(deliver(31, 0, {}), "");
    EXPECT_EQ(deliver(30, 0, le({5, 6})), "");
    const auto interacts = core->generic_messages().take_received_client_interacts();
    ASSERT_EQ(interacts.size(), 2u);
    EXPECT_TRUE(interacts[0].clear);
    EXPECT_EQ(interacts[0].first, 0xFFFFFFFFu);
    EXPECT_EQ(interacts[1].first, 5u);

    // A flag index above 2 is dropped.
    EXPECT_EQ(deliver(3, kPeerHuman, {3, 1}), "");
    EXPECT_EQ(deliver(3, kPeerHuman, {2, 1}), "");
    ASSERT_EQ(core->generic_messages().generic_queues().received_human_flags.size(), 1u);
    EXPECT_EQ(core->journal().remote_records.back().kind, 23u);
    EXPECT_TRUE(core->journal().remote_records.back().human_flag.value);
}

TEST_F(GenericMessages, ABackpackMessageQueuesItsContentsAndNumbersANewBackpack) {
    // Six bytes come before the contents: two single bytes and the backpack's key. The byte 0xAB
    // added after them is the whole content.
    std::vector<std::uint8_t> body = {0, 9};
    for (const std::uint8_t b : le({0x00C00001})) body.push_back(b);
    body.push_back(0xAB);
    EXPECT_EQ(deliver(22, 0x44, body), "");
    // The same seven bytes are refused when the first byte is 1. Below, without the content byte,
    // a first byte of 6 is refused too.
    body[0] = 1;
    EXPECT_EQ(deliver(22, 0x44, body), "unhosted(0x00281620): an invalid cNetBackpackMsg payload");
    body.pop_back();
    body[0] = 6;
    EXPECT_EQ(deliver(22, 0x44, body), "unhosted(0x00281620): an invalid cNetBackpackMsg payload");
    // The two refused messages in between named the same key, and the backpack still has number 1
    // from the accepted one.
    EXPECT_EQ(core->generic_messages().backpack_numbers.at(0x00C00001), 1u);
    // A script notice names the backpack that message made.
    EXPECT_EQ(deliver(17, 0x00C00001, le({0xFFFFFFFF, 1, 2})), "");
    const auto events = core->generic_messages().take_backpack_events();
    // Contents and script notices come out of one call in the order they arrived, so a notice
    // follows the contents that made its backpack.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, tovik::lan::BackpackEvent::Kind::contents);
    EXPECT_EQ(events[0].contents.contents, (std::vector<std::uint8_t>{0xAB}));
    EXPECT_EQ(events[1].kind, tovik::lan::BackpackEvent::Kind::script_notice);
    EXPECT_TRUE(events[1].notice.lookups.known_backpack);
    EXPECT_EQ(events[1].notice.lookups.backpack_number, 1u);
    EXPECT_EQ(core->journal().next_world_message_order, events[1].notice.order + 1);
    EXPECT_TRUE(core->generic_messages().generic_queues().received_backpacks.empty());
}

// The floats a thrown item, a taser dart, a shock or a light carry, and the
// effect a particle names, are refused at the door when the routine that
// takes them would refuse them frames later: not finite, denormal, past the
// level, or an effect the level's table has not loaded. Nothing of the
// message is queued.
TEST_F(GenericMessages, PointsValuesAndEffectsTheirRoutinesRefuseAreRefusedAtTheDoor) {
    // Every key gets a target here, so a particle or a light cannot be refused for a missing
    // object and the error must come from its effect or its float.
    core->generic_messages().spec_fx_target_of_key = [](std::uint32_t) -> std::optional<tovik::lan::SpecFxTarget> {
        return tovik::lan::SpecFxTarget{0x55, {1, 2, 3}, 2.0f};
    };
    // Effects 0 to 19 count as loaded. That puts the limit between 19, accepted at the end, and
    // 20, refused in the last case.
    core->generic_messages().effect_loaded = [](std::int32_t index) { return index >= 0 && index < 20; };
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    const auto bytes_of = [](std::initializer_list<std::uint8_t> b) { return std::vector<std::uint8_t>(b); };
    const std::uint32_t nan = bits(std::numeric_limits<float>::quiet_NaN());
    const std::uint32_t inf = bits(std::numeric_limits<float>::infinity());
    std::vector<std::uint8_t> taser = bytes_of({1, 0xFF, 0xFF, 0xFF, 0xFF});
    for (const std::uint32_t w : {bits(1.0f), nan, bits(3.0f)})
        for (int i = 0; i < 4; ++i) taser.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    // Mode and victim take 5 bytes, the three floats 12 and these last bytes 3, which gives the 20
    // of the long form. The bone, 6, is valid, so only the y coordinate is at fault.
    taser.insert(taser.end(), {4, 1, 6});
    std::vector<std::uint8_t> shock = {1};
    for (const std::uint32_t w : {bits(2.0f), inf})
        for (int i = 0; i < 4; ++i) shock.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    struct Case {
        std::int16_t id;
        std::vector<std::uint8_t> body;
        std::string error;
    };
    // In the float cases one value is bad and the others are ordinary, so the axis or value named
    // in the error can be checked. The word 1 read as a float is the smallest denormal,
    // 1.4013e-45, and -3e7 is finite but too far out. Byte 0xA7 is read as signed: 167 - 256 is
    // -89, the number in the error.
    const Case cases[] = {
        {4, le({0x0A000005, bits(1.0f), nan, bits(3.0f)}),
         "unhosted(0x00197440): a cNetThrowStarMsg with its aim point y out of range (nan)"},
        {4, le({0x0A000005, inf, bits(2.0f), bits(3.0f)}),
         "unhosted(0x00197440): a cNetThrowStarMsg with its aim point x out of range (inf)"},
        {21, le({0x0A000005, bits(1.0f), bits(2.0f), 1, 0x99}),
         "unhosted(0x0027c070): a cNetGrenadeMsg with its aim point z out of range (1.4013e-45)"},
        {21, le({0x0A000005, bits(1.0f), bits(-3.0e7f), bits(3.0f), 0x99}),
         "unhosted(0x0027c070): a cNetGrenadeMsg with its aim point y out of range (-3e+07)"},
        {20, taser, "unhosted(0x0027bb70): a cNetTaserMsg with its dart point y out of range (nan)"},
        {8, shock, "unhosted(0x00184f90): a cNetShockMsg with its value out of range (inf)"},
        {15, le({0x0A000005, bits(2.0f), nan}),
         "unhosted(0x00230920): a cNetSpawnLightMsg with its duration out of range (nan)"},
        {14, bytes_of({0x05, 0x00, 0x00, 0x0A, 0xA7}),
         "unhosted(0x00230c80): a cNetSpawnParticleMsg naming effect -89, which the effect table has not "
         "loaded"},
        {14, bytes_of({0x05, 0x00, 0x00, 0x0A, 20}),
         "unhosted(0x00230c80): a cNetSpawnParticleMsg naming effect 20, which the effect table has not "
         "loaded"},
    };
    for (const Case& c : cases) EXPECT_EQ(deliver(c.id, kPeerHuman, c.body), c.error) << c.id;
    EXPECT_TRUE(core->generic_messages().generic_queues().received_star_throws.empty());
    EXPECT_TRUE(core->generic_messages().generic_queues().received_grenades.empty());
    EXPECT_TRUE(core->generic_messages().generic_queues().received_tasers.empty());
    EXPECT_TRUE(core->generic_messages().generic_queues().received_shocks.empty());
    EXPECT_TRUE(core->generic_messages().generic_queues().received_spec_fx.empty());
    // A loaded effect goes on.
    EXPECT_EQ(deliver(14, kPeerHuman, bytes_of({0x05, 0x00, 0x00, 0x0A, 19})), "");
    EXPECT_EQ(core->generic_messages().generic_queues().received_spec_fx.size(), 1u);
}

// A kind only the session host sends (the atmosphere, a forced holster, the
// global timer) is refused from a joiner, and a beam, which a joiner sends
// to the session host, from the host; the same message from its sender is
// taken.
TEST_F(GenericMessages, AKindItsSenderMayNotSendIsRefusedAtTheDoor) {
    struct Case {
        std::int16_t id;
        std::vector<std::uint8_t> body;
        std::uint16_t client;
        std::string error;
    };
    // The bodies have valid lengths, so the sender is the only thing that can be refused. Client 2
    // in the third case shows that the rule holds for more than the first joiner.
    const Case cases[] = {
        {12, le({5}), 1, "unhosted(0x0020ffd0): a message from client 1, which only the session host sends"},
        {12, le({5}), 0, ""},
        {7, {0}, 2, "unhosted(0x00185630): a message from client 2, which only the session host sends"},
        {23, le({0x0A000003}), 0,
         "unhosted(0x00282880): a message from client 0, which only a joiner, to the session host, sends"},
        {23, le({0x0A000003}), 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(deliver(c.id, kPeerHuman, c.body, c.client), c.error) << c.id;
    // Of the two atmosphere messages only the one from client 0 was queued.
    EXPECT_EQ(core->generic_messages().generic_queues().received_atmospheric_effects.size(), 1u);
}

TEST_F(GenericMessages, ASpecFxFindsItsTargetThroughThePlaysLookupOrTheHumansCreation) {
    // The key inside the body, 0x0A000005, names the object that gets the effect. It is separate
    // from the target key of the header, which is 0 here and makes the record one without a remote
    // human.
    const std::vector<std::uint8_t> body = {0x05, 0x00, 0x00, 0x0A, 7};
    EXPECT_EQ(deliver(14, 0, body), "unhosted(0x00230ce0): the SpecFx GOBJ lookup is not hosted");
    // The first delivery above had no lookup installed and was refused. This lookup knows one key,
    // so an unknown object and a missing lookup can be told apart by their errors.
    core->generic_messages().spec_fx_target_of_key = [](std::uint32_t key) -> std::optional<tovik::lan::SpecFxTarget> {
        if (key != 0x0A000005) return std::nullopt;
        return tovik::lan::SpecFxTarget{0x55, {1, 2, 3}, 2.0f};
    };
    EXPECT_EQ(deliver(14, 0, body), "");
    ASSERT_EQ(core->generic_messages().generic_queues().received_spec_fx.size(), 1u);
    EXPECT_EQ(core->generic_messages().generic_queues().received_spec_fx[0].target.object, 0x55u);
    EXPECT_EQ(core->generic_messages().generic_queues().received_spec_fx[0].value, 7u);
    EXPECT_FALSE(core->generic_messages().generic_queues().received_spec_fx[0].remote_human);
    std::vector<std::uint8_t> unknown = body;
    // Changes the lowest byte of the key to make 0x0A000006, for which the lookup returns no
    // target.
    unknown[0] = 6;
    EXPECT_EQ(deliver(14, 0, unknown),
              "unhosted(0x00230ce0): the SpecFx inner GOBJ has no live target");
    // A remote human with no object at the play: its creation gives the pose.
    const std::vector<std::uint8_t> at_human = le({kPeerHuman, 0, 0});
    // The set is keyed by the human's block, and the words are the bits of 1.0, 2.0 and 3.0. The
    // lookup above has no answer for the human's key, so the position must come from here.
    core->humans().remote_human_set[kPeerBlock] = {0x3F800000, 0x40000000, 0x40400000};
    EXPECT_EQ(deliver(15, 0, at_human), "");
    EXPECT_EQ(core->generic_messages().generic_queues().received_spec_fx.back().target.position,
              (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(core->journal().remote_records.back().kind, 10u);
    // An effect on a human keeps that human's token, so it stays tied to the incarnation that was
    // present on receipt.
    EXPECT_EQ(core->generic_messages().generic_queues().received_spec_fx.back().human_token, core->object_manager().object_for_key(kPeerHuman));
    // A locomotion event of the human in the journal makes it wait for the
    // ordered replay of that move.
    tovik::lan::RemoteHumanLifecycle moved;
    moved.kind = 2;
    // The key and the token are both set to those of the human at hand, so the journal event
    // refers to the same incarnation that the next effect will find.
    moved.locomotion.key = kPeerHuman;
    moved.locomotion.incarnation = core->object_manager().object_for_key(kPeerHuman);
    core->journal().append_journal_event(moved);
    EXPECT_EQ(deliver(15, 0, at_human), "");
    EXPECT_TRUE(core->generic_messages().generic_queues().received_spec_fx.back().move_dependent);
    // The accessor takes only the effect on a plain object: a remote
    // human's, waiting for its move or not, stays with its journal event.
    const std::size_t events = core->journal().remote_records.size();
    // Three effects are queued: one on a plain object and two on the human. Only the first may
    // leave this way, because the other two have to be replayed in the journal's order.
    const std::vector<tovik::lan::RemoteSpecFx> taken = core->generic_messages().take_received_spec_fx();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].target.object, 0x55u);
    EXPECT_EQ(core->generic_messages().generic_queues().received_spec_fx.size(), 2u);
    EXPECT_EQ(core->journal().remote_records.size(), events);
    // The journal carries both in their order after the move, and its take
    // leaves nothing for the accessor to apply a second time.
    const auto journal = core->journal().take_remote_human_lifecycle();
    std::vector<bool> dependent;
    for (const auto& event : journal)
        if (event.kind == 10) dependent.push_back(event.spec_fx.move_dependent);
    // The first effect arrived before the move and does not depend on it, the second arrived after
    // it. The values were set on receipt, so a later move does not change an effect already
    // recorded.
    EXPECT_EQ(dependent, (std::vector<bool>{false, true}));
    EXPECT_EQ(journal.back().kind, 10u);
    EXPECT_TRUE(core->generic_messages().generic_queues().received_spec_fx.empty());
    EXPECT_TRUE(core->generic_messages().take_received_spec_fx().empty());
}

TEST_F(GenericMessages, TakingTheJournalDropsTheRecordsItCarries) {
    // A body of zeros is a valid grenade: zero floats are finite, not denormal and within the
    // level.
    EXPECT_EQ(deliver(21, kPeerHuman, std::vector<std::uint8_t>(20)), "");
    EXPECT_EQ(deliver(33, kPeerHuman, {1}), "");
    // The atmosphere effect makes no journal event, so it is the record that must survive the
    // taking of the journal.
    EXPECT_EQ(deliver(12, 0, le({1})), "");
    // Taking the journal hands over the grenade and the toss together with their events and
    // removes them from their queues. A caller that read the queues afterwards would otherwise
    // apply them twice.
    const auto journal = core->journal().take_remote_human_lifecycle();
    ASSERT_EQ(journal.size(), 3u);  // the creation, the grenade, the toss
    EXPECT_EQ(journal[1].kind, 7u);
    EXPECT_EQ(journal[2].kind, 22u);
    EXPECT_LT(journal[1].order, journal[2].order);
    EXPECT_TRUE(core->generic_messages().generic_queues().received_grenades.empty());
    EXPECT_TRUE(core->generic_messages().generic_queues().received_body_tosses.empty());
    EXPECT_TRUE(core->journal().remote_records.empty());
    // Records without events stay for their own accessor.
    EXPECT_EQ(core->generic_messages().take_received_atmospheric_effects().size(), 1u);
}

// World messages get an order from the journal's counter unless the caller passes one. A passed
// order must be below the counter, so it can only be one that was already given out.
TEST(LanJournal, AWorldMessageTakesAnOrderOnlyTheCoreReserved) {
    tovik::lan::test::BuiltCore built;
    built.build();
    LanNetCore& core = *built.core;
    int runs = 0;
    // A std::function without a target is refused on queueing, since calling it later would throw
    // far from the place that queued it.
    std::function<void()> empty;
    EXPECT_EQ(error_of([&] { core.system_messages().queue_world_message(nullptr, empty); }),
              "Empty queued world message");
    std::function<void()> action = [&] { ++runs; };
    core.system_messages().queue_world_message(&core, action);
    // The callable is passed by reference and must be empty afterwards, so the caller cannot run
    // the action a second time by mistake.
    EXPECT_FALSE(action);
    ASSERT_EQ(core.system_messages().world_messages.size(), 1u);
    const std::uint64_t first = core.system_messages().world_messages[0].order;
    EXPECT_EQ(core.journal().next_world_message_order, first + 1);
    // The mark itself was never handed out; the caller's callable is spent.
    action = [&] { ++runs; };
    // If the first message has order n, the counter stands at n + 1, and that value is still free.
    // It is refused, because the next reserved order would be the same number.
    EXPECT_EQ(error_of([&] { core.system_messages().queue_world_message(nullptr, action, first + 1); }),
              "Unreserved world message order");
    EXPECT_FALSE(action);
    EXPECT_EQ(core.system_messages().world_messages.size(), 1u);
    // An order reserved earlier is accepted and kept.
    action = [&] { runs += 10; };
    // The order is the one the first message already has, so two queued messages may share an
    // order. The check is only that it was reserved, not that it is unused.
    core.system_messages().queue_world_message(nullptr, action, first);
    ASSERT_EQ(core.system_messages().world_messages.size(), 2u);
    EXPECT_EQ(core.system_messages().world_messages[1].order, first);
    core.system_messages().world_messages[1].action();
    // Queueing ran nothing: the count goes from 0 to 10 through this one call, and the first
    // message's action, which would add 1, has not run.
    EXPECT_EQ(runs, 10);
}

}  // namespace lan_generic_messages_test

namespace lan_generic_messages_test {

// The bound routine is a plain function and cannot capture anything, so the test changes its
// answer through this variable between calls.
std::uint32_t class_call_answer = 0;
std::uint32_t answer_class_call(LevelLoadMemory&, LevelLoadHost&, std::span<const std::uint32_t>) {
    return class_call_answer;
}

TEST(LanJournal, AQueuedTargetIsAskedThroughItsReceiversClass) {
    tovik::lan::test::BuiltCore built;
    built.build();
    LanNetCore& core = *built.core;
    auto& m = core.memory;
    constexpr std::uint32_t kClass = 0x01E20000;
    constexpr std::uint32_t kBlock = 0x01E21000;
    // The receiver's first word points to its class, and the class has the address of its virtual
    // at +0x0C. The word at +0x0C of the receiver itself is the value that the body native
    // returns.
    m.write(kBlock, 4, kClass);
    m.write(kBlock + 0x0C, 4, 0x0B000007);
    tovik::lan::QueuedActorTarget target;
    // A target without a receiver has no native target and is not alive. Neither is an error, so
    // callers may ask before the receiver is set.
    EXPECT_EQ(core.object_manager().queued_body_native_target(target), std::nullopt);
    EXPECT_FALSE(core.object_manager().queued_target_alive(target));
    target.receiver = kBlock;
    m.write(kClass + 0x0C, 4, 0x003CB210);  // the ignored virtual
    EXPECT_EQ(core.object_manager().queued_body_native_target(target), std::nullopt);
    m.write(kClass + 0x0C, 4, 0x001B3B60);  // the body native
    EXPECT_EQ(core.object_manager().queued_body_native_target(target), 0x0B000007u);
    // An address that is neither of the two known virtuals is reported with its number. Returning
    // no value would make it look like the ignored one.
    m.write(kClass + 0x0C, 4, 0x00123450);
    EXPECT_EQ(error_of([&] { core.object_manager().queued_body_native_target(target); }),
              "unhosted(0x00123450): queued actor native virtual outside its hosted receiver");
    EXPECT_FALSE(core.object_manager().queued_target_alive(target));
    // This word at +4 is what marks the receiver as alive: the same target was not alive one line
    // earlier.
    m.write(kBlock + 4, 4, 0xBEBAAFDE);
    EXPECT_TRUE(core.object_manager().queued_target_alive(target));
    // For this receiver nothing is written to memory. It counts as alive exactly when the local
    // human is bound, as the two checks around the flag show.
    target.receiver = 0x01D40000;
    EXPECT_FALSE(core.object_manager().queued_target_alive(target));
    core.humans().local_human_bound = true;
    EXPECT_TRUE(core.object_manager().queued_target_alive(target));
    // The class's +0x14 (here the network clock's cell, bound to an answer).
    target.receiver = kBlock;
    m.write(kClass + 0x14, 4, 0x0042B1A0);
    core.bind_routine("tovik::lan::network_clock", answer_class_call);
    // An answer equal to the receiver means that nothing changed. Any redirection has to show up
    // as a different address, as with the + 0x100 below.
    class_call_answer = kBlock;
    EXPECT_FALSE(core.object_manager().queued_target_class_call(target).changed);
    class_call_answer = kBlock + 0x100;
    const auto other = core.object_manager().queued_target_class_call(target);
    EXPECT_TRUE(other.changed);
    // The key is still the word stored at +0x0C of kBlock. Nothing was written at the new address,
    // so the key does not come from there.
    EXPECT_EQ(other.key, 0x0B000007u);
}

TEST(LanJournal, TheQuitNoticeAndLobbyLostFlagsAreTakenOncePerNotice) {
    tovik::lan::test::BuiltCore built;
    built.build();
    LanNetCore& core = *built.core;
    struct Case {
        std::uint32_t flag;
        bool (LanNetSession::*take)();
    };
    // Both flags follow the same rule, so the cases only pair the address of a flag with the
    // method that takes it.
    const Case cases[] = {{0x005721D8, &LanNetSession::take_quit_notice_pending},
                          {0x005723B8, &LanNetSession::take_lobby_lost}};
    for (const Case& c : cases) {
        EXPECT_FALSE((core.session().*c.take)());
        // The value 3 is used and not 1, so any test for exactly 1 would fail: a nonzero byte
        // counts as set.
        core.memory.write(c.flag, 1, 3);
        EXPECT_TRUE((core.session().*c.take)());
        // Taking writes the byte back to 0, not just one bit of it, which is why the second take
        // reports nothing.
        EXPECT_EQ(core.memory.read(c.flag, 1), 0u);
        EXPECT_FALSE((core.session().*c.take)());
    }
}

// A remote human's controller state as console 0x002d83c0's finishing
// callback reads it: one journal event of kind 18 a call, and the posts the
// routine makes after it are not relayed a second time.
TEST_F(GenericMessages, ARemoteControllersStateIsJournalledAndSuppressesTheRelayOfItsPosts) {
    constexpr std::uint32_t kController = 0x01E10000;
    constexpr std::uint32_t kCharacter = 0x01E20000;
    constexpr std::uint32_t kState = 0x01E30000;
    constexpr std::uint32_t kWeapon = 0x01E30040;
    struct Case {
        const char* name;
        bool registered;
        bool state;
        std::uint8_t vector;
        bool weapon;
        std::uint8_t aimed;
        std::uint16_t count;
        std::uint8_t reset;
        // Expected: an event, has-target, act, vector, aimed, fire, value.
        bool event;
        bool has_target;
        bool act;
        bool aimed_out;
        bool fire;
        std::uint32_t value;
        std::uint32_t target;
    };
    // The weapon record allows 3 repeats. A count of 1 is below that and fires, a count of 3 has
    // used them up, and a count of 5 fires again only because the reset byte is set. Without a
    // state record nothing fires, and the value and the target become all ones.
    const Case cases[] = {
        {"aims and repeats", true, true, 0, true, 1, 1, 0, true, true, true, true, true, 0xFFFFFFFEu, 77},
        {"repeats spent", true, true, 0, true, 1, 3, 0, true, true, true, true, false, 0xFFFFFFFEu, 77},
        {"a reset repeats again", true, true, 0, true, 1, 5, 1, true, true, true, true, true, 0xFFFFFFFEu, 77},
        {"no state record", true, false, 0, true, 1, 1, 0, true, false, true, true, false, 0xFFFFFFFFu,
         0xFFFFFFFFu},
        {"no weapon record", true, true, 0, false, 0, 0, 0, true, true, false, false, false, 0xFFFFFFFEu, 77},
        {"not a registered human", false, true, 0, true, 1, 1, 0, false, false, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& m = core->memory;
        // The cases share one core, so what an earlier case left behind is cleared. The
        // suppression flag in particular would stay set and hide a failure in the unregistered
        // case, which expects it to be off.
        core->journal().remote_records.clear();
        core->journal().relay_suppressed = false;
        core->object_manager().key_map.clear();
        // The human counts as registered if the character at +0x4C of the controller is in this
        // map. The map also supplies the key that the event carries.
        if (c.registered) core->object_manager().key_map.emplace_back(kPeerHuman, kCharacter);
        m.write(kController + 0x4C, 4, kCharacter);
        // A zero pointer means that the controller has no such record. The records themselves are
        // still filled in below, so a routine that read them regardless would give the wrong
        // values.
        m.write(kController + 0x44, 4, c.state ? kState : 0);
        m.write(kController + 0x48, 4, c.weapon ? kWeapon : 0);
        m.write(kState, 1, c.vector);
        m.write(kState + 8, 4, 77);
        // The byte is read as signed, so 0xFE is -2 and appears in the event as 0xFFFFFFFE.
        m.write(kState + 12, 1, 0xFE);
        m.write(kState + 16, 4, 0x3F800000);
        m.write(kState + 20, 4, 0x40000000);
        m.write(kState + 24, 4, 0x40400000);
        // The record starts with the limit of 3 and has the count at +2 and the aimed byte at +5.
        // The count and the limit are both 16 bits wide.
        m.write(kWeapon, 2, 3);
        m.write(kWeapon + 2, 2, c.count);
        m.write(kWeapon + 5, 1, c.aimed);
        m.write(0x0048C0C0, 1, c.reset);
        m.write(0x0048C430, 1, 4);
        m.write(0x0048C428, 1, 6);
        core->journal().queue_npc_state_record(kController);
        // Suppression and the event go together: a controller that was not journalled must still
        // have its posts relayed, or the other consoles would hear nothing of it.
        EXPECT_EQ(core->journal().relay_suppressed, c.event);
        ASSERT_EQ(core->journal().remote_records.size(), c.event ? 1u : 0u);
        if (!c.event) continue;
        const tovik::lan::RemoteHumanLifecycle& event = core->journal().remote_records[0];
        EXPECT_EQ(event.kind, 18u);
        const tovik::lan::RemoteControllerUpdate& u = event.controller_update;
        EXPECT_EQ(u.key, kPeerHuman);
        EXPECT_EQ(u.token, core->object_manager().object_for_key(kPeerHuman));
        // Two lookups that both found nothing would agree on 0, so the token is also required to
        // be nonzero.
        EXPECT_NE(u.token, 0u);
        EXPECT_EQ(u.has_target, c.has_target);
        EXPECT_EQ(u.act, c.act);
        EXPECT_EQ(u.aimed, c.aimed_out);
        EXPECT_EQ(u.fire, c.fire);
        EXPECT_EQ(u.value, c.value);
        EXPECT_EQ(u.target_object, c.target);
        EXPECT_EQ(u.hold_plain, 4u);
        EXPECT_EQ(u.hold_unaimed, 6u);
        if (c.has_target) {
            // The point is packed into two 64-bit words with the earlier float in the low half.
            // The first holds 1.0 and 2.0, the second holds 3.0 and above it a fourth component of
            // 1.0, which the state record does not supply here.
            EXPECT_EQ(u.point, (std::array<std::uint64_t, 2>{0x400000003F800000ull, 0x3F80000040400000ull}));
        }
    }
}

}  // namespace lan_generic_messages_test
