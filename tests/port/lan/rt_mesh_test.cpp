// The rt peer mesh: engines on the in-process loopback network with a clock
// the test moves, joining, playing, losing their host and refusing forgeries.

#include "lan_loopback_network.h"
#include "lan_link_measure.h"
#include "rt_engine.h"
#include "rt_test_socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

using Bytes = std::vector<unsigned char>;

// Port the host opens on and the one `join` always aims at. Joiners pass no port of their own, so
// theirs has to be read with `local_port()`.
constexpr std::uint16_t kMeshHostPort = 3658;

// Numeric twin of `mesh_text`: n = 3 gives 0x0A000003, which is 10.0.0.3. The two agree for n up
// to 255, and both must change together.
std::uint32_t mesh_address(int n) {
    return 0x0A000000u + static_cast<std::uint32_t>(n);
}

std::string mesh_text(int n) {
    return "10.0.0." + std::to_string(n);
}

// Borrows the string's storage without copying it. A temporary such as `text + " r"` lives until
// the end of the full expression, so it may be passed straight into a `send` call but not kept in
// a variable.
std::span<const unsigned char> mesh_bytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

struct MeshNode {
    std::unique_ptr<RtEngine> engine;
    RtEngineHandlers handlers;
    std::vector<std::string> log;
    std::vector<std::string> payloads;
    std::vector<std::string> connects_sent;  // "to id" of every connect datagram sent
    int number = 0;

    // True once a log line begins with "complete", whatever numbers follow, so waiting for a join
    // needs no knowledge of the slot it will give.
    bool completed() const {
        return std::any_of(log.begin(), log.end(),
                           [](const std::string& line) { return line.rfind("complete", 0) == 0; });
    }
    std::vector<RtSlotState> slot_states() const {
        std::vector<RtSlotState> out;
        for (const auto& slot : engine->slots()) {
            out.push_back(slot.state);
        }
        return out;
    }
};

class Mesh {
public:
    // The lambda copies the shared pointer rather than `this`, so network and engines all read the
    // one counter that `step` advances.
    Mesh() : network_(std::make_shared<LanLoopbackNetwork>([c = clock_] { return *c; }, 1)) {}

    MeshNode& add(int number, RtConfig config = {}) {
        // The callbacks below capture the raw pointer. The node lives on the heap, so its address
        // stays valid when the unique_ptr moves into `nodes_` and when that vector grows.
        auto node = std::make_unique<MeshNode>();
        MeshNode* raw = node.get();
        raw->number = number;
        // The clock, socket factory, address and tap are replaced for every node, so a caller's
        // config matters only for the rest, such as `max_slots` or `accept_join`.
        config.clock = [c = clock_] { return *c; };
        config.socket_factory = network_->factory(mesh_address(number));
        config.address_a = mesh_text(number);
        config.datagram_tap = [raw](std::uint8_t direction, const LanAddress& peer,
                                    std::span<const unsigned char> bytes) {
            const auto header = parse_rt_header(bytes);
            // Keeps only outgoing datagrams with flags 0x44 and no payload. The `header` test
            // comes before the dereferences because parsing may yield nothing.
            if (direction == 1 && header && header->flags == 0x44 && header->payload.empty()) {
                raw->connects_sent.push_back(format_endpoint(peer) + " " +
                                             std::to_string(header->connection));
            }
        };
        raw->engine = std::make_unique<RtEngine>(std::move(config));
        raw->handlers.payload = [raw](std::uint16_t peer, std::span<const unsigned char> bytes) {
            raw->payloads.push_back(std::to_string(peer) + ":" +
                                    std::string(bytes.begin(), bytes.end()));
        };
        raw->handlers.joined = [raw](std::uint16_t peer) {
            raw->log.push_back("joined " + std::to_string(peer));
        };
        raw->handlers.left = [raw](std::uint16_t peer, LanLeaveReason reason) {
            raw->log.push_back("left " + std::to_string(peer) + " " +
                               std::to_string(static_cast<int>(reason)));
        };
        raw->handlers.join_complete = [raw](std::uint16_t local, std::uint16_t count) {
            raw->log.push_back("complete " + std::to_string(local) + " " + std::to_string(count));
        };
        nodes_.push_back(std::move(node));
        return *raw;
    }

    std::shared_ptr<LanLoopbackNetwork> network() { return network_; }

