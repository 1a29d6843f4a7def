// The rt connections of the console game's wire, driven by hand: the test
// plays the far end over a scripted socket and moves the clock itself.

#include "rt_engine.h"
#include "rt_test_socket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik::lan {
namespace {

using Bytes = std::vector<unsigned char>;
using test::ScriptedEngine;

constexpr LanAddress kFarEnd{0x0A000001, 5000};

// One sent datagram, parsed. size covers the whole datagram with its 12 header bytes, so an empty
// payload gives 12.
struct Seen {
    LanAddress to;
    std::uint8_t flags = 0;
    std::uint8_t channel = 0;
    std::uint32_t id = 0;
    std::uint32_t sequence = 0;
    Bytes payload;
    std::size_t size = 0;
};

Bytes rt_text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The engine is a joiner; the test is the host it joins.
class RtLink {
public:
    // The handlers keep this, so the object has to stay where it was built. A delivered payload is
    // noted as peer number and text, as in 0:five, which lets one comparison check content and
    // order together.
    explicit RtLink(RtConfig config = {}) : scripted_(std::move(config)) {
        handlers_.payload = [this](std::uint16_t peer, std::span<const unsigned char> bytes) {
            delivered.push_back(std::to_string(peer) + ":" +
                                std::string(bytes.begin(), bytes.end()));
        };
        handlers_.left = [this](std::uint16_t peer, LanLeaveReason reason) {
            events.push_back("left " + std::to_string(peer) + " " +
                             std::to_string(static_cast<int>(reason)));
        };
        handlers_.joined = [this](std::uint16_t peer) {
            events.push_back("joined " + std::to_string(peer));
        };
    }

    RtEngine& engine() { return *scripted_.engine; }
    std::uint64_t now() const { return *scripted_.clock; }
    void advance(std::uint64_t ms) { *scripted_.clock += ms; }
    void poll() { engine().poll(handlers_); }

    // Queues a datagram for the engine to read at the next poll. Without an id it carries the one
    // establish() learned, while an explicit 0 is sent as 0; that is why the parameter is optional
    // and not just defaulted to 0.
    void arrive(std::uint8_t flags, std::uint32_t sequence, const Bytes& payload = {},
                std::uint8_t channel = 0, std::optional<std::uint32_t> id = std::nullopt,
                LanAddress from = kFarEnd) {
        scripted_.network->inbox.emplace_back(
            from, build_rt_datagram({flags, channel, id.value_or(id_), sequence}, payload));
    }
    // An acknowledgement names the flags and sequence of what it confirms in its payload; its own
    // header sequence is 0.
    void ack(std::uint8_t flags, std::uint32_t sequence) {
        arrive(kRtAckFlag, 0, build_ack_payload({flags, sequence}));
    }

    // What the engine sent since the last call.
    std::vector<Seen> sent() {
        std::vector<Seen> out;
        for (auto& [to, bytes] : scripted_.network->sent) {
            const auto view = parse_rt_header(bytes);
            EXPECT_TRUE(view) << "the engine sent a malformed datagram";
            if (!view) {
                continue;
            }
            out.push_back({to, view->flags, view->channel, view->connection, view->sequence,
                           Bytes(view->payload.begin(), view->payload.end()), bytes.size()});
        }
        scripted_.network->sent.clear();
        return out;
    }

    // Opens the join and finishes the handshake; the far end's connect carries
    // `far_sequence`, so its first reliable payload is that plus one.
    void establish(std::uint32_t far_sequence = 4) {
        // A failed ASSERT returns from establish() only, and the calling test goes on with a
        // half-open link.
        ASSERT_TRUE(engine().open_join(kFarEnd, {}, 0));
        poll();
        auto out = sent();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0].flags, 0x44);
        ASSERT_TRUE(out[0].payload.empty());
        // The engine chose the connection id and the far end has to use the same one, so it is
        // read from the first connect.
        id_ = out[0].id;
        connect_sequence = out[0].sequence;
        arrive(0x44, far_sequence);
        poll();
        out = sent();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].flags, kRtAckFlag);
        EXPECT_EQ(out[0].payload, build_ack_payload({0x44, far_sequence}));
        // The far end's connect was confirmed above and the engine's own is confirmed here; after
        // both the connection is established.
        ack(0x44, connect_sequence);
        poll();
        ASSERT_EQ(engine().connections()[0].state, RtConnectionState::established);
        out = sent();
        ASSERT_EQ(out.size(), 1u);  // the broadcast flag
        EXPECT_EQ(out[0].flags, 0x47);
        EXPECT_EQ(out[0].payload, build_p2p_broadcast_flag(0));
        // The broadcast flag is left unacknowledged. A test that doesn't want it resent
        // acknowledges 0x47 with this sequence; the round-trip and resend tests use it as their
        // measured entry.
        flag_sequence = out[0].sequence;
        established_at = now();
    }

    const RtConnection& connection() { return engine().connections()[0]; }
    std::uint32_t id() const { return id_; }

    std::vector<std::string> delivered;
    std::vector<std::string> events;
    std::uint32_t connect_sequence = 0;
    std::uint32_t flag_sequence = 0;
    std::uint64_t established_at = 0;

