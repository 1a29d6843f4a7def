/*
 * Tests the LAN session layer from both ends: engine against engine, and engine against a raw peer
 * whose hand-made frames can break the format. The fixtures first run the rig until the joiner has
 * index 1, then make the engines, so the frames below can name client 1 as their sender. Tests
 * start a session or register message callbacks, send frames, advance the clock a few
 * milliseconds, and compare the recorded events, messages, counters and refusal lines. The groups
 * cover starting, frames from peers, sending, and the departure of a client.
 */
#include "lan_hne.h"
#include "lan_hne_rig.h"

#include "error_text.h"
#include "peer_message_rejected.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lan_hne_test {

using tovik::lan::LanHne;
using tovik::lan::test::HneNode;
using tovik::lan::test::HneRig;
using tovik::lan::test::kOutWords;
using tovik::lan::test::kStartStatus;
using tovik::test::error_of;

constexpr std::uint32_t kSend = 0x002EA0A0;
constexpr std::uint32_t kStatusRoutine = 0x002EC580;
constexpr std::uint32_t kData = 0x00E02000;

using Bytes = std::vector<unsigned char>;

// A host node with an engine and a raw joiner (client 1) that sends frames.
struct HostAndRaw {
    // Member order matters: the references are initialised by calls on rig, and the host must be
    // listening before the joiner dials it.
    HneRig rig;
    HneNode& host = rig.host();
    HneNode& raw = rig.joiner("Raw");

    HostAndRaw() {
        // The engine is made after the join has settled, so the session layer finds client 1
        // already connected on its transport.
        EXPECT_TRUE(rig.run_until([&] { return raw.transport->local_index() == 1; }));
        host.make_engine(rig.clock());
    }
    // Frames go to client 0, the host; an answer of 0 means the transport accepted them, so a
    // failed send shows up here and not as a missing result later.
    void send(const Bytes& frame) { EXPECT_EQ(raw.transport->send(0, frame, 4), 0u); }
    // The frames the raw peer received of one control kind.
    std::vector<Bytes> control_frames(unsigned char kind) const {
        // Byte 0 is the channel, 1 for control frames, and byte 1 the kind; the size test keeps
        // one-byte payloads from being read past their end.
        std::vector<Bytes> out;
        for (const Bytes& b : raw.received)
            if (b.size() >= 2 && b[0] == 1 && b[1] == kind) out.push_back(b);
        return out;
    }
};

// A host and a joiner (client 1), both with an engine.
struct HostAndJoiner {
    HneRig rig;
    HneNode& host = rig.host();
    HneNode& joiner = rig.joiner("Joe");

    HostAndJoiner() {
        // Both engines wait for the joiner's index, since its own session layer needs to know
        // which client it is.
        EXPECT_TRUE(rig.run_until([&] { return joiner.transport->local_index() == 1; }));
        host.make_engine(rig.clock());
        joiner.make_engine(rig.clock());
    }
};

TEST(LanHneStart, AHostInMode1AndAJoinerInMode0StartOneGame) {
    // Two mode pairs are run: a joiner in mode 0 with a host in mode 1, and both sides in mode 2.
    // The outcome must be the same.
    for (const std::uint32_t joiner_mode : {0u, 2u}) {
        SCOPED_TRACE(joiner_mode);
        HostAndJoiner s;
        HneRig& rig = s.rig;
        HneNode& host = s.host;
        HneNode& joiner = s.joiner;
        ASSERT_EQ(host.start(joiner_mode == 0 ? 1 : 2), 0u);
        ASSERT_EQ(joiner.start(joiner_mode), 0u);
        EXPECT_EQ(joiner.memory.read(kStartStatus + 4, 4), 0u);
        // Three events on each side mean that start, connected and joined have been reported, so
        // the exact lists can be compared without depending on timing.
        ASSERT_TRUE(rig.run_until([&] {
            return host.events.size() >= 3 && joiner.events.size() >= 3;
        }));
        EXPECT_EQ(host.take_events(),
                  (std::vector<std::string>{"start 0", "connected 1", "joined 1"}));
        EXPECT_EQ(joiner.take_events(),
                  (std::vector<std::string>{"start 0", "connected 0", "joined 0"}));
        for (HneNode* node : {&host, &joiner}) {
            // Both nodes must hold the same orders, the host 1 and the joiner 2, whichever node is
            // asked.
            EXPECT_EQ(node->join_order(0), 1u);
            EXPECT_EQ(node->join_order(1), 2u);
            EXPECT_EQ(node->memory.read(0x0048C440, 1), 1u);
        }
        // The two sides end in different states: the host, which started the game, holds itself as
        // kStarted, while the joiner holds itself as kGoing.
        EXPECT_EQ(host.hne->client_state(0), LanHne::kStarted);
        EXPECT_EQ(joiner.hne->client_state(1), LanHne::kGoing);
        // The joiner took the handle range the starter reserved for it.
        EXPECT_EQ(host.hne->joined_count, 1u);
    }
}