    // Time moves first, then the nodes are polled in the order they were added. All of them see
    // the same clock value within a step, so a run repeats exactly.
    void step() {
        *clock_ += 5;
        for (auto& node : nodes_) {
            node->engine->poll(node->handlers);
        }
    }
    // Rounds up to whole steps: `run(50)` makes 10 steps, and `run(7)` would make 2, or 10 ms of
    // mesh time.
    void run(std::uint64_t ms) {
        for (std::uint64_t t = 0; t < ms; t += 5) {
            step();
        }
    }
    // Tests the condition before each step, so one that already holds moves no time. The default
    // limit allows 4000 steps of simulated time, and the last check catches a condition that the
    // final step made true.
    template <typename Done>
    bool run_until(Done done, std::uint64_t limit_ms = 20000) {
        for (std::uint64_t t = 0; t < limit_ms; t += 5) {
            if (done()) {
                return true;
            }
            step();
        }
        return done();
    }

    // A host on 10.0.0.1 and `joiners` more players joining one after another.
    std::vector<MeshNode*> form(int joiners, RtConfig config = {}) {
        std::vector<MeshNode*> out;
        out.push_back(&add(1, config));
        EXPECT_TRUE(out[0]->engine->open_host(kMeshHostPort));
        // Each joiner completes before the next one starts, which fixes the numbering: out[i] is
        // node i + 1 at 10.0.0.(i + 1) and holds slot i. The tests index by slot on that basis.
        for (int n = 0; n < joiners; ++n) {
            out.push_back(&add(2 + n, config));
            join(*out.back(), 1);
        }
        return out;
    }
    // Returns void because the ASSERT macros need it. A failed assertion leaves only this
    // function: `form` carries on, with the failure recorded.
    void join(MeshNode& node, int host) {
        ASSERT_TRUE(node.engine->open_join({mesh_address(host), kMeshHostPort}, {}, 0));
        ASSERT_TRUE(run_until([&] { return node.completed(); })) << "node " << node.number;
        // Let the last completion messages arrive.
        run(50);
    }

private:
    // Must stay declared above `network_`: members are initialised in declaration order, and the
    // constructor copies this pointer while building the network.
    std::shared_ptr<std::uint64_t> clock_ = std::make_shared<std::uint64_t>(1000);
    std::shared_ptr<LanLoopbackNetwork> network_;
    std::vector<std::unique_ptr<MeshNode>> nodes_;
};

using S = RtSlotState;

// Every node sends a reliable and an unreliable payload to every peer.
void mesh_exchange(const std::vector<MeshNode*>& nodes, Mesh& mesh) {
    // Everything is queued before any time passes, so clearing the payloads node by node cannot
    // drop a message of this round. Flag 4 marks the " r" texts and 0 the " u" texts, and a result
    // of 0 means the engine took the message.
    for (auto* node : nodes) {
        node->payloads.clear();
        for (const std::uint16_t peer : node->engine->connected_peers()) {
            const std::string text = "from " + std::to_string(node->engine->local_index());
            EXPECT_EQ(node->engine->send(peer, mesh_bytes(text + " r"), 4), 0);
            EXPECT_EQ(node->engine->send(peer, mesh_bytes(text + " u"), 0), 0);
        }
    }
    mesh.run(100);
    for (auto* node : nodes) {
        std::vector<std::string> want;
        for (const std::uint16_t peer : node->engine->connected_peers()) {
            want.push_back(std::to_string(peer) + ":from " + std::to_string(peer) + " r");
            want.push_back(std::to_string(peer) + ":from " + std::to_string(peer) + " u");
        }
        // Arrival order between peers and between the two kinds is not part of the check, so both
        // lists are sorted. Comparing them whole catches duplicates and strays as well as losses.
        // With three players, slot 1 wants "0:from 0 r", "0:from 0 u", "2:from 2 r" and "2:from 2
        // u".
        auto got = node->payloads;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "node " << node->number;
    }
}

