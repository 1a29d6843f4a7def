// The console game's wire as bytes: the rt header, the peer-to-peer control
// records, the engine's message bodies, the splitter and the log's dissector.

#include "binary_writer.h"
#include "console_wire_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes the 12-byte header by hand: flags, channel, 16-bit payload length, connection and
// sequence, with the numbers little-endian. The length is an argument and not taken from a
// payload, so a test can state a wrong one.
Bytes header_bytes(std::uint8_t flags, std::uint8_t channel, std::uint16_t length,
                   std::uint32_t connection, std::uint32_t sequence) {
    Bytes out{flags, channel};
    append_u16(out, length);
    append_u32(out, connection);
    append_u32(out, sequence);
    return out;
}

// Takes the first part by value, so a shared constant such as kMagic stays unchanged when it is
// extended.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bytes are in wire order, and the order counts: the same four reversed are classed as app
// data.
const Bytes kMagic{0xAB, 0xCD, 0xF0, 0xEF};

// The expected bytes are spelled out and not made with header_bytes, so the builder is checked on
// its own. The length field 3, 0 counts the payload without the header.
TEST(ConsoleWireCodec, BuildsTheHeaderLittleEndianWithThePayloadLength) {
    const Bytes payload{9, 8, 7};
    EXPECT_EQ(build_rt_datagram({0x44, 0x05, 0x11223344, 0xA0B0C0D0}, payload),
              (Bytes{0x44, 0x05, 3, 0, 0x44, 0x33, 0x22, 0x11, 0xD0, 0xC0, 0xB0, 0xA0, 9, 8, 7}));
}

// A datagram is valid when its size is exactly 12 plus the stated length, plus 4 for a trailer if
// flag 0x80 is set and the length is not 0. With flags 0xC0 and length 4 that is 12 + 4 + 4 = 20
// bytes, and the trailer 78 56 34 12 reads as 0x12345678.
TEST(ConsoleWireCodec, ParsesOnlyWellFormedHeaders) {
    struct Case {
        const char* what;
        Bytes datagram;
        bool valid;
        std::size_t payload;
        bool trailer;
        std::uint32_t trailer_value;
    };
    const Case cases[] = {
        {"11 bytes", Bytes(11, 0), false, 0, false, 0},
        {"a bare header", header_bytes(0x44, 0, 0, 1, 2), true, 0, false, 0},
        {"length one short", cat(header_bytes(0x40, 0, 4, 1, 2), {1, 2, 3}), false, 0, false, 0},
        {"length one long", cat(header_bytes(0x40, 0, 2, 1, 2), {1, 2, 3}), false, 0, false, 0},
        {"payload and trailer",
         cat(header_bytes(0xC0, 0, 4, 1, 2), {1, 2, 3, 4, 0x78, 0x56, 0x34, 0x12}), true, 4, true,
         0x12345678},
        {"0x80 without the trailer's bytes", cat(header_bytes(0x80, 0, 4, 1, 2), {1, 2, 3, 4}),
         false, 0, false, 0},
        {"0x80 with length 0 has no trailer", header_bytes(0x80, 0, 0, 1, 2), true, 0, false, 0},
        {"0x80 with length 0 and four more bytes",
         cat(header_bytes(0x80, 0, 0, 1, 2), {1, 2, 3, 4}), false, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto view = parse_rt_header(c.datagram);
        ASSERT_EQ(view.has_value(), c.valid);
        if (!view) {
            continue;
        }
        EXPECT_EQ(view->payload.size(), c.payload);
        EXPECT_EQ(view->trailer, c.trailer);
        EXPECT_EQ(view->trailer_value, c.trailer_value);
        EXPECT_EQ(view->connection, 1u);
        EXPECT_EQ(view->sequence, 2u);
        // The payload is a view into the datagram at offset 12, not a copy, so the datagram has to
        // outlive it. For an empty payload the pointer is not checked.
        if (c.payload != 0) {
            EXPECT_EQ(view->payload.data(), c.datagram.data() + 12);
        }
    }
}

// Flags, channel and length decide the kind together. Flags 0 mean a heartbeat at length 0 but
// unconnected data at length 3, and flags 0x40 on channel 0x80 are a peerkey at length 64 but
// plain data at 63.
TEST(ConsoleWireCodec, NamesDatagramAndPayloadKinds) {
    struct Header {
        std::uint8_t flags, channel;
        std::uint16_t length;
        const char* name;
    };
    const Header headers[] = {
        {0x40, 0x80, 64, "peerkey"}, {0x50, 0, 0, "connect"},   {0x14, 0, 0, "disconnect"},
        {0x08, 0, 0, "reset"},       {0x00, 0, 0, "heartbeat"}, {0x20, 0, 5, "ack"},
        {0x44, 0, 3, "data"},        {0x60, 0, 3, "ack+data"},  {0x00, 0, 3, "unconnected"},
        {0x04, 0, 3, "invalid"},     {0x40, 0x80, 63, "data"},
    };
    for (const auto& h : headers) {
        EXPECT_STREQ(rt_packet_kind_name(rt_packet_kind(h.flags, h.channel, h.length)), h.name)
            << std::hex << int(h.flags) << " " << int(h.channel) << " " << h.length;
    }
    EXPECT_STREQ(rt_packet_kind_name(10), "?");

    struct Payload {
        Bytes bytes;
        const char* name;
    };
    // Once the magic matches, the total size picks the kind: 4, 8, 12 and 112 bytes have names,
    // and a size such as 5 is unknown-internal. A payload too short to hold the magic is app data.
    const Payload payloads[] = {
        {kMagic, "p2p-complete"},
        {cat(kMagic, {0}), "p2p-unknown-internal"},
        {{0xEF, 0xF0, 0xCD, 0xAB}, "app"},
        {{}, "app"},
        {{0xAB, 0xCD, 0xF0}, "app"},
        {cat(kMagic, Bytes(4, 0)), "p2p-broadcast-flag"},
        {cat(kMagic, Bytes(8, 0)), "p2p-peer-disconnect"},
        {cat(kMagic, Bytes(108, 0)), "p2p-peer-record"},
    };
    for (const auto& p : payloads) {
        EXPECT_STREQ(p2p_payload_kind_name(p2p_payload_kind(p.bytes)), p.name) << p.bytes.size();
    }
    EXPECT_STREQ(p2p_payload_kind_name(6), "?");
}

// Flag bits add up to the delivery value: 0x80 gives 1, 0x10 gives 2 and 0x40 gives 4, so 0xD0
// gives 1 + 2 + 4 = 7. Flag 0x20 alone adds nothing.
TEST(ConsoleWireCodec, MapsEngineSendFlagsToDelivery) {
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0x50, 6}, {0x80, 1}, {0x20, 0}, {0x40, 4}, {0x10, 2}, {0xD0, 7}, {0x00, 0}};
    for (const auto& [flags, delivery] : cases) {
        EXPECT_EQ(rt_delivery_for_send_flags(flags), delivery) << std::hex << int(flags);
    }
}

