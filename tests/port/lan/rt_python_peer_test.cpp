// The rt engine against a peer of the console game's wire written with
// Python's socket module (rt_lan_python_peer.py, started by the
// tovik_rt_python_peer fixture, which hands its port in TOVIK_LAN_PEER_PORT):
// our joiner joins the Python host, and the Python joiner joins our host.

#include "lan_session.h"
#include "lan_test_env.h"
#include "lan_test_wait.h"
#include "rt_engine.h"
#include "temp_dir.h"
#include "udp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tovik::lan {
namespace {

using test::kLocalhost;

// Borrows the string's bytes, so the string must outlive the call that uses the span.
std::span<const unsigned char> rt_span(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Real UDP sockets bound to localhost. No clock is set, so unlike the mesh tests these run on the
// engine's own default.
RtConfig rt_udp_config() {
    RtConfig config;
    config.socket_factory = lan_udp_socket_factory(kLocalhost);
    config.address_a = "127.0.0.1";
    return config;
}

// Gives no result, so a caller has to check for itself afterwards whether the condition was met or
// the wait ran out.
template <typename Done>
void rt_poll_until(RtEngine& engine, const RtEngineHandlers& handlers, Done done) {
    test::poll_until(done, [&] { engine.poll(handlers); });
}

constexpr const char* kRtPythonSkip =
    "runs in the tovik_rt_python_exchange test, which starts the Python rt peer and sets "
    "TOVIK_LAN_PEER_PORT";

TEST(RtPythonPeer, OurJoinerJoinsThePythonHost) {
    const auto peer = test::python_peer_from_env();
    // Without the fixture's port there is no peer to talk to, so a plain run of the test binary
    // skips instead of failing.
    if (!peer) {
        GTEST_SKIP() << kRtPythonSkip;
    }
    RtEngine joiner(rt_udp_config());
    ASSERT_TRUE(joiner.open_join(*peer, {}, 0));
    std::vector<std::string> events, reliable, unreliable;
    RtEngineHandlers handlers;
    handlers.join_complete = [&](std::uint16_t local, std::uint16_t count) {
        events.push_back("complete " + std::to_string(local) + " " + std::to_string(count));
    };
    handlers.payload = [&](std::uint16_t peer_index, std::span<const unsigned char> bytes) {
        EXPECT_EQ(peer_index, 0);
        // Replies are split by prefix, "echo:r" against the rest, because the order between
        // reliable and unreliable messages is not checked. Within each list the order does count.
        const std::string text(bytes.begin(), bytes.end());
        (text.rfind("echo:r", 0) == 0 ? reliable : unreliable).push_back(text);
    };
    rt_poll_until(joiner, handlers, [&] { return joiner.state() == RtEngineState::joined; });
    // Stops here if the join failed, as the sends below need a connected peer; the Python side's
    // own status is printed to explain why.
    ASSERT_EQ(joiner.state(), RtEngineState::joined) << test::python_peer_status(*peer);
    EXPECT_EQ(events, (std::vector<std::string>{"complete 1 2"}));
    EXPECT_EQ(joiner.connected_peers(), (std::vector<std::uint16_t>{0}));
    std::vector<std::string> want_reliable, want_unreliable;
    // Ten of each kind make the 20 echoes that the Python host's status names at the end.
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(joiner.send(0, rt_span("r" + std::to_string(n)), 4), 0);
        EXPECT_EQ(joiner.send(0, rt_span("u" + std::to_string(n)), 0), 0);
        want_reliable.push_back("echo:r" + std::to_string(n));
        want_unreliable.push_back("echo:u" + std::to_string(n));
    }
    // Both lists must fill up. Using >= lets the wait end even if an extra message came, and the
    // exact comparisons below then report it.
    rt_poll_until(joiner, handlers,
                  [&] { return reliable.size() >= 10 && unreliable.size() >= 10; });
    EXPECT_EQ(reliable, want_reliable);
    EXPECT_EQ(unreliable, want_unreliable);
    joiner.close();
    std::string status;
    // The Python process notices the departure in its own time, so its status is fetched again and
    // again until the text turns up. The check after it then looks at the whole sequence.
    test::poll_until([&] { return status.find("left after 20 echoes") != std::string::npos; },
                     [&] { status = test::python_peer_status(*peer); },
                     std::chrono::milliseconds(20));
    EXPECT_NE(
        status.find("host: the joiner completed its join; host: the joiner left after 20 echoes"),
        std::string::npos)
        << status;
}

TEST(RtPythonPeer, PythonJoinsOurHost) {
    const auto peer = test::python_peer_from_env();
    if (!peer) {
        GTEST_SKIP() << kRtPythonSkip;
    }
    RtEngine host(rt_udp_config());
    // Port 0 lets the system choose a free one. The host must be open before the control message
    // goes out, since that message carries the port chosen.
    ASSERT_TRUE(host.open_host(0));
    // Commands go through a socket of their own, which keeps them out of the game connection.
    auto control = lan_udp_socket_factory(kLocalhost)();
    ASSERT_TRUE(control->open(0, {}));
    ASSERT_TRUE(control->send_to(*peer, rt_span("ctl join " + std::to_string(host.local_port()))));
    std::vector<std::string> events, reliable, unreliable;
    bool left = false;
    RtEngineHandlers handlers;
    handlers.joined = [&](std::uint16_t index) {
        events.push_back("joined " + std::to_string(index));
    };
    handlers.left = [&](std::uint16_t index, LanLeaveReason reason) {
        events.push_back("left " + std::to_string(index) + " " +
                         std::to_string(static_cast<int>(reason)));
        left = true;
    };
    handlers.payload = [&](std::uint16_t index, std::span<const unsigned char> bytes) {
        const std::string text(bytes.begin(), bytes.end());
        // The prefix tells the kinds apart, "pr0" reliable and "pu0" not, and the echo goes back
        // with the matching flag, 4 or 0. It is sent from inside the handler, so while the engine
        // is still in `poll`.
        const bool is_reliable = text.rfind("pr", 0) == 0;
        (is_reliable ? reliable : unreliable).push_back(text);
        EXPECT_EQ(host.send(index, rt_span("echo:" + text), is_reliable ? 4 : 0), 0);
    };
    // The Python joiner decides when the game is over: its leaving ends the wait, and by then all
    // 20 of its messages should have arrived.
    rt_poll_until(host, handlers, [&] { return left; });
    EXPECT_EQ(events, (std::vector<std::string>{"joined 1", "left 1 1"}));
    std::vector<std::string> want_reliable, want_unreliable;
    for (int n = 0; n < 10; ++n) {
        want_reliable.push_back("pr" + std::to_string(n));
        want_unreliable.push_back("pu" + std::to_string(n));
    }
    EXPECT_EQ(reliable, want_reliable);
    EXPECT_EQ(unreliable, want_unreliable);
    const std::string status = test::python_peer_status(*peer);
    EXPECT_NE(status.find("join ok index 1"), std::string::npos) << status;
}

// The Python joiner's datagrams of its last join, "out:" or "in:" + hex.
std::vector<std::string> python_wire_log(const LanAddress& peer) {
    auto control = lan_udp_socket_factory(kLocalhost)();
    // The error texts start with neither "in:" nor "out:", so `rt_hex_of` drops them, and the
    // caller's check for an empty list then fails the test.
    if (!control->open(0, {}) || !control->send_to(peer, rt_span("ctl wirelog"))) {
        return {"no control socket"};
    }
    // The whole log comes back in one datagram, and 65536 bytes hold the largest that UDP can
    // carry.
    std::vector<unsigned char> buffer(65536);
    LanAddress from;
    const auto got = test::receive_within(*control, from, buffer);
    if (!got) {
        return {"no wire log in time"};
    }
    std::istringstream words(
        std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got)));
    std::vector<std::string> out;
    std::string word;
    words >> word;  // "wirelog"
    while (words >> word) {
        out.push_back(word);
    }
    return out;
}

