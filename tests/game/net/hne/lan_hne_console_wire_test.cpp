// The engine session layer on the console game's wire (OriginalLanTransport
// on the loopback network): the handshake as the engine's system messages,
// long game messages as PacketFragments, and the refusal of a peer's
// malformed messages while the game goes on.

#include "console_wire_codec.h"
#include "lan_hne.h"
#include "lan_hne_rig.h"

#include "error_text.h"
#include "peer_message_rejected.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lan_hne_console_wire_test {

using tovik::lan::LanHne;
using tovik::lan::test::HneNode;
using tovik::lan::test::HneRig;
using tovik::test::error_of;

using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kSend = 0x002EA0A0;
constexpr std::uint32_t kData = 0x00E02000;
constexpr std::uint32_t kLargeReceiveBuffer = 0x00E10000;

// Lowest byte first: 490 (0x1EA) in two bytes becomes EA 01.
void put_le(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// One PacketFragment message of a long game message of class 2, id 0.
Bytes fragment(const Bytes& whole, std::uint32_t index, std::uint32_t count, std::uint8_t sequence,
               std::uint32_t piece = 490) {
    // Layout from the first byte: class and type 0-1, the long message's class and id 2-3, length
    // 4-5, count 6-7, index 8-9, sequence 10, total 14-17, offset 18-21, content from 22. Tests
    // below patch single bytes by these positions.
    const std::uint32_t offset = piece * index;
    // The last piece takes what is left: 2000 bytes at index 4 give offset 1960 and length 40. The
    // offset must not exceed the size, or the unsigned subtraction wraps and the copy runs past
    // the end.
    const std::uint32_t length =
        std::min<std::uint32_t>(piece, static_cast<std::uint32_t>(whole.size()) - offset);
    Bytes m{0, 2, 2, 0};
    put_le(m, length, 2);
    put_le(m, count, 2);
    put_le(m, index, 2);
    m.insert(m.end(), {sequence, 0, 0, 0});
    put_le(m, static_cast<std::uint32_t>(whole.size()), 4);
    put_le(m, offset, 4);
    m.insert(m.end(), whole.begin() + offset, whole.begin() + offset + length);
    return m;
}

// 490 is no multiple of 26, so pieces of a 2000-byte text start with different letters (a, w, s,
// o, k) and a swapped piece changes the result.
Bytes text_bytes(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>('a' + i % 26);
    return b;
}

std::string as_text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// A message the raw peer received: class, type and body.
struct Received {
    std::uint8_t category = 0;
    std::uint8_t type = 0;
    Bytes body;
};

// A host engine and a raw peer (client 1) on the console game's wire.
struct WireHostAndRaw {
    HneRig rig;
    HneNode& host = rig.wire_host();
    HneNode& raw = rig.wire_joiner();

    WireHostAndRaw() {
        // The wire join must finish before the host's engine exists. The check is an EXPECT
        // because a fatal ASSERT returns from the function and cannot be used in a constructor.
        EXPECT_TRUE(rig.run_until([&] { return raw.wire->local_index() == 1; }));
        // The extra steps let leftover join traffic arrive before both logs are cleared, so the
        // tests count only what follows. The engine is made but not started; a test that needs a
        // started game calls start itself.
        rig.run(50);
        raw.received.clear();
        host.received.clear();
        host.make_engine(rig.clock());
        host.register_message(2, 0);
        // A registry made for messages of up to 4 KiB.
        host.memory.write(0x00529810, 4, 4096);
        // The buffer pointer moves together with the size limit above, so that messages of that
        // size have room where they are received.
        host.memory.write(0x004912EC, 4, kLargeReceiveBuffer);
    }
    void send(const Bytes& payload) { EXPECT_EQ(raw.wire->send(0, payload, 6), 0u); }
    // Every message the raw peer received, in order.
    std::vector<Received> messages() const {
        // One payload can hold several messages, so each is split first. The callback gives a
        // message the whole rest of the payload as its body, and the offsets found count from the
        // start of the payload.
        std::vector<Received> out;
        for (const Bytes& p : raw.received) {
            const auto split = tovik::lan::split_hne_messages(
                p, [](const tovik::lan::HneMessageView& v) { return v.body.size(); });
            for (const auto& m : split.messages)
                out.push_back({m.message_class, m.type,
                               Bytes(p.begin() + static_cast<std::ptrdiff_t>(m.body_offset),
                                     p.begin() + static_cast<std::ptrdiff_t>(m.body_offset +
                                                                             m.body_length))});
        }
        return out;
    }
    // Picks the class 0 messages of one type. The log is not cleared in between, so counts taken
    // later in a test include the earlier messages.
    std::vector<Received> system(std::uint8_t type) const {
        std::vector<Received> out;
        for (const Received& m : messages())
            if (m.category == 0 && m.type == type) out.push_back(m);
        return out;
    }
    // Writes the same letters as text_bytes, so a test can rebuild the expected content from the
    // size alone. The third argument word is the receiver, here the raw peer, followed by class 2,
    // id 0, the size and the address.
    std::uint32_t host_send(std::uint32_t size, std::uint32_t flags = 0x40) {
        for (std::uint32_t i = 0; i < size; ++i)
            host.memory.write(kData + i, 1, static_cast<std::uint32_t>('a' + i % 26));
        return host.api(kSend, {flags, 0, 1, 2, 0, size, kData});
    }
};

// A ClientUpdate body of a sender with the given first byte and name.
Bytes client_update(std::uint8_t first, const std::string& name) {
    // The body follows the class and type bytes and is 36 bytes long. The name starts at 22, so it
    // may have at most 14 characters; the copy does not check this.
    Bytes body(36, 0);
    body[0] = first;
    body[8] = 0x10;  // record field +4
    std::copy(name.begin(), name.end(), body.begin() + 22);
    return body;
}

TEST(LanHneConsoleWire, AHostAndAJoinerStartOneGameWithTheEnginesSystemMessages) {
    HneRig rig;
    HneNode& host = rig.wire_host();
    HneNode& joiner = rig.wire_joiner();
    ASSERT_TRUE(rig.run_until([&] { return joiner.wire->local_index() == 1; }));
    host.make_engine(rig.clock());
    joiner.make_engine(rig.clock());
    ASSERT_EQ(host.start(1), 0u);
    ASSERT_EQ(joiner.start(0), 0u);
    // The handshake takes a number of steps that the test does not fix, so it waits for three
    // events on both sides and then compares their order.
    ASSERT_TRUE(rig.run_until([&] { return host.events.size() >= 3 && joiner.events.size() >= 3; }));
    EXPECT_EQ(host.take_events(), (std::vector<std::string>{"start 0", "connected 1", "joined 1"}));
    EXPECT_EQ(joiner.take_events(),
              (std::vector<std::string>{"start 0", "connected 0", "joined 0"}));
    // Both nodes must agree on the order: the host came first and the joiner second.
    for (HneNode* node : {&host, &joiner}) {
        EXPECT_EQ(node->join_order(0), 1u);
        EXPECT_EQ(node->join_order(1), 2u);
        EXPECT_EQ(node->memory.read(0x0048C440, 1), 1u);
        EXPECT_GT(node->hne->engine_messages_sent, 0u);
        EXPECT_GT(node->hne->engine_messages_received, 0u);
    }
    // Each node is asked about itself here, client 0 on the host and client 1 on the joiner, and
    // the two end in different states.
    EXPECT_EQ(host.hne->client_state(0), LanHne::kStarted);
    EXPECT_EQ(joiner.hne->client_state(1), LanHne::kGoing);

    // A 2000-byte game message crosses as five fragments and arrives once.
    joiner.register_message(2, 0);
    host.register_message(2, 0);
    for (HneNode* node : {&host, &joiner}) {
        node->memory.write(0x00529810, 4, 4096);
        node->memory.write(0x004912EC, 4, kLargeReceiveBuffer);
    }
    // 2000 is 4 * 490 + 40, hence five pieces.
    const Bytes long_message = text_bytes(2000);
    for (std::uint32_t i = 0; i < 2000; ++i) joiner.memory.write(kData + i, 1, long_message[i]);
    ASSERT_EQ(joiner.api(kSend, {0x40, 0, 0, 2, 0, 2000, kData}), 0u);
    ASSERT_TRUE(rig.run_until([&] { return !host.messages.empty(); }));
    // The further steps give a second delivery time to show up as another entry.
    rig.run(20);
    EXPECT_EQ(host.messages, (std::vector<std::string>{"from 1: " + as_text(long_message)}));
    EXPECT_EQ(host.hne->messages_reassembled, 1u);
    EXPECT_EQ(host.hne->open_assemblies(1), 0u);
}

TEST(LanHneConsoleWire, LongMessagesGoOutAsFragmentsOf490WithOneSequence) {
    struct Case {
        std::uint32_t size;
        std::vector<std::uint32_t> pieces;  // empty: sent whole
    };
    // The sizes lie on both sides of two limits. A message is sent whole up to 510 bytes, although
    // a piece holds only 490; 980 fills two pieces exactly, and 981 needs a third for one byte.
    const Case cases[] = {{510, {}}, {511, {490, 21}}, {980, {490, 490}}, {981, {490, 490, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        WireHostAndRaw s;
        ASSERT_EQ(s.host_send(c.size), 0u);
        s.rig.run(5);
        const std::vector<Received> got = s.messages();
        const Bytes whole = text_bytes(c.size);
        if (c.pieces.empty()) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].category, 2);
            EXPECT_EQ(got[0].body, whole);
            continue;
        }
        const std::vector<Received> fragments = s.system(2);
        ASSERT_EQ(fragments.size(), c.pieces.size());
        for (std::size_t i = 0; i < fragments.size(); ++i) {
            const Bytes& b = fragments[i].body;
            const auto count = static_cast<std::uint32_t>(c.pieces.size());
            // The sequence number is taken from the received piece, because the test only demands
            // that all pieces of a message share one, which is checked against the first piece
            // below.
            Bytes expected = fragment(whole, static_cast<std::uint32_t>(i), count, b[8]);
            // A received body lacks the class and type bytes, so the positions in fragment() shift
            // down by two: length at 2, sequence at 8.
            expected.erase(expected.begin(), expected.begin() + 2);
            EXPECT_EQ(b, expected);
            EXPECT_EQ(b[2] | b[3] << 8, static_cast<int>(c.pieces[i]));
            EXPECT_EQ(b[8], fragments[0].body[8]);
        }
    }
    // The limit of a message: 64 KiB goes, one byte more is refused.
    WireHostAndRaw s;
    // The refused send comes first, so the count of 1 below shows that it was not counted. The
    // accepted 65536 bytes need 134 pieces of up to 490 but count as one message.
    EXPECT_EQ(s.host_send(65537), 23u);
    EXPECT_EQ(s.host_send(65536), 0u);
    EXPECT_EQ(s.host.hne->game_messages_sent, 1u);
}