// The payload is one flags byte and then the sequence, little-endian. Parsing takes the first five
// bytes and ignores what follows, here 0xFF.
TEST(ConsoleWireCodec, AckPayloadRoundTripsAndNeedsFiveBytes) {
    const Bytes body = build_ack_payload({0x44, 0x01020304});
    EXPECT_EQ(body, (Bytes{0x44, 4, 3, 2, 1}));
    const auto ack = parse_ack_payload(cat(body, {0xFF}));
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->flags, 0x44);
    EXPECT_EQ(ack->sequence, 0x01020304u);
    EXPECT_FALSE(parse_ack_payload(Bytes{0x44, 4, 3, 2}));
}

// The broadcast value goes out as a 32-bit word, and the disconnect carries the peer number and
// four zero bytes, 12 bytes in all. Unlike the ack, the disconnect must have its exact size, so
// one extra byte makes the parse fail, as does a changed byte in the magic.
TEST(ConsoleWireCodec, ShortControlRecords) {
    EXPECT_EQ(build_p2p_complete(), kMagic);
    EXPECT_EQ(build_p2p_broadcast_flag(0x7A), cat(kMagic, {0x7A, 0, 0, 0}));
    const Bytes disconnect = build_p2p_peer_disconnect(0x01020304);
    EXPECT_EQ(disconnect, cat(kMagic, {4, 3, 2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(parse_p2p_peer_disconnect(disconnect), std::optional<std::uint32_t>(0x01020304));
    EXPECT_FALSE(parse_p2p_peer_disconnect(cat(disconnect, {0})));
    Bytes wrong_magic = disconnect;
    wrong_magic[3] = 0xEE;
    EXPECT_FALSE(parse_p2p_peer_disconnect(wrong_magic));
}

// The 112 bytes are the magic at 0, two 16-byte addresses at 4 and 20, two 16-bit ports at 36 and
// 38, the slot at 40, the self and you flags at 44 and 45, and a 64-byte block at 48. A shorter
// address is padded with zeros.
TEST(ConsoleWireCodec, PeerRecordLayout) {
    RtPeerRecord record;
    record.address_a = "192.168.1.10";
    record.address_b = "0123456789abcdefXYZ";  // cut to 16, no terminator
    record.port_a = 0x1234;
    record.port_b = 0xABCD;
    record.slot = 3;
    record.self = true;
    // Marks the first and last byte of the block, so a shifted or shortened copy shows at offset
    // 48 or 111.
    record.block[0] = 0x55;
    record.block[63] = 0x66;
    const Bytes bytes = build_p2p_peer_record(record);
    ASSERT_EQ(bytes.size(), 112u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), kMagic);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 16), "192.168.1.10");
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.begin() + 20), Bytes(4, 0));
    EXPECT_EQ(std::string(bytes.begin() + 20, bytes.begin() + 36), "0123456789abcdef");
    EXPECT_EQ(Bytes(bytes.begin() + 36, bytes.begin() + 48),
              (Bytes{0x34, 0x12, 0xCD, 0xAB, 3, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(bytes[48], 0x55);
    EXPECT_EQ(bytes[111], 0x66);

    const auto parsed = parse_p2p_peer_record(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->address_a, "192.168.1.10");
    // A full 16-byte field has no zero to stop at. A parser that read on would take the next byte,
    // 0x34 from the first port, as the character 4.
    EXPECT_EQ(parsed->address_b, "0123456789abcdef");
    EXPECT_EQ(parsed->port_a, 0x1234);
    EXPECT_EQ(parsed->port_b, 0xABCD);
    EXPECT_EQ(parsed->slot, 3u);
    EXPECT_TRUE(parsed->self);
    EXPECT_FALSE(parsed->you);
    EXPECT_EQ(parsed->block, record.block);

    // Byte 45 is the you flag, and 7 counts as set just as 1 does.
    Bytes any_nonzero = bytes;
    any_nonzero[45] = 7;
    EXPECT_TRUE(parse_p2p_peer_record(any_nonzero)->you);
    EXPECT_FALSE(parse_p2p_peer_record(Bytes(bytes.begin(), bytes.end() - 1)));
    EXPECT_FALSE(parse_p2p_peer_record(cat(bytes, {0})));
    Bytes wrong_magic = bytes;
    wrong_magic[0] = 0xAC;
    EXPECT_FALSE(parse_p2p_peer_record(wrong_magic));
}

// Sizes are those of the body, without the class and type bytes. Named types such as
// PacketFragment have no fixed size either, so a missing size does not mean that the type is
// unknown.
TEST(ConsoleWireCodec, SystemMessageSizesAndNames) {
    struct Case {
        unsigned int type;
        std::optional<std::size_t> size;
        const char* name;
    };
    const Case cases[] = {
        {0, 16, "ServerVersion"},
        {1, 8, "Ping"},
        {2, std::nullopt, "PacketFragment"},
        {3, std::nullopt, "FieldUpdate"},
        {4, std::nullopt, "NetObjectFullUpdate"},
        {5, 1, "DataStreamEnd"},
        {6, std::nullopt, "hne?"},
        {8, std::nullopt, "hne?"},
        {9, 8, "AcceptClient"},
        {13, 2, "ReleaseOwnership"},
        {14, std::nullopt, "DataStreamUpdate"},
        {15, 36, "ClientUpdate"},
        {16, 72, "ClientConnects"},
        {17, std::nullopt, "hne?"},
        {18, 1, "ClientLeaves"},
        {22, 16, "UpdateClientStatus"},
        {24, 28, "StreamMediaClientInfo"},
        {25, std::nullopt, "hne?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hne_system_message_size(c.type), c.size) << c.type;
        EXPECT_STREQ(hne_system_message_name(c.type), c.name) << c.type;
    }
    // 0x110 gives the size of type 16 (0x10), so the bit above the low byte is ignored.
    EXPECT_EQ(hne_system_message_size(0x110), std::optional<std::size_t>(72));
}

// A whole message is class, type and body. The body builders leave out the first two bytes, so
// their results match the fixed sizes of the system messages, such as 8 for AcceptClient and 72
// for ClientConnects.
TEST(ConsoleWireCodec, MessageBodies) {
    EXPECT_EQ(build_hne_message(2, 7, Bytes{1, 2}), (Bytes{2, 7, 1, 2}));
    EXPECT_EQ(build_accept_client_body(0x01020304, 0x0506, 0x0708),
              (Bytes{4, 3, 2, 1, 6, 5, 8, 7}));
    EXPECT_EQ(build_arbitrate_join_body(0x04030201), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(build_client_status_body({{4, 1, 9, 8}, {0, 0x11223344, 5}}),
              (Bytes{4, 1, 9, 8, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 5, 0, 0, 0}));

    ClientConnects connects;
    connects.client_index = 2;
    // Written little-endian, the value goes out as C0 A8 01 0A. The client index sits at byte 1
    // and the block starts at byte 8, so its element 5 lands at 13.
    connects.address = 0x0A01A8C0;  // 192.168.1.10, first octet first
    connects.block[5] = 0x99;
    const Bytes body = build_client_connects_body(connects);
    ASSERT_EQ(body.size(), 72u);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 8), (Bytes{0, 2, 192, 168, 1, 10, 0, 0}));
    EXPECT_EQ(body[13], 0x99);
    const auto parsed = parse_client_connects(body);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->client_index, 2);
    EXPECT_EQ(parsed->address, 0x0A01A8C0u);
    EXPECT_EQ(parsed->block, connects.block);
    EXPECT_FALSE(parse_client_connects(Bytes(71, 0)));
}

// The status body is four single bytes and three 32-bit words, 16 bytes in all, and building it
// again from the parsed form gives the same bytes. The join takes its first four bytes and ignores
// a fifth.
TEST(ConsoleWireCodec, StatusBodiesParseAtTheirMinimumAndRefuseOneByteLess) {
    const Bytes status{4, 1, 9, 8, 0xAA, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 5, 0, 0, 0};
    const auto parsed = parse_update_client_status(status);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->bytes, (std::array<std::uint8_t, 4>{4, 1, 9, 8}));
    EXPECT_EQ(parsed->words, (std::array<std::uint32_t, 3>{0xAA, 0x11223344, 5}));
    EXPECT_EQ(build_client_status_body(*parsed), status);
    EXPECT_FALSE(parse_update_client_status(Bytes(status.begin(), status.end() - 1)));

    const auto join = parse_arbitrate_join(Bytes{3, 2, 7, 9, 0xEE});
    ASSERT_TRUE(join);
    EXPECT_EQ(join->bytes, (std::array<std::uint8_t, 4>{3, 2, 7, 9}));
    EXPECT_FALSE(parse_arbitrate_join(Bytes{3, 2, 7}));
}

