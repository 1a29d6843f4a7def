#pragma once
// The bytes of the port's own LAN protocol: the discovery probe and
// announcement, and the frames of the game transport with their bodies. All
// integers are little-endian. Every received datagram is untrusted: parsers
// check the whole message before any field is used and answer "no value" for
// anything malformed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovik::lan {

inline constexpr std::uint16_t kLanProtocolVersion = 1;
inline constexpr std::uint16_t kLanDiscoveryPort = 47524;
inline constexpr std::uint16_t kLanGamePort = 47525;
inline constexpr std::size_t kLanProbeSize = 18;
inline constexpr std::size_t kLanAnnouncementSize = 50;
inline constexpr std::size_t kLanFrameHeaderSize = 20;
inline constexpr std::size_t kLanMaxFrameSize = 1200;
inline constexpr std::size_t kLanMaxPayload = kLanMaxFrameSize - kLanFrameHeaderSize;  // 1180
inline constexpr std::size_t kLanMaxJoinData = 1024;
inline constexpr std::size_t kLanMaxRefusalText = 200;
inline constexpr std::size_t kLanNameField = 16;

// The IEEE 802.3 CRC-32 of ZIP and PNG.
std::uint32_t crc32(std::span<const unsigned char> bytes);

class LanWireWriter {
public:
    explicit LanWireWriter(std::vector<unsigned char>& out) : out_(out) {}
    void u8(std::uint8_t value) { out_.push_back(value); }
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void u64(std::uint64_t value);
    // The first min(width - 1, size) bytes of `text`, then zero bytes up to `width`.
    void text(const std::string& text, std::size_t width);
    void bytes(std::span<const unsigned char> bytes);

private:
    std::vector<unsigned char>& out_;
};

// Reads with a sticky failure: a read that finds too few bytes sets the flag
// and yields 0 (or an empty text) without moving, as does every later read.
class LanWireReader {
public:
    explicit LanWireReader(std::span<const unsigned char> data) : data_(data) {}
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    // The bytes up to the first zero (or all `width`); always advances `width`.
    std::string text(std::size_t width);
    // The next `count` bytes, or an empty span on failure.
    std::span<const unsigned char> bytes(std::size_t count);
    bool failed() const { return failed_; }
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return failed_ ? 0 : data_.size() - position_; }

private:
    bool take(std::size_t count);
    template <typename T>
    T little();

    std::span<const unsigned char> data_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// One announced game.
struct LanGameInfo {
    std::uint16_t version = kLanProtocolVersion;
    std::uint32_t build = 0;
    std::uint64_t session_id = 0;
    std::uint16_t game_port = kLanGamePort;
    std::string name;
    std::uint8_t mission = 0;
    std::uint8_t reserved = 0;
    std::uint8_t players = 1;
    std::uint8_t agents = 4;
    std::uint8_t filter = 0;
    std::uint8_t state = 0;

    friend bool operator==(const LanGameInfo&, const LanGameInfo&) = default;
};

std::vector<unsigned char> write_announcement(const LanGameInfo& info);
std::optional<LanGameInfo> parse_announcement(std::span<const unsigned char> datagram);

std::vector<unsigned char> write_probe(std::uint16_t version, std::uint32_t build);
bool is_probe(std::span<const unsigned char> datagram);

enum class LanFrameKind : std::uint8_t {
    join_request = 1,
    join_accept = 2,
    join_refusal = 3,
    keepalive = 4,
    data = 5,
    peer_joined = 6,
    peer_left = 7,
    leave = 8,
    join_challenge = 9,
    join_answer = 10,
};

inline constexpr std::uint8_t kLanFrameClassBits = 0x03;
inline constexpr std::uint8_t kLanFrameReliable = 0x04;
inline constexpr std::uint8_t kLanFrameKeepalive = 0x20;
inline constexpr std::uint8_t kLanFrameData = 0x40;
inline constexpr std::uint16_t kLanTargetEveryone = 0xFFFF;
inline constexpr std::uint16_t kLanTargetHost = 0xFFFE;
inline constexpr std::uint8_t kLanSourceUnaccepted = 0xFF;