TEST(LanHneConsoleWire, FragmentsInReverseOrderAreDeliveredOnceAfterTheLast) {
    WireHostAndRaw s;
    const Bytes whole = text_bytes(2000);
    // Fragment 3 twice while the message is still open changes nothing.
    for (const std::uint32_t i : {4u, 3u, 3u, 2u, 1u}) s.send(fragment(whole, i, 5, 9));
    s.rig.run(5);
    // With piece 0 missing nothing may be delivered, and the four different pieces belong to one
    // open assembly.
    EXPECT_TRUE(s.host.messages.empty());
    EXPECT_EQ(s.host.hne->open_assemblies(1), 1u);
    s.send(fragment(whole, 0, 5, 9));
    s.rig.run(5);
    EXPECT_EQ(s.host.messages, (std::vector<std::string>{"from 1: " + as_text(whole)}));
    EXPECT_EQ(s.host.hne->messages_reassembled, 1u);
    // The repeated piece 3 counts as a received engine message, so six arrive for a message of
    // five pieces.
    EXPECT_EQ(s.host.hne->engine_messages_received, 6u);
    EXPECT_EQ(s.host.hne->open_assemblies(1), 0u);
    EXPECT_TRUE(s.host.hne->refusal_lines.empty());
}

TEST(LanHneConsoleWire, APeerThatNeverFinishesItsMessagesHoldsAtMost64) {
    WireHostAndRaw s;
    const Bytes whole = text_bytes(1000);
    Bytes payload;
    // Each sequence number opens an assembly of its own, and with only the first of three pieces
    // none can complete.
    for (std::uint32_t n = 0; n < 70; ++n) {
        Bytes f = fragment(whole, 0, 3, static_cast<std::uint8_t>(n));
        payload.insert(payload.end(), f.begin(), f.end());
        // A piece with its head is 22 + 490 = 512 bytes, so two go into each payload and the 70
        // pieces make 35 payloads.
        if (payload.size() > 900) {
            s.send(payload);
            payload.clear();
        }
    }
    // Sends a last single piece; with an even number of pieces the loop has already emptied the
    // payload.
    if (!payload.empty()) s.send(payload);
    s.rig.run(10);
    EXPECT_EQ(s.host.hne->open_assemblies(1), LanHne::kOpenAssembliesPerClient);
    // 70 opened and 64 kept leaves 6 dropped.
    EXPECT_EQ(s.host.hne->assemblies_dropped, 6u);
    // The newest are kept: message 69 still completes.
    s.send(fragment(whole, 1, 3, 69));
    // The sizes 490, 490 and 20 make up the 1000 bytes. Completion is possible only if the first
    // piece, sent in the last payload above, is still held.
    s.send(fragment(whole, 2, 3, 69));
    s.rig.run(5);
    EXPECT_EQ(s.host.messages, (std::vector<std::string>{"from 1: " + as_text(whole)}));
}