TEST(LanHneStart, AClientAloneStartsAtTheNextUpdate) {
    HneRig rig;
    HneNode& host = rig.host();
    host.make_engine(rig.clock());
    ASSERT_EQ(host.start(1), 0u);
    // The state changes inside the start call, but the callback is held back until the next
    // update, so the event list is still empty here.
    EXPECT_EQ(host.hne->client_state(0), LanHne::kStarted);
    EXPECT_TRUE(host.events.empty());
    rig.run(1);
    EXPECT_EQ(host.take_events(), (std::vector<std::string>{"start 0"}));
}

TEST(LanHneStart, AStartGoToAClientInMode1EndsItsStartWith7) {
    HostAndRaw s;
    ASSERT_EQ(s.host.start(1), 0u);
    // Channel 1, kind 2, sender 1 and eight bytes of body. The host is itself starting in mode 1,
    // so this frame collides with its own start.
    s.send({1, 2, 1, 0x10, 0, 0, 0, 0, 0, 0, 0});
    s.rig.run(3);
    EXPECT_EQ(s.host.take_events(), (std::vector<std::string>{"start 7"}));
    // The failed start puts the host back to kPresent, and the sender of the frame does not gain a
    // session state from it.
    EXPECT_EQ(s.host.hne->client_state(0), LanHne::kPresent);
    EXPECT_EQ(s.host.hne->client_state(1), LanHne::kNone);
}

// A joiner on the transport that never starts its session (keep-alives
// only, or frames the host refuses) is dropped with a line once the host
// waited kJoinerStartWaitMs, and the host's start goes on without it.
TEST(LanHneStart, AJoinerSilentAtTheGameLevelIsDroppedAndTheStartGoesOn) {
    struct Case {
        const char* what;
        Bytes frame;  // sent every 100 ms; empty: nothing but the link's keep-alives
    };
    for (const Case& c : {Case{"keep-alives only", {}}, Case{"refused frames", {9, 7, 7, 7}}}) {
        SCOPED_TRACE(c.what);
        HostAndRaw s;
        ASSERT_EQ(s.host.start(1), 0u);
        std::uint64_t waited = 0;
        // Stops one step short of the limit: with a wait of 12000 ms the loop ends at 11900, and
        // the 200 ms run further down crosses it.
        while (waited + 100 < LanHne::kJoinerStartWaitMs) {
            // Channel 9 is refused, so this case shows that traffic alone does not extend the
            // wait; the joiner has to start its session.
            if (!c.frame.empty()) s.send(c.frame);
            s.rig.run(100);
            waited += 100;
        }
        EXPECT_TRUE(s.host.take_events().empty());
        // The two layers disagree on purpose here: the link counts client 1 as connected while the
        // session has no state for it.
        EXPECT_EQ(s.host.hne->client_state(1), LanHne::kNone);
        EXPECT_EQ(s.host.link().connected_peers(), std::vector<std::uint16_t>{1});
        s.rig.run(200);
        // The order shows the cause: dropping client 1 is what lets the pending start complete.
        EXPECT_EQ(s.host.take_events(), (std::vector<std::string>{"left 1", "start 0"}));
        EXPECT_EQ(s.host.hne->client_state(0), LanHne::kStarted);
        EXPECT_EQ(s.host.hne->client_state(1), LanHne::kLeft);
        EXPECT_EQ(s.host.link().connected_peers(), std::vector<std::uint16_t>{});
        ASSERT_FALSE(s.host.hne->refusal_lines.empty());
        // The last line is compared because in the refused-frames case the earlier ones are about
        // the frames themselves.
        EXPECT_EQ(s.host.hne->refusal_lines.back(),
                  "LanHne: client 1 joined the game but did not start its session within 12 s; "
                  "dropped");
        // Its departure is taken once: the transport's later report adds nothing.
        s.rig.run(100);
        EXPECT_TRUE(s.host.take_events().empty());
        EXPECT_EQ(s.host.hne->left_count, 1u);
    }
}

