// Relay datagrams: the bytes of each kind, the sizes and limits the reader
// enforces, address text and the relay records of the lobby connection.

#include "relay_datagram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik::online {
namespace {

using Bytes = std::vector<unsigned char>;

// The eight bytes in front of each datagram: magic, kind, a zero byte and the code, low byte
// first. Code 0x0203 ends as 03 02.
Bytes header(std::uint8_t kind, std::uint16_t code = 0) {
    return {'T',
            'R',
            'L',
            '1',
            kind,
            0,
            static_cast<unsigned char>(code),
            static_cast<unsigned char>(code >> 8)};
}

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Consecutive values make a shifted or reordered token visible: 0xA0 gives A0 to AF over its 16
// bytes.
RelayToken token_of(unsigned char first) {
    RelayToken t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = static_cast<unsigned char>(first + i);
    }
    return t;
}

Bytes token_bytes(unsigned char first) {
    const RelayToken t = token_of(first);
    return Bytes(t.begin(), t.end());
}

const Bytes kToken = token_bytes(0xA0);
// 198.18.0.7 little-endian.
const Bytes kAddress = {7, 0, 0x12, 0xC6};

TEST(RelayDatagram, EachKindIsWrittenByteForByte) {
    struct Case {
        RelayDatagram datagram;
        Bytes bytes;
    };
    // Only the fields that belong to a kind are written: the address and payload set for kind 1
    // and the payload set for kind 5 must not appear. Kind 9 gets a bare header. Addresses go low
    // byte first, so 0xC6120007 becomes 07 00 12 C6.
    const std::vector<Case> cases = {
        {{.kind = 1, .token = token_of(0xA0), .address = 0xC6120007u, .payload = {1}},
         cat(header(1), kToken)},
        {{.kind = 2, .address = 0xC6120007u}, cat(header(2), kAddress)},
        {{.kind = 3, .token = token_of(0xA0), .address = 0xC6120007u, .payload = {'h', 'i'}},
         cat(cat(cat(header(3), kToken), kAddress), {'h', 'i'})},
        {{.kind = 4, .address = 0xC6120007u, .payload = {'y', 'o'}},
         cat(cat(header(4), kAddress), {'y', 'o'})},
        {{.kind = 5, .code = 0x0203, .payload = {9}}, header(5, 0x0203)},
        {{.kind = 9, .code = 1, .address = 5}, header(9, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode_relay_datagram(c.datagram), c.bytes) << int(c.datagram.kind);
    }
}

TEST(RelayDatagram, ReaderKeepsToSizesAndLimits) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<RelayDatagram> expected;
    };
    // Kinds 1, 2 and 5 have one exact size: 24, 12 and 8 bytes. Kinds 3 and 4 carry up to 1400
    // payload bytes after 28 and 12 fixed ones, so 1428 and 1412 pass while one byte more is
    // refused. A send of exactly 28 bytes is valid with an empty payload. The code is kept for
    // kind 1 too, and byte 5 may hold anything.
    const std::vector<Case> cases = {
        {"register", cat(header(1, 4), kToken),
         RelayDatagram{.kind = 1, .code = 4, .token = token_of(0xA0)}},
        {"register of 25 bytes", cat(cat(header(1), kToken), {0}), std::nullopt},
        {"registered", cat(header(2), kAddress), RelayDatagram{.kind = 2, .address = 0xC6120007u}},
        {"registered of 11 bytes", cat(header(2), {7, 0, 0x12}), std::nullopt},
        {"send of 28 bytes has an empty payload", cat(cat(header(3), kToken), kAddress),
         RelayDatagram{.kind = 3, .token = token_of(0xA0), .address = 0xC6120007u}},
        {"send of 27 bytes", cat(cat(header(3), kToken), {7, 0, 0x12}), std::nullopt},
        {"send of 1428 bytes", cat(cat(cat(header(3), kToken), kAddress), Bytes(1400, 0x55)),
         RelayDatagram{.kind = 3,
                       .token = token_of(0xA0),
                       .address = 0xC6120007u,
                       .payload = Bytes(1400, 0x55)}},
        {"send of 1429 bytes", cat(cat(cat(header(3), kToken), kAddress), Bytes(1401, 0x55)),
         std::nullopt},
        {"deliver of 1412 bytes", cat(cat(header(4), kAddress), Bytes(1400, 0x66)),
         RelayDatagram{.kind = 4, .address = 0xC6120007u, .payload = Bytes(1400, 0x66)}},
        {"deliver of 1413 bytes", cat(cat(header(4), kAddress), Bytes(1401, 0x66)), std::nullopt},
        {"deliver of 11 bytes", cat(header(4), {7, 0, 0x12}), std::nullopt},
        {"refused carries its code", header(5, 0x0102), RelayDatagram{.kind = 5, .code = 0x0102}},
        {"refused of 9 bytes", cat(header(5), {0}), std::nullopt},
        {"kind 0", header(0), std::nullopt},
        {"kind 6", header(6), std::nullopt},
        {"7 bytes", Bytes{'T', 'R', 'L', '1', 5, 0, 0}, std::nullopt},
        {"magic in lower case", Bytes{'t', 'r', 'l', '1', 5, 0, 0, 0}, std::nullopt},
        {"another magic", Bytes{'T', 'R', 'L', '2', 5, 0, 0, 0}, std::nullopt},
        {"byte 5 is not judged", Bytes{'T', 'R', 'L', '1', 5, 0xEE, 1, 0},
         RelayDatagram{.kind = 5, .code = 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_relay_datagram(c.bytes), c.expected) << c.what;
    }
}

