#include "agent_updates.h"
#include "lan_net_received.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_session.h"
#include "gui_runtime.h"
#include "lan_actor_keys.h"
#include "one_player_session.h"
#include "play_gui_host.h"
#include "play_lan_fixture.h"
#include "rank_awards_fixture.h"
#include "remote_player_screens.h"
#include "temp_dir.h"
#include "lan_net_generic_messages.h"

namespace agent_updates_test {

using tovik::FrontendServices;
using tovik::FrontendSession;
using tovik::lan::LanNetCore;
using tovik::test::error_of;

constexpr std::uint32_t kAgent = 0x1000;

// A booted front end on a fresh card folder.
struct Frontend {
    tovik::test::TempDir folder;
    tovik::ProfileAwards boot = tovik::frontend_fixture::gun_and_knife_awards(3);
    std::unique_ptr<FrontendSession> session;

    Frontend() {
        FrontendServices s;
        s.boot = &boot;
        s.card_folder = folder.path();
        s.text_for_key = [](const std::string& key) -> std::optional<std::string> { return key; };
        session = std::make_unique<FrontendSession>(std::move(s));
        EXPECT_TRUE(session->card().create_save_directory());
        session->runtime().char_map.loaded = true;
        session->runtime().char_map.count = 222;
        session->boot_init();
    }
};

// The session host's full record and its statistics reach a joiner's
// AgentData; a full record refreshes the client's names in the play.
TEST(AgentUpdates, AClientsRecordReachesTheFrontEndsAgentData) {
    Frontend host;
    Frontend guest;
    guest.session->set_local_client(1);
    host.session->rename_agent(kAgent, "HOST");
    host.session->start_agent_level();
    std::vector<std::uint8_t> refreshed;
    std::ostringstream out;
    tovik::play::AgentUpdateReceipt receipt{
        guest.session.get(), [&refreshed](std::uint8_t c) { refreshed.push_back(c); }, &out};
    tovik::lan::RemoteAgentUpdate full;
    full.client = 0;
    full.slot = 0;
    full.body = host.session->encode_agent_data(0, 1);
    ASSERT_GE(full.body.size(), 3u);
    full.body[2] = 1;  // the final awards
    tovik::play::receive_remote_agent_update(receipt, full, 12);
    tovik::lan::RemoteAgentUpdate stats = full;
    stats.body = host.session->encode_agent_data(1, 0);
    tovik::play::receive_remote_agent_update(receipt, stats, 13);
    EXPECT_EQ(refreshed, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(guest.session->scores_row(1U << 24, true, nullptr)->name, "HOST");
    const std::string ready =
        std::to_string(guest.session->agent_data_client(0)->data.record[0xB70]);
    EXPECT_EQ(out.str(),
              "LAN AgentData full from client 0 (origin 0, " + std::to_string(full.body.size()) +
                  " bytes) applied at frame 12 (received, no echo; ready " + ready +
                  ")\nLAN AgentData final awards received from client 0 at frame 12\n"
                  "LAN AgentData stats from client 0 (origin 0, " +
                  std::to_string(stats.body.size()) +
                  " bytes) applied at frame 13 (received, no echo; ready " + ready + ")\n");

    // Without the play's name refresh a full record names what is missing.
    receipt.refresh_player_name = nullptr;
    EXPECT_EQ(error_of([&] { tovik::play::receive_remote_agent_update(receipt, full, 14); }),
              "LAN AgentData: the play's refresh_player_name is not bound");
    receipt.frontend = nullptr;
    EXPECT_EQ(error_of([&] { tovik::play::receive_remote_agent_update(receipt, stats, 14); }),
              "LAN AgentData received without the front end");
}

}  // namespace agent_updates_test

namespace agent_updates_test {
namespace {

constexpr std::size_t kStatistic20 = 0x08 + 4 * 20;  // a counter the statistics update carries

// Client 0's statistics update reaches client 1's front end, and client
// 1's scores rows read it through the GUI's network player map: client 0's
// player by its figure's object id, the local player from its live combat
// statistics.
TEST(AgentUpdates, AClientsStatisticsUpdateReachesTheOtherConsolesScoresRows) {
    Frontend host;
    Frontend guest;
    guest.session->set_local_client(1);
    host.session->start_agent_level();
    std::ostringstream out;
    tovik::play::AgentUpdateReceipt receipt{guest.session.get(), [](std::uint8_t) {}, &out};
    tovik::lan::RemoteAgentUpdate update;
    update.client = 0;
    update.slot = 0;
    update.body = host.session->encode_agent_data(0, 0);
    tovik::play::receive_remote_agent_update(receipt, update, 5);

    tovik::play::netbind::NetworkRosters rosters;
    tovik::play::netbind::NpcFigure figure;
    figure.key = 0x01000001;
    rosters.add_figure(std::move(figure));
    tovik::play::netbind::LanRemote slot;
    slot.client = 0;
    slot.key = 0x01000001;
    slot.figure = &rosters.figure(0);
    rosters.lan_remotes.push_back(slot);
    tovik::test::OnePlayerSession player;
    player.session->agent_statistics() = tovik::AgentStatistics{};
    player.session->agent_statistics()->add(5, 3);
    tovik::GuiFontSet fonts;
    tovik::PlayGuiHost gui{&fonts, [](const std::string&) { return std::optional<std::string>(); }};
    tovik::gui::GuiRuntime runtime{gui};
    gui.runtime = &runtime;
    runtime.network_game = true;
    gui.frontend = guest.session.get();
    gui.player_actor = player.session.get();
    const tovik::play::NetworkPlayerMap map{100u, 1, 0x02000001, &rosters};
    gui.network_roster_call = [map](std::int32_t object) {
        return tovik::play::network_player_of_object(map, object);
    };
    EXPECT_EQ(gui.agent_statistic(0x01000001, 20), 0);

    // Client 0's kill counted on its console; its next statistics update.
    host.session->agent().data.set_word(kStatistic20, 1);
    update.body = host.session->encode_agent_data(1, 0);
    tovik::play::receive_remote_agent_update(receipt, update, 9);
    EXPECT_EQ(gui.agent_statistic(0x01000001, 20), 1);
    EXPECT_EQ(gui.agent_statistic(0, 20), 1) << "client 0 by its index";
    EXPECT_EQ(gui.agent_statistic(100, 5), 3);
    EXPECT_EQ(gui.agent_statistic(1, 5), 3);
    EXPECT_EQ(gui.agent_statistic(100, 20), 0);
    // A player who left (or has not arrived) counts nothing.
    EXPECT_EQ(gui.agent_statistic(0x03000001, 20), 0);
    EXPECT_NE(out.str().find("LAN AgentData stats from client 0 (origin 0, "), std::string::npos)
        << out.str();
}

}  // namespace
}  // namespace agent_updates_test

namespace agent_updates_test {
namespace {

// Client 1's records as the session host's core decodes them: one received
// during the load waits in the core's queue until the level binds the
// receiver, which applies it at once with the frame of the binding; a later
// one applies as it arrives.
TEST(AgentUpdates, TheLevelsReceiverTakesTheQueuedUpdatesThenEachLaterOne) {
    Frontend host;
    Frontend joiner;
    joiner.session->set_local_client(1);
    joiner.session->rename_agent(kAgent, "JOINER");
    joiner.session->start_agent_level();
    tovik::play_lan_test::PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    std::vector<std::uint8_t> refreshed;
    std::ostringstream out;
    tovik::play::AgentUpdateReceipt receipt{
        host.session.get(), [&refreshed](std::uint8_t c) { refreshed.push_back(c); }, &out};
    std::uint32_t frame = 3;
    cores.deliver_generic(0, 0, joiner.session->encode_agent_data(0, 0));
    EXPECT_EQ(out.str(), "");
    ASSERT_EQ(core.generic_messages().generic_queues().received_agent_updates.size(), 1u);

    tovik::play::bind_agent_update_receiver(receipt, core, [&frame] { return frame; });
    EXPECT_TRUE(core.generic_messages().generic_queues().received_agent_updates.empty());
    EXPECT_EQ(refreshed, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(host.session->scores_row(2U << 24, true, nullptr)->name, "JOINER");
    EXPECT_NE(out.str().find("LAN AgentData full from client 1 (origin 1, "), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find(" applied at frame 3 "), std::string::npos) << out.str();

    frame = 40;
    joiner.session->agent().data.set_word(kStatistic20, 2);
    cores.deliver_generic(0, 0, joiner.session->encode_agent_data(1, 0));
    EXPECT_TRUE(core.generic_messages().generic_queues().received_agent_updates.empty());
    EXPECT_EQ(host.session->scores_row(2U << 24, true, nullptr)->statistics[4 * 20], 2);
    EXPECT_NE(out.str().find("LAN AgentData stats from client 1 (origin 1, "), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find(" applied at frame 40 "), std::string::npos) << out.str();
    EXPECT_EQ(refreshed, (std::vector<std::uint8_t>{1})) << "a statistics update renames nobody";

    EXPECT_EQ(error_of([&] { tovik::play::bind_agent_update_receiver(receipt, core, {}); }),
              "bind_agent_update_receiver without the play's frame number");
}

}  // namespace
}  // namespace agent_updates_test

namespace agent_updates_test {
namespace {

// Without the front end a level keeps no agents' records: what arrived
// before the binding and every later update are dropped, the first with a
// line, and nothing stays queued in the core.
TEST(AgentUpdates, ALevelWithoutTheFrontEndDropsEveryUpdateWithOneLine) {
    Frontend joiner;
    joiner.session->set_local_client(1);
    joiner.session->start_agent_level();
    tovik::play_lan_test::PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    cores.deliver_generic(0, 0, joiner.session->encode_agent_data(0, 0));
    ASSERT_EQ(core.generic_messages().generic_queues().received_agent_updates.size(), 1u);
    std::ostringstream out;
    tovik::play::bind_agent_update_drop(core, out);
    EXPECT_TRUE(core.generic_messages().generic_queues().received_agent_updates.empty());
    for (int i = 0; i < 5; ++i) cores.deliver_generic(0, 0, joiner.session->encode_agent_data(1, 0));
    EXPECT_TRUE(core.generic_messages().generic_queues().received_agent_updates.empty());
    EXPECT_EQ(out.str(),
              "LAN AgentData from client 1 dropped (port-only): a level without the front end keeps "
              "no agents' records; later ones are dropped without a line\n");
}

// A peer's record the front end cannot take (a full record cut short, one
// naming a client outside four slots) is dropped with its line; the
// peer's later statistics still apply.
TEST(AgentUpdates, ARecordThePeerMadeWrongIsDroppedWithItsLineAndTheNextApplies) {
    Frontend host;
    Frontend joiner;
    joiner.session->set_local_client(1);
    joiner.session->start_agent_level();
    std::ostringstream out;
    std::vector<std::uint8_t> refreshed;
    tovik::play::AgentUpdateReceipt receipt{
        host.session.get(), [&refreshed](std::uint8_t c) { refreshed.push_back(c); }, &out};
    tovik::lan::RemoteAgentUpdate update;
    update.client = 1;
    update.slot = 1;
    std::vector<std::uint8_t> full = joiner.session->encode_agent_data(0, 0);
    full.resize(full.size() / 2);
    update.body = full;
    EXPECT_NO_THROW(tovik::play::receive_remote_agent_update(receipt, update, 7));
    EXPECT_TRUE(refreshed.empty());
    const std::string dropped = "LAN: AgentData from client 1 (origin 1, " +
                                std::to_string(full.size()) + " bytes) dropped: ";
    EXPECT_EQ(out.str().rfind(dropped, 0), 0u) << out.str();
    EXPECT_NE(out.str().find(" at frame 7\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("applied"), std::string::npos) << out.str();

    update.body = {4, 1, 0};
    EXPECT_NO_THROW(tovik::play::receive_remote_agent_update(receipt, update, 8));
    EXPECT_NE(out.str().find(
                  "dropped: Front end: network AgentData client outside four slots at frame 8\n"),
              std::string::npos)
        << out.str();

    joiner.session->agent().data.set_word(kStatistic20, 4);
    update.body = joiner.session->encode_agent_data(1, 0);
    tovik::play::receive_remote_agent_update(receipt, update, 9);
    EXPECT_EQ(host.session->scores_row(2U << 24, true, nullptr)->statistics[4 * 20], 4);

    // This console's own refresh failing still raises.
    update.body = joiner.session->encode_agent_data(0, 0);
    receipt.refresh_player_name = [](std::uint8_t) {
        throw std::runtime_error("the callout's HUD is gone");
    };
    EXPECT_EQ(error_of([&] { tovik::play::receive_remote_agent_update(receipt, update, 10); }),
              "the callout's HUD is gone");
}

}  // namespace
}  // namespace agent_updates_test
