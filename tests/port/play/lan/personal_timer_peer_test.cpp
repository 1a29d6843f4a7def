#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hud_services.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"
#include "localization.h"
#include "play_lan_fixture.h"
#include "play_mission_timers.h"
#include "lan_net_generic_messages.h"
#include "lan_net_session.h"

namespace personal_timer_peer_test {

using tovik::lan::LanNetCore;
using tovik::play_lan_test::le_words;
using tovik::play_lan_test::PeerCores;

// The HUD's timer widgets: the texts they show.
struct TimerWidgets final : tovik::HudTimerHost {
    std::map<std::uint32_t, std::string> texts;
    std::uint16_t widget_flags(std::uint32_t) override { return 0; }
    void set_widget_flags(std::uint32_t, std::uint16_t) override {}
    void set_widget_colour(std::uint32_t, const std::array<float, 4>&) override {}
    void set_widget_text(std::uint32_t widget, const std::string& text) override { texts[widget] = text; }
    std::uint32_t widget_text_length(std::uint32_t widget) override {
        return static_cast<std::uint32_t>(texts[widget].size());
    }
    bool is_network_host() override { return true; }
    void timer_expired(std::uint8_t, std::int32_t) override {}
    bool bound() override { return true; }
    std::uint32_t network_time() override { return 0; }
    std::int32_t par_time(std::uint8_t) override { throw std::logic_error("par_time"); }
    std::uint32_t objective_total() override { throw std::logic_error("objective_total"); }
    std::uint32_t objectives_complete() override { throw std::logic_error("objectives_complete"); }
    void mission_cue(std::int32_t) override { throw std::logic_error("mission_cue"); }
};

// A level's texts holding one key.
tovik::Localization one_text(const std::string& key, const std::string& text) {
    tovik::StringPool pool;
    tovik::StringPoolEntry entry;
    std::copy(key.begin(), key.end(), entry.key.begin());
    entry.text = text;
    pool.entries.push_back(entry);
    return tovik::Localization(pool);
}

// Client 1's mission scripts start a personal timer for the session host's
// player: the cNetLocalTimerMsg reaches the host's bound receiver and its HUD
// shows the timer with the host's own text.
TEST(PersonalTimerPeer, APeersPersonalTimerReachesTheHud) {
    PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    constexpr std::uint32_t kPlayerKey = 0x01000001;
    cores.receiver.library.netmap[kPlayerKey] = {0, 0x01D40000};

    const tovik::Localization strings = one_text("t_escape", "Reach the boat");
    TimerWidgets widgets;
    tovik::HudUpdateFields fields;
    fields.clock = 10.0f;
    fields.personal.description_widget = 8;
    std::uint32_t frame = 21;
    std::ostringstream out;
    tovik::PlayMissionBindings bindings;
    bindings.timer_host = &widgets;
    bindings.timer_fields = &fields;
    bindings.frame = &frame;
    bindings.strings = &strings;
    bindings.out = &out;
    bindings.lan_game = true;
    std::vector<std::uint32_t> routed;
    bindings.route_personal_timer = [&routed](std::uint32_t target, float, const std::function<void()>& apply,
                                              const std::function<std::int32_t()>&) {
        routed.push_back(target);
        apply();
    };
    core.session().bind_personal_timer_receiver(
        [&bindings](const tovik::lan::RemotePersonalTimer& timer) { bindings.personal_timer_received(timer); });

    const float seconds = 30.0f;
    cores.deliver_generic(19, kPlayerKey, le_words({std::bit_cast<std::uint32_t>(seconds), 0}));
    EXPECT_EQ(routed, (std::vector<std::uint32_t>{kPlayerKey}));
    EXPECT_EQ(fields.personal.end, 40.0f);
    EXPECT_EQ(widgets.texts[8], "Reach the boat");
    EXPECT_EQ(out.str(),
              "LAN SetPersonalTimer received from client 1 for target key 0x1000001 at frame 21: 30 s\n");
    EXPECT_TRUE(core.generic_messages().take_received_personal_timers().empty());
}

// The mission timers' bindings of both consoles over the peer cores: the
// sender plays the authority, the receiver its client; the authority's
// deferred calls wait in `deferred`.
struct TimerPeers {
    struct Side {
        TimerWidgets widgets;
        tovik::HudUpdateFields fields;
        std::ostringstream out;
        tovik::PlayMissionBindings bindings;
    };
    PeerCores cores;
    const tovik::Localization strings = one_text("t_hold", "Hold out");
    std::uint32_t frame = 21;
    std::vector<std::function<void()>> deferred;
    Side host;
    Side client;

