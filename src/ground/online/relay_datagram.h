#pragma once
// The datagrams spoken with the lobby server's relay, which forwards game
// datagrams between clients that cannot reach each other directly. Every
// datagram starts with "TRL1", a kind byte, a zero byte and a u16 code
// (little-endian); the body depends on the kind. Relayed clients are known by
// virtual IPv4 addresses inside 198.18.0.0/15. Also the relay records that
// arrive over the lobby connection (the ticket and the peers).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::online {

enum class RelayKind : std::uint8_t {
    register_ticket = 1,  // client to relay: token
    registered = 2,       // relay to client: the registered virtual address
    send = 3,             // client to relay: token, destination, payload
    deliver = 4,          // relay to client: source, payload
    refused = 5,          // relay to client: the code says why
};

inline constexpr std::size_t kRelayHeaderSize = 8;
inline constexpr std::size_t kRelayMaxPayload = 1400;
inline constexpr std::size_t kRelayTokenSize = 16;

using RelayToken = std::array<unsigned char, kRelayTokenSize>;

struct RelayDatagram {
    std::uint8_t kind = 0;
    std::uint16_t code = 0;
    RelayToken token{};
    std::uint32_t address = 0;  // host order: destination, source or own address by kind
    std::vector<unsigned char> payload{};

    friend bool operator==(const RelayDatagram&, const RelayDatagram&) = default;
};

// The header and the body of the kind; a kind outside 1..5, and kind 5, give
// the header alone. A payload above 1400 bytes is written as given (the
// reader refuses it); senders check the limit first.
std::vector<unsigned char> encode_relay_datagram(const RelayDatagram& datagram);

// No value for anything but a well-formed relay datagram: the magic byte for
// byte, a kind of 1..5 with its exact or least size, a payload of at most
// 1400 bytes. Byte 5 is not judged.
std::optional<RelayDatagram> decode_relay_datagram(std::span<const unsigned char> bytes);

// Inside 198.18.0.0/15 (198.18.0.0 to 198.19.255.255).
bool is_virtual_address(std::uint32_t address);

// Four decimal parts, most significant byte first, no leading zeros.
std::string ipv4_text(std::uint32_t address);

// The relay ticket the lobby server hands out: relay port (not 0), own
// virtual address (inside the range), token (string16 of exactly 16 bytes).
struct RelayTicketRecord {
    std::uint16_t port = 0;
    std::uint32_t virtual_address = 0;
    RelayToken token{};
};
std::optional<RelayTicketRecord> parse_relay_ticket(std::span<const unsigned char> payload);

// One relayed peer: id (not 0), its virtual address (inside the range), port (not 0).
struct RelayPeerRecord {
    std::uint32_t peer_id = 0;
    std::uint32_t virtual_address = 0;
    std::uint16_t port = 0;
};
std::optional<RelayPeerRecord> parse_relay_peer(std::span<const unsigned char> payload);

}  // namespace tovik::online