TEST(RtMesh, FourPlayersFormAFullMesh) {
    Mesh mesh;
    const auto nodes = mesh.form(3);
    // "complete 1 2" reads as own slot 1, two players including itself. Players already present
    // are covered by that count and give no "joined" line; only later arrivals do, which is why
    // the last joiner logs a single line.
    EXPECT_EQ(nodes[1]->log, (std::vector<std::string>{"complete 1 2", "joined 2", "joined 3"}));
    EXPECT_EQ(nodes[2]->log, (std::vector<std::string>{"complete 2 3", "joined 3"}));
    EXPECT_EQ(nodes[3]->log, (std::vector<std::string>{"complete 3 4"}));
    EXPECT_EQ(nodes[0]->log, (std::vector<std::string>{"joined 1", "joined 2", "joined 3"}));
    EXPECT_EQ(nodes[0]->slot_states(),
              (std::vector<S>{S::local_host, S::joined, S::joined, S::joined}));
    // The same mesh seen from a joiner: the host's slot reads `host_link` and its own
    // `local_in_game`, where the host sees `joined` and `local_host`.
    EXPECT_EQ(nodes[3]->slot_states(),
              (std::vector<S>{S::host_link, S::joined, S::joined, S::local_in_game}));
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(nodes[static_cast<std::size_t>(n)]->engine->local_index(), n);
        EXPECT_EQ(nodes[static_cast<std::size_t>(n)]->engine->connected_peers().size(), 3u);
    }
    EXPECT_EQ(nodes[0]->engine->state(), RtEngineState::hosting);
    EXPECT_EQ(nodes[3]->engine->state(), RtEngineState::joined);
    EXPECT_EQ(nodes[3]->engine->peer_address(2), (LanAddress{mesh_address(3), 49153}));
    // Before its own slot was named, the last joiner reached the others with
    // fresh ids; the peers already in the game answered the host's record of
    // it with connects of id 0.
    for (const auto& line : nodes[3]->connects_sent) {
        // The only space in a line stands before the id, and ids are printed without leading
        // zeros, so " 0" matches exactly the id 0.
        EXPECT_EQ(line.find(" 0"), std::string::npos) << line;
    }
    EXPECT_NE(std::find(nodes[1]->connects_sent.begin(), nodes[1]->connects_sent.end(),
                        "10.0.0.4:49154 0"),
              nodes[1]->connects_sent.end());
    mesh_exchange(nodes, mesh);
}

TEST(RtMesh, PlayGoesOnWhenTheHostLeaves) {
    Mesh mesh;
    const auto nodes = mesh.form(3);
    nodes[0]->engine->close();
    EXPECT_EQ(nodes[0]->engine->state(), RtEngineState::closed);
    EXPECT_TRUE(nodes[0]->engine->connected_peers().empty());
    // A closed engine turns the message down with 1 instead of queueing it.
    EXPECT_EQ(nodes[0]->engine->send(1, mesh_bytes("late"), 4), 1);
    mesh.run(100);
    // Slot 1, the lowest one left, takes over as host, and the other two now mark it as
    // `host_link`. Slots keep their numbers; slot 0 is merely free.
    EXPECT_EQ(nodes[1]->slot_states(),
              (std::vector<S>{S::free, S::local_host, S::joined, S::joined}));
    EXPECT_EQ(nodes[2]->slot_states(),
              (std::vector<S>{S::free, S::host_link, S::local_in_game, S::joined}));
    EXPECT_EQ(nodes[3]->slot_states(),
              (std::vector<S>{S::free, S::host_link, S::joined, S::local_in_game}));
    // Taking over changes the slot's state only: the engine still reports `joined`, not `hosting`,
    // so code looking for the host has to read the slots.
    EXPECT_EQ(nodes[1]->engine->state(), RtEngineState::joined);
    mesh_exchange({nodes[1], nodes[2], nodes[3]}, mesh);

    // A newcomer joins the new host and takes the freed slot.
    auto& late = mesh.add(9);
    // The new host came in as a joiner and listens on its own port, not on kMeshHostPort, so the
    // `join` helper cannot be used here.
    ASSERT_TRUE(late.engine->open_join({mesh_address(2), nodes[1]->engine->local_port()}, {}, 0));
    ASSERT_TRUE(mesh.run_until([&] { return late.completed(); }));
    mesh.run(50);
    // Slot 0 is the lowest free slot, and the count of 4 is the three remaining players plus the
    // newcomer. The host is therefore no longer in slot 0.
    EXPECT_EQ(late.log, (std::vector<std::string>{"complete 0 4"}));
    EXPECT_EQ(late.slot_states(),
              (std::vector<S>{S::local_in_game, S::host_link, S::joined, S::joined}));
    mesh_exchange({nodes[1], nodes[2], nodes[3], &late}, mesh);
}