private:
    ScriptedEngine scripted_;
    RtEngineHandlers handlers_;
    std::uint32_t id_ = 0;
};

TEST(RtConnection, ReliablePayloadsAreDeliveredInOrderAndAcknowledged) {
    RtLink link;
    link.establish(4);
    link.arrive(0x44, 5, rt_text("five"));
    link.arrive(0x44, 7, rt_text("seven"));
    link.arrive(0x44, 6, rt_text("six"));
    link.poll();
    EXPECT_EQ(link.delivered, (std::vector<std::string>{"0:five", "0:six", "0:seven"}));
    std::vector<std::uint32_t> acked;
    for (const auto& d : link.sent()) {
        ASSERT_EQ(d.flags, kRtAckFlag);
        acked.push_back(parse_ack_payload(d.payload)->sequence);
    }
    // Acknowledgements follow the order of arrival, not of delivery: 7 is confirmed while it still
    // waits for 6.
    EXPECT_EQ(acked, (std::vector<std::uint32_t>{5, 7, 6}));

    // A gap holds reliable payloads back, not unreliable ones.
    link.delivered.clear();
    link.arrive(0x44, 9, rt_text("nine"));
    link.arrive(0x40, 0, rt_text("loose"));
    link.poll();
    EXPECT_EQ(link.delivered, (std::vector<std::string>{"0:loose"}));
    link.arrive(0x44, 8, rt_text("eight"));
    link.poll();
    EXPECT_EQ(link.delivered, (std::vector<std::string>{"0:loose", "0:eight", "0:nine"}));
}

TEST(RtConnection, ReliablePayloadsFarAheadAreNotHeld) {
    RtLink link;
    link.establish(4);  // 5 is expected next
    // With 5 expected, the window runs from 5 to 4 + kRtReceiveWindow. The payload one past it is
    // dropped without an acknowledgement, which would wrongly tell the sender that it had been
    // taken; the last one inside is confirmed and held.
    link.arrive(0x44, 5 + kRtReceiveWindow, rt_text("beyond"));
    link.arrive(0x44, 4 + kRtReceiveWindow, rt_text("last"));
    link.poll();
    const auto out = link.sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].payload, build_ack_payload({0x44, 4 + kRtReceiveWindow}));
    EXPECT_EQ(link.connection().receive_queue.size(), 1u);
}

TEST(RtConnection, ADuplicateIsDeliveredOnceAndAcknowledgedTwice) {
    RtLink link;
    link.establish(100);
    link.arrive(0x44, 101, rt_text("once"));
    link.poll();
    // A sender repeats a payload when its acknowledgement got lost, so the duplicate has to be
    // confirmed again or it would go on being resent.
    link.arrive(0x44, 101, rt_text("once"));
    link.poll();
    EXPECT_EQ(link.delivered, (std::vector<std::string>{"0:once"}));
    const auto out = link.sent();
    ASSERT_EQ(out.size(), 2u);
    for (const auto& d : out) {
        EXPECT_EQ(d.payload, build_ack_payload({0x44, 101}));
    }
    // Sequenced unreliable payloads: an older one is dropped.
    link.arrive(0x42, 50, rt_text("s50"));
    // 40 comes after 50 and is dropped, while 51 passes. Unlike with 0x44, a gap holds nothing
    // back, and no acknowledgement is sent.
    link.arrive(0x42, 40, rt_text("s40"));
    link.arrive(0x42, 51, rt_text("s51"));
    link.poll();
    EXPECT_EQ(link.delivered, (std::vector<std::string>{"0:once", "0:s50", "0:s51"}));
    EXPECT_TRUE(link.sent().empty());
}