struct LanFrameHeader {
    std::uint8_t flags = 0;
    std::uint8_t kind = 0;
    std::uint16_t length = 0;
    std::uint16_t target = 0;
    std::uint8_t source = 0;
    std::uint32_t sequence = 0;
    std::uint32_t ack = 0;
    std::uint32_t ack_bits = 0;
};

struct LanFrame {
    LanFrameHeader header;
    std::span<const unsigned char> payload;
};

// Appends the 20-byte header (its `length` taken from `payload`) and the payload.
void write_frame(std::vector<unsigned char>& out, const LanFrameHeader& header,
                 std::span<const unsigned char> payload);
// A valid frame: 20..1200 bytes, kind 1..10, byte 7 zero, length matching.
std::optional<LanFrame> parse_frame(std::span<const unsigned char> datagram);

struct LanJoinRequest {
    std::uint16_t version = kLanProtocolVersion;
    std::uint32_t build = 0;
    std::string name;
    std::uint32_t initial_sequence = 1;
    std::vector<unsigned char> join_data;  // at most 1024 bytes travel
};

std::vector<unsigned char> write_join_request(const LanJoinRequest& request);
std::optional<LanJoinRequest> parse_join_request(std::span<const unsigned char> body);

// A host admits a joiner only on the answer to a fresh challenge it sent
// that address: a join captured on the network and sent again carries a
// challenge already spent, so it admits no one. The challenge body (kind 9)
// is the 16 random bytes; the answer (kind 10) is the challenge, then a
// join request body whose join data may depend on it.
inline constexpr std::size_t kLanChallengeSize = 16;
using LanChallenge = std::array<unsigned char, kLanChallengeSize>;
std::vector<unsigned char> write_join_challenge(const LanChallenge& challenge);
// Exactly 16 bytes.
std::optional<LanChallenge> parse_join_challenge(std::span<const unsigned char> body);
struct LanJoinAnswer {
    LanChallenge challenge{};
    LanJoinRequest request;
};
std::vector<unsigned char> write_join_answer(const LanChallenge& challenge,
                                             const LanJoinRequest& request);
std::optional<LanJoinAnswer> parse_join_answer(std::span<const unsigned char> body);

struct LanJoinAccept {
    std::uint16_t index = 0;
    std::uint16_t max_peers = 0;
    std::uint64_t session_id = 0;
    std::uint32_t host_clock = 0;
    std::uint32_t initial_sequence = 1;
    std::string name;
};

std::vector<unsigned char> write_join_accept(const LanJoinAccept& accept);
// Exactly 36 bytes; the index is not judged here.
std::optional<LanJoinAccept> parse_join_accept(std::span<const unsigned char> body);

struct LanRefusal {
    std::uint8_t reason = 0;
    std::string text;  // at most 200 bytes travel
};

std::vector<unsigned char> write_join_refusal(const LanRefusal& refusal);
// A body of 1 to 201 bytes.
std::optional<LanRefusal> parse_join_refusal(std::span<const unsigned char> body);

// The peer-joined body: index and name (18 bytes).
std::vector<unsigned char> write_peer_notice(std::uint16_t index, const std::string& name);
struct LanPeerNotice {
    std::uint16_t index = 0;
    std::string name;
};
std::optional<LanPeerNotice> parse_peer_notice(std::span<const unsigned char> body);

// The peer-left body: index and leave reason (3 bytes).
std::vector<unsigned char> write_peer_left(std::uint16_t index, std::uint8_t reason);
struct LanPeerLeft {
    std::uint16_t index = 0;
    std::uint8_t reason = 0;
};
std::optional<LanPeerLeft> parse_peer_left(std::span<const unsigned char> body);

// The report bytes of join data that carries a mod report ("QKMR", version 1);
// no value for anything else.
std::optional<std::span<const unsigned char>> join_data_mod_report(
    std::span<const unsigned char> join_data);

// a is newer than b: their difference as a signed 32-bit number is above 0.
bool lan_sequence_newer(std::uint32_t a, std::uint32_t b);
// A queued reliable frame of sequence `sequence` is acknowledged by a header
// carrying `ack` and `ack_bits`.
bool lan_frame_acknowledged(std::uint32_t sequence, std::uint32_t ack, std::uint32_t ack_bits);

}  // namespace tovik::lan