TEST(LanHneStart, TheOrderAfter0x0FFFFFFEIs1) {
    HostAndRaw s;
    ASSERT_EQ(s.host.start(1), 0u);
    // A world client record of slot 3 holding the largest order.
    const std::uint32_t world = s.host.memory.read(0x0051FED8, 4);
    // Slot 3 has no peer behind it; its record exists to hold a high join order that the next
    // order is derived from.
    s.host.memory.write(0x00E03000, 4, 0);
    ASSERT_EQ(tovik::host_call(s.host.host, s.host.memory, 0x002E5360, 0, 3, 0x00E03000), 0u);
    // Record pointers are four bytes each, so slot 3 is at byte 12 of the world.
    const std::uint32_t record = s.host.memory.read(world + 12, 4);
    ASSERT_NE(record, 0u);
    s.host.memory.write(record + 36, 4, 0x0FFFFFFE);
    // A kind 1 control frame from client 1; handling it makes the host give that client its join
    // order.
    s.send({1, 1, 1, 244, 0, 0, 0});
    s.rig.run(5);
    EXPECT_EQ(s.host.join_order(1), 1u);
    const auto orders = s.control_frames(5);
    ASSERT_FALSE(orders.empty());
    // Channel 1, kind 5, sender 0, then the client in two bytes and the order in four, low byte
    // first: client 1, order 1. The wrapped order must reach the peer as well as the host's own
    // record.
    EXPECT_EQ(orders.back(), (Bytes{1, 5, 0, 1, 0, 1, 0, 0, 0}));
}

