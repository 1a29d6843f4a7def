// One front-end frame of the LAN browser on the loopback network: 64
// announcements arrive and are matched against the list. "Refresh" sends the
// 64 listed games again; "Flood" sends 64 fresh session ids to a full list,
// which the 64-game cap turns away, so a flood costs no more than a refresh.

#include "lan_discovery.h"
#include "lan_loopback_network.h"
#include "lan_wire.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace tovik::lan;

constexpr std::uint32_t kBrowser = 0x7F000002u;
constexpr std::uint32_t kSender = 0x7F000001u;

void browser_frame(benchmark::State& state, bool fresh_ids) {
    auto now = std::make_shared<std::uint64_t>(1000);
    auto network = std::make_shared<LanLoopbackNetwork>([now] { return *now; }, 1);
    LanDiscoveryConfig config;
    config.clock = [now] { return *now; };
    config.socket_factory = network->factory(kBrowser);
    config.probe_interval_ms = 1u << 30;  // one probe pass only
    config.entry_expiry_ms = 1u << 30;    // the listed games stay for the whole run
    LanBrowser browser(config);
    if (!browser.open()) {
        state.SkipWithError("the browser did not open");
        return;
    }
    auto sender = network->factory(kSender)();
    sender->open(47524, {.broadcast = true, .reuse = true});
    const auto announcements = [](std::uint64_t first) {
        std::vector<std::vector<unsigned char>> out;
        for (std::uint64_t id = first; id < first + kLanMaxListedGames; ++id) {
            LanGameInfo info;
            info.session_id = id;
            info.name = "bench";
            out.push_back(write_announcement(info));
        }
        return out;
    };
    const auto listed = announcements(1);
    for (const auto& a : listed) {
        sender->send_to({kBrowser, 47524}, a);
    }
    ++*now;
    browser.poll();
    const auto fresh = announcements(1000);
    const auto& sent = fresh_ids ? fresh : listed;
    for (auto _ : state) {
        for (const auto& a : sent) {
            sender->send_to({kBrowser, 47524}, a);
        }
        ++*now;
        browser.poll();
        benchmark::DoNotOptimize(browser.games().data());
    }
    if (browser.games().size() != kLanMaxListedGames) {
        state.SkipWithError("the list did not hold 64 games");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(sent.size()));
}

void BM_BrowserFrameRefresh(benchmark::State& state) {
    browser_frame(state, false);
}
void BM_BrowserFrameFlood(benchmark::State& state) {
    browser_frame(state, true);
}

BENCHMARK(BM_BrowserFrameRefresh);
BENCHMARK(BM_BrowserFrameFlood);

}  // namespace