TEST(RtMesh, EachPeersConnectionIsMeasuredWhileThePeerIsConnected) {
    Mesh mesh;
    const auto nodes = mesh.form(2);
    // Twenty rounds of 100 ms give every connection two simulated seconds of traffic to be
    // measured on.
    for (int round = 0; round < 20; ++round) mesh_exchange(nodes, mesh);
    // No measure of one's own slot or of a slot beyond the mesh.
    EXPECT_FALSE(nodes[0]->engine->peer_link(0));
    EXPECT_FALSE(nodes[1]->engine->peer_link(1));
    EXPECT_FALSE(nodes[0]->engine->peer_link(4));
    // Each node measures its own connection to every peer: the loopback's
    // millisecond each way, at the mesh's five-millisecond steps.
    for (MeshNode* node : nodes)
        for (const std::uint16_t peer : node->engine->connected_peers()) {
            const std::optional<LanLinkSample> link = node->engine->peer_link(peer);
            ASSERT_TRUE(link) << "node " << node->number << " peer " << peer;
            EXPECT_TRUE(link->timed);
            // One step out and one step back make about 10 ms on this clock, so 20 leaves room for
            // a reply that waits for a later poll.
            EXPECT_LE(link->round_trip_ms, 20.0);
            EXPECT_EQ(lan_link_status(*link), 1.0F);
        }
    // A peer that left is measured no more.
    nodes[2]->engine->close();
    mesh.run(100);
    EXPECT_FALSE(nodes[0]->engine->peer_link(2));
    EXPECT_FALSE(nodes[1]->engine->peer_link(2));
    // The link between the two that remain keeps its measure; only the departed peer's is dropped.
    EXPECT_TRUE(nodes[0]->engine->peer_link(1));
}

TEST(RtMesh, OnlyTheHostsPeerRecordsMakeAnyoneConnect) {
    RtConfig five;
    // Four players fill slots 0 to 3, so a fifth slot is needed for the record to name a free one.
    five.max_slots = 5;
    Mesh mesh;
    const auto nodes = mesh.form(3, five);
    auto spy = mesh.network()->factory(mesh_address(99))();
    ASSERT_TRUE(spy->open(7777, {}));
    RtPeerRecord record;
    record.address_a = mesh_text(99);
    record.port_a = 7777;
    record.slot = 4;
    const Bytes forged = build_p2p_peer_record(record);
    // A non-host peer sends a record to another non-host and to the host.
    EXPECT_EQ(nodes[3]->engine->send(2, forged, 7), 0);
    EXPECT_EQ(nodes[3]->engine->send(0, forged, 7), 0);
    // Three seconds give a delayed connect time to show itself, since an absence is what is being
    // tested.
    mesh.run(3000);
    std::vector<unsigned char> buffer(2048);
    LanAddress from;
    EXPECT_FALSE(spy->receive_from(from, buffer));
    EXPECT_EQ(nodes[2]->engine->slots()[4].state, S::free);
    EXPECT_EQ(nodes[2]->engine->connected_peers().size(), 3u);

    // The same record from the host is followed.
    EXPECT_EQ(nodes[0]->engine->send(2, forged, 7), 0);
    mesh.run(50);
    const auto got = spy->receive_from(from, buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(from, (LanAddress{mesh_address(3), nodes[2]->engine->local_port()}));
    const auto header = parse_rt_header(std::span<const unsigned char>(buffer.data(), *got));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->flags, 0x44);
    EXPECT_EQ(header->connection, 0u);
    // The slot stops at `assigned` and does not reach `joined`, because the spy never answers the
    // connect.
    EXPECT_EQ(nodes[2]->engine->slots()[4].state, S::assigned);
}

TEST(RtMesh, PeerDisconnectNoticesComeFromAnyPeer) {
    Mesh mesh;
    const auto nodes = mesh.form(3);
    // A peer that says slot 3 is gone: slot 3's connection is dropped.
    EXPECT_EQ(nodes[2]->engine->send(1, build_p2p_peer_disconnect(3), 7), 0);
    mesh.run(50);
    EXPECT_EQ(nodes[1]->engine->slots()[3].state, S::free);
    EXPECT_NE(std::find(nodes[1]->log.begin(), nodes[1]->log.end(), "left 3 1"),
              nodes[1]->log.end());
}

TEST(RtMesh, AFullOrClosedHostRefusesNewcomers) {
    Mesh mesh;
    const auto nodes = mesh.form(3);
    // The host's four slots are taken by itself and three joiners, so this one has to end in
    // `failed` without disturbing the others.
    auto& fifth = mesh.add(5);
    ASSERT_TRUE(fifth.engine->open_join({mesh_address(1), kMeshHostPort}, {}, 0));
    ASSERT_TRUE(mesh.run_until([&] { return fifth.engine->state() == RtEngineState::failed; }));
    EXPECT_EQ(nodes[0]->engine->connected_peers().size(), 3u);

    RtConfig closed;
    // Refuses every newcomer although three slots are free, which separates this case from the
    // full host above.
    closed.accept_join = [] { return false; };
    Mesh gated;
    auto& host = gated.add(1, closed);
    ASSERT_TRUE(host.engine->open_host(kMeshHostPort));
    // A second attempt shows that the first refusal neither used up a slot nor stopped the host
    // from answering.
    for (int n = 2; n <= 3; ++n) {
        auto& joiner = gated.add(n);
        ASSERT_TRUE(joiner.engine->open_join({mesh_address(1), kMeshHostPort}, {}, 0));
        ASSERT_TRUE(
            gated.run_until([&] { return joiner.engine->state() == RtEngineState::failed; }));
    }
    EXPECT_EQ(host.engine->local_port(), kMeshHostPort);
    EXPECT_EQ(host.slot_states(), (std::vector<S>{S::local_host, S::free, S::free, S::free}));
}