    TimerPeers() {
        for (Side* side : {&host, &client}) {
            side->bindings.timer_host = &side->widgets;
            side->bindings.timer_fields = &side->fields;
            side->bindings.frame = &frame;
            side->bindings.strings = &strings;
            side->bindings.out = &side->out;
            side->bindings.lan_game = true;
            side->bindings.lan_authority = [this, side] { return side == &host; };
            side->bindings.run_or_defer = [this](std::function<void()> call) { deferred.push_back(std::move(call)); };
        }
        client.fields.global.description_widget = 4;
        tovik::bind_mission_timers_to_lan(host.bindings, *cores.sender.core);
        tovik::bind_mission_timers_to_lan(client.bindings, *cores.receiver.core);
    }
    // The client's core takes the authority's send `i`.
    void deliver_sent(std::size_t i) { cores.deliver(cores.sent.at(i).bytes, 0x002822F0); }
};

// The authority's global timer leaves through its core only once its
// deferred call runs; the client's core takes the cNetTimerMsg (generic ID
// 16) and hands it to the client's bindings, which show it with the
// client's own text and send nothing back; a personal timer the client
// takes is routed by its core, not echoed.
TEST(PersonalTimerPeer, TheAuthoritysGlobalTimerReachesTheClientOnceTheDeferredCallRuns) {
    TimerPeers peers;
    PeerCores& cores = peers.cores;
    TimerPeers::Side& host = peers.host;
    TimerPeers::Side& client = peers.client;
    std::vector<std::function<void()>>& deferred = peers.deferred;
    host.fields.clock = 12.5f;
    client.fields.clock = 3.0f;  // the client's own clock does not count

    // Bound, the host counts from the network clock (0 here), not its own.
    host.bindings.start_global_timer(60.0f, "t_hold");
    EXPECT_EQ(host.fields.global.end, 60.0f);
    EXPECT_TRUE(cores.sent.empty());
    ASSERT_EQ(deferred.size(), 1u);
    deferred[0]();
    ASSERT_EQ(cores.sent.size(), 1u);
    EXPECT_EQ(client.fields.global.end, 0.0f);
    peers.deliver_sent(0);
    EXPECT_EQ(client.fields.global.end, 60.0f);
    EXPECT_EQ(client.widgets.texts[4], "Hold out");
    EXPECT_EQ(client.out.str(),
              "LAN cNetTimerMsg ID 16 from client 0 applied at frame 21: absolute end 60, label t_hold -> "
              "\"Hold out\" (received, no E_TIMER echo)\n");
    // Taken by the bindings, not queued; and nothing went back.
    EXPECT_TRUE(cores.receiver.core->generic_messages().take_received_global_timers().empty());
    EXPECT_EQ(cores.sent.size(), 1u);
    EXPECT_EQ(deferred.size(), 1u);

    // A personal timer for the client's own player is routed by its core to
    // the player's controller, which shows it on this console; nothing is
    // echoed to the authority.
    constexpr std::uint32_t kPlayerKey = 0x01000001;
    constexpr std::uint32_t kTarget = 0x01D40000;
    constexpr std::uint32_t kController = 0x01D41000;
    constexpr std::uint32_t kControllerClass = 0x01D42000;
    cores.receiver.library.netmap[kPlayerKey] = {0, kTarget};
    tovik::LevelLoadMemory& m = cores.receiver.core->memory;
    m.write(kTarget + 0x58, 4, kController);
    m.write(kController, 4, kControllerClass);
    m.write(kControllerClass + 0x54, 4, 0x0012ED00);  // its relevance test answers 1
    m.write(kTarget + 0x14, 1, 1);                    // controlled here
    client.fields.personal.description_widget = 8;
    cores.deliver_generic(19, kPlayerKey, le_words({std::bit_cast<std::uint32_t>(30.0f), 0}));
    EXPECT_EQ(client.fields.personal.end, 33.0f);
    EXPECT_EQ(client.widgets.texts[8], "Hold out");
    EXPECT_EQ(cores.sent.size(), 1u);
    EXPECT_TRUE(cores.receiver.core->generic_messages().take_received_personal_timers().empty());
}

// A client whose session did not run yet when the authority's global timer
// went out (its level still loading) drops it, as it drops every message
// then. Once its human arrives the authority sends the timer again, with
// the end its HUD counts to, and the client counts to it; a repeat of that
// end leaves the client's running timer as it is (its expiry is not lost),
// and the authority sends nothing more until a human arrives again.
TEST(PersonalTimerPeer, AClientWhoseLevelStartedAfterTheGlobalTimerWentOutIsSentItAgain) {
    TimerPeers peers;
    TimerPeers::Side& host = peers.host;
    TimerPeers::Side& client = peers.client;
    std::vector<tovik::PlayRemoteHuman> humans;  // the authority's, as they are now
    host.bindings.current_remote_humans = [&humans] { return humans; };
    tovik::LevelLoadMemory& client_memory = peers.cores.receiver.core->memory;
    client_memory.write(0x005721D0, 1, 0);  // the client's session does not run yet

    host.bindings.start_global_timer(60.0f, "t_hold");
    ASSERT_EQ(peers.deferred.size(), 1u);
    peers.deferred[0]();
    ASSERT_EQ(peers.cores.sent.size(), 1u);
    peers.deliver_sent(0);
    EXPECT_EQ(client.fields.global.end, 0.0f);
    EXPECT_EQ(client.out.str(), "");
    host.bindings.share_global_timer();
    EXPECT_EQ(peers.cores.sent.size(), 1u) << "no human arrived yet";

    client_memory.write(0x005721D0, 1, 1);
    humans.push_back({0, 0x01000001, 0x01000001, false});
    peers.frame = 22;
    host.bindings.share_global_timer();
    ASSERT_EQ(peers.cores.sent.size(), 2u);
    EXPECT_NE(host.out.str().find("LAN global timer +6c4 (cNetTimerMsg) sent again at frame 22: a remote human "
                                  "arrived after it went out (client 0), absolute end 60\n"),
              std::string::npos)
        << host.out.str();
    peers.deliver_sent(1);
    EXPECT_EQ(client.fields.global.end, 60.0f);
    EXPECT_EQ(client.widgets.texts[4], "Hold out");
    host.bindings.share_global_timer();
    EXPECT_EQ(peers.cores.sent.size(), 2u) << "the human that arrived has the timer";

    client.fields.global.running = true;
    peers.frame = 23;
    peers.deliver_sent(1);
    EXPECT_TRUE(client.fields.global.running);
    EXPECT_EQ(client.out.str(),
              "LAN cNetTimerMsg ID 16 from client 0 applied at frame 22: absolute end 60, label t_hold -> "
              "\"Hold out\" (received, no E_TIMER echo)\n"
              "LAN cNetTimerMsg ID 16 from client 0 at frame 23 repeats the absolute end 60 the HUD counts to "
              "(kept)\n");

    // A client that left and came back is sent it once more.
    humans.clear();
    host.bindings.share_global_timer();
    humans.push_back({0, 0x01000002, 0x01000002, false});
    host.bindings.share_global_timer();
    EXPECT_EQ(peers.cores.sent.size(), 3u);
}

}  // namespace personal_timer_peer_test
