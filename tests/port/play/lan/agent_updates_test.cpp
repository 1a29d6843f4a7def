/*
 * Carries agent records from one booted front end to another through receive_remote_agent_update
 * and checks what the receiver does with them. Host and guest each own a card folder and a
 * session, so the name "HOST" can reach the guest only in the bytes of a RemoteAgentUpdate. The
 * receipt ties together the guest session, the name-refresh callback and the log stream, and the
 * test reads all three back. At the end it unbinds the callback and then the session to fix the
 * error each absence raises.
 */
#include "agent_updates.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "frontend_session.h"
#include "rank_awards_fixture.h"
#include "temp_dir.h"

namespace agent_updates_test {

using tovik::FrontendServices;
using tovik::FrontendSession;
using tovik::lan::LanNetCore;
using tovik::test::error_of;

constexpr std::uint32_t kAgent = 0x1000;

// A booted front end on a fresh card folder.
struct Frontend {
    tovik::test::TempDir folder;
    // The session is given a pointer to this member, so it is declared ahead of the session and
    // destroyed after it.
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
    tovik::play::AgentUpdateReceipt receipt{guest.session.get(),
                                            [&refreshed](std::uint8_t c) { refreshed.push_back(c); },
                                            &out};
    LanNetCore::RemoteAgentUpdate full;
    full.client = 0;
    full.slot = 0;
    full.body = host.session->encode_agent_data(0, 1);
    ASSERT_GE(full.body.size(), 3u);
    full.body[2] = 1;  // the final awards
    tovik::play::receive_remote_agent_update(receipt, full, 12);
    // The copy keeps client 0 and slot 0, but its body is replaced whole, including the byte set
    // to 1 above. That is why the expected log has one final-awards line, at frame 12, and none at
    // frame 13.
    LanNetCore::RemoteAgentUpdate stats = full;
    stats.body = host.session->encode_agent_data(1, 0);
    tovik::play::receive_remote_agent_update(receipt, stats, 13);
    // One entry for two updates: the statistics record does not ask for a name refresh.
    EXPECT_EQ(refreshed, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(guest.session->scores_row(1U << 24, true, nullptr)->name, "HOST");
    // Taken from the record the guest stored, so the expected text follows the encoded data
    // instead of a fixed number.
    const std::string ready =
        std::to_string(guest.session->agent_data_client(0)->data.record[0xB70]);
    EXPECT_EQ(out.str(), "LAN AgentData full from client 0 (origin 0, " +
                             std::to_string(full.body.size()) +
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
