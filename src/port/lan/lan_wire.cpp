/*
 * Turns the LAN protocol's messages into bytes and back: announcements, probes, frames and the
 * bodies for joining, refusal and peer changes. A message's write and parse functions handle the
 * same fields in the same order with no tags between them, so a field added, moved or resized in
 * one must change in the other and in the size constants. Parsers check the size and any magic,
 * and give an empty optional for a malformed message. Announcements and probes also end in a CRC
 * of everything before it. The last two functions do the wrap-around arithmetic on sequence
 * numbers and keep no state.
 */
#include "lan_wire.h"

#include "binary_writer.h"
#include "crc32.h"

#include <algorithm>
#include <cstring>

namespace tovik::lan {

namespace {

constexpr unsigned char kAnnounceMagic[8] = {'Q', 'K', 'V', 'T', 'L', 'A', 'N', 0};
constexpr unsigned char kProbeMagic[8] = {'Q', 'K', 'V', 'T', 'D', 'S', 'C', 0};
constexpr unsigned char kJoinMagic[8] = {'Q', 'K', 'V', 'T', 'J', 'O', 'I', 'N'};
constexpr unsigned char kModReportMagic[4] = {'Q', 'K', 'M', 'R'};

// Size of a request without join data: magic 8, version 2, build 4, name field 16, initial
// sequence 4. The parser compares against it exactly, so it must follow any change to those
// fields.
constexpr std::size_t kJoinRequestBase = 34;
constexpr std::size_t kJoinAcceptSize = 36;

bool starts_with(std::span<const unsigned char> data, std::span<const unsigned char> magic) {
    return data.size() >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin());
}

// The checksum covers all that `out` holds at the call and is computed before its own four bytes
// go in, so this must be the last write of a datagram that began in an empty vector.
void append_crc(std::vector<unsigned char>& out) {
    LanWireWriter(out).u32(crc32(out));
}

// Needs at least four bytes, or the subtraction wraps around. Callers test the exact datagram size
// first in the same condition, so that order must stay.
bool crc_matches(std::span<const unsigned char> datagram) {
    const std::size_t body = datagram.size() - 4;
    LanWireReader tail(datagram.subspan(body));
    return tail.u32() == crc32(datagram.first(body));
}

}  // namespace

std::uint32_t crc32(std::span<const unsigned char> bytes) {
    return crc32_update(0, bytes);
}

namespace {

// Builds the value from the highest byte down, the lowest address being the least significant:
// bytes 34 12 (hex) give 0x12, then 0x1234. `bytes` must hold at least sizeof(T) bytes; `little`
// makes sure of it through `take`.
template <typename T>
T read_little(std::span<const unsigned char> bytes) {
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
        value = static_cast<T>((value << 8) | bytes[i]);
    }
    return value;
}

}  // namespace

void LanWireWriter::u16(std::uint16_t value) {
    append_u16(out_, value);
}
void LanWireWriter::u32(std::uint32_t value) {
    append_u32(out_, value);
}
void LanWireWriter::u64(std::uint64_t value) {
    append_u64(out_, value);
}

// Fills exactly `width` bytes and keeps the last one zero, so the field is always terminated. With
// a width of 16, a name of 20 bytes is cut to 15 plus one zero, and a name of 3 is followed by 13
// zeros.
void LanWireWriter::text(const std::string& text, std::size_t width) {
    if (width == 0) {
        return;
    }
    const std::size_t used = std::min(width - 1, text.size());
    out_.insert(out_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(used));
    out_.insert(out_.end(), width - used, 0);
}

