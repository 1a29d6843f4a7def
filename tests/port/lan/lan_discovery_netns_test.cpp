// LAN discovery over real broadcast between two network namespaces that
// lan_discovery_netns.sh makes (as root): the announcer side runs in the
// host namespace beside a Python announcer, the browser in the joiner's.

#include "lan_discovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tovik::lan {
namespace {

// The browser flags a game of another build as incompatible, so both announcers have to carry this
// number for the checks below to hold.
constexpr std::uint32_t kNetnsBuild = 0x85858585u;
constexpr std::uint32_t kNetnsHost = 0xC0000201u;  // 192.0.2.1

// An unset variable reads as an empty string, so the role comparison below fails and the test is
// skipped; building a std::string from a null pointer would be undefined.
std::string netns_env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Has to stand first in a test body: GTEST_SKIP returns from the test, and the dir declared after
// it stays in scope for the rest of the body.
#define NEED_NETNS(role)                                                              \
    if (netns_env("TOVIK_LAN_NETNS") != role) {                                       \
        GTEST_SKIP() << "runs in the tovik_lan_discovery_netns test, inside network " \
                        "namespaces it makes as root";                                \
    }                                                                                 \
    const std::filesystem::path dir = netns_env("TOVIK_LAN_DISCOVERY_DIR");

LanDiscoveryConfig netns_config() {
    LanDiscoveryConfig config;
    config.build = kNetnsBuild;
    config.clock = lan_steady_clock();
    config.socket_factory = lan_udp_socket_factory(0);
    return config;
}

// The result points into the browser's own list, so use it before the next poll, which may change
// that list; null means the session is not listed.
const LanListedGame* find(const LanBrowser& browser, std::uint64_t session) {
    for (const LanListedGame& g : browser.games()) {
        if (g.info.session_id == session) {
            return &g;
        }
    }
    return nullptr;
}

TEST(LanDiscoveryNetns, AnnouncerServesUntilTheBrowserIsDone) {
    NEED_NETNS("discovery-host");
    LanAnnouncer announcer(netns_config());
    LanGameInfo info;
    info.session_id = 0xC0FFEE;
    info.name = "cpp";
    ASSERT_TRUE(announcer.start(info));
    // Written after start() succeeded, so whoever waits for this file finds the announcer already
    // started.
    std::ofstream(dir / "cpp-ready").put('1');
    // Longer than the browser's waits together, 60 + 60 + 2.5 seconds, so a slow browser still
    // finds the announcer polling.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(280);
    while (!std::filesystem::exists(dir / "done") && std::chrono::steady_clock::now() < deadline) {
        announcer.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "done")) << "the browser did not finish in time";
}

TEST(LanDiscoveryNetns, BrowserListsBothAnnouncersAndNoMoreThan64Games) {
    NEED_NETNS("discovery-joiner");
    LanBrowser browser(netns_config());
    ASSERT_TRUE(browser.open());
    // Stops early once done() holds but does not report which of the two ended it, so assertions
    // follow the waits.
    const auto poll_for = [&](std::chrono::milliseconds span, auto done) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (!done() && std::chrono::steady_clock::now() < until) {
            browser.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    // Generous waits: a loaded machine may run the announcers late.
    poll_for(std::chrono::seconds(60),
             [&] { return find(browser, 0xC0FFEE) && find(browser, 0x5059); });
    const LanListedGame* cpp = find(browser, 0xC0FFEE);
    const LanListedGame* python = find(browser, 0x5059);
    ASSERT_TRUE(cpp && python);
    EXPECT_EQ(cpp->address, (LanAddress{kNetnsHost, 47525}));
    EXPECT_EQ(cpp->info.name, "cpp");
    EXPECT_FALSE(cpp->incompatible);
    EXPECT_EQ(python->address, (LanAddress{kNetnsHost, 47526}));
    EXPECT_EQ(python->info.name, "python");
    EXPECT_FALSE(python->incompatible);
    ASSERT_EQ(browser.games().size(), 2u);

    // 64 more games: the list fills up to 64 and the rest is not listed.
    std::ofstream(dir / "flood").put('1');
    poll_for(std::chrono::seconds(60),
             [&] { return browser.games().size() == kLanMaxListedGames; });
    // The predicate is never true, so the browser polls for the full span and a 65th entry would
    // have time to show up.
    poll_for(std::chrono::milliseconds(2500), [] { return false; });  // more probe passes
    ASSERT_EQ(browser.games().size(), kLanMaxListedGames);
    EXPECT_TRUE(find(browser, 0xC0FFEE));
    EXPECT_TRUE(find(browser, 0x5059));
    // The two announcers hold two of the 64 places, which leaves 62 for the flood: sessions 1000
    // to 1061 get in, 1062 and 1063 find the list full.
    EXPECT_TRUE(find(browser, 1000 + 61));
    EXPECT_FALSE(find(browser, 1000 + 62));
    EXPECT_FALSE(find(browser, 1000 + 63));
}

}  // namespace
}  // namespace tovik::lan