TEST(LanHneConsoleWire, AClientUpdateThenAGameMessageInOnePayloadApplyInOrder) {
    WireHostAndRaw s;
    std::vector<LanHne::ClientState> seen;
    // The callback runs while the game message is being delivered, so it records the client's
    // state at that moment and not the state after the whole payload.
    s.host.answer = [&](const std::string& body) {
        seen.push_back(s.host.hne->client_state(1));
        return static_cast<std::uint32_t>(body.size());
    };
    // The update takes 2 + 36 bytes, so the game message starts at byte 38 of the same payload.
    // The receiver has to know the length of the update to find it.
    Bytes payload{0, 15};
    const Bytes update = client_update(1, "Raw");
    payload.insert(payload.end(), update.begin(), update.end());
    payload.insert(payload.end(), {2, 0, 'h', 'i'});
    s.send(payload);
    s.rig.run(5);
    EXPECT_EQ(s.host.messages, (std::vector<std::string>{"from 1: hi"}));
    // The client is already going when the message is handled, so the update was applied first.
    EXPECT_EQ(seen, (std::vector<LanHne::ClientState>{LanHne::kGoing}));
    EXPECT_TRUE(s.host.hne->refusal_lines.empty());
}

TEST(LanHneConsoleWire, AClientUpdateOfAnotherSenderStillMarksTheSenderReady) {
    WireHostAndRaw s;
    Bytes payload{0, 15};
    // The first byte names client 2 although the payload comes from client 1. The state changes
    // for the client the wire reports, not for the one named in the body.
    const Bytes update = client_update(2, "Other");
    payload.insert(payload.end(), update.begin(), update.end());
    s.send(payload);
    s.rig.run(5);
    EXPECT_EQ(s.host.hne->client_state(1), LanHne::kGoing);
    EXPECT_TRUE(s.host.hne->refusal_lines.empty());
}