void LanWireWriter::bytes(std::span<const unsigned char> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

// Failure sticks: after one short read every later read gives zero or empty, which lets a parser
// read all its fields and test `failed()` once at the end. A failed read does not move the
// position, so `position_` never passes the size and the subtraction cannot wrap.
bool LanWireReader::take(std::size_t count) {
    if (failed_ || data_.size() - position_ < count) {
        failed_ = true;
        return false;
    }
    return true;
}

std::uint8_t LanWireReader::u8() {
    if (!take(1)) {
        return 0;
    }
    return data_[position_++];
}

template <typename T>
T LanWireReader::little() {
    if (!take(sizeof(T))) {
        return 0;
    }
    const T value = read_little<T>(data_.subspan(position_, sizeof(T)));
    position_ += sizeof(T);
    return value;
}

std::uint16_t LanWireReader::u16() {
    return little<std::uint16_t>();
}
std::uint32_t LanWireReader::u32() {
    return little<std::uint32_t>();
}
std::uint64_t LanWireReader::u64() {
    return little<std::uint64_t>();
}

// Steps over the whole field whatever the text's length, which keeps the next field aligned. The
// text ends at the first zero, or fills the field when a sender left no zero in it.
std::string LanWireReader::text(std::size_t width) {
    if (!take(width)) {
        return {};
    }
    const auto field = data_.subspan(position_, width);
    const auto end = std::find(field.begin(), field.end(), 0);
    position_ += width;
    return std::string(field.begin(), end);
}

// The result is a view into the datagram, not a copy, so it lives only as long as the buffer under
// the reader.
std::span<const unsigned char> LanWireReader::bytes(std::size_t count) {
    if (!take(count)) {
        return {};
    }
    const auto field = data_.subspan(position_, count);
    position_ += count;
    return field;
}

std::vector<unsigned char> write_announcement(const LanGameInfo& info) {
    std::vector<unsigned char> out;
    out.reserve(kLanAnnouncementSize);
    LanWireWriter w(out);
    w.bytes(kAnnounceMagic);
    w.u16(info.version);
    w.u32(info.build);
    w.u64(info.session_id);
    w.u16(info.game_port);
    w.text(info.name, kLanNameField);
    w.u8(info.mission);
    w.u8(info.reserved);
    w.u8(info.players);
    w.u8(info.agents);
    w.u8(info.filter);
    w.u8(info.state);
    append_crc(out);
    return out;
}

std::optional<LanGameInfo> parse_announcement(std::span<const unsigned char> datagram) {
    if (datagram.size() != kLanAnnouncementSize || !starts_with(datagram, kAnnounceMagic) ||
        !crc_matches(datagram)) {
        return std::nullopt;
    }
    // The magic is already checked, so reading starts after its 8 bytes. The CRC at the end stays
    // unread.
    LanWireReader r(datagram.subspan(8));
    LanGameInfo info;
    info.version = r.u16();
    info.build = r.u32();
    info.session_id = r.u64();
    info.game_port = r.u16();
    info.name = r.text(kLanNameField);
    info.mission = r.u8();
    info.reserved = r.u8();
    info.players = r.u8();
    info.agents = r.u8();
    info.filter = r.u8();
    info.state = r.u8();
    if (r.failed()) {
        return std::nullopt;
    }
    return info;
}

std::vector<unsigned char> write_probe(std::uint16_t version, std::uint32_t build) {
    std::vector<unsigned char> out;
    out.reserve(kLanProbeSize);
    LanWireWriter w(out);
    w.bytes(kProbeMagic);
    w.u16(version);
    w.u32(build);
    append_crc(out);
    return out;
}

// The version and build inside are not looked at, so a probe from any version or build counts.
bool is_probe(std::span<const unsigned char> datagram) {
    return datagram.size() == kLanProbeSize && starts_with(datagram, kProbeMagic) &&
           crc_matches(datagram);
}

// Appends to `out` without clearing it. The length field comes from `payload`, not from
// `header.length`, and is 16 bits wide.
void write_frame(std::vector<unsigned char>& out, const LanFrameHeader& header,
                 std::span<const unsigned char> payload) {
    LanWireWriter w(out);
    w.u8(header.flags);
    w.u8(header.kind);
    w.u16(static_cast<std::uint16_t>(payload.size()));
    w.u16(header.target);
    w.u8(header.source);
    w.u8(0);
    w.u32(header.sequence);
    w.u32(header.ack);
    w.u32(header.ack_bits);
    w.bytes(payload);
}

// The payload returned points into `datagram`, so a caller that keeps it longer than the receive
// buffer must copy it.
std::optional<LanFrame> parse_frame(std::span<const unsigned char> datagram) {
    if (datagram.size() < kLanFrameHeaderSize || datagram.size() > kLanMaxFrameSize) {
        return std::nullopt;
    }
    LanWireReader r(datagram);
    LanFrame frame;
    LanFrameHeader& h = frame.header;
    h.flags = r.u8();
    h.kind = r.u8();
    h.length = r.u16();
    h.target = r.u16();
    h.source = r.u8();
    const std::uint8_t zero = r.u8();
    h.sequence = r.u32();
    h.ack = r.u32();
    h.ack_bits = r.u32();
    // The length field must equal the bytes actually received, so a truncated or padded datagram
    // is dropped whole. The byte after the source must be zero, as `write_frame` sends it.
    if (r.failed() || h.kind < 1 || h.kind > 10 || zero != 0 ||
        h.length != datagram.size() - kLanFrameHeaderSize) {
        return std::nullopt;
    }
    frame.payload = datagram.subspan(kLanFrameHeaderSize);
    return frame;
}

std::vector<unsigned char> write_join_request(const LanJoinRequest& request) {
    const std::size_t data_size = std::min(request.join_data.size(), kLanMaxJoinData);
    std::vector<unsigned char> out;
    out.reserve(kJoinRequestBase + (data_size != 0 ? 2 + data_size : 0));
    LanWireWriter w(out);
    w.bytes(kJoinMagic);
    w.u16(request.version);
    w.u32(request.build);
    w.text(request.name, kLanNameField);
    w.u32(request.initial_sequence);
    // Without join data even the count is left out: the body is then 34 bytes, while 10 bytes of
    // data make 34 + 2 + 10 = 46. Data beyond kLanMaxJoinData is cut off, and the count states the
    // cut size.
    if (!request.join_data.empty()) {
        w.u16(static_cast<std::uint16_t>(data_size));
        w.bytes(std::span(request.join_data).first(data_size));
    }
    return out;
}

std::optional<LanJoinRequest> parse_join_request(std::span<const unsigned char> body) {
    // Either no data block at all or one with its full two-byte count: 34 bytes pass, 35 do not,
    // and 36 pass only with a count of zero.
    if (body.size() != kJoinRequestBase && body.size() < kJoinRequestBase + 2) {
        return std::nullopt;
    }
    if (!starts_with(body, kJoinMagic)) {
        return std::nullopt;
    }
    LanWireReader r(body.subspan(8));
    LanJoinRequest request;
    request.version = r.u16();
    request.build = r.u32();
    request.name = r.text(kLanNameField);
    request.initial_sequence = r.u32();
    if (body.size() > kJoinRequestBase) {
        const std::uint16_t n = r.u16();
        // The count must account for the rest of the body exactly, so neither missing nor trailing
        // bytes get through.
        if (n > kLanMaxJoinData || body.size() != kJoinRequestBase + 2 + n) {
            return std::nullopt;
        }
        const auto data = r.bytes(n);
        request.join_data.assign(data.begin(), data.end());
    }
    if (r.failed() || r.remaining() != 0) {
        return std::nullopt;
    }
    return request;
}

std::vector<unsigned char> write_join_challenge(const LanChallenge& challenge) {
    return {challenge.begin(), challenge.end()};
}

std::optional<LanChallenge> parse_join_challenge(std::span<const unsigned char> body) {
    if (body.size() != kLanChallengeSize) {
        return std::nullopt;
    }
    LanChallenge challenge{};
    std::copy(body.begin(), body.end(), challenge.begin());
    return challenge;
}

// The challenge goes first at its fixed size, so the parser can split it from the request, whose
// length varies.
std::vector<unsigned char> write_join_answer(const LanChallenge& challenge,
                                             const LanJoinRequest& request) {
    std::vector<unsigned char> out(challenge.begin(), challenge.end());
    const std::vector<unsigned char> body = write_join_request(request);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::optional<LanJoinAnswer> parse_join_answer(std::span<const unsigned char> body) {
    if (body.size() < kLanChallengeSize) {
        return std::nullopt;
    }
    std::optional<LanJoinRequest> request = parse_join_request(body.subspan(kLanChallengeSize));
    if (!request) {
        return std::nullopt;
    }
    LanJoinAnswer answer;
    std::copy_n(body.begin(), kLanChallengeSize, answer.challenge.begin());
    answer.request = std::move(*request);
    return answer;
}

std::vector<unsigned char> write_join_accept(const LanJoinAccept& accept) {
    std::vector<unsigned char> out;
    out.reserve(kJoinAcceptSize);
    LanWireWriter w(out);
    w.u16(accept.index);
    w.u16(accept.max_peers);
    w.u64(accept.session_id);
    w.u32(accept.host_clock);
    w.u32(accept.initial_sequence);
    w.text(accept.name, kLanNameField);
    return out;
}

std::optional<LanJoinAccept> parse_join_accept(std::span<const unsigned char> body) {
    if (body.size() != kJoinAcceptSize) {
        return std::nullopt;
    }
    LanWireReader r(body);
    LanJoinAccept accept;
    accept.index = r.u16();
    accept.max_peers = r.u16();
    accept.session_id = r.u64();
    accept.host_clock = r.u32();
    accept.initial_sequence = r.u32();
    accept.name = r.text(kLanNameField);
    if (r.failed()) {
        return std::nullopt;
    }
    return accept;
}

// The text has no terminator or count; it runs to the end of the body, so nothing can be added
// after it.
std::vector<unsigned char> write_join_refusal(const LanRefusal& refusal) {
    const std::size_t text_size = std::min(refusal.text.size(), kLanMaxRefusalText);
    std::vector<unsigned char> out;
    out.reserve(1 + text_size);
    out.push_back(refusal.reason);
    out.insert(out.end(), refusal.text.begin(),
               refusal.text.begin() + static_cast<std::ptrdiff_t>(text_size));
    return out;
}

std::optional<LanRefusal> parse_join_refusal(std::span<const unsigned char> body) {
    if (body.empty() || body.size() > 1 + kLanMaxRefusalText) {
        return std::nullopt;
    }
    return LanRefusal{body[0], std::string(body.begin() + 1, body.end())};
}

std::vector<unsigned char> write_peer_notice(std::uint16_t index, const std::string& name) {
    std::vector<unsigned char> out;
    out.reserve(2 + kLanNameField);
    LanWireWriter w(out);
    w.u16(index);
    w.text(name, kLanNameField);
    return out;
}

std::optional<LanPeerNotice> parse_peer_notice(std::span<const unsigned char> body) {
    // With the exact size tested here, the reads below cannot run short, so `failed()` needs no
    // test.
    if (body.size() != 2 + kLanNameField) {
        return std::nullopt;
    }
    LanWireReader r(body);
    LanPeerNotice notice;
    notice.index = r.u16();
    notice.name = r.text(kLanNameField);
    return notice;
}

std::vector<unsigned char> write_peer_left(std::uint16_t index, std::uint8_t reason) {
    std::vector<unsigned char> out;
    LanWireWriter w(out);
    w.u16(index);
    w.u8(reason);
    return out;
}

std::optional<LanPeerLeft> parse_peer_left(std::span<const unsigned char> body) {
    if (body.size() != 3) {
        return std::nullopt;
    }
    LanWireReader r(body);
    LanPeerLeft left;
    left.index = r.u16();
    left.reason = r.u8();
    return left;
}

// The magic must be followed by a byte of 1; what comes after is returned as a view into
// `join_data`. A report with nothing after that byte gives an empty span, which is distinct from
// no report at all.
std::optional<std::span<const unsigned char>> join_data_mod_report(
    std::span<const unsigned char> join_data) {
    if (join_data.size() <= 4 || !starts_with(join_data, kModReportMagic) || join_data[4] != 1) {
        return std::nullopt;
    }
    return join_data.subspan(5);
}

// The unsigned difference read as signed keeps the order across the wrap: for a = 2 and b =
// 0xFFFFFFFE it is 4, so a is newer. Equal numbers are not newer. The answer holds only for
// numbers less than 2^31 apart.
bool lan_sequence_newer(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

// `ack` covers itself and everything before it; bit n of `ack_bits` covers ack + 1 + n. With ack
// 10 and bits 100 (binary), 13 is acknowledged while 11 and 12 are not.
bool lan_frame_acknowledged(std::uint32_t sequence, std::uint32_t ack, std::uint32_t ack_bits) {
    const std::int32_t d = static_cast<std::int32_t>(sequence - ack);
    if (d <= 0) {
        return true;
    }
    // The range test must come before the shift, since shifting a 32-bit value by 32 or more is
    // undefined. A frame more than 32 past `ack` counts as unacknowledged until `ack` moves up.
    return d - 1 < 32 && ((ack_bits >> (d - 1)) & 1u) != 0;
}

}  // namespace tovik::lan