TEST(RtConnection, RoundTripSamplesSetTheRetransmissionTimeOut) {
    RtLink link;
    link.establish();
    EXPECT_EQ(link.connection().rto, 1000u);
    link.advance(200);
    link.ack(0x47, link.flag_sequence);
    link.poll();
    // The first sample of 200 ms becomes srtt, half of it rttvar, and rto is their sum: 200 + 100
    // = 300.
    EXPECT_EQ(link.connection().srtt, 200u);
    EXPECT_EQ(link.connection().rttvar, 100u);
    EXPECT_EQ(link.connection().rto, 300u);
    EXPECT_EQ(link.connection().probe_sequence, 0u);

    ASSERT_EQ(link.engine().send(0, rt_text("probe"), 4), 0);
    const auto out = link.sent();
    ASSERT_EQ(out.size(), 1u);
    // The second sample, 100 ms, is 100 away from the srtt of 200. The divisions drop the
    // fraction: 1500 / 8 gives 187, and 187 + 100 makes the rto of 287.
    link.advance(100);
    link.ack(out[0].flags, out[0].sequence);
    link.poll();
    EXPECT_EQ(link.connection().rttvar, 100u);  // (3 * 100 + 100) / 4
    EXPECT_EQ(link.connection().srtt, 187u);    // (100 + 7 * 200) / 8
    EXPECT_EQ(link.connection().rto, 287u);
    EXPECT_TRUE(link.connection().send_queue.empty());
}

TEST(RtConnection, UnacknowledgedEntriesAreResentAtGrowingIntervals) {
    RtLink link;
    link.establish();
    const std::uint64_t first = link.established_at;
    std::vector<std::uint64_t> resent_at;
    // Steps of 1 ms with a poll at each give the exact millisecond of a resend; larger steps would
    // blur it.
    const auto run_until = [&](std::uint64_t until) {
        while (link.now() < until) {
            link.advance(1);
            link.poll();
            for (const auto& d : link.sent()) {
                if (d.flags == 0x47 && d.sequence == link.flag_sequence) {
                    resent_at.push_back(link.now());
                }
            }
        }
    };
    run_until(first + 2000 + 1 + 3000 + 1 + 4000 + 1);
    // With an rto of 1000 the waits are 2000, 3000 and 4000 ms, and a wait has to be exceeded, not
    // just reached, so each adds 1: 2001, then 2001 + 3001 = 5002, then 5002 + 4001 = 9003.
    EXPECT_EQ(resent_at, (std::vector<std::uint64_t>{first + 2001, first + 5002, first + 9003}));
    // The measured entry was resent: its acknowledgement gives no sample.
    link.ack(0x47, link.flag_sequence);
    link.poll();
    // An acknowledgement can't tell which copy it answers, so a time taken from it could be wrong;
    // srtt and rto keep their starting values.
    EXPECT_EQ(link.connection().srtt, 0u);
    EXPECT_EQ(link.connection().rto, 1000u);
    EXPECT_TRUE(link.connection().send_queue.empty());
}

TEST(RtConnection, SequenceCountersSkipZeroAfterTheirLastValue) {
    // The engine draws these in order: the connection id, the start for sequenced payloads (0x42)
    // and the start for reliable ones (0x44). Both counters begin near the top so that they wrap
    // within a few sends. The source refers to ids, which therefore has to outlive the link.
    std::vector<std::uint32_t> ids{0x100, 0xFFFFFFFF, 0xFFFFFFFE};
    RtConfig config;
    config.connection_id_source = [&] {
        const std::uint32_t id = ids.empty() ? 77 : ids.front();
        if (!ids.empty()) {
            ids.erase(ids.begin());
        }
        return id;
    };
    RtLink link(std::move(config));
    link.establish();
    EXPECT_EQ(link.id(), 0x100u);
    EXPECT_EQ(link.connect_sequence, 0xFFFFFFFEu);
    EXPECT_EQ(link.flag_sequence, 0xFFFFFFFFu);
    link.ack(0x47, link.flag_sequence);
    ASSERT_EQ(link.engine().send(0, rt_text("r"), 4), 0);
    ASSERT_EQ(link.engine().send(0, rt_text("s"), 2), 0);
    ASSERT_EQ(link.engine().send(0, rt_text("s"), 2), 0);
    ASSERT_EQ(link.engine().send(0, rt_text("u"), 1), 0);
    std::vector<std::pair<int, std::uint32_t>> got;
    for (const auto& d : link.sent()) {
        got.emplace_back(d.flags, d.sequence);
    }
    // The handshake used up reliable sequences 0xFFFFFFFE and 0xFFFFFFFF, so r gets 1 and not 0.
    // The sequenced counter is separate: it starts at 0xFFFFFFFF and also goes on to 1. The plain
    // unreliable payload carries 0.
    EXPECT_EQ(got, (std::vector<std::pair<int, std::uint32_t>>{
                       {0x44, 1}, {0x42, 0xFFFFFFFF}, {0x42, 1}, {0x41, 0}}));
}