TEST(LanHneConsoleWire, PingsAskingForAnAnswerAreAnsweredWithTheirSequence) {
    WireHostAndRaw s;
    // After four bytes come the sequence number and a flag that asks for an answer. Sequence 9
    // asks and sequence 10 does not, so one answer is expected.
    s.send({0, 1, 0x10, 0, 0, 0, 9, 1, 0, 0});
    s.send({0, 1, 0x10, 0, 0, 0, 10, 0, 0, 0});
    s.rig.run(5);
    const std::vector<Received> pings = s.system(1);
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].body.size(), 8u);
    EXPECT_EQ(pings[0].body[4], 9);
    // The answer does not ask for an answer itself, otherwise two engines would keep replying to
    // each other.
    EXPECT_EQ(pings[0].body[5], 0);
}

TEST(LanHneConsoleWire, TheFirstStatusOfAClientWhileStartingResetsItAndIsAnsweredThenItIsAdmitted) {
    WireHostAndRaw s;
    // With a client on the wire the start stays open: the host sends its ArbitrateJoin and waits
    // for the client's status.
    ASSERT_EQ(s.host.start(1), 0u);
    s.rig.run(5);
    ASSERT_EQ(s.system(21).size(), 1u);  // the start's ArbitrateJoin
    EXPECT_EQ(s.system(21)[0].body, (Bytes{3, 0, 244, 0}));
    const Bytes status{0, 22, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    s.send(status);
    s.rig.run(5);
    // The first status only puts the client back to no state and brings a second ArbitrateJoin. No
    // accept message (type 9) goes out yet.
    EXPECT_EQ(s.host.hne->client_state(1), LanHne::kNone);
    EXPECT_EQ(s.system(21).size(), 2u);
    EXPECT_TRUE(s.system(9).empty());

    // The second status counts: the host starts and admits the client.
    s.send(status);
    s.rig.run(5);
    EXPECT_EQ(s.host.hne->client_state(0), LanHne::kStarted);
    const std::vector<Received> accept = s.system(9);
    ASSERT_EQ(accept.size(), 1u);
    EXPECT_EQ(accept[0].body.size(), 8u);
    const std::vector<Received> order = s.system(23);
    ASSERT_EQ(order.size(), 1u);
    // Client 1 gets join order 2, since the host itself holds 1.
    EXPECT_EQ(order[0].body, (Bytes{2, 0, 0, 0}));
    // Three pings follow the order, numbered from 0, each asking for an answer.
    std::vector<int> sequences;
    for (const Received& p : s.system(1)) {
        // The raw peer has no engine to answer these pings, and the host still sends all three.
        EXPECT_EQ(p.body[5], 1);
        sequences.push_back(p.body[4]);
    }
    EXPECT_EQ(sequences, (std::vector<int>{0, 1, 2}));
    // Its full status tells the start, its join order and its world word.
    const std::vector<Received> full = s.system(22);
    ASSERT_FALSE(full.empty());
    // Earlier statuses may come from before the start was complete, so the last one is examined.
    // Its 244 is the same value the ArbitrateJoin carried.
    EXPECT_EQ(full.back().body[0], LanHne::kStarted);
    EXPECT_EQ(full.back().body[1], 0);
    EXPECT_EQ(full.back().body[2], 244);
}

TEST(LanHneConsoleWire, APeersMalformedMessagesAreRefusedWithTheirLineAndTheGameGoesOn) {
    struct Case {
        std::string name;
        Bytes payload;
        std::string text;  // empty: accepted without a line
    };
    const Bytes whole = text_bytes(1000);
    // The bytes are taken by value, so the patch changes a copy and the source message stays
    // valid.
    const auto with = [](Bytes b, std::size_t at, unsigned char v) {
        b[at] = v;
        return b;
    };
    Bytes past_total = fragment(whole, 1, 3, 4);
    past_total[18] = 0xE9;  // offset 1001 + 490 > 1000
    past_total[19] = 0x03;
    // The head is class 5, id 0xBA, sender 1, type 3 and a zero; the rest is filled with 7. The
    // argument counts the bytes after class and id and must be at least 3, or the resize would cut
    // the head.
    const auto backpack = [](std::size_t rest) {
        Bytes b{5, 0xBA, 1, 3, 0};
        b.resize(2 + rest, 7);
        return b;
    };
    // The patch positions count from the class byte. Setting byte 16 to 2 adds 131072 to a total
    // of 1000, far above 65536. For a backpack, byte 2 is the sender and byte 3 the type.
    const Case cases[] = {
        {"fragment past its total", past_total, "LanHne: a malformed PacketFragment from client 1"},
        {"index equal to the count", with(fragment(whole, 1, 3, 4), 8, 3),
         "LanHne: a malformed PacketFragment from client 1"},
        {"count of zero", with(fragment(whole, 1, 3, 4), 6, 0),
         "LanHne: a malformed PacketFragment from client 1"},
        {"total above 64 KiB", with(fragment(whole, 0, 3, 4), 16, 2),
         "LanHne: a malformed PacketFragment from client 1"},
        {"fragment shorter than its length",
         [&] {
             // The length field still says 490 while only 489 bytes follow.
             Bytes f = fragment(whole, 0, 3, 4);
             f.pop_back();
             return f;
         }(),
         "LanHne: a malformed PacketFragment from client 1"},
        {"short fragment head", Bytes{0, 2, 2, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "LanHne: a short PacketFragment from client 1"},
        {"short ClientUpdate", Bytes{0, 15, 1, 0, 0, 0, 0, 0, 0, 0},
         "LanHne: a short HNE message 15 from client 1"},
        {"short UpdateClientStatus", Bytes{0, 22, 3, 1, 0, 0},
         "LanHne: a short HNE message 22 from client 1"},
        {"backpack of 238 bytes", backpack(238), "LanHne: a malformed backpack message from client 1"},
        {"backpack of another sender", with(backpack(20), 2, 2),
         "LanHne: a malformed backpack message from client 1"},
        {"backpack type 1 with content", with(backpack(12), 3, 1),
         "LanHne: a malformed backpack message from client 1"},
        {"backpack of 237 bytes", backpack(237), ""},
        {"one byte", Bytes{2}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WireHostAndRaw s;
        s.send(c.payload);
        // A good message follows in a payload of its own. It must arrive in every row, which shows
        // that a refusal costs the peer that one payload and not its connection.
        s.send({2, 0, 'o', 'k'});
        s.rig.run(5);
        if (c.text.empty()) {
            EXPECT_TRUE(s.host.hne->refusal_lines.empty());
        } else {
            EXPECT_EQ(s.host.hne->refusal_lines,
                      (std::vector<std::string>{"LanHne: dropped a frame from client 1: " + c.text}));
            EXPECT_EQ(s.host.memory.read(0x005227E0, 4), 7u);
        }
        EXPECT_EQ(s.host.messages, (std::vector<std::string>{"from 1: ok"}));
        // A refused piece must not leave an assembly open, or bad pieces would use up the client's
        // places.
        EXPECT_EQ(s.host.hne->open_assemblies(1), 0u);
    }
    WireHostAndRaw s;
    s.send(backpack(237));
    s.rig.run(5);
    const auto frames = s.host.hne->take_backpack_frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].client, 1u);
    EXPECT_EQ(frames[0].type, 3u);
    // The word is made of four filler bytes. Eleven bytes (sender, type, one more byte and two
    // words) precede the content, so 237 leaves 226.
    EXPECT_EQ(frames[0].first, 0x07070707u);
    EXPECT_EQ(frames[0].content.size(), 226u);
}

TEST(LanHneConsoleWire, APayloadFromAPeerAboveIndex3IsRefused) {
    WireHostAndRaw s;
    // The payload is handed over directly, because the rig's wire has no peer 4. An index outside
    // the range raises an error instead of adding a refusal line.
    EXPECT_EQ(error_of([&] {
                  const Bytes payload{2, 0, 'x'};
                  s.host.hne->apply_console_payload(s.host.memory, 4, payload);
              }),
              "LanHne: a payload from peer 4");
    EXPECT_TRUE(s.host.messages.empty());
}

TEST(LanHneConsoleWire, BackpacksGoOutAsCategory5Id186) {
    WireHostAndRaw s;
    const Bytes content{1, 2, 3};
    s.host.hne->send_backpack(0, 9, 0x11223344, 0x55667788, 1, content);
    s.rig.run(5);
    const std::vector<Received> got = s.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].category, 5);
    EXPECT_EQ(got[0].type, 0xBA);
    // 0xBA is 186. Both words go out lowest byte first, and the three content bytes follow the
    // 11-byte head without a length field, so the receiver takes the content's length from the
    // size of the message.
    EXPECT_EQ(got[0].body, (Bytes{0, 0, 9, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 1, 2, 3}));
}

}  // namespace lan_hne_console_wire_test
