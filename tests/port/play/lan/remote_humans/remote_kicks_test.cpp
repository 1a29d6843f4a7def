// The session host's kick reaching this console: the level ends here, the
// kick notice names the kicker, and the notice is taken once.

#include "remote_kicks.h"
#include "lan_net_received.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actor_fixtures.h"
#include "actor_level_end.h"
#include "error_text.h"
#include "frontend_session.h"
#include "lan_core_fixture.h"
#include "localization.h"
#include "play_lan_fixture.h"
#include "rank_awards_fixture.h"
#include "temp_dir.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_session.h"

namespace remote_kicks_test {

using tovik::FrontendServices;
using tovik::FrontendSession;
using tovik::lan::LanNetCore;
using tovik::test::error_of;

constexpr std::uint32_t kHostAgent = 0x1000;

// With no format the pool stays empty, so a lookup of the kick text finds nothing. The key is
// copied over storage the entry already has, so it must fit there.
tovik::Localization kick_texts(const std::optional<std::string>& format) {
    tovik::StringPool pool;
    if (format) {
        tovik::StringPoolEntry entry;
        const std::string key = "kickmessageget";
        std::copy(key.begin(), key.end(), entry.key.begin());
        entry.text = *format;
        pool.entries.push_back(entry);
    }
    return tovik::Localization(std::move(pool));
}

// A booted front end whose "PlayerName<n>" slots read "Slot<n>".
struct KickFrontend {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot = tovik::frontend_fixture::gun_and_knife_awards(3);
    // Declared last, so it is destroyed first: the session was given the address of boot and the
    // path of folder, and both must outlive it.
    std::unique_ptr<FrontendSession> session;

    KickFrontend() {
        FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        // "PlayerName" is ten characters long, so substr(10) leaves the slot number: "PlayerName2"
        // gives "Slot2". Other keys have no text.
        s.text_for_key = [](const std::string& key) -> std::optional<std::string> {
            if (key.rfind("PlayerName", 0) == 0) return "Slot" + key.substr(10);
            return std::nullopt;
        };
        session = std::make_unique<FrontendSession>(std::move(s));
        EXPECT_TRUE(session->card().create_save_directory());
        session->runtime().char_map.loaded = true;
        session->runtime().char_map.count = 222;
        session->boot_init();
    }
};

// This console is client 1; the session host's agent "HOST" reached its
// AgentData before the kick.
struct KickedClient {
    tovik::lan::test::BuiltCore built;
    KickFrontend host;
    KickFrontend guest;
    std::unique_ptr<tovik::SoloActorSimulation> player = tovik::test::lone_actor();
    tovik::Localization texts;
    std::ostringstream out;
    // Holds raw pointers into the members above. &texts and &out point inside this very object, so
    // it must stay where it was built.
    tovik::play::KickReceipt receipt;