TEST(RtConnection, ASilentConnectionTimesOutAndAQuietOneSendsHeartbeats) {
    RtLink link;
    link.establish();
    // Without this acknowledgement the broadcast flag would be resent and show up where the test
    // expects silence.
    link.ack(0x47, link.flag_sequence);
    link.poll();
    const std::uint64_t start = link.now();
    (void)link.sent();
    // 5000 quiet milliseconds aren't enough; the heartbeat goes out at 5001. It is a bare header
    // with flags and sequence 0.
    link.advance(5000);
    link.poll();
    EXPECT_TRUE(link.sent().empty());
    link.advance(1);
    link.poll();
    const auto beat = link.sent();
    ASSERT_EQ(beat.size(), 1u);
    EXPECT_EQ(beat[0].size, 12u);
    EXPECT_EQ(beat[0].flags, 0);
    EXPECT_EQ(beat[0].sequence, 0u);
    EXPECT_EQ(beat[0].id, link.id());

    // Heartbeats of another channel, id or sequence do not count as hearing.
    link.arrive(0, 0, {}, 1);
    link.arrive(0, 0, {}, 0, link.id() + 1);
    link.arrive(0, 3);
    link.poll();
    EXPECT_EQ(link.connection().last_receive, start);
    // 5001 ms have passed since start, so this lands on 30000, where the connection still holds;
    // one more millisecond ends it.
    link.advance(30000 - 5001);
    link.poll();
    EXPECT_EQ(link.connection().state, RtConnectionState::established);
    link.advance(1);
    link.poll();
    EXPECT_EQ(link.connection().state, RtConnectionState::timed_out);
    // A joiner that loses its host before its join completed has failed.
    link.poll();
    EXPECT_EQ(link.engine().state(), RtEngineState::failed);

    // A good heartbeat keeps a connection alive.
    RtLink kept;
    kept.establish();
    kept.ack(0x47, kept.flag_sequence);
    kept.advance(20000);
    kept.arrive(0, 0);
    // The acknowledgement and the heartbeat are both read here, at 20000 ms. At 40000 ms the
    // silence is therefore only 20000, under the limit.
    kept.poll();
    kept.advance(20000);
    kept.poll();
    EXPECT_EQ(kept.connection().state, RtConnectionState::established);
    EXPECT_EQ(kept.connection().last_receive, kept.now() - 20000);
}

TEST(RtConnection, PayloadSizesAreBounded) {
    RtLink link;
    EXPECT_EQ(link.engine().send(0, rt_text("x"), 4), 1);  // no socket yet
    link.establish();
    // Results of send: 0 is sent, 1 no usable connection to that peer, 2 a payload that is empty
    // or over 1438 bytes, 3 a peer number outside the four slots 0 to 3.
    EXPECT_EQ(link.engine().send(0, Bytes(1438, 1), 4), 0);
    EXPECT_EQ(link.engine().send(0, Bytes(1439, 1), 4), 2);
    EXPECT_EQ(link.engine().send(0, {}, 4), 2);
    EXPECT_EQ(link.engine().send(4, rt_text("x"), 4), 3);
    EXPECT_EQ(link.engine().send(1, rt_text("x"), 4), 1);
    EXPECT_TRUE(link.engine().send_on(0, 4, Bytes(1438, 1)));
    EXPECT_FALSE(link.engine().send_on(0, 4, Bytes(1439, 1)));
    EXPECT_FALSE(link.engine().send_on(0, 4, {}));
    EXPECT_FALSE(link.engine().send_on(7, 4, rt_text("x")));
    const auto out = link.sent();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size, 12u + 1438u);
}

