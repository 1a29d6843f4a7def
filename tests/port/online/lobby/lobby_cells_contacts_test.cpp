// Agent lookups, agency cells, contacts and chat against the Python lobby
// server's answers and scripted ones.

#include "lobby_host_fixture.h"

#include <thread>

namespace lobby_cells_contacts_test {

using namespace lobby_host_fixture;
using tovik::OnlineLobbyHost;

// Builds the answer to request 124: clan id at 28, name at 36 and the leader's account at 68. The
// signed-in player is account 501, so another leader, such as 999, makes the player a plain
// member.
Bytes my_clans(std::int32_t status, std::uint32_t leader) {
    Bytes out = answer(368, status);
    put(out, 28, 77);
    put_text(out, 36, 32, "Night Owls");
    return put(out, 68, leader);
}

// Builds message 101, with the clan at 28, the text at 40, the inviter's account at 240 and the
// name at 244. The text is longer on purpose than what the lobby message keeps.
Bytes cell_invitation(std::int32_t status, std::uint32_t clan, std::uint32_t inviter) {
    Bytes out = answer(280, status);
    put(out, 28, clan);
    put_text(out, 40, 200, "join the night owls, all of you, tonight");
    put(out, 240, inviter);
    return put_text(out, 244, 32, "owl");
}

// One row of the contact list, sent as message 215. The list comes as a run of such messages, and
// byte 204 marks the one that completes it, so a script needs last set on its final row.
Bytes contact_row(std::uint32_t account, const std::string& name, std::uint32_t status,
                  std::uint32_t world, bool last) {
    Bytes out = answer(208);
    put(out, 28, account);
    put_text(out, 32, 32, name);
    put(out, 64, status);
    put(out, 72, world);
    out[204] = last ? 1 : 0;
    return out;
}

TEST_F(LobbyHostServer, AgentLookupsAndRecords) {
    auto host = signed_in_host();
    host->set_lobby_state(5);
    // The numbers in the log line are message types: the request goes out as 23 and the answer
    // comes back as 24. The other lines with an arrow read the same way.
    EXPECT_EQ(host->on_account_get_id("mute"), 503u);
    EXPECT_TRUE(logged(*host, "online: AccountGetID 'mute' -> 503 (23 -> 24)"));
    EXPECT_EQ(host->on_account_get_id("nobody"), 0xFFFFFFFFu);
    EXPECT_EQ(host->last_error(), 29);
    // seen hands over the message types since it was last called, so a call whose result is
    // dropped just starts a new count for the next check.
    seen(*host);
    EXPECT_EQ(host->on_account_get_id(std::string(32, 'n')), 0xFFFFFFFFu);
    EXPECT_EQ(host->last_error(), 34);
    EXPECT_EQ(host->on_account_get_id(std::string(31, 'n')), 0xFFFFFFFFu);
    EXPECT_EQ(seen(*host), (std::vector<int>{23}));  // only the 31-byte name went out

    tovik::AccountStatsRecord record{};
    // The filler byte shows whether a failed download touched the caller's record; it must still
    // be there afterwards.
    record.fill(0xEE);
    EXPECT_FALSE(host->on_account_stats(90000, record));
    EXPECT_TRUE(logged(*host, "online: agent 90000's record not received (status 2)"));
    EXPECT_EQ(record[0], 0xEE);

    // The own record, uploaded at sign-in, is in the cache now; 30 s on it is not.
    EXPECT_TRUE(host->on_account_stats(501, record));
    EXPECT_EQ(record[0], 11);
    EXPECT_TRUE(host->cached_rank(501).has_value());
    // The host's clock counts from when the record was stored.
    const auto stored = host->client().cached_agent_record(501)->stored;
    // The time is the moment of storing plus offset_ms, so the test can step to the edge of the 30
    // s without waiting. The moment is captured by value because the second download stores the
    // record anew.
    host->clock = [stored, this] { return stored + std::chrono::milliseconds(offset_ms); };
    offset_ms = 29'900;
    seen(*host);
    EXPECT_TRUE(host->on_account_stats(501, record));
    EXPECT_FALSE(saw(seen(*host), 49));
    // Exactly 30 s already counts as too old: at 29.9 s no request 49 goes out, at 30.0 s the rank
    // is gone and the record is fetched again.
    offset_ms = 30'000;
    EXPECT_EQ(host->cached_rank(501), std::nullopt);
    EXPECT_TRUE(host->on_account_stats(501, record));
    EXPECT_TRUE(saw(seen(*host), 49));

    // The download adds to the caller's rows and does not replace them, so the row put in
    // beforehand must stay in front.
    std::vector<tovik::AnnouncementRow> rows{{9, "kept"}};
    EXPECT_TRUE(host->download_announcements(rows));
    EXPECT_EQ(rows, (std::vector<tovik::AnnouncementRow>{
                        {9, "kept"}, {1, "Welcome"}, {3, "Maintenance at noon"}}));
    EXPECT_TRUE(logged(*host, "online: 2 announcement row(s)"));
    host->upload_agent_edit();
    bool edit = false;
    // The comma runs logged only for its effect of bringing log_ up to date, then loops over log_.
    // The line is matched by its beginning because the rest depends on the record's contents.
    for (const auto& line : (logged(*host, ""), log_)) {
        edit |= line.starts_with("online: stats uploaded (agent edit, status 0): ");
    }
    EXPECT_TRUE(edit);
}

TEST_F(LobbyHostServer, AgencyCells) {
    auto host = signed_in_host();
    EXPECT_TRUE(host->is_cell_leader());
    EXPECT_TRUE(host->has_cell());
    EXPECT_EQ(host->cell_name(), "Night Owls");
    EXPECT_TRUE(host->is_cell_member(502));
    EXPECT_FALSE(host->is_cell_member(503));
    seen(*host);
    // The player's own cell name is known from sign-in, so the lookup is answered without a
    // message to the server.
    EXPECT_EQ(host->cell_name_by_id(77), (tovik::CellNameLookup{"Night Owls", true}));
    EXPECT_TRUE(seen(*host).empty());

    struct Case {
        std::int32_t status;
        std::int32_t error;
    };
    // Two status values of the server have an error number of their own and other failures fall
    // back to 1, for which -5 stands here. The name of 32 characters is the longest that is sent.
    for (const Case c : {Case{-970, 26}, Case{-992, 28}, Case{-5, 1}}) {
        script(*host, 84, {{85, answer(32, c.status)}});
        EXPECT_EQ(host->create_cell(std::string(32, 'c')), 0);
        EXPECT_EQ(host->last_error(), c.error) << c.status;
    }
    seen(*host);
    // One character more is refused before anything goes out, with error 27, which is not among
    // those made from a server status.
    EXPECT_EQ(host->create_cell(std::string(33, 'c')), 0);
    EXPECT_EQ(host->last_error(), 27);
    EXPECT_TRUE(seen(*host).empty());

    EXPECT_EQ(host->invite_to_cell(503), 1);
    EXPECT_TRUE(logged(*host, "online: agency cell invitation sent to 503 (98 -> 99)"));
    EXPECT_EQ(host->set_cell_message("meet at dawn"), 1);
    EXPECT_EQ(host->cell_message(), "meet at dawn");
    ASSERT_EQ(host->open_cell(), 1);
    EXPECT_EQ(host->lobby_state(), 7);
    EXPECT_TRUE(logged(*host,
                       "online: agency cell 'Night Owls' opened: 2 member(s), message "
                       "'meet at dawn'"));
    // The state is moved on before the cell screen closes. Closing must drop the member list but
    // leave the state that another screen has set.
    host->set_lobby_state(5);
    host->close_cell();
    EXPECT_EQ(host->lobby_state(), 5);
    EXPECT_TRUE(host->cell_members().empty());

    // A member who does not lead: no invitation, no removal, and a resignation.
    script(*host, 124, {{125, my_clans(0, 999)}});
    seen(*host);
    EXPECT_EQ(host->invite_to_cell(503), 0);
    EXPECT_EQ(host->last_error(), 32);
    EXPECT_FALSE(saw(seen(*host), 98));
    script(*host, 124, {{125, my_clans(0, 999)}});
    EXPECT_EQ(host->leave_cell(), 1);
    EXPECT_TRUE(logged(*host, "online: agency cell resigned"));
    EXPECT_TRUE(saw(seen(*host), 96));
    // After the resignation the word at 232 of the player's record holds all ones, the value for
    // no cell.
    EXPECT_EQ(tovik::online::read_u32(host->game_record(), 232), 0xFFFFFFFFu);

    EXPECT_EQ(host->leave_cell(), 1);  // the server's answer says the player leads again
    EXPECT_TRUE(logged(*host, "online: agency cell disbanded"));
    EXPECT_TRUE(saw(seen(*host), 86));

    // Status 2 in the answer means that the player has no cell, whatever the other fields say.
    script(*host, 124, {{125, my_clans(2, 0)}});
    EXPECT_FALSE(host->has_cell());
    seen(*host);
    // An id that is not the player's own cell goes to the server as request 88, and an unknown one
    // gives an empty lookup.
    EXPECT_EQ(host->cell_name_by_id(-1), tovik::CellNameLookup{});
    EXPECT_TRUE(saw(seen(*host), 88));
}

TEST_F(LobbyHostServer, CellInvitationsArriveOnce) {
    auto host = signed_in_host();
    ASSERT_EQ(host->join_lobby_channel(), 1);
    auto& connection = host->client().connection();
    host->poll();
    EXPECT_TRUE(logged(*host, "online: CheckMyClanInvitations sent (100, state 4)"));
    // Messages handed to dispatch take the path of ones from the network, so the test can deliver
    // invitations without the server having any.
    connection.dispatch({101, cell_invitation(0, 88, 700)});
    connection.dispatch({101, cell_invitation(0, 89, 501)});  // from the player: none
    connection.dispatch({101, cell_invitation(1, 90, 700)});  // none waiting: no line
    host->poll();
    // Just past 20 s the next poll sends a second check. The same invitation is delivered again,
    // as a server would do while it is unanswered, and must not make a second lobby message.
    offset_ms = 20'001;
    connection.dispatch({101, cell_invitation(0, 88, 700)});
    host->poll();
    std::vector<tovik::LobbyMessage> cells;
    for (std::size_t i = 0; i < host->message_count(); ++i) {
        const auto message = *host->message(static_cast<std::int32_t>(i));
        // Other kinds of message may be in the list as well; kind 0 is the cell invitation.
        if (message.kind == 0) {
            cells.push_back(message);
        }
    }
    // Of the three senders only account 700 with status 0 is left, and once. The text is cut after
    // 32 characters, which is just behind "you," so "tonight" is lost.
    EXPECT_EQ(cells, (std::vector<tovik::LobbyMessage>{
                         {0, 88, "owl", "join the night owls, all of you,", false}}));
    int checks = 0;
    int invitations = 0;
    for (const auto& line : (logged(*host, ""), log_)) {
        checks += line == "online: CheckMyClanInvitations sent (100, state 4)" ? 1 : 0;
        invitations += line == "online: agency cell invitation from owl (101): lobby message 0";
        // Status 1 is the normal answer when nothing waits, so it must not be logged as if it were
        // a failure.
        EXPECT_FALSE(line.starts_with("online: CheckMyClanInvitations status")) << line;
    }
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(invitations, 1);
}

TEST_F(LobbyHostServer, ContactsScreenInvitationsAndChat) {
    auto host = signed_in_host();
    host->chat_filter = false;
    host->set_lobby_state(4);
    // The contact screen cannot be opened from state 4; from state 9, set below, it can.
    EXPECT_EQ(host->open_contacts(), 0);
    EXPECT_EQ(host->last_error(), 33);
    EXPECT_TRUE(logged(*host, "online: contacts refused (state 4)"));
    host->set_lobby_state(9);

    // Only the second row is marked as last, so the list is complete after both have come. World
    // 12 in the first row is what leads to the GameInfo request checked below; the second contact
    // has world 0.
    script(*host, 214,
           {{215, contact_row(502, "other", 3, 12, false)},
            {215, contact_row(504, "odd", 1, 0, true)}});
    ASSERT_EQ(host->open_contacts(), 1);
    EXPECT_EQ(host->lobby_state(), 6);
    EXPECT_TRUE(tovik::test::eventually([&] {
        host->poll();
        return host->contact_list().rows.size() == 2;
    }));
    EXPECT_TRUE(host->is_contact(502));
    EXPECT_TRUE(
        logged(*host, "online: contact list: 2 contact(s): other (status 3), odd (status 1)"));
    EXPECT_TRUE(logged(*host,
                       "online: contact other's game 12: GameInfo sent (0044ebd0, "
                       "PORT-ONLY world from the contact row)"));
    EXPECT_TRUE(logged(*host, "online: chat filter off (online_chat_filter, port-only)"));
    seen(*host);
    host->poll();  // within 5 s: no second GameInfo
    EXPECT_FALSE(saw(seen(*host), 51));
    // The server's answer to that request is filed by a later pump pass.
    EXPECT_TRUE(tovik::test::eventually([&] {
        host->poll();
        return host->cached_game(12).has_value();
    }));
    EXPECT_TRUE(logged(*host,
                       "online: game cache (contacts): world 12, 0/0 player(s), mission "
                       "0, creator 0, status 0"));

    // Inviting: oneself is refused unsent, a contact after the list came again.
    EXPECT_EQ(host->invite_contact(501), 0);
    EXPECT_EQ(host->last_error(), 37);
    EXPECT_TRUE(seen(*host).empty());
    script(*host, 214,
           {{215, contact_row(502, "other", 3, 12, false)},
            {215, contact_row(504, "odd", 1, 0, true)}});
    // An unchanged list writes no log line, so the generation counter is the only sign that the
    // list was fetched again. The refusal with error 30 then rests on the new list, in which 502
    // is still a contact.
    const std::uint32_t generation = host->contact_list().generation;
    EXPECT_EQ(host->invite_contact(502), 0);
    EXPECT_EQ(host->last_error(), 30);
    EXPECT_EQ(host->contact_list().generation, generation + 1);  // same length, no new line
    // This list leaves out 504 and is complete with one row, and 503 is not in it, so the
    // invitation may go out.
    script(*host, 214, {{215, contact_row(502, "other", 3, 12, true)}});
    EXPECT_EQ(host->invite_contact(503), 1);  // its statistics answer says status 2
    EXPECT_TRUE(logged(*host, "online: contact invitation sent to 503 (258, 0044db60)"));
    EXPECT_TRUE(saw(seen(*host), 258));

    EXPECT_EQ(host->remove_contact(502), 1);
    EXPECT_TRUE(logged(*host, "online: contact 502 removed (65 -> 66)"));
    seen(*host);
    // After a removal the next poll asks for the list again by itself, which is why an answer has
    // to be ready before it.
    script(*host, 214, {{215, contact_row(504, "odd", 1, 0, true)}});
    host->poll();
    EXPECT_TRUE(saw(seen(*host), 214));

    // Chat with the screen open; a contact invitation, answered.
    EXPECT_EQ(host->send_chat("hi there", 504), 1);
    EXPECT_TRUE(logged(*host, "online: chat sent to 504: hi there"));
    // This message has the sender's account at 24 and the name at 28, four bytes earlier than the
    // rows built by contact_row.
    Bytes incoming(64, 0);
    put(incoming, 24, 505);
    put_text(incoming, 28, 32, "newfriend");
    host->client().connection().dispatch({259, incoming});
    host->poll();
    EXPECT_TRUE(logged(*host, "online: contact invitation from newfriend (259): lobby message 1"));
    const std::int32_t last = static_cast<std::int32_t>(host->message_count()) - 1;
    EXPECT_EQ(*host->message(last), (tovik::LobbyMessage{1, 505, "newfriend", "", false}));
    // The answer refers to the message by its index, so the index is taken from the end of the
    // list just before.
    host->answer_message(last, true);
    EXPECT_TRUE(logged(*host, "online: contact invitation from newfriend accepted (260)"));
    EXPECT_TRUE(saw(seen(*host), 260));

    // As with the cell screen, closing clears the list but keeps a state that has already moved
    // on.
    host->set_lobby_state(10);
    host->close_contacts();
    EXPECT_EQ(host->lobby_state(), 10);
    EXPECT_TRUE(host->contact_list().rows.empty());
    EXPECT_TRUE(logged(*host, "online: contacts closed"));
    host->set_lobby_state(6);
    EXPECT_EQ(host->send_chat("nobody hears", 0), 0);
    EXPECT_EQ(host->last_error(), 36);
}

TEST_F(LobbyHostServer, ExtrasWithoutAChatFilter) {
    auto host = signed_in_host();
    ASSERT_EQ(host->join_lobby_channel(), 1);
    seen(*host);
    host->poll();
    // The types are kept in a variable because seen gives them out once and three checks need
    // them.
    const auto types = seen(*host);
    EXPECT_TRUE(saw(types, 0xF080));
    EXPECT_FALSE(saw(types, 0xF082));
    EXPECT_TRUE(saw(types, 261));
    EXPECT_TRUE(logged(*host, "online: GetBuddyInvitations sent (261, 0044d780)"));
}

}  // namespace lobby_cells_contacts_test