// Frames a peer may send that the host refuses: each is dropped with the
// rest of its payload, logged with the peer, counted on the engine's path,
// and the next frame of the same update is still delivered.
TEST(LanHnePeerFrames, MalformedFramesAreDroppedAndTheUpdateGoesOn) {
    struct Case {
        std::string name;
        Bytes frame;
        std::string text;
        std::uint32_t largest_message = 0;  // 0 keeps the registry's
    };
    const std::string registry = "unhosted(0x00305a48): ";
    const std::string tail = " (the HNE API in LAN mode, LanHne)";
    // Control frames begin with channel 1, kind and sender; game frames with channel 2 and sender,
    // followed by category and id. In the join-order rows the client takes two bytes, low byte
    // first, so 0, 1 is client 256. Rows with the registry text have a well-formed head and fail
    // later, when the message is looked up or measured.
    const Case cases[] = {
        {"sender differs", {1, 1, 2, 1, 0, 1, 0}, "LanHne: a malformed HNE control frame from client 1"},
        {"one byte short", {1, 1, 1, 1, 0, 1}, "LanHne: a malformed HNE control frame from client 1"},
        {"one byte long", {1, 3, 1, 0}, "LanHne: a malformed HNE control frame from client 1"},
        {"kind 6", {1, 6, 1}, "LanHne: a malformed HNE control frame from client 1"},
        {"join order 0", {1, 5, 1, 1, 0, 0, 0, 0, 0}, "LanHne: an invalid join-order frame"},
        {"join order for 256", {1, 5, 1, 0, 1, 1, 0, 0, 0}, "LanHne: an invalid join-order frame"},
        {"record of another", Bytes{1, 4, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "LanHne: a malformed client-record frame from client 1"},
        {"backpack type 0 of 12", {3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "LanHne: a malformed backpack frame from client 1"},
        {"backpack type 1 of 13", {3, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9},
         "LanHne: a malformed backpack frame from client 1"},
        {"backpack type 3 of 239", [] {
             // The head is valid (channel 3, sender 1, type 3), so the length alone is at fault:
             // 12 head bytes and 226 content bytes make 238, and this has one more.
             Bytes b(239, 7);
             b[0] = 3;
             b[1] = 1;
             b[2] = 3;
             return b;
         }(),
         "LanHne: a malformed backpack frame from client 1"},
        {"unknown channel", {9, 1, 2, 3}, "LanHne: a frame on an unknown channel from client 1"},
        {"short game frame", {2, 1, 2, 0}, "LanHne: a malformed game message frame from client 1"},
        {"game frame of another", {2, 2, 2, 0, 'x'},
         "LanHne: a malformed game message frame from client 1"},
        {"category outside", {2, 1, 7, 0, 'x'},
         registry + "a game message outside the registry (category 7, id 0)" + tail},
        {"no callback", {2, 1, 2, 9, 'x'},
         registry + "a game message without a callback (category 2, id 9)" + tail},
        {"larger than the registry", {2, 1, 2, 0, 'x', 'y', 'z'},
         registry + "a game message of a size the registry refuses" + tail, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostAndRaw s;
        s.host.register_message(2, 0);
        // With a limit of 4 the three-byte body is refused, while the one-byte body of the good
        // frame still fits.
        if (c.largest_message != 0) s.host.memory.write(0x00529810, 4, c.largest_message);
        // Taken after the setup so that the check below measures the change caused by the bad
        // frame.
        const std::uint32_t refused = s.host.hne->game_messages_refused;
        s.send(c.frame);
        // A good frame right behind the bad one; its delivery proves that the refusal ended one
        // payload and not the whole update.
        s.send({2, 1, 2, 0, 'o'});
        s.rig.run(3);
        // Exactly one line is expected, so a frame that was reported twice would fail too.
        EXPECT_EQ(s.host.hne->refusal_lines,
                  (std::vector<std::string>{"LanHne: dropped a frame from client 1: " + c.text}));
        EXPECT_EQ(s.host.hne->game_messages_refused, refused + 1);
        EXPECT_EQ(s.host.memory.read(0x005227E0, 4), 7u);
        EXPECT_EQ(s.host.hne->last_refused_client, 1u);
        EXPECT_EQ(s.host.messages, (std::vector<std::string>{"from 1: o"}));
    }
}

TEST(LanHnePeerFrames, BackpackFramesOfTheLargestAndSmallestValidSizesArrive) {
    HostAndRaw s;
    // 238 bytes is the 12-byte head plus the largest content, 226 bytes.
    Bytes largest(238, 5);
    largest[0] = 3;
    largest[1] = 1;
    largest[2] = 3;
    largest[3] = 9;
    s.send(largest);
    // The other extreme, a head with no content. Its first word is sent low byte first, so 78 56
    // 34 12 arrives as 0x12345678.
    s.send({3, 1, 1, 2, 0x78, 0x56, 0x34, 0x12, 1, 0, 0, 0});
    s.rig.run(3);
    EXPECT_TRUE(s.host.hne->refusal_lines.empty());
    const auto frames = s.host.hne->take_backpack_frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type, 3);
    EXPECT_EQ(frames[0].extra, 9);
    EXPECT_EQ(frames[0].content.size(), 226u);
    EXPECT_EQ(frames[1].first, 0x12345678u);
    EXPECT_EQ(frames[1].second, 1u);
    EXPECT_TRUE(frames[1].content.empty());
    // Taking the frames empties the queue, so a second take returns nothing.
    EXPECT_TRUE(s.host.hne->take_backpack_frames().empty());
}

TEST(LanHnePeerFrames, GameMessagesOfOneFrameAreDeliveredInOrderUntilOneIsRefused) {
    HostAndRaw s;
    s.host.register_message(2, 0);
    s.host.register_message(2, 1);
    // The callback takes the first byte of the body as the count it consumed.
    s.host.answer = [](const std::string& body) -> std::uint32_t {
        // A digit is turned into its value, so '2' consumes two bytes; '-' answers 0xFFFFFFFF,
        // which refuses the message. The body must not be empty, as its first byte is read
        // unchecked.
        return body[0] == '-' ? 0xFFFFFFFFu : static_cast<std::uint32_t>(body[0] - '0');
    };
    // The first callback sees the whole rest of the frame, five bytes, and consumes '2' and 'a'.
    // The next two bytes are then read as the head of category 2, id 1, whose callback consumes
    // the last byte.
    s.send({2, 1, 2, 0, '2', 'a', 2, 1, '1'});
    // Here the first message is refused, so the message packed behind it is never delivered.
    s.send({2, 1, 2, 1, '-', 2, 0, '1'});
    s.rig.run(3);
    // Bodies run to the end of the frame and so include the heads of later messages. The third
    // holds a zero byte, hence the explicit length: 8 characters of prefix and 4 of body.
    EXPECT_EQ(s.host.messages,
              (std::vector<std::string>{"from 1: 2a\x02\x01" "1", "from 1: 1",
                                        std::string("from 1: -\x02\x00" "1", 12)}));
    // The refused message counts as dispatched as well, because its callback did run.
    EXPECT_EQ(s.host.hne->game_messages_dispatched, 3u);
    EXPECT_EQ(s.host.hne->game_messages_refused, 1u);
    // The category sits in the top byte above the callback's address: category 2 with 0x00700000.
    EXPECT_EQ(s.host.hne->last_refused, 0x02700000u);
    // Between deliveries the size is -1, which cannot be mistaken for the size of a real message.
    EXPECT_EQ(s.host.hne->current_message_size, -1);
    // A refusal answered by the callback is counted but writes no line, unlike a malformed frame.
    EXPECT_TRUE(s.host.hne->refusal_lines.empty());

    // A callback that leaves one byte: the next head would run past the frame.
    s.send({2, 1, 2, 0, '1', 'z'});
    // A callback that consumes more than the message is this side's fault.
    s.rig.run(3);
    // The callback consumed '1' and left 'z', but a message head needs two bytes, category and id.
    EXPECT_EQ(s.host.hne->refusal_lines,
              (std::vector<std::string>{
                  "LanHne: dropped a frame from client 1: LanHne: a game message frame from "
                  "client 1 ends inside a message head"}));
    // A callback that read past the message read what its sender left
    // out: the sender's fault, dropped with its line, and the level goes on.
    s.send({2, 1, 2, 0, '5'});
    // Sent behind the overread message to show that delivery continues with the next frame.
    s.send({2, 1, 2, 1, '1'});
    s.rig.run(3);
    // The body was one byte long and the callback answered 5, so it claims four bytes that were
    // never sent.
    EXPECT_EQ(s.host.hne->refusal_lines.back(),
              "LanHne: dropped a frame from client 1: LanHne: a game message (category 2, id 0) "
              "from client 1 that its callback 00700000 read past its end");
    EXPECT_EQ(s.host.hne->last_refused, 0x02700000u);
    EXPECT_EQ(s.host.messages.back(), "from 1: 1");
    // The delivery state must be reset on this path too, or later code would still see a message
    // in progress.
    EXPECT_EQ(s.host.hne->current_message_size, -1);
    EXPECT_EQ(s.host.hne->delivering_callback, 0u);
}

// A message shorter than its layout is refused before its callback runs, so
// nothing of it is applied: a system message of a fixed size, and a field
// update measured from its entries.
TEST(LanHnePeerFrames, AMessageShorterThanItsLayoutNeverReachesItsCallback) {
    struct Case {
        const char* what;
        Bytes frame;
        const char* refusal;  // nullptr: delivered
    } cases[] = {
        {"a short GrantOwnership", {2, 1, 0, 12, 'a', 'b'},
         "a short GrantOwnership message (category 0, id 12) from client 1 (4 bytes wanted, 2 "
         "given)"},
        {"a whole GrantOwnership", {2, 1, 0, 12, 'a', 'b', 'c', 'd'}, nullptr},
        {"a field update without its head", {2, 1, 0, 3, 0, 0},
         "a short FieldUpdate message (category 0, id 3) from client 1 (4 bytes wanted, 2 given)"},
        {"a field update naming a field its class lacks", {2, 1, 0, 3, 0, 1, 0, 0, 0},
         "a short FieldUpdate message (category 0, id 3) from client 1 (malformed, 5 given)"},
        {"an empty field update", {2, 1, 0, 3, 0, 0, 0, 0}, nullptr},
        {"a short ClientUpdate", {2, 1, 0, 15, 1, 2, 3},
         "a short ClientUpdate message (category 0, id 15) from client 1 (36 bytes wanted, 3 "
         "given)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostAndRaw s;
        // The callback is registered for the id in the frame's fourth byte, so a refusal has to
        // come from the length check and not from a missing callback.
        s.host.register_message(0, c.frame[3]);
        s.send(c.frame);
        s.rig.run(3);
        if (c.refusal == nullptr) {
            EXPECT_EQ(s.host.messages.size(), 1u);
            EXPECT_TRUE(s.host.hne->refusal_lines.empty());
            continue;
        }
        EXPECT_TRUE(s.host.messages.empty());
        // Zero dispatched messages tells this refusal from one made by a callback, which would
        // have been counted.
        EXPECT_EQ(s.host.hne->game_messages_dispatched, 0u);
        EXPECT_EQ(s.host.hne->refusal_lines,
                  (std::vector<std::string>{"LanHne: dropped a frame from client 1: LanHne: " +
                                            std::string(c.refusal)}));
        // For category 0 the top byte is zero, which leaves the callback's address alone.
        EXPECT_EQ(s.host.hne->last_refused, 0x00700000u);
    }
}

TEST(LanHnePeerFrames, ARefusalFromAReceiveRoutineTakesTheEnginesPath) {
    HostAndRaw s;
    s.host.register_message(2, 0);
    s.host.answer = [](const std::string& body) -> std::uint32_t {
        // This exception type marks the peer's data as the cause, so the session layer turns it
        // into a logged refusal.
        if (body == "bad") throw tovik::lan::PeerMessageRejected("unhosted(0x002c5b80): a truncated cNetCopyMsg");
        return static_cast<std::uint32_t>(body.size());
    };
    std::vector<std::string> logged;
    // The log hook receives the same line that the refusal path produces, at the time the frame is
    // dropped.
    s.host.hne->log = [&](const std::string& line) { logged.push_back(line); };
    s.send({2, 1, 2, 0, 'b', 'a', 'd'});
    s.send({2, 1, 2, 0, 'g', 'o', 'o', 'd'});
    s.rig.run(3);
    EXPECT_EQ(logged, (std::vector<std::string>{"LanHne: dropped a frame from client 1: "
                                                "unhosted(0x002c5b80): a truncated cNetCopyMsg"}));
    EXPECT_EQ(s.host.hne->last_refused, 0x02700000u);
    // "bad" is in the list because the rig records a body before it asks for the answer that
    // throws.
    EXPECT_EQ(s.host.messages, (std::vector<std::string>{"from 1: bad", "from 1: good"}));
    // Any other error of a receive routine is this side's and propagates.
    s.host.answer = [](const std::string&) -> std::uint32_t {
        throw std::runtime_error("unhosted(0x00400000): not ported");
    };
    s.send({2, 1, 2, 0, 'x'});
    // A plain runtime_error must come out of the update unchanged; swallowing it would hide an
    // error on this side as if the peer had sent bad data.
    EXPECT_EQ(error_of([&] { s.rig.run(3); }), "unhosted(0x00400000): not ported");
}

TEST(LanHneSend, GameMessagesUpToOneFrameReachThePeer) {
    HostAndRaw s;
    // One byte more than the largest message is filled, so the oversized send below also has valid
    // data to read. The repeating alphabet makes the start of each received body recognisable.
    for (std::uint32_t i = 0; i < 1177; ++i) s.host.memory.write(kData + i, 1, 'a' + i % 26);
    struct Case {
        std::uint32_t flags, world, destination, category, id, size, data;
        std::uint32_t result;
    };
    // The first two rows are the ones that reach the wire; the others must be turned down with a
    // result code and send nothing. The limit is 1176 bytes because the four-byte head brings the
    // frame to 1180.
    const Case cases[] = {
        {0, 0, 1, 2, 0, 1176, kData, 0},
        {0x10, 0, 0xFFFFFFFF, 2, 3, 3, kData, 0},
        {0, 0, 0, 2, 0, 3, kData, 23},           // to itself
        {0, 0, 4, 2, 0, 3, kData, 23},           // no such client
        {0, 1, 1, 6, 0, 3, kData, 23},           // category 6 before the world
        {0, 1, 1, 2, 0, 3, kData, 15},           // only world 0
        {0, 0, 1, 2, 256, 3, kData, 23},
        {0, 0, 1, 2, 0, 0, kData, 23},
        {0, 0, 1, 2, 0, 0x80000000u, kData, 23}, // a negative size
        {0, 0, 1, 2, 0, 3, 0, 23},
        {0, 0, 2, 2, 0, 3, kData, 23},           // the transport has no client 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.host.api(kSend, {c.flags, c.world, c.destination, c.category, c.id, c.size,
                                     c.data}),
                  c.result)
            << c.destination << " " << c.category << " " << c.size;
    // One byte over the limit raises an error instead of returning a result code, so an oversized
    // message cannot pass as an ordinary failed send.
    EXPECT_EQ(error_of([&] { s.host.api(kSend, {0, 0, 1, 2, 0, 1177, kData}); }),
              "unhosted(0x002de398): a game message larger than one LAN frame (the HNE API in LAN "
              "mode, LanHne)");
    s.rig.run(3);
    // Two frames for the whole table: the refused rows left nothing behind, and the send to
    // 0xFFFFFFFF reached this peer once.
    ASSERT_EQ(s.raw.received.size(), 2u);
    EXPECT_EQ(s.raw.received[0].size(), 1180u);
    EXPECT_EQ(Bytes(s.raw.received[0].begin(), s.raw.received[0].begin() + 5),
              (Bytes{2, 0, 2, 0, 'a'}));
    EXPECT_EQ(s.raw.received[1], (Bytes{2, 0, 2, 3, 'a', 'b', 'c'}));
    EXPECT_EQ(s.host.hne->game_messages_sent, 2u);
    // A transport that no longer sends answers 1: the engine's 8.
    s.host.transport->close();
    EXPECT_EQ(s.host.api(kSend, {0, 0, 1, 2, 0, 3, kData}), 8u);
}

TEST(LanHneSend, BackpackFramesCarryContentOnlyForTypes0And3) {
    HostAndRaw s;
    const Bytes content(226, 1);
    // The three refused calls cover both directions of the rule: type 0 without content, type 1
    // with content, and type 3 with one byte more than the 226 that fit.
    EXPECT_EQ(error_of([&] { s.host.hne->send_backpack(0, 0, 0, 0, 1, {}); }),
              "LanHne: backpack type 0 with 0 content bytes (00281b40 packs types 0 and 3 only)");
    EXPECT_EQ(error_of([&] { s.host.hne->send_backpack(1, 0, 0, 0, 1, content); }),
              "LanHne: backpack type 1 with 226 content bytes (00281b40 packs types 0 and 3 only)");
    EXPECT_EQ(error_of([&] { s.host.hne->send_backpack(3, 0, 0, 0, 1, Bytes(227, 1)); }),
              "LanHne: backpack type 3 with 227 content bytes (00281b40 packs types 0 and 3 only)");
    // The values differ so that swapped fields would show: type 3, extra 4, then two words stored
    // low byte first, where 0x01020304 becomes 4, 3, 2, 1.
    s.host.hne->send_backpack(3, 4, 0x01020304, 5, 1, content);
    s.host.hne->send_backpack(2, 0, 0, 0, 1, {});
    s.rig.run(3);
    // Two frames arrive, so the calls that threw had sent nothing before they failed.
    ASSERT_EQ(s.raw.received.size(), 2u);
    EXPECT_EQ(s.raw.received[0].size(), 238u);
    EXPECT_EQ(Bytes(s.raw.received[0].begin(), s.raw.received[0].begin() + 12),
              (Bytes{3, 0, 3, 4, 4, 3, 2, 1, 5, 0, 0, 0}));
    // Without content the frame is just its 12-byte head.
    EXPECT_EQ(s.raw.received[1].size(), 12u);
}

TEST(LanHneLeave, LosingClient0MakesAClientsUpdateAnswer17) {
    HostAndJoiner s;
    HneRig& rig = s.rig;
    HneNode& host = s.host;
    HneNode& joiner = s.joiner;
    ASSERT_EQ(host.start(1), 0u);
    ASSERT_EQ(joiner.start(0), 0u);
    // The game must be running on the joiner before the host vanishes; otherwise this would test a
    // failed start and not a lost session.
    ASSERT_TRUE(rig.run_until([&] { return joiner.events.size() >= 3; }));
    joiner.take_events();
    host.transport->close();
    host.hne.reset();
    std::uint32_t result = 0;
    // The joiner is driven by hand because HneRig::run discards the update's result. The loop
    // moves the clock 1 ms a turn and ends at the first nonzero answer, or after 5000 turns.
    for (int i = 0; i < 5000 && result == 0; ++i) {
        ++*rig.now;
        result = joiner.api(0x002EC4F8, {});
    }
    EXPECT_EQ(result, 17u);
    EXPECT_EQ(joiner.take_events(), (std::vector<std::string>{"left 0"}));
    EXPECT_EQ(joiner.hne->client_state(0), LanHne::kLeft);
    // The first word of the block is filled in before the call; the result is read from the word
    // after it.
    joiner.memory.write(kOutWords, 4, 24);
    EXPECT_EQ(joiner.api(kStatusRoutine, {kOutWords}), 0u);
    // The status call still gives 17 after the update that first reported it, so the loss is
    // remembered.
    EXPECT_EQ(joiner.memory.read(kOutWords + 4, 4), 17u);
}

// A client that dies while it owns a shared object (it had asked for it to
// change it) leaves it to no one: its master sends it again and others'
// requests for it are granted. Objects of other clients stay theirs.
TEST(LanHneLeave, ADepartedClientsObjectsGoBackToNoOwner) {
    // The handle table has a four-byte object pointer for each handle and the state table one
    // byte. In an object, the word at 4 is the owner and the word at 8 the master.
    constexpr std::uint32_t kHandleTable = 0x005880B0;
    constexpr std::uint32_t kHandleStates = 0x0058C178;
    constexpr std::uint32_t kHighWater = 0x0048C464;
    constexpr std::uint32_t kObjects = 0x00E03000;
    struct Case {
        std::uint32_t handle;
        std::uint32_t owner;
        std::uint32_t after;
    };
    // The departed client is 1, so handle 20 alone should change. The other rows guard against a
    // sweep that clears too much: the host's object, one owned by client 2, and one that already
    // has no owner.
    const Case cases[] = {
        {20, 1, 0xFFFFFFFFu},  // the departed joiner's
        {21, 0, 0},            // the host's own
        {22, 2, 2},            // another joiner's
        {23, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    HostAndJoiner s;
    HneRig& rig = s.rig;
    HneNode& host = s.host;
    ASSERT_EQ(host.start(1), 0u);
    ASSERT_EQ(s.joiner.start(0), 0u);
    ASSERT_TRUE(rig.run_until([&] { return host.events.size() >= 3; }));
    // Clears the start events, so that a non-empty list later can mean just the departure.
    host.take_events();
    // Raises the mark so that handles 20 to 23 lie below it, and keeps a higher value if the start
    // already set one.
    host.memory.write(kHighWater, 4, std::max(host.memory.read(kHighWater, 4), 24u));
    for (const Case& c : cases) {
        // Objects are placed 0x100 bytes apart, so handle 22 is at kObjects + 0x200.
        const std::uint32_t object = kObjects + 0x100 * (c.handle - 20);
        host.memory.write(kHandleTable + 4 * c.handle, 4, object);
        host.memory.write(kHandleStates + c.handle, 1, 2);
        host.memory.write(object + 4, 4, c.owner);
        host.memory.write(object + 8, 4, 0);  // the host is its master
    }
    // The joiner's machine dies: no leave, its link just goes quiet.
    s.joiner.transport->close();
    // Without its engine the node is merely polled by run(), on a transport that is already
    // closed.
    s.joiner.hne.reset();
    // The limit is far above the default 5000 ms because the host learns of the loss from silence,
    // not from a message.
    ASSERT_TRUE(rig.run_until([&] { return !host.events.empty(); }, 60000));
    EXPECT_EQ(host.take_events(), (std::vector<std::string>{"left 1"}));
    // The owner words are read after the left event, so the objects must have been released by the
    // time the departure is reported.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(host.memory.read(kObjects + 0x100 * (c.handle - 20) + 4, 4), c.after);
    }
}

}  // namespace lan_hne_test