TEST(RtConnection, StrangersGetResetsOnlyForBareDatagrams) {
    RtLink link;
    link.establish();
    const LanAddress stranger{0x0A000009, 6000};
    struct Case {
        const char* what;
        std::uint8_t flags;
        Bytes payload;
        bool answered;
    };
    // A reset goes out only for some datagrams without payload. Answering a reset with a reset
    // could go back and forth without end, and a connect with id 0 is passed over in silence.
    const Case cases[] = {
        {"a heartbeat", 0x00, {}, true},
        {"a disconnect", 0x14, {}, true},
        {"a reset", 0x08, {}, false},
        {"a payload", 0x44, rt_text("hello"), false},
        {"an ack", 0x20, build_ack_payload({0x44, 1}), false},
        {"a connect with id 0", 0x44, {}, false},
        {"a trailer", 0xC0, {1, 2, 3, 4, 5, 6, 7, 8}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The id is picked by the case's text, so that text has to stay the same here and in the
        // table.
        const std::uint32_t id = std::string(c.what) == "a connect with id 0" ? 0 : 0x5150;
        link.arrive(c.flags, 3, c.payload, 0, id, stranger);
        link.poll();
        const auto out = link.sent();
        if (c.answered) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].to, stranger);
            EXPECT_EQ(out[0].flags, kRtReset);
            EXPECT_EQ(out[0].id, 0x5150u);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
    EXPECT_EQ(link.engine().connections().size(), 1u);
}

TEST(RtConnection, DisconnectAndResetEndTheConnection) {
    RtLink peer_closed;
    peer_closed.establish(10);
    // 11 is the next sequence after the far end's connect, so the disconnect is in order and takes
    // effect in this poll. It is acknowledged like a reliable payload.
    peer_closed.arrive(0x14, 11);
    peer_closed.poll();
    auto out = peer_closed.sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].payload, build_ack_payload({0x14, 11}));
    // The same poll's tick hands the closed connection to the mesh: a joiner
    // whose host went away has failed.
    EXPECT_EQ(peer_closed.connection().state, RtConnectionState::closing);
    EXPECT_EQ(peer_closed.engine().state(), RtEngineState::failed);

    RtLink reset;
    reset.establish();
    // Puts an unacknowledged entry in the send queue, to show that a reset empties it and leaves
    // nothing to resend.
    reset.engine().send(0, rt_text("queued"), 4);
    reset.arrive(kRtReset, 0);
    reset.poll();
    EXPECT_EQ(reset.connection().state, RtConnectionState::closing);
    EXPECT_TRUE(reset.connection().send_queue.empty());
    EXPECT_EQ(reset.engine().state(), RtEngineState::failed);
}

TEST(RtConnection, IdentifiersAreNeverZero) {
    std::uint32_t next = 0;
    RtConfig config;
    config.connection_id_source = [&] { return next; };
    test::ScriptedEngine scripted(std::move(config));
    // The source gives 0 each time, so drawing again wouldn't help: 0 is replaced by 1, while 42
    // below passes unchanged.
    EXPECT_EQ(scripted.engine->next_id(), 1u);
    next = 42;
    EXPECT_EQ(scripted.engine->next_id(), 42u);

    // Without a source: the same series in every engine until the port mixes in.
    test::ScriptedEngine a, b;
    std::vector<std::uint32_t> first, second;
    for (int i = 0; i < 100; ++i) {
        first.push_back(a.engine->next_id());
        second.push_back(b.engine->next_id());
        EXPECT_NE(first.back(), 0u);
    }
    EXPECT_EQ(first, second);
    test::ScriptedEngine host_a, host_b;
    host_b.network->port = 0;
    // Opening the hosts is what parts the two series; before it they would match, as those of a
    // and b did.
    ASSERT_TRUE(host_a.engine->open_host(7000));
    ASSERT_TRUE(host_b.engine->open_host(7001));
    EXPECT_NE(host_a.engine->next_id(), host_b.engine->next_id());
}

}  // namespace
}  // namespace tovik::lan