namespace lobby_cells_contacts_test {

// Builds the answer to request 51: the message id at 0, then 4 places at 36, the players at 48,
// the creator 700 at 52, mission 3 at 56 and the world at 60. Tests vary the player count, which
// is enough to make the cached game differ.
Bytes game_info_answer(const char* message_id, std::uint32_t world, std::uint32_t players) {
    Bytes out = answer(396);
    put_text(out, 0, 21, message_id);
    put(out, 36, 4);
    put(out, 48, players);
    put(out, 52, 700);
    put(out, 56, 3);
    put(out, 60, world);
    return put_text(out, 308, 64, "host\t4\t3\t0\t700");
}

TEST_F(LobbyHostServer, GameCacheRefreshesAndCellAnswers) {
    auto host = signed_in_host();
    script(*host, 51, {{52, game_info_answer("info", 31, 1)}});
    const auto info = host->game_info(31);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, (tovik::GameInfo{4, 700, 3, true, "host\t4\t3\t0\t700"}));
    script(*host, 51, {{52, game_info_answer("info", 31, 1)}});
    ASSERT_TRUE(host->game_info(31));  // unchanged: no line, no change
    script(*host, 51, {{52, game_info_answer("info", 31, 2)}});
    ASSERT_TRUE(host->game_info(31));
    // A refused answer still carries the message id "info"; its status 3 makes the lookup return
    // nothing.
    Bytes refused = answer(396, 3);
    script(*host, 51, {{52, put_text(refused, 0, 21, "info")}});
    EXPECT_EQ(host->game_info(32), std::nullopt);
    EXPECT_TRUE(logged(*host, "online: game info 32: none"));
    const auto changes = host->take_cache_changes();
    // Four lookups leave two changes: world 31 appearing, and its players going from 1 to 2. The
    // repeated answer and the refused world 32 add none.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].players, 2u);
    EXPECT_EQ(changes[1].changed_ms, 0);
    EXPECT_EQ(host->cached_game(31), changes[1]);
    // World 0 stands for no game, so it is not found in the cache.
    EXPECT_EQ(host->cached_game(0), std::nullopt);
    int lines = 0;
    for (const auto& line : (logged(*host, ""), log_)) {
        lines += line.starts_with("online: game cache (join): world 31, ") ? 1 : 0;
    }
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(logged(*host,
                       "online: game cache (join): world 31, 2/4 player(s), mission 3, "
                       "creator 700, status 0"));