    explicit KickedClient(const std::optional<std::string>& format = std::string("Removed by %s from the game"))
        : texts(kick_texts(format)) {
        built.build(false);
        // Matches the victim index 1 that kick() puts in its message.
        guest.session->set_local_client(1);
        // The name has to be set and the level started before the record is encoded, since the
        // guest learns "HOST" only from the encoded bytes. This is the one record the guest
        // receives, so a kick by client 0 can show a name while client 2 has just its slot text.
        host.session->rename_agent(kHostAgent, "HOST");
        host.session->start_agent_level();
        guest.session->receive_network_agent_data(host.session->encode_agent_data(0, 1), [](std::uint8_t) {});
        receipt.core = built.core.get();
        receipt.localization = &texts;
        receipt.frontend = guest.session.get();
        receipt.player = player.get();
        receipt.out = &out;
    }
    // Delivers a kick straight to the receiving function, without the network, and returns the
    // notice it posted. The last two values of the message are the kicker and the victim, as the
    // log line in the first test shows.
    tovik::lan::QuitNotice kick(std::uint32_t kicker, std::uint32_t frame = 40) {
        tovik::play::receive_remote_kick(receipt, tovik::lan::RemoteKick{0, 7, kicker, 1}, frame);
        // The pending flag and the notice are separate: the first take clears the flag, the second
        // finds it down, and the notice itself can still be fetched afterwards.
        EXPECT_TRUE(built.core->session().take_quit_notice_pending());
        EXPECT_FALSE(built.core->session().take_quit_notice_pending()) << "the notice is taken once";
        return built.core->session().take_quit_notice();
    }
};

TEST(RemoteKicks, TheKickEndsTheLevelAndPostsANoticeNamingTheKicker) {
    KickedClient c;
    const tovik::lan::QuitNotice notice = c.kick(0);
    EXPECT_EQ(notice.kind, 1u);
    EXPECT_EQ(notice.title_key, "KickTitleGet");
    // The single %s becomes the agent name, a space and the slot text in brackets. The control
    // characters \x11 and \x10 enclose the slot text; the hex escape ends at the S because that is
    // no hex digit.
    EXPECT_EQ(notice.message, std::optional<std::string>("Removed by HOST [\x11Slot0\x10] from the game"));
    const tovik::ActorLevelEndState& state = c.player->level_end_state();
    EXPECT_EQ(state.state, 19u) << "a Restart end fades out first";
    // The core's memory carries the same two values as the actor: the state in the first byte, the
    // previous state in the one after it.
    EXPECT_EQ(c.built.core->memory.read(0x004FFBA0, 1), state.state);
    EXPECT_EQ(c.built.core->memory.read(0x004FFBA1, 1), state.previous_state);
    EXPECT_EQ(c.out.str(),
              "LAN cNetKickMsg received at frame 40: kicker 0, victim 1 (local Restart(2), quit notice; no echo)\n");
}

TEST(RemoteKicks, TheKickersNameIsEmptyUnlessTheFrontEndKnowsItsSlot) {
    // Where the name is wholly empty, the spaces on both sides of %s remain, hence the double
    // space. Client 2 also gives a double space, but for another reason: its agent name is empty,
    // and the space before the bracket still follows it.
    const struct Case {
        const char* what;
        std::uint32_t kicker;
        bool frontend;
        std::string message;
    } cases[] = {
        {"kicker index 4", 4, true, "Removed by  from the game"},
        {"a key, not a client index", 0x02000001, true, "Removed by  from the game"},
        {"no front end", 0, false, "Removed by  from the game"},
        // Client 2 has no AgentData: the slot text alone.
        {"no agent record", 2, true, "Removed by  [\x11Slot2\x10] from the game"},
    };
    for (const Case& k : cases) {
        // A new client for each case, because a kick ends the level and uses up the pending flag.
        KickedClient c;
        if (!k.frontend) c.receipt.frontend = nullptr;
        EXPECT_EQ(c.kick(k.kicker).message, std::optional<std::string>(k.message)) << k.what;
    }
}

// Covers two ways to have no text: a localization that lacks the key, and no localization at all.
// The notice still goes out with its title, and the missing message does not keep the level from
// ending.
TEST(RemoteKicks, WithoutTheKickTextTheNoticeHasNone) {
    KickedClient without(std::nullopt);
    EXPECT_EQ(without.kick(0), (tovik::lan::QuitNotice{1, "KickTitleGet", std::nullopt}));
    EXPECT_EQ(without.player->level_end_state().state, 19u);
    KickedClient unlocalized;
    unlocalized.receipt.localization = nullptr;
    EXPECT_EQ(unlocalized.kick(0).message, std::nullopt);
}

// The format here is 202 characters, so the cut at 127 leaves only k's and the %s at the end never
// shows. In the second format %d stays as written, %% becomes one percent sign, the first %s takes
// the name and the second %s stays literal.
TEST(RemoteKicks, TheKickTextIsCutTo127CharactersAndTakesNoOtherArguments) {
    KickedClient long_text(std::string(200, 'k') + "%s");
    EXPECT_EQ(long_text.kick(0).message, std::optional<std::string>(std::string(127, 'k')));
    KickedClient conversions(std::string("%d%% by %s, %s"));
    EXPECT_EQ(conversions.kick(0).message, std::optional<std::string>("%d% by HOST [\x11Slot0\x10], %s"));
}

TEST(RemoteKicks, AKickDuringTheLoadPumpIsRefusedBeforeTheLevelEnds) {
    tovik::lan::test::NpcCore pumped;
    pumped.build_npc(0x0B000001);
    KickedClient c;
    // The receipt now points at the core whose load pump is running. kick() is not used here,
    // since it expects a notice to be posted.
    c.receipt.core = pumped.core.get();
    const std::string error = pumped.during_load_pump(
        [&] { tovik::play::receive_remote_kick(c.receipt, tovik::lan::RemoteKick{0, 7, 0, 1}, 3); });
    EXPECT_EQ(error, "LAN kick notice during background load pump");
    // The actor's state, the core's byte and the log are all untouched, which shows that the
    // refusal comes before any of the kick's effects.
    EXPECT_EQ(c.player->level_end_state().state, 0u);
    EXPECT_EQ(pumped.rd(0x004FFBA0, 1), 0u);
    EXPECT_EQ(c.out.str(), "");
}

TEST(RemoteKicks, TheBoundReceiverTakesAPeersKickMessage) {
    tovik::play_lan_test::PeerCores peers;
    KickedClient c;
    c.receipt.core = peers.receiver.core.get();
    std::uint32_t frame = 0;
    // The frame source is called when a kick is delivered, not when the receiver is bound: frame
    // is 0 here, yet the log reports 91. The lambda refers to the local variable, which therefore
    // has to outlive the deliveries.
    tovik::play::bind_kick_receiver(c.receipt, [&frame] { return frame; });
    peers.receiver.core->humans().local_human_bound = true;
    frame = 91;
    // cNetKickMsg: the kicker, then the victim (this console, client 0).
    peers.deliver_generic(26, 0, tovik::play_lan_test::le_words({1, 0}));
    EXPECT_TRUE(peers.receiver.core->generic_messages().generic_queues().received_kicks.empty()) << "the receiver took it";
    EXPECT_TRUE(peers.receiver.core->session().take_quit_notice_pending());
    EXPECT_EQ(peers.receiver.core->session().take_quit_notice().message,
              std::optional<std::string>("Removed by  [\x11Slot1\x10] from the game"));
    EXPECT_EQ(c.out.str(),
              "LAN cNetKickMsg received at frame 91: kicker 1, victim 0 (local Restart(2), quit notice; no echo)\n");
    c.receipt.core = nullptr;
    EXPECT_EQ(error_of([&] { tovik::play::bind_kick_receiver(c.receipt, [] { return 0u; }); }),
              "bind_kick_receiver without the LAN core");
    // The core is put back so that the missing frame source is the only thing left to refuse.
    c.receipt.core = peers.receiver.core.get();
    EXPECT_EQ(error_of([&] { tovik::play::bind_kick_receiver(c.receipt, nullptr); }),
              "bind_kick_receiver without the play's frame number");
}

// A kick that arrived while the level still loaded (no receiver bound yet)
// waits in the core; binding the receiver delivers it at once, so the
// kicked console's level ends all the same, and a later kick goes straight
// to the receiver.
TEST(RemoteKicks, AKickThatCameBeforeTheReceiverIsDeliveredWhenItIsBound) {
    tovik::play_lan_test::PeerCores peers;
    KickedClient c;
    c.receipt.core = peers.receiver.core.get();
    peers.receiver.core->humans().local_human_bound = true;
    peers.deliver_generic(26, 0, tovik::play_lan_test::le_words({1, 0}));
    // An assertion that stops the test, because the checks after binding mean nothing unless a
    // kick was really waiting.
    ASSERT_EQ(peers.receiver.core->generic_messages().generic_queues().received_kicks.size(), 1u) << "kept while no receiver is bound";
    EXPECT_EQ(c.player->level_end_state().state, 0u);
    // The kept kick is logged with the frame at which it is handed over, so the log shows 12.
    std::uint32_t frame = 12;
    tovik::play::bind_kick_receiver(c.receipt, [&frame] { return frame; });
    EXPECT_TRUE(peers.receiver.core->generic_messages().generic_queues().received_kicks.empty());
    EXPECT_EQ(c.player->level_end_state().state, 19u) << "the kept kick ends the level";
    EXPECT_TRUE(peers.receiver.core->session().take_quit_notice_pending());
    EXPECT_EQ(c.out.str(),
              "LAN cNetKickMsg received at frame 12: kicker 1, victim 0 (local Restart(2), quit notice; no echo)\n");
    // Empties the log so that the last comparison sees only the second kick's line. That kick
    // comes from client 2, which tells it apart from the kept one.
    c.out.str("");
    frame = 30;
    peers.deliver_generic(26, 0, tovik::play_lan_test::le_words({2, 0}));
    EXPECT_TRUE(peers.receiver.core->generic_messages().generic_queues().received_kicks.empty());
    EXPECT_EQ(c.out.str(),
              "LAN cNetKickMsg received at frame 30: kicker 2, victim 0 (local Restart(2), quit notice; no echo)\n");
}

}  // namespace remote_kicks_test
