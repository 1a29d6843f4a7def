#pragma once
// The bytes of the console game's own LAN wire. Every datagram starts with the
// 12-byte header of the middleware's reliable-datagram layer (rt); its payload
// is either a peer-to-peer control record (the middleware's mesh) or a run of
// game-data engine (HNE) messages. All integers are little-endian. Received
// datagrams are untrusted: parsers check lengths before reading and answer
// "no value" for anything malformed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::lan {

inline constexpr std::size_t kRtHeaderSize = 12;
inline constexpr std::size_t kRtTrailerSize = 4;
inline constexpr std::size_t kRtAckPayloadSize = 5;
// The first word of every peer-to-peer control record (bytes AB CD F0 EF).
inline constexpr std::uint32_t kP2pMagic = 0xEFF0CDABu;
inline constexpr std::size_t kP2pPeerRecordSize = 112;
inline constexpr std::size_t kP2pAddressField = 16;
inline constexpr std::size_t kP2pRecordBlock = 64;

// Reads little-endian words from a span. A read past the end returns 0 and
// sets `error`; the position does not move past the end.
class LeSpanReader {
public:
    explicit LeSpanReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::size_t position() const { return position_; }
    bool error() const { return error_; }

private:
    std::span<const unsigned char> bytes_;
    std::size_t position_ = 0;
    bool error_ = false;
};

// The header fields a sender chooses; the length comes from the payload.
struct RtHeader {
    std::uint8_t flags = 0;
    std::uint8_t channel = 0;
    std::uint32_t connection = 0;
    std::uint32_t sequence = 0;
};

// A parsed datagram; `payload` points into the parsed bytes.
struct RtHeaderView {
    std::uint8_t flags = 0;
    std::uint8_t channel = 0;
    std::uint16_t length = 0;
    std::uint32_t connection = 0;
    std::uint32_t sequence = 0;
    std::span<const unsigned char> payload;
    bool trailer = false;
    std::uint32_t trailer_value = 0;
};

// The 12-byte header (length = the payload's size, low 16 bits), then the payload.
std::vector<unsigned char> build_rt_datagram(const RtHeader& header,
                                             std::span<const unsigned char> payload);
// The same into `out` (cleared first), so a caller can reuse its buffer.
void write_rt_datagram(std::vector<unsigned char>& out, const RtHeader& header,
                       std::span<const unsigned char> payload);
// No value unless the datagram has a whole header and its length field equals
// the bytes after it (less a 4-byte trailer when flags bit 0x80 is set and the
// length is not 0).
std::optional<RtHeaderView> parse_rt_header(std::span<const unsigned char> datagram);

// Datagram kinds by header: 0 connect, 1 disconnect, 2 reset, 3 heartbeat,
// 4 ack, 5 data, 6 ack+data, 7 unconnected, 8 peerkey, 9 invalid.
int rt_packet_kind(std::uint8_t flags, std::uint8_t channel, std::uint16_t length);
// The log's label of a datagram kind; "?" outside 0..9.
const char* rt_packet_kind_name(int kind);

// Payload kinds: 0 peer record, 1 complete, 2 broadcast flag, 3 peer
// disconnect, 4 another internal record, 5 application payload.
inline constexpr int kP2pPeerRecord = 0;
inline constexpr int kP2pComplete = 1;
inline constexpr int kP2pBroadcastFlag = 2;
inline constexpr int kP2pPeerDisconnect = 3;
inline constexpr int kP2pUnknownInternal = 4;
inline constexpr int kP2pApp = 5;
int p2p_payload_kind(std::span<const unsigned char> payload);
// The log's label of a payload kind; "?" outside 0..5.
const char* p2p_payload_kind_name(int kind);

// The delivery class of the engine's send flags: 4 for bit 0x40 (reliable),
// plus 2 for bit 0x10 (sequenced), plus 1 for bit 0x80.
std::uint8_t rt_delivery_for_send_flags(std::uint8_t flags);

struct RtAck {
    std::uint8_t flags = 0;
    std::uint32_t sequence = 0;
};
std::vector<unsigned char> build_ack_payload(const RtAck& ack);
// Needs at least 5 bytes.
std::optional<RtAck> parse_ack_payload(std::span<const unsigned char> payload);