    // The cell screen refreshes every 10 s, the lobby every 40 s.
    ASSERT_EQ(host->open_cell(), 1);
    // offset_ms is the time since the start and not a step, so 10'001 and then 40'002 each lie
    // just past one of the two intervals.
    offset_ms = 10'001;
    host->poll();
    EXPECT_TRUE(logged(*host, "online: agency cell refresh (0044b180): 2 member(s)"));
    offset_ms = 40'002;
    host->poll();
    bool refreshed = false;
    for (const auto& line : (logged(*host, ""), log_)) {
        refreshed |= line.starts_with("online: stats uploaded (lobby refresh, status 0): ");
    }
    EXPECT_TRUE(refreshed);

    // An accepted cell invitation answers 102 and uploads the record.
    host->client().connection().dispatch({101, cell_invitation(0, 88, 700)});
    host->poll();
    // The invitation just delivered is the newest message, so it is the last in the list; its kind
    // is checked before it is answered.
    const std::int32_t last = static_cast<std::int32_t>(host->message_count()) - 1;
    ASSERT_EQ(host->message(last)->kind, 0);
    host->answer_message(last, true);
    EXPECT_TRUE(logged(*host,
                       "online: agency cell invitation from owl accepted (102 -> 103, "
                       "status 0)"));
    bool joined = false;
    for (const auto& line : (logged(*host, ""), log_)) {
        joined |= line.starts_with("online: stats uploaded (agency cell joined, status 0): ");
    }
    EXPECT_TRUE(joined);
}