TEST(RtMesh, BroadcastsReachOnlyPeersThatAskedForThem) {
    Mesh mesh;
    const auto nodes = mesh.form(3);
    // Nobody has asked for broadcasts yet, so there is no receiver and the call returns 1.
    EXPECT_EQ(nodes[0]->engine->send(kRtEveryPeer, mesh_bytes("all"), 4), 1);
    nodes[2]->engine->set_broadcast_flag(1);
    // The request has to travel to the host before the next broadcast can count this peer.
    mesh.run(50);
    EXPECT_EQ(nodes[0]->engine->send(kRtEveryPeer, mesh_bytes("all"), 4), 0);
    mesh.run(50);
    // A single "0:all" also shows that the earlier, refused broadcast was not kept for later
    // delivery.
    EXPECT_EQ(nodes[2]->payloads, (std::vector<std::string>{"0:all"}));
    EXPECT_TRUE(nodes[1]->payloads.empty());
    EXPECT_TRUE(nodes[3]->payloads.empty());
}

TEST(RtMesh, APeerLosingOneOfTwoConnectionsStaysJoined) {
    Mesh mesh;
    auto& host = mesh.add(1);
    ASSERT_TRUE(host.engine->open_host(kMeshHostPort));
    auto& joiner = mesh.add(2);
    // The secondary address leads nowhere: that connection times out alone.
    ASSERT_TRUE(joiner.engine->open_join({mesh_address(1), kMeshHostPort},
                                         {mesh_address(77), kMeshHostPort}, 0));
    EXPECT_EQ(joiner.engine->connections().size(), 2u);
    ASSERT_TRUE(mesh.run_until([&] { return joiner.engine->slots()[0].state == S::host_link; }));
    // Long enough for the unanswered connection to time out, while the working one must stay up
    // for the same 31 seconds.
    mesh.run(31000);
    const auto& slot = joiner.engine->slots()[0];
    EXPECT_EQ(slot.state, S::host_link);
    EXPECT_EQ(slot.connection_b, -1);
    // The slot goes on showing the secondary address even though `connection_b` is already -1.
    EXPECT_EQ(slot.address, "10.0.0.77");
    EXPECT_EQ(slot.port, kMeshHostPort);
    EXPECT_EQ(joiner.engine->state(), RtEngineState::joined);
    // Losing one connection of a pair raises no "left" event, as the peer can still be reached
    // through the other.
    EXPECT_EQ(joiner.log, (std::vector<std::string>{"complete 1 2"}));
    EXPECT_EQ(joiner.engine->send(0, mesh_bytes("still here"), 4), 0);
    mesh.run(20);
    EXPECT_EQ(host.payloads, (std::vector<std::string>{"1:still here"}));
}

TEST(RtMesh, JoinAddressesThatNeedNoSecondConnection) {
    test::ScriptedEngine same;
    const LanAddress host{0x0A000001, 3658};
    ASSERT_TRUE(same.engine->open_join(host, host, 0));
    // Equal primary and secondary addresses share one connection. It is filed under `connection_b`
    // with index 0, and `connection_a` stays -1.
    EXPECT_EQ(same.engine->connections().size(), 1u);
    EXPECT_EQ(same.engine->slots()[0].connection_a, -1);
    EXPECT_EQ(same.engine->slots()[0].connection_b, 0);
    EXPECT_EQ(same.engine->state(), RtEngineState::joining);

    test::ScriptedEngine itself;
    ASSERT_FALSE(itself.engine->open_join({0x7F000001, 6000}, {}, 6000));
    EXPECT_EQ(itself.engine->state(), RtEngineState::failed);
    EXPECT_FALSE(itself.network->open);

    test::ScriptedEngine unopened;
    // May be set after the engine is built, because the scripted socket reads this flag only when
    // its `open` is called.
    unopened.network->refuse_open = true;
    EXPECT_FALSE(unopened.engine->open_host(3658));
    EXPECT_EQ(unopened.engine->local_port(), 0);
}

}  // namespace
}  // namespace tovik::lan