// Picks the entries of one direction, keeps their order and strips the tag: with "in:", the
// entries "in:80" and "out:81" give just "80".
std::vector<std::string> rt_hex_of(const std::vector<std::string>& entries,
                                   const std::string& tag) {
    std::vector<std::string> out;
    for (const auto& entry : entries) {
        if (entry.rfind(tag, 0) == 0) {
            out.push_back(entry.substr(tag.size()));
        }
    }
    return out;
}

TEST(RtPythonPeer, TheDatagramLogOfTwoHostedGamesHoldsWhatThePythonJoinerSaw) {
    const auto peer = test::python_peer_from_env();
    if (!peer) {
        GTEST_SKIP() << kRtPythonSkip;
    }
    tovik::test::TempDir dir;
    const std::string file = (dir.path() / "wire.log").string();
    {
        // A line already in the file shows whether logging appends or starts the file afresh. The
        // inner block closes the stream, so the text is on disk before a session opens the same
        // file.
        std::ofstream old(file);
        old << "old line\n";
    }
    // Set before the first session is made and kept for both games, so both write to the same
    // file.
    test::ScopedEnvironment log("TOVIK_ORIGINAL_WIRE_LOG", file);
    std::vector<std::vector<std::string>> python_logs;
    std::vector<std::uint64_t> game_ms;  // how long each game took at most, measured here
    for (int game = 0; game < 2; ++game) {
        const auto began = std::chrono::steady_clock::now();
        LanSessionConfig config;
        config.game_port = 0;
        config.socket_factory = lan_udp_socket_factory(kLocalhost);
        config.discovery.discovery_port = 0;
        config.discovery.beacons = false;
        config.discovery.socket_factory = lan_udp_socket_factory(kLocalhost);
        LanSession session(std::move(config));
        session.original_wire = true;
        session.local_address = kLocalhost;
        ASSERT_TRUE(session.host({"Host", 0, 2, 0}));
        auto control = lan_udp_socket_factory(kLocalhost)();
        ASSERT_TRUE(control->open(0, {}));
        ASSERT_TRUE(control->send_to(
            *peer, rt_span("ctl join " + std::to_string(session.transport->local_port()))));
        bool left = false;
        LanTransportHandlers handlers;
        handlers.payload = [&](std::uint16_t index, std::span<const unsigned char> bytes) {
            const std::string text(bytes.begin(), bytes.end());
            session.transport->send(index, rt_span("echo:" + text),
                                    text.rfind("pr", 0) == 0 ? 4 : 0);
        };
        handlers.left = [&](std::uint16_t, LanLeaveReason) { left = true; };
        test::poll_until([&] { return left; }, [&] { session.transport->poll(handlers); });
        ASSERT_TRUE(left) << test::python_peer_status(*peer);
        // Goes on polling for at least 300 ms after the leave, so that late datagrams are still
        // received and logged. The incoming side is later compared in full with what Python sent.
        for (int step = 0; step < 300; ++step) {
            session.transport->poll(handlers);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        session.close();
        // The cast cuts off fractions, so one is added to keep this an upper bound: 1234.9 ms
        // becomes 1234 and is stored as 1235.
        game_ms.push_back(
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - began)
                                           .count()) +
            1);
        // Fetched inside the loop because the peer reports only its last join; after the second
        // game the first log could no longer be had.
        python_logs.push_back(python_wire_log(*peer));
    }
    std::ifstream in(file);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "old line");
    const std::regex shape(R"(^(\d+) (out|in) 127\.0\.0\.1:(\d+) ([0-9a-f]*) \| (.+)$)");
    struct Series {
        std::string port;
        std::uint64_t first_elapsed = 0;
        std::vector<std::string> entries;
    };
    std::vector<Series> series;
    while (std::getline(in, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        // A change of peer port marks the start of the next game. This relies on the Python joiner
        // using a different port for each join; with the same port twice there would be one
        // series, and the size check below would stop the test.
        if (series.empty() || series.back().port != m[3].str()) {
            series.push_back({m[3].str(), std::stoull(m[1].str()), {}});
        }
        // Rebuilt in the form of the Python log, direction plus hex, so that `rt_hex_of` can split
        // both.
        series.back().entries.push_back(m[2].str() + ":" + m[4].str());
    }
    ASSERT_EQ(series.size(), 2u);
    for (std::size_t n = 0; n < 2; ++n) {
        // The log's clock starts with each game: its first entry comes
        // within the game's own time, however long a loaded machine made it.
        EXPECT_LE(series[n].first_elapsed, game_ms[n]) << "game " << n;
        const auto ours_in = rt_hex_of(series[n].entries, "in:");
        const auto ours_out = rt_hex_of(series[n].entries, "out:");
        const auto python_in = rt_hex_of(python_logs[n], "in:");
        // The directions are mirrored: what we logged as incoming is what Python logged as
        // outgoing.
        EXPECT_EQ(ours_in, rt_hex_of(python_logs[n], "out:")) << "game " << n;
        ASSERT_FALSE(python_in.empty()) << "game " << n;
        // Python may stop reading before our last datagrams, so its list need only be a leading
        // part of ours. The length is asserted first because the iterator range below would
        // otherwise run past the end.
        ASSERT_LE(python_in.size(), ours_out.size()) << "game " << n;
        EXPECT_EQ(python_in, std::vector<std::string>(
                                 ours_out.begin(),
                                 ours_out.begin() + static_cast<std::ptrdiff_t>(python_in.size())))
            << "game " << n;
    }
}

}  // namespace
}  // namespace tovik::lan