TEST(LobbyHostOffline, RelayLinesFromAnotherThreadAllArrive) {
    tovik::online::LobbyClientOptions options;
    // No sign-in takes place here, so the address only fills the option and the test needs no
    // server.
    options.server = "127.0.0.1:0";
    tovik::OnlineLobbyHost host(options);
    auto link = std::make_shared<tovik::RelayLink>();
    host.set_relay(tovik::OnlineLobbyHost::RelayMode::Auto, link);
    // This is checked before the thread starts: calling an empty std::function there would throw,
    // and an exception that leaves a thread ends the whole program.
    ASSERT_TRUE(link->log);
    constexpr int kLines = 2000;
    std::thread game([&] {
        for (int i = 0; i < kLines; ++i) {
            link->log("relay: line " + std::to_string(i));
        }
    });
    std::vector<std::string> taken;
    // The lines are taken while the other thread is still writing, so both sides use the host's
    // line store at the same time. The loop ends when all 2000 have come, in batches of any size.
    while (taken.size() < static_cast<std::size_t>(kLines)) {
        for (auto& line : host.take_log_lines()) {
            taken.push_back(std::move(line));
        }
    }
    game.join();
    EXPECT_EQ(taken.front(), "online: relay: line 0");
    EXPECT_EQ(taken.back(), "online: relay: line " + std::to_string(kLines - 1));
}

}  // namespace lobby_cells_contacts_test