TEST(RelayDatagram, VirtualAddressesAndTheirText) {
    EXPECT_EQ(ipv4_text(0xC6120000u), "198.18.0.0");
    // The first number of the text is the highest byte of the value, the reverse of the order in
    // the datagram.
    EXPECT_EQ(ipv4_text(0x0A00FF01u), "10.0.255.1");
    EXPECT_TRUE(is_virtual_address(0xC6120000u));
    EXPECT_TRUE(is_virtual_address(0xC613FFFFu));   // 198.19.255.255
    EXPECT_FALSE(is_virtual_address(0xC6140001u));  // 198.20.0.1
    EXPECT_FALSE(is_virtual_address(0xC611FFFFu));  // 198.17.255.255
}

TEST(RelayRecords, TicketAndPeerKeepTheirValueRules) {
    // The port comes first, low byte first, so 40 9C is 0x9C40 = 40000. The address follows, then
    // a 16-bit token length and the token.
    const Bytes good_ticket = cat(cat(Bytes{0x40, 0x9C}, kAddress), cat(Bytes{16, 0}, kToken));
    const auto ticket = parse_relay_ticket(good_ticket);
    ASSERT_TRUE(ticket);
    EXPECT_EQ(ticket->port, 40000);
    EXPECT_EQ(ticket->virtual_address, 0xC6120007u);
    EXPECT_EQ(ticket->token, token_of(0xA0));
    const std::vector<std::pair<const char*, Bytes>> bad_tickets = {
        {"port 0", cat(cat(Bytes{0, 0}, kAddress), cat(Bytes{16, 0}, kToken))},
        {"address outside the range",
         cat(Bytes{0x40, 0x9C, 1, 0, 0, 10}, cat(Bytes{16, 0}, kToken))},
        {"token of 15 bytes",
         cat(cat(Bytes{0x40, 0x9C}, kAddress), cat(Bytes{15, 0}, Bytes(15, 1)))},
        {"cut short", Bytes(good_ticket.begin(), good_ticket.end() - 1)},
    };
    for (const auto& [what, bytes] : bad_tickets) {
        EXPECT_FALSE(parse_relay_ticket(bytes)) << what;
    }

    // The id takes four bytes, then the address and the port: 45 B9 is 0xB945 = 47429.
    const Bytes good_peer = cat(cat(Bytes{5, 0, 0, 0}, kAddress), Bytes{0x45, 0xB9});
    const auto peer = parse_relay_peer(good_peer);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->peer_id, 5u);
    EXPECT_EQ(peer->virtual_address, 0xC6120007u);
    EXPECT_EQ(peer->port, 47429);
    // Each record below changes one thing in the good one: id 0, port 0, an address outside the
    // virtual range, and a missing last byte. Any of these refuses the peer.
    EXPECT_FALSE(parse_relay_peer(cat(cat(Bytes{0, 0, 0, 0}, kAddress), Bytes{0x45, 0xB9})));
    EXPECT_FALSE(parse_relay_peer(cat(cat(Bytes{5, 0, 0, 0}, kAddress), Bytes{0, 0})));
    EXPECT_FALSE(parse_relay_peer(cat(Bytes{5, 0, 0, 0, 1, 0, 0, 10}, Bytes{0x45, 0xB9})));
    EXPECT_FALSE(parse_relay_peer(Bytes(good_peer.begin(), good_peer.end() - 1)));
}

}  // namespace
}  // namespace tovik::online
