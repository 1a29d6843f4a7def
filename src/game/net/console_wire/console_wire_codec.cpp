/*
 * Turns the console game's LAN datagrams into structs and back, and prints one as a log line. On
 * input parse_rt_header yields a payload view, which is sorted by first word and size into a mesh
 * control record or a run of engine messages for split_hne_messages to cut up. Builders and
 * parsers share no state and agree only through fixed byte offsets and the system message table,
 * so a layout change has to be made on both sides. Lengths are compared before the raw
 * little-endian readers run, because those readers check nothing.
 */
#include "console_wire_codec.h"

#include "binary_writer.h"

#include <algorithm>
#include <cstdio>

namespace tovik::lan {
namespace {

// The caller guarantees that at + 3 lies inside the span. Each byte is widened to 32 bits before
// its shift, since a plain byte promotes to signed int and a top byte of 0x80 or more would reach
// the sign bit. The bytes 78 56 34 12 read as 0x12345678.
std::uint32_t read_le32(std::span<const unsigned char> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t read_le16(std::span<const unsigned char> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

bool has_magic(std::span<const unsigned char> payload) {
    return payload.size() >= 4 && read_le32(payload, 0) == kP2pMagic;
}

// The size must be at least 4, because the final resize would otherwise cut into the magic. Bytes
// after the magic start as zero, so builders can leave reserved ones and the tails of short texts
// alone.
std::vector<unsigned char> magic_record(std::size_t size) {
    std::vector<unsigned char> out;
    out.reserve(size);
    append_u32(out, kP2pMagic);
    out.resize(size, 0);
    return out;
}

// Text beyond 16 characters is cut, and a text of exactly 16 leaves no zero byte in the field,
// which take_text accepts by stopping at the width. Shorter texts rely on the field being zero
// already, as magic_record leaves it.
void put_text(std::vector<unsigned char>& out, std::size_t at, const std::string& text) {
    const std::size_t n = std::min(text.size(), kP2pAddressField);
    std::copy_n(text.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Up to `width` bytes, ending early at a zero byte.
std::string take_text(std::span<const unsigned char> bytes, std::size_t at, std::size_t width) {
    std::string text;
    for (std::size_t i = 0; i < width && bytes[at + i] != 0; ++i) {
        text.push_back(static_cast<char>(bytes[at + i]));
    }
    return text;
}

struct SystemMessage {
    const char* name;
    std::optional<std::size_t> size;
};

constexpr std::size_t kSystemTypes = 25;
// The row number is the type byte, so unused types need a placeholder row to keep later ones in
// place. Sizes count the body alone, without the class and type bytes; an empty size sends
// split_hne_messages to the body or to its callback.
const SystemMessage kSystemMessages[kSystemTypes] = {
    {"ServerVersion", 16},
    {"Ping", 8},
    {"PacketFragment", std::nullopt},
    {"FieldUpdate", std::nullopt},
    {"NetObjectFullUpdate", std::nullopt},
    {"DataStreamEnd", 1},
    {"hne?", std::nullopt},
    {"hne?", std::nullopt},
    {"hne?", std::nullopt},
    {"AcceptClient", 8},
    {"DeleteNetObject", 2},
    {"RequestOwnership", 2},
    {"GrantOwnership", 4},
    {"ReleaseOwnership", 2},
    {"DataStreamUpdate", std::nullopt},
    {"ClientUpdate", 36},
    {"ClientConnects", 72},
    {"hne?", std::nullopt},
    {"ClientLeaves", 1},
    {"RequestServers", 4},
    {"ServerResponse", 8},
    {"ArbitrateJoin", 4},
    {"UpdateClientStatus", 16},
    {"SMMigrateOrder", 4},
    {"StreamMediaClientInfo", 28},
};

}  // namespace

std::uint8_t LeSpanReader::u8() {
    // The position stays at or below the size, so this subtraction cannot wrap. A failed read
    // consumes nothing and the error flag stays set, though a shorter read may still succeed: with
    // 3 bytes left u32 fails and a following u16 returns real data. Only error(), not a returned
    // zero, tells a failure.
    if (bytes_.size() - position_ < 1) {
        error_ = true;
        return 0;
    }
    return bytes_[position_++];
}

std::uint16_t LeSpanReader::u16() {
    if (bytes_.size() - position_ < 2) {
        error_ = true;
        return 0;
    }
    const std::uint16_t value = read_le16(bytes_, position_);
    position_ += 2;
    return value;
}

std::uint32_t LeSpanReader::u32() {
    if (bytes_.size() - position_ < 4) {
        error_ = true;
        return 0;
    }
    const std::uint32_t value = read_le32(bytes_, position_);
    position_ += 4;
    return value;
}

void write_rt_datagram(std::vector<unsigned char>& out, const RtHeader& header,
                       std::span<const unsigned char> payload) {
    // Clearing first means the payload must not view this same buffer.
    out.clear();
    out.reserve(kRtHeaderSize + payload.size());
    out.push_back(header.flags);
    out.push_back(header.channel);
    // The payload has to fit in 65535 bytes: 65536 would be written as length 0, which
    // parse_rt_header rejects because it disagrees with the bytes present.
    append_u16(out, static_cast<std::uint16_t>(payload.size()));
    append_u32(out, header.connection);
    append_u32(out, header.sequence);
    out.insert(out.end(), payload.begin(), payload.end());
}

std::vector<unsigned char> build_rt_datagram(const RtHeader& header,
                                             std::span<const unsigned char> payload) {
    std::vector<unsigned char> out;
    write_rt_datagram(out, header, payload);
    return out;
}

std::optional<RtHeaderView> parse_rt_header(std::span<const unsigned char> datagram) {
    if (datagram.size() < kRtHeaderSize) {
        return std::nullopt;
    }
    LeSpanReader reader(datagram);
    RtHeaderView view;
    view.flags = reader.u8();
    view.channel = reader.u8();
    view.length = reader.u16();
    view.connection = reader.u32();
    view.sequence = reader.u32();
    const std::size_t after = datagram.size() - kRtHeaderSize;
    if ((view.flags & 0x80) != 0 && view.length != 0) {
        // The first comparison keeps the subtraction from wrapping when fewer than 4 bytes follow
        // the header. A 36-byte datagram with flag 0x80 has 24 bytes after the header, so its
        // length field must say 20 and the last 4 are the trailer.
        if (after < kRtTrailerSize || view.length != after - kRtTrailerSize) {
            return std::nullopt;
        }
        view.trailer = true;
        view.trailer_value = read_le32(datagram, datagram.size() - kRtTrailerSize);
    } else if (view.length != after) {
        return std::nullopt;
    }
    view.payload = datagram.subspan(kRtHeaderSize, view.length);
    return view;
}

int rt_packet_kind(std::uint8_t flags, std::uint8_t channel, std::uint16_t length) {
    // This test has to come first: a 64-byte payload on a channel with bit 0x80 is a peer key
    // whatever the flags say, and the flag tests below would give it another kind.
    if ((channel & 0x80) != 0 && length == 64) {
        return 8;
    }
    // Bit 0x40 changes meaning with the length: connect on an empty datagram, data on one with a
    // payload. Among empty ones the tests rank 0x40 over 0x10 over 0x08, so flags 0x50 give
    // connect, and flags with none of the three give heartbeat.
    if (length == 0) {
        if ((flags & 0x40) != 0) {
            return 0;
        }
        if ((flags & 0x10) != 0) {
            return 1;
        }
        return (flags & 0x08) != 0 ? 2 : 3;
    }
    const bool ack = (flags & 0x20) != 0;
    const bool data = (flags & 0x40) != 0;
    if (ack && data) {
        return 6;
    }
    if (ack) {
        return 4;
    }
    if (data) {
        return 5;
    }
    // A payload without ack or data bits is unconnected traffic only when no flag at all is set;
    // flags 0x08, for example, give 9.
    return flags == 0 ? 7 : 9;
}

const char* rt_packet_kind_name(int kind) {
    static const char* const names[] = {"connect", "disconnect", "reset",    "heartbeat",
                                        "ack",     "data",       "ack+data", "unconnected",
                                        "peerkey", "invalid"};
    return kind >= 0 && kind <= 9 ? names[kind] : "?";
}

int p2p_payload_kind(std::span<const unsigned char> payload) {
    if (!has_magic(payload)) {
        return kP2pApp;
    }
    switch (payload.size()) {
        case 4:
            return kP2pComplete;
        case 8:
            return kP2pBroadcastFlag;
        case 12:
            return kP2pPeerDisconnect;
        case kP2pPeerRecordSize:
            return kP2pPeerRecord;
        default:
            return kP2pUnknownInternal;
    }
}

const char* p2p_payload_kind_name(int kind) {
    static const char* const names[] = {"p2p-peer-record",      "p2p-complete",
                                        "p2p-broadcast-flag",   "p2p-peer-disconnect",
                                        "p2p-unknown-internal", "app"};
    return kind >= 0 && kind <= 5 ? names[kind] : "?";
}

// The three bits add up to a number from 0 to 7 and other flag bits are ignored: 0x50 gives 4 + 2
// = 6, and 0xC0 gives 4 + 1 = 5.
std::uint8_t rt_delivery_for_send_flags(std::uint8_t flags) {
    return static_cast<std::uint8_t>(((flags & 0x40) != 0 ? 4 : 0) + ((flags & 0x10) != 0 ? 2 : 0) +
                                     ((flags & 0x80) != 0 ? 1 : 0));
}

std::vector<unsigned char> build_ack_payload(const RtAck& ack) {
    std::vector<unsigned char> out{ack.flags};
    append_u32(out, ack.sequence);
    return out;
}

std::optional<RtAck> parse_ack_payload(std::span<const unsigned char> payload) {
    if (payload.size() < kRtAckPayloadSize) {
        return std::nullopt;
    }
    return RtAck{payload[0], read_le32(payload, 1)};
}

std::vector<unsigned char> build_p2p_complete() {
    return magic_record(4);
}

std::vector<unsigned char> build_p2p_broadcast_flag(std::uint8_t value) {
    auto out = magic_record(8);
    out[4] = value;
    return out;
}

std::vector<unsigned char> build_p2p_peer_disconnect(std::uint32_t slot) {
    std::vector<unsigned char> out;
    append_u32(out, kP2pMagic);
    append_u32(out, slot);
    // This zero word makes the record 12 bytes long, the size both p2p_payload_kind and the parser
    // require.
    append_u32(out, 0);
    return out;
}

std::optional<std::uint32_t> parse_p2p_peer_disconnect(std::span<const unsigned char> payload) {
    if (payload.size() != 12 || !has_magic(payload)) {
        return std::nullopt;
    }
    return read_le32(payload, 4);
}

std::vector<unsigned char> build_p2p_peer_record(const RtPeerRecord& record) {
    auto out = magic_record(kP2pPeerRecordSize);
    // The fields sit at 4 and 20 (addresses), 36 and 38 (ports), 40 (slot) and 44 and 45 (flags);
    // 46 and 47 stay zero and the block fills 48 to 111. parse_p2p_peer_record reads the same
    // offsets.
    put_text(out, 4, record.address_a);
    put_text(out, 20, record.address_b);
    put_u16_at(out, 36, record.port_a);
    put_u16_at(out, 38, record.port_b);
    put_u32_at(out, 40, record.slot);
    out[44] = record.self ? 1 : 0;
    out[45] = record.you ? 1 : 0;
    std::copy(record.block.begin(), record.block.end(), out.begin() + 48);
    return out;
}

std::optional<RtPeerRecord> parse_p2p_peer_record(std::span<const unsigned char> payload) {
    if (payload.size() != kP2pPeerRecordSize || !has_magic(payload)) {
        return std::nullopt;
    }
    RtPeerRecord record;
    record.address_a = take_text(payload, 4, kP2pAddressField);
    record.address_b = take_text(payload, 20, kP2pAddressField);
    record.port_a = read_le16(payload, 36);
    record.port_b = read_le16(payload, 38);
    record.slot = read_le32(payload, 40);
    record.self = payload[44] != 0;
    record.you = payload[45] != 0;
    std::copy_n(payload.begin() + 48, kP2pRecordBlock, record.block.begin());
    return record;
}

std::vector<unsigned char> build_hne_message(std::uint8_t message_class, std::uint8_t type,
                                             std::span<const unsigned char> body) {
    std::vector<unsigned char> out{message_class, type};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::optional<std::size_t> hne_system_message_size(unsigned int type) {
    // Masking makes 0x0101 count as type 1 with size 8, whereas hne_system_message_name compares
    // the full value and answers "hne?" for it.
    const unsigned int low = type & 0xFF;
    return low < kSystemTypes ? kSystemMessages[low].size : std::nullopt;
}

const char* hne_system_message_name(unsigned int type) {
    return type < kSystemTypes ? kSystemMessages[type].name : "hne?";
}

std::vector<unsigned char> build_accept_client_body(std::uint32_t start_time,
                                                    std::uint16_t first_handle,
                                                    std::uint16_t first_stream) {
    std::vector<unsigned char> out;
    append_u32(out, start_time);
    append_u16(out, first_handle);
    append_u16(out, first_stream);
    return out;
}

std::vector<unsigned char> build_arbitrate_join_body(std::uint32_t word) {
    std::vector<unsigned char> out;
    append_u32(out, word);
    return out;
}

std::vector<unsigned char> build_client_connects_body(const ClientConnects& body) {
    std::vector<unsigned char> out{body.byte0, body.client_index};
    append_u32(out, body.address);
    // Two filler bytes at 6 and 7 put the block at offset 8, where the parser looks, and bring the
    // body to 8 + 64 = 72.
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), body.block.begin(), body.block.end());
    return out;
}

std::optional<ClientConnects> parse_client_connects(std::span<const unsigned char> body) {
    if (body.size() < 72) {
        return std::nullopt;
    }
    ClientConnects out;
    out.byte0 = body[0];
    out.client_index = body[1];
    out.address = read_le32(body, 2);
    std::copy_n(body.begin() + 8, 64, out.block.begin());
    return out;
}

std::vector<unsigned char> build_client_status_body(const ClientStatus& body) {
    std::vector<unsigned char> out(body.bytes.begin(), body.bytes.end());
    for (const std::uint32_t word : body.words) {
        append_u32(out, word);
    }
    return out;
}

std::optional<ClientStatus> parse_update_client_status(std::span<const unsigned char> body) {
    if (body.size() < 16) {
        return std::nullopt;
    }
    ClientStatus out;
    std::copy_n(body.begin(), 4, out.bytes.begin());
    for (std::size_t i = 0; i < out.words.size(); ++i) {
        out.words[i] = read_le32(body, 4 + 4 * i);
    }
    return out;
}

std::optional<ArbitrateJoin> parse_arbitrate_join(std::span<const unsigned char> body) {
    if (body.size() < 4) {
        return std::nullopt;
    }
    ArbitrateJoin out;
    std::copy_n(body.begin(), 4, out.bytes.begin());
    return out;
}

std::optional<ClientUpdate> parse_client_update(std::span<const unsigned char> body) {
    if (body.size() < 36) {
        return std::nullopt;
    }
    ClientUpdate out;
    out.client_index = body[0];
    for (std::size_t i = 0; i < out.fields.size(); ++i) {
        out.fields[i] = read_le16(body, 8 + 2 * i);
    }
    // 22 + 14 = 36, so the field ends exactly at the checked minimum size.
    out.name = take_text(body, 22, 14);
    return out;
}

SplitMessages split_hne_messages(std::span<const unsigned char> payload,
                                 const HneSizeFunction& size) {
    SplitMessages result;
    std::size_t p = 0;
    // A message takes at least its two leading bytes, so the loop advances even when a body is
    // empty. For the bytes 00 01 plus 8 more and then 00 05 plus 1, it records a body of 8 at
    // offset 2 and a body of 1 at offset 12, and ends at 13.
    while (p < payload.size()) {
        // A lone last byte cannot hold a class and a type; it is left out of the list and only
        // clears the complete flag.
        if (payload.size() - p < 2) {
            result.complete = false;
            break;
        }
        const std::uint8_t message_class = payload[p];
        const std::uint8_t type = payload[p + 1];
        const std::size_t body = p + 2;
        const std::size_t remaining = payload.size() - body;
        std::optional<std::size_t> n;
        if (message_class == 0) {
            n = hne_system_message_size(type);
            // A packet fragment states its own size: a 20-byte lead plus the word at body offset
            // 2, which needs 4 bytes to be present. A word of 100 gives a body of 120.
            if (!n && type == 2 && remaining >= 4) {
                n = 20 + static_cast<std::size_t>(read_le16(payload, body + 2));
            }
        }
        // The callback is asked only when the steps above gave no answer, and an empty function is
        // skipped. Its view runs to the end of the payload, so it may include later messages.
        if (!n && size) {
            n = size(HneMessageView{message_class, type, payload.subspan(body)});
        }
        // Without a size that fits, the start of the next message is unknown, so the rest is
        // recorded as one message and splitting stops.
        if (!n || *n > remaining) {
            result.messages.push_back({message_class, type, body, remaining});
            result.complete = false;
            break;
        }
        result.messages.push_back({message_class, type, body, *n});
        p = body + *n;
    }
    return result;
}

std::string hex_string(std::span<const unsigned char> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

std::string dissect_datagram(std::span<const unsigned char> datagram, const HneSizeFunction& size) {
    const auto header = parse_rt_header(datagram);
    if (!header) {
        return "not-rt len=" + std::to_string(datagram.size());
    }
    char line[160];
    std::snprintf(
        line, sizeof line, "rt %s flags=%02x ch=%02x len=%u conn=%08x seq=%08x",
        rt_packet_kind_name(rt_packet_kind(header->flags, header->channel, header->length)),
        header->flags, header->channel, static_cast<unsigned>(header->length),
        static_cast<unsigned>(header->connection), static_cast<unsigned>(header->sequence));
    std::string text = line;
    if (header->trailer) {
        return text + " encrypted";
    }
    const auto payload = header->payload;
    const int kind = rt_packet_kind(header->flags, header->channel, header->length);
    if (kind == 4) {
        if (payload.size() >= kRtAckPayloadSize) {
            std::snprintf(line, sizeof line, " acks{flags=%02x seq=%08x}", payload[0],
                          static_cast<unsigned>(read_le32(payload, 1)));
            text += line;
        }
        return text;
    }
    if (payload.empty()) {
        return text;
    }
    const int payload_kind = p2p_payload_kind(payload);
    text += ' ';
    text += p2p_payload_kind_name(payload_kind);
    switch (payload_kind) {
        case kP2pBroadcastFlag:
            text += " value=" + std::to_string(payload[4]);
            break;
        case kP2pPeerDisconnect:
            text += " peer=" + std::to_string(read_le32(payload, 4));
            break;
        case kP2pPeerRecord:
            if (const auto record = parse_p2p_peer_record(payload)) {
                // The slot is printed as signed here, so 0xFFFFFFFF shows as -1; the disconnect
                // line above prints it unsigned.
                text += " peer=" + std::to_string(static_cast<std::int32_t>(record->slot));
                text += " int=" + record->address_a + ":" + std::to_string(record->port_a);
                text += " ext=" + record->address_b + ":" + std::to_string(record->port_b);
                if (record->self) {
                    text += " sender";
                }
                if (record->you) {
                    text += " you";
                }
            }
            break;
        case kP2pApp: {
            const auto split = split_hne_messages(payload, size);
            for (const auto& message : split.messages) {
                const char* name = message.message_class == 2   ? "game"
                                   : message.message_class == 3 ? "hcom"
                                   : message.message_class != 0
                                       ? "class"
                                       : hne_system_message_name(message.type);
                text += " [" + std::to_string(message.message_class) + "," +
                        std::to_string(message.type) + " " + name + " " +
                        hex_string(payload.subspan(message.body_offset, message.body_length)) + "]";
            }
            // In this case the last bracket holds the undecoded remainder in hex, unless that
            // remainder was a single byte, which is not listed.
            if (!split.complete) {
                text += " (rest undecoded)";
            }
            break;
        }
        default:
            break;
    }
    return text;
}

}  // namespace tovik::lan