// One player of the mesh as the 112-byte peer record describes it.
struct RtPeerRecord {
    std::string address_a;  // up to 16 characters
    std::string address_b;
    std::uint16_t port_a = 0;
    std::uint16_t port_b = 0;
    std::uint32_t slot = 0;
    bool self = false;  // the record describes its sender
    bool you = false;   // the record describes its receiver
    std::array<unsigned char, kP2pRecordBlock> block{};
};

std::vector<unsigned char> build_p2p_complete();
std::vector<unsigned char> build_p2p_broadcast_flag(std::uint8_t value);
std::vector<unsigned char> build_p2p_peer_disconnect(std::uint32_t slot);
// Exactly 12 bytes with the magic; the slot.
std::optional<std::uint32_t> parse_p2p_peer_disconnect(std::span<const unsigned char> payload);
std::vector<unsigned char> build_p2p_peer_record(const RtPeerRecord& record);
// Exactly 112 bytes with the magic.
std::optional<RtPeerRecord> parse_p2p_peer_record(std::span<const unsigned char> payload);

// An engine message: class byte, type byte, body.
std::vector<unsigned char> build_hne_message(std::uint8_t message_class, std::uint8_t type,
                                             std::span<const unsigned char> body);

// The fixed body size of a system (class 0) message type; no value for the
// variable and unused types. Only the low byte of `type` counts.
std::optional<std::size_t> hne_system_message_size(unsigned int type);
// The name of a system message type; "hne?" for the unused ones and above 24.
const char* hne_system_message_name(unsigned int type);

std::vector<unsigned char> build_accept_client_body(std::uint32_t start_time,
                                                    std::uint16_t first_handle,
                                                    std::uint16_t first_stream);
std::vector<unsigned char> build_arbitrate_join_body(std::uint32_t word);

struct ClientConnects {
    std::uint8_t byte0 = 0;
    std::uint8_t client_index = 0;
    std::uint32_t address = 0;  // the four bytes at 2..5, read little-endian
    std::array<unsigned char, 64> block{};
};
std::vector<unsigned char> build_client_connects_body(const ClientConnects& body);
// A body of 72 bytes or more.
std::optional<ClientConnects> parse_client_connects(std::span<const unsigned char> body);

struct ClientStatus {
    std::array<std::uint8_t, 4> bytes{};  // status, client index, value a, value b
    std::array<std::uint32_t, 3> words{};
};
std::vector<unsigned char> build_client_status_body(const ClientStatus& body);
// A body of 16 bytes or more: bytes 0..3, then the words at 4, 8 and 12.
std::optional<ClientStatus> parse_update_client_status(std::span<const unsigned char> body);

// ArbitrateJoin: 3, the sender's index, its two status values.
struct ArbitrateJoin {
    std::array<std::uint8_t, 4> bytes{};
};
// A body of 4 bytes or more.
std::optional<ArbitrateJoin> parse_arbitrate_join(std::span<const unsigned char> body);

struct ClientUpdate {
    std::uint8_t client_index = 0;
    std::array<std::uint16_t, 5> fields{};  // the words at 8..17
    std::string name;                       // from byte 22 to its zero byte, at most 14
};
// A body of 36 bytes or more.
std::optional<ClientUpdate> parse_client_update(std::span<const unsigned char> body);

// The length of a message body the splitter cannot tell itself.
struct HneMessageView {
    std::uint8_t message_class = 0;
    std::uint8_t type = 0;
    std::span<const unsigned char> body;  // everything after the type byte
};
using HneSizeFunction = std::function<std::optional<std::size_t>(const HneMessageView&)>;

struct SplitMessage {
    std::uint8_t message_class = 0;
    std::uint8_t type = 0;
    std::size_t body_offset = 0;  // into the split payload
    std::size_t body_length = 0;
};
struct SplitMessages {
    std::vector<SplitMessage> messages;
    bool complete = true;  // the whole payload was decoded
};
SplitMessages split_hne_messages(std::span<const unsigned char> payload,
                                 const HneSizeFunction& size);

// Two lower-case hexadecimal digits per byte.
std::string hex_string(std::span<const unsigned char> bytes);
// One line describing a datagram for the wire log.
std::string dissect_datagram(std::span<const unsigned char> datagram, const HneSizeFunction& size);

}  // namespace tovik::lan
