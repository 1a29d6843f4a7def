// The session's PORT-ONLY LAN slots: each forwards to the application's LAN
// member and notes what happened; without the members hosting and joining
// are not hosted and the others answer neutrally.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_session.h"
#include "temp_dir.h"

namespace frontend_session_lan_test {

using tovik::FrontendSession;
using tovik::gui::GuiHost;

// Owns what the services refer to, the boot resources and the card folder, so it must be declared
// before the session and outlive it. The services it returns have no LAN members; a test adds its
// own before moving them into a session.
struct Bare {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot;
    tovik::FrontendServices services() {
        tovik::FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        return s;
    }
};

TEST(FrontendSessionLan, WithoutMembersHostAndJoinAreNotHostedAndTheRestAnswerNeutrally) {
    Bare bare;
    FrontendSession f(bare.services());
    EXPECT_EQ(tovik::test::error_of([&] { f.lan_host({"A", 1, 4, 0}); }),
              "Front end 002a1044: the PORT-ONLY LAN host without a LAN session is not hosted");
    EXPECT_EQ(tovik::test::error_of([&] { f.lan_join(7); }),
              "Front end 0033eafc: the PORT-ONLY LAN join without a LAN session is not hosted");
    EXPECT_FALSE(f.lan_session_present());
    EXPECT_FALSE(f.lan_session_busy());
    EXPECT_TRUE(f.lan_games().empty());
    EXPECT_EQ(f.lan_join_state(), GuiHost::LanJoin::None);
    EXPECT_EQ(f.lan_refusal_text(), std::nullopt);
    // These three return nothing to compare; the check is that they do not throw when no member is
    // set.
    f.lan_browse(1);
    f.lan_join_cancel();
    f.lan_poll();
    // Without a LAN clock member the slot falls back to the session's own clock.
    EXPECT_EQ(f.lan_clock(), f.clock());
}

TEST(FrontendSessionLan, MembersAreCalledAndNoted) {
    Bare bare;
    std::vector<std::string> calls;
    tovik::FrontendServices s = bare.services();
    s.lan_host = [&](const GuiHost::LanHostRequest& r) {
        calls.push_back("host " + r.name);
        // The member's result picks both the slot's return value and the note's ending: mission 2
        // gives true and "created", mission 9 gives false and "failed".
        return r.mission < 9;
    };
    s.lan_hosting = [] { return true; };
    s.lan_retained = [] { return true; };
    s.lan_browse = [&](bool on) { calls.push_back(on ? "browse on" : "browse off"); };
    s.lan_games = [] { return std::vector<GuiHost::LanGame>{{0xAB, "G", 1, 1, 4, {}}}; };
    // Does not record itself in calls, so joins show up only in the notes and return values.
    s.lan_join = [&](std::uint64_t id) { return id == 0xAB; };
    s.lan_join_state = [] { return GuiHost::LanJoin::Refused; };
    s.lan_close_join = [&] { calls.push_back("close"); };
    s.lan_refusal = [] { return std::optional<std::string>("Refused by the host: no"); };
    s.lan_poll = [&] { calls.push_back("poll"); };
    s.lan_clock = [] { return std::int64_t{123456}; };
    // The lambdas hold calls by reference, so calls is declared before the session that keeps
    // them.
    FrontendSession f(std::move(s));
    f.take_messages();

    EXPECT_TRUE(f.lan_host({"HOSTER", 2, 4, 1}));
    EXPECT_FALSE(f.lan_host({"HOSTER", 9, 3, 0}));
    // Longer than a note can hold. Only the note is cut: the member still receives all 200
    // characters, as the list of calls at the end confirms.
    const std::string long_name(200, 'N');
    f.lan_host({long_name, 1, 2, 0});
    f.lan_browse(1);
    f.lan_browse(0);
    EXPECT_TRUE(f.lan_join(0xAB));
    EXPECT_FALSE(f.lan_join(0xAC));
    // Cancelling reaches the lan_close_join member, recorded as "close". Neither this nor the poll
    // leaves a note.
    f.lan_join_cancel();
    f.lan_poll();
    EXPECT_TRUE(f.lan_session_present());
    EXPECT_TRUE(f.lan_session_busy());
    EXPECT_EQ(f.lan_games().size(), 1u);
    EXPECT_EQ(f.lan_join_state(), GuiHost::LanJoin::Refused);
    EXPECT_EQ(f.lan_refusal_text(), std::optional<std::string>("Refused by the host: no"));
    EXPECT_EQ(f.lan_clock(), 123456u);

    const std::vector<std::string> notes = f.take_messages();
    // Three host, two browse and two join calls make seven notes. ASSERT stops the test on a
    // mismatch, before the indexing below could run past the end.
    ASSERT_EQ(notes.size(), 7u);
    EXPECT_EQ(notes[0], "PORT-ONLY LAN host 'HOSTER' mission 2 agents 4 filter 1: created");
    EXPECT_EQ(notes[1], "PORT-ONLY LAN host 'HOSTER' mission 9 agents 3 filter 0: failed");
    EXPECT_EQ(notes[2].size(), 159u);  // the note is cut to its limit
    EXPECT_EQ(notes[3], "PORT-ONLY LAN browse started");
    EXPECT_EQ(notes[4], "PORT-ONLY LAN browse stopped");
    // The game id is written as sixteen hexadecimal digits with leading zeros, so 0xAB ends in
    // 00ab.
    EXPECT_EQ(notes[5], "PORT-ONLY LAN join 00000000000000ab: JOIN_REQ sent");
    EXPECT_EQ(notes[6], "PORT-ONLY LAN join 00000000000000ac: not sent");
    EXPECT_EQ(calls, (std::vector<std::string>{"host HOSTER", "host HOSTER", "host " + long_name, "browse on",
                                               "browse off", "close", "poll"}));
}

}  // namespace frontend_session_lan_test