// The 16-bit fields start at byte 8, so body[16] is the low byte of the fifth one (8 + 2 * 4). The
// name starts at 22 and its 14 bytes end exactly at the body's size of 36, so a full name has no
// terminator.
TEST(ConsoleWireCodec, ClientUpdateNameStopsAtZeroOrFourteen) {
    Bytes body(36, 0);
    body[0] = 3;
    body[8] = 0x34;
    body[9] = 0x12;
    body[16] = 0xFF;
    const std::string long_name = "ABCDEFGHIJKLMN";  // exactly 14, no terminator in the body
    std::copy(long_name.begin(), long_name.end(), body.begin() + 22);
    auto update = parse_client_update(body);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->client_index, 3);
    EXPECT_EQ(update->fields, (std::array<std::uint16_t, 5>{0x1234, 0, 0, 0, 0xFF}));
    EXPECT_EQ(update->name, long_name);
    // Byte 25 is the fourth character of the name; the letters after it are still in the body but
    // no longer count.
    body[25] = 0;
    EXPECT_EQ(parse_client_update(body)->name, "ABC");
    EXPECT_FALSE(parse_client_update(Bytes(35, 0)));
}

// A message has no general length field, so its size comes from the fixed sizes, a fragment's own
// length or the caller's function. If none gives a size, or too few bytes remain, the rest becomes
// the last body and complete is false. A single leftover byte cannot hold class and type, so it
// makes no message but also clears complete.
TEST(ConsoleWireCodec, SplitsMessagesByFixedSizesFragmentsAndTheCallersSize) {
    // The first body byte says how many bytes follow it, so 1, 0x10 is a body of 2. The check for
    // an empty body must come before that byte is read.
    const HneSizeFunction class2_size = [](const HneMessageView& m) -> std::optional<std::size_t> {
        if (m.message_class == 2 && !m.body.empty()) {
            return 1 + static_cast<std::size_t>(m.body[0]);
        }
        return std::nullopt;
    };
    // The offset counts from the start of the payload to the body: in 0, 5, 0xAA, 0, 18, 0xBB the
    // second message starts at 3 and its body at 5.
    struct Expected {
        std::uint8_t message_class, type;
        std::size_t offset, length;
    };
    struct Case {
        const char* what;
        Bytes payload;
        bool use_size;
        std::vector<Expected> messages;
        bool complete;
    };
    Bytes fragment{0, 2, 7, 9, 3, 0};  // fragment length 3 at body +2
    // The body of 23 is 20 bytes plus the stated 3. With class and type the fragment takes 25
    // bytes, so the body of the message after it starts at 27.
    fragment.resize(2 + 23, 0xEE);
    const Case cases[] = {
        {"two fixed messages",
         {0, 5, 0xAA, 0, 18, 0xBB},
         false,
         {{0, 5, 2, 1}, {0, 18, 5, 1}},
         true},
        {"a fragment measures itself",
         cat(fragment, {0, 5, 1}),
         false,
         {{0, 2, 2, 23}, {0, 5, 27, 1}},
         true},
        {"a stray byte at the end", {0, 5, 0xAA, 0}, false, {{0, 5, 2, 1}}, false},
        {"class 2 without a size function",
         {0, 5, 1, 2, 9, 1, 2},
         false,
         {{0, 5, 2, 1}, {2, 9, 5, 2}},
         false},
        {"class 2 measured by the caller",
         {2, 9, 1, 0x10, 0, 5, 1},
         true,
         {{2, 9, 2, 2}, {0, 5, 6, 1}},
         true},
        {"a fixed size longer than the rest", {0, 1, 1, 2, 3}, false, {{0, 1, 2, 3}}, false},
        {"an empty payload", {}, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto split = split_hne_messages(c.payload, c.use_size ? class2_size : nullptr);
        EXPECT_EQ(split.complete, c.complete);
        ASSERT_EQ(split.messages.size(), c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(split.messages[i].message_class, c.messages[i].message_class);
            EXPECT_EQ(split.messages[i].type, c.messages[i].type);
            EXPECT_EQ(split.messages[i].body_offset, c.messages[i].offset);
            EXPECT_EQ(split.messages[i].body_length, c.messages[i].length);
        }
    }
}

// The length is printed in decimal, while flags, channel, connection and sequence are in hex.
// Message bytes that cannot be split further are shown as hex with a closing note, and an ack too
// short to parse just loses its acks part.
TEST(ConsoleWireCodec, DissectsDatagramsIntoOneLine) {
    RtPeerRecord record;
    record.address_a = "10.0.0.2";
    record.address_b = "1.2.3.4";
    record.port_a = 3658;
    record.port_b = 4000;
    // A slot with all bits set prints as peer=-1 in a peer record, while a disconnect prints its
    // number unsigned, 4294967294 for 0xFFFFFFFE.
    record.slot = 0xFFFFFFFF;
    record.self = true;
    record.you = true;
    // Puts the payload behind a fixed header and derives the length from it, since parse_rt_header
    // refuses a datagram whose length does not match.
    const auto data = [](const Bytes& payload) {
        return cat(header_bytes(0x47, 1, static_cast<std::uint16_t>(payload.size()), 0xABCDEF01, 9),
                   payload);
    };
    struct Case {
        const char* what;
        Bytes datagram;
        std::string line;
    };
    const Case cases[] = {
        {"too short", Bytes(11, 0), "not-rt len=11"},
        {"a connect", header_bytes(0x40, 0, 0, 0x12, 0x34),
         "rt connect flags=40 ch=00 len=0 conn=00000012 seq=00000034"},
        {"encrypted", cat(header_bytes(0xC0, 0, 4, 1, 2), Bytes(8, 0)),
         "rt data flags=c0 ch=00 len=4 conn=00000001 seq=00000002 encrypted"},
        {"an ack", cat(header_bytes(0x20, 0, 5, 7, 0), {0x44, 0x78, 0x56, 0x34, 0x12}),
         "rt ack flags=20 ch=00 len=5 conn=00000007 seq=00000000 acks{flags=44 seq=12345678}"},
        {"a short ack", cat(header_bytes(0x20, 0, 2, 7, 0), {0x44, 0x78}),
         "rt ack flags=20 ch=00 len=2 conn=00000007 seq=00000000"},
        {"complete", data(kMagic),
         "rt data flags=47 ch=01 len=4 conn=abcdef01 seq=00000009 p2p-complete"},
        {"broadcast flag", data(build_p2p_broadcast_flag(200)),
         "rt data flags=47 ch=01 len=8 conn=abcdef01 seq=00000009 p2p-broadcast-flag value=200"},
        {"peer disconnect", data(build_p2p_peer_disconnect(0xFFFFFFFE)),
         "rt data flags=47 ch=01 len=12 conn=abcdef01 seq=00000009 p2p-peer-disconnect "
         "peer=4294967294"},
        {"peer record", data(build_p2p_peer_record(record)),
         "rt data flags=47 ch=01 len=112 conn=abcdef01 seq=00000009 p2p-peer-record peer=-1 "
         "int=10.0.0.2:3658 ext=1.2.3.4:4000 sender you"},
        {"unknown internal", data(cat(kMagic, {1})),
         "rt data flags=47 ch=01 len=5 conn=abcdef01 seq=00000009 p2p-unknown-internal"},
        {"a ping", data({0, 1, 1, 2, 3, 4, 5, 6, 7, 8}),
         "rt data flags=47 ch=01 len=10 conn=abcdef01 seq=00000009 app [0,1 Ping "
         "0102030405060708]"},
        {"a stray byte", data({0, 5, 0xAA, 9}),
         "rt data flags=47 ch=01 len=4 conn=abcdef01 seq=00000009 app [0,5 DataStreamEnd aa] "
         "(rest undecoded)"},
        {"an unused system type", data({0, 7, 2, 9, 1, 2}),
         "rt data flags=47 ch=01 len=6 conn=abcdef01 seq=00000009 app [0,7 hne? 02090102] "
         "(rest undecoded)"},
        {"class 2 without a size function", data({2, 9, 1, 2}),
         "rt data flags=47 ch=01 len=4 conn=abcdef01 seq=00000009 app [2,9 game 0102] "
         "(rest undecoded)"},
        {"class 3 without a size function", data({3, 1}),
         "rt data flags=47 ch=01 len=2 conn=abcdef01 seq=00000009 app [3,1 hcom ] "
         "(rest undecoded)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dissect_datagram(c.datagram, nullptr), c.line) << c.what;
    }
    // Gives class 4 a body of one byte, so the message ends after 0xCC and the next one is found
    // at 0, 5. Without that size the remaining bytes would all belong to the class 4 body.
    const HneSizeFunction none_for_class4 = [](const HneMessageView& m) {
        return m.message_class == 4 ? std::optional<std::size_t>(1) : std::nullopt;
    };
    EXPECT_EQ(dissect_datagram(data({4, 2, 0xCC, 0, 5, 0xDD}), none_for_class4),
              "rt data flags=47 ch=01 len=6 conn=abcdef01 seq=00000009 app [4,2 class cc] "
              "[0,5 DataStreamEnd dd]");
}

// A failed read returns 0, sets the error and leaves the position: the second u32 needs four
// bytes, finds two and stays at 4. The error does not block later reads, so the u16 still gets
// 0x0605. Since 0 can also be real data, a caller has to check error() to tell them apart.
TEST(ConsoleWireCodec, HexStringAndReaderBounds) {
    EXPECT_EQ(hex_string(Bytes{0x00, 0x0F, 0xA5, 0xFF}), "000fa5ff");
    EXPECT_EQ(hex_string({}), "");
    const Bytes bytes{1, 2, 3, 4, 5, 6};
    LeSpanReader reader(bytes);
    EXPECT_EQ(reader.u32(), 0x04030201u);
    EXPECT_EQ(reader.u32(), 0u);
    EXPECT_TRUE(reader.error());
    EXPECT_EQ(reader.position(), 4u);
    EXPECT_EQ(reader.u16(), 0x0605);
    EXPECT_EQ(reader.u8(), 0);
}

}  // namespace
}  // namespace tovik::lan