namespace tovik::lan {
namespace {

Bytes rt_record(std::uint32_t slot, const std::string& address, std::uint16_t port, bool you) {
    RtPeerRecord record;
    record.address_a = address;
    record.port_a = port;
    record.slot = slot;
    record.you = you;
    return build_p2p_peer_record(record);
}

TEST(RtConnection, AJoinerUsesFreshIdsUntilItsOwnSlotIsNamed) {
    RtLink link;
    link.establish(4);
    // establish(4) makes 5 the next sequence, so one poll handles the records in this order. Slot
    // 3 is named before the joiner knows its own slot and gets a connect with a fresh id; slot 2
    // is named after it and gets one with id 0.
    link.arrive(0x47, 5, rt_record(3, "10.0.0.3", 4003, false));
    link.arrive(0x47, 6, rt_record(1, "", 0, true));
    link.arrive(0x47, 7, rt_record(2, "10.0.0.2", 4002, false));
    link.poll();
    std::vector<std::string> connects;
    for (const auto& d : link.sent()) {
        // 0x44 with an empty payload is a connect; the test passes over the acknowledgements of
        // the three records.
        if (d.flags == 0x44 && d.payload.empty()) {
            connects.push_back(format_endpoint(d.to) + (d.id == 0 ? " zero" : " fresh"));
        }
    }
    EXPECT_EQ(connects, (std::vector<std::string>{"10.0.0.3:4003 fresh", "10.0.0.2:4002 zero"}));
    using S = RtSlotState;
    std::vector<S> states;
    for (const auto& slot : link.engine().slots()) {
        states.push_back(slot.state);
    }
    // Slot 0 is the host, slot 1 the joiner itself, 2 and 3 the named peers. The joiner's own
    // record brought no connect, and being given a slot doesn't yet complete the join.
    EXPECT_EQ(states, (std::vector<S>{S::host_link, S::local_joining, S::assigned, S::assigned}));
    EXPECT_EQ(link.engine().local_index(), 1);
    EXPECT_EQ(link.engine().state(), RtEngineState::joining);
}

TEST(RtConnection, ClosingSendsTheDisconnectTwiceAtOnce) {
    RtLink link;
    link.establish();
    (void)link.sent();
    link.engine().close();
    const auto out = link.sent();
    ASSERT_EQ(out.size(), 2u);
    for (const auto& d : out) {
        EXPECT_EQ(d.flags, 0x14);
        EXPECT_EQ(d.id, link.id());
        // The sequence is the same in both, so a far end that got the first can treat the second
        // as a duplicate.
        EXPECT_EQ(d.sequence, out[0].sequence);
    }
    EXPECT_EQ(link.engine().state(), RtEngineState::closed);
    EXPECT_TRUE(link.engine().connected_peers().empty());
    EXPECT_EQ(link.engine().send(0, rt_text("late"), 4), 1);
}

}  // namespace
}  // namespace tovik::lan

namespace tovik::lan {
namespace {

TEST(RtConnection, ANonHostHoldsAtMost32UnexplainedConnectionsFor30Seconds) {
    RtLink link;
    link.establish();
    link.ack(0x47, link.flag_sequence);
    link.poll();
    (void)link.sent();
    const auto stranger = [](std::uint32_t n) { return LanAddress{0x0A000100u + n, 4000}; };
    for (std::uint32_t n = 1; n <= 33; ++n) {
        link.arrive(0x44, 1, {}, 0, n, stranger(n));
    }
    link.poll();
    auto out = link.sent();
    // The first 32 are held without an answer; the 33rd finds no room and gets a reset at once.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].to, stranger(33));
    EXPECT_EQ(out[0].flags, kRtReset);
    EXPECT_EQ(out[0].id, 33u);

    const auto resets = [&] {
        std::vector<std::uint32_t> ids;
        for (const auto& d : link.sent()) {
            if (d.flags == kRtReset) {
                ids.push_back(d.id);
            }
        }
        return ids;
    };
    // 30000 ms are still allowed, 30001 are not. The host has to be heard meanwhile, or its own
    // connection would run into the 30000 ms silence limit.
    link.advance(30000);
    link.arrive(0, 0);  // the host is still there
    link.poll();
    EXPECT_TRUE(resets().empty());
    link.advance(1);
    link.arrive(0, 0);
    link.poll();
    const auto reset_ids = resets();
    ASSERT_EQ(reset_ids.size(), 32u);
    // All 32 resets go out in one poll, in order of arrival. The host's connection is not among
    // them and stays up.
    EXPECT_EQ(reset_ids.front(), 1u);
    EXPECT_EQ(reset_ids.back(), 32u);
    EXPECT_EQ(link.connection().state, RtConnectionState::established);
}

}  // namespace
}  // namespace tovik::lan
