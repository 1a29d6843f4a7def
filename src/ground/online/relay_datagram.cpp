/*
 * Packs and unpacks the relay's datagrams and parses the two relay records of the lobby
 * connection. A shared header names the kind, and the kind selects the body. The decoder uses
 * fixed offsets that follow from the encoder's order of writes, so the two must change together.
 * The lobby records go through ByteReader instead and are judged once after the last field.
 */
#include "relay_datagram.h"

#include "online_fields.h"

#include <algorithm>

namespace tovik::online {
namespace {

constexpr unsigned char kRelayMagic[4] = {'T', 'R', 'L', '1'};

// The caller must have checked that four bytes exist at this offset. The casts come before the
// shifts because a byte promoted to int and shifted by 24 could reach the sign bit.
std::uint32_t read_u32_at(std::span<const unsigned char> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

void copy_token(std::span<const unsigned char> bytes, std::size_t at, RelayToken& token) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kRelayTokenSize, token.begin());
}

// The payload from `at` on, when it is within the limit.
bool take_payload(std::span<const unsigned char> bytes, std::size_t at, RelayDatagram& out) {
    // Both callers have checked that the size is at least the offset, so the subtraction cannot
    // wrap. Equal values give an empty payload.
    if (bytes.size() - at > kRelayMaxPayload) {
        return false;
    }
    out.payload.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return true;
}

}  // namespace

std::vector<unsigned char> encode_relay_datagram(const RelayDatagram& datagram) {
    std::vector<unsigned char> out(std::begin(kRelayMagic), std::end(kRelayMagic));
    ByteWriter w(out);
    w.write_u8(datagram.kind);
    w.write_u8(0);
    w.write_u16(datagram.code);
    // A kind without an enumerator is still a valid value of the enum, whose underlying type is
    // fixed, and ends in the default branch.
    switch (static_cast<RelayKind>(datagram.kind)) {
        case RelayKind::register_ticket:
            out.insert(out.end(), datagram.token.begin(), datagram.token.end());
            break;
        case RelayKind::registered:
            w.write_u32(datagram.address);
            break;
        case RelayKind::send:
            out.insert(out.end(), datagram.token.begin(), datagram.token.end());
            w.write_u32(datagram.address);
            out.insert(out.end(), datagram.payload.begin(), datagram.payload.end());
            break;
        case RelayKind::deliver:
            w.write_u32(datagram.address);
            out.insert(out.end(), datagram.payload.begin(), datagram.payload.end());
            break;
        default:
            break;
    }
    return out;
}

std::optional<RelayDatagram> decode_relay_datagram(std::span<const unsigned char> bytes) {
    if (bytes.size() < kRelayHeaderSize ||
        !std::equal(std::begin(kRelayMagic), std::end(kRelayMagic), bytes.begin())) {
        return std::nullopt;
    }
    RelayDatagram out;
    out.kind = bytes[4];
    out.code = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
    const std::size_t size = bytes.size();
    switch (static_cast<RelayKind>(out.kind)) {
        case RelayKind::register_ticket:
            // 8 header bytes and a 16-byte token, with nothing after them.
            if (size != 24) {
                return std::nullopt;
            }
            copy_token(bytes, 8, out.token);
            return out;
        case RelayKind::registered:
            if (size != 12) {
                return std::nullopt;
            }
            out.address = read_u32_at(bytes, 8);
            return out;
        case RelayKind::send:
            // 8 header bytes, a 16-byte token and a 4-byte address come before the payload, which
            // may be empty.
            if (size < 28) {
                return std::nullopt;
            }
            copy_token(bytes, 8, out.token);
            out.address = read_u32_at(bytes, 24);
            // The condition runs first and fills the payload before the record is moved into the
            // result.
            return take_payload(bytes, 28, out) ? std::optional(std::move(out)) : std::nullopt;
        case RelayKind::deliver:
            if (size < 12) {
                return std::nullopt;
            }
            out.address = read_u32_at(bytes, 8);
            return take_payload(bytes, 12, out) ? std::optional(std::move(out)) : std::nullopt;
        case RelayKind::refused:
            if (size != 8) {
                return std::nullopt;
            }
            return out;
    }
    // Reached by kind 0 and by kinds 6 to 255.
    return std::nullopt;
}

bool is_virtual_address(std::uint32_t address) {
    // The mask keeps the top 15 bits. 198.18 is 0xC612 and 198.19 is 0xC613, and they differ only
    // in the lowest bit of that half, which the mask clears.
    return (address & 0xFFFE0000u) == 0xC6120000u;
}

std::string ipv4_text(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<RelayTicketRecord> parse_relay_ticket(std::span<const unsigned char> payload) {
    ByteReader r(payload);
    RelayTicketRecord record;
    record.port = r.read_u16();
    record.virtual_address = r.read_u32();
    const std::string token = r.read_string16();
    // Bytes left over after the token are accepted, since at_end is not asked.
    if (!r.ok() || record.port == 0 || !is_virtual_address(record.virtual_address) ||
        token.size() != kRelayTokenSize) {
        return std::nullopt;
    }
    // Fits exactly, because the token's size was checked above.
    std::copy(token.begin(), token.end(), record.token.begin());
    return record;
}

std::optional<RelayPeerRecord> parse_relay_peer(std::span<const unsigned char> payload) {
    ByteReader r(payload);
    RelayPeerRecord record;
    record.peer_id = r.read_u32();
    record.virtual_address = r.read_u32();
    record.port = r.read_u16();
    // The port is the last field here but the first in the ticket.
    if (!r.ok() || record.peer_id == 0 || !is_virtual_address(record.virtual_address) ||
        record.port == 0) {
        return std::nullopt;
    }
    return record;
}

}  // namespace tovik::online
