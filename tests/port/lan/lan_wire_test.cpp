// The LAN wire: every message as Python's struct and zlib.crc32 write it, the
// reader's sticky failure, and the refusals of malformed messages.

#include "lan_wire.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

// Each name must match a key of the `ours` map in MessagesEqualWhatPythonWrites, since that is how
// an expected byte string finds the message it belongs to.
struct WireCase {
    const char* name;
    const char* hex;
};

// The entries are textually included inside the braces, so the .inc file can hold only WireCase
// initializers, not declarations.
const WireCase kWireCases[] = {
#include "lan_wire_model_cases.inc"
};

// Writes two lowercase digits per byte, high nibble first and without separators, so 0x4f becomes
// "4f". The expected strings are compared as text and must use the same form.
std::string hex_of(std::span<const unsigned char> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Takes the payload as a string so that tests can pass literals, and views its characters as raw
// bytes for write_frame. The headers passed in don't follow the payload's size, yet the frames
// parse, so the length in the frame comes from the payload itself.
std::vector<unsigned char> frame_bytes(const LanFrameHeader& header, const std::string& payload) {
    std::vector<unsigned char> out;
    write_frame(out, header,
                {reinterpret_cast<const unsigned char*>(payload.data()), payload.size()});
    return out;
}

TEST(LanWire, MessagesEqualWhatPythonWrites) {
    // Keyed by name, so two cases with the same name would collapse into one and the later hex
    // would win.
    std::map<std::string, std::string> python;
    for (const WireCase& c : kWireCases) {
        python[c.name] = c.hex;
    }
    // 1500 bytes is more than a join request carries, which forces the cut checked at the end of
    // this test. The pattern repeats every 251 bytes rather than 256, so byte 256 holds 5, not 0,
    // and data shifted by 256 would not compare equal.
    std::vector<unsigned char> filler(1500);
    for (std::size_t i = 0; i < filler.size(); ++i) {
        filler[i] = static_cast<unsigned char>(i % 251);
    }
    const std::map<std::string, std::vector<unsigned char>> ours = {
        {"probe 1 0xdeadbeef", write_probe(1, 0xDEADBEEF)},
        {"probe 7 0", write_probe(7, 0)},
        {"announcement full", write_announcement({1, 0x12345678, 0x0102030405060708ull, 47525,
                                                  "Agent Game", 9, 0, 1, 4, 2, 0})},
        {"announcement long name",
         write_announcement({1, 5, 77, 50000, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 255, 0, 1, 2, 0, 0})},
        {"join request no data", write_join_request({1, 0xCAFEF00D, "Player", 1, {}})},
        {"join request 1500 bytes", write_join_request({1, 3, "P", 40, filler})},
        {"join accept",
         write_join_accept({2, 4, 0x1122334455667788ull, 0xABCDEF01, 100, "Host name here!!"})},
        {"refusal filtered", write_join_refusal({5, std::string(250, 'x')})},
        {"refusal full", write_join_refusal({1, ""})},
        {"peer notice", write_peer_notice(3, "Third")},
        {"peer left", write_peer_left(2, 2)},
        {"data frame", frame_bytes({0x45, 5, 0, 0xFFFF, 2, 7, 6, 0b101}, "hello")},
        {"empty frame", frame_bytes({0x20, 4, 0, 1, 0, 0, 0xFFFFFFFF, 0}, "")},
    };
    // With equal counts and each of our names found by at(), no Python case can go unchecked. A
    // name missing from the Python side makes at() throw, which fails the test.
    ASSERT_EQ(ours.size(), python.size());
    for (const auto& [name, bytes] : ours) {
        EXPECT_EQ(hex_of(bytes), python.at(name)) << name;
    }
    // 34 fixed bytes, a two-byte count, then the data cut from 1500 to 1024 bytes.
    EXPECT_EQ(ours.at("join request 1500 bytes").size(), 36u + 1024u);
}

TEST(LanWire, ReadsBackWhatItWrites) {
    const LanGameInfo info{1, 0x12345678, 0x0102030405060708ull, 47525, "Agent Game", 9, 0, 1, 4,
                           2, 0};
    // Compares the optional result with the whole struct, so both a refused parse and a single
    // changed field fail here.
    EXPECT_EQ(parse_announcement(write_announcement(info)), info);
    LanGameInfo long_name = info;
    long_name.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Of 26 letters, 15 survive the trip.
    EXPECT_EQ(parse_announcement(write_announcement(long_name))->name, "ABCDEFGHIJKLMNO");
    EXPECT_TRUE(is_probe(write_probe(1, 99)));

    // The ASSERT below ends the test on a refused parse, before the optional is dereferenced.
    const auto request = parse_join_request(write_join_request({1, 7, "Name", 5, {1, 2, 3}}));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->build, 7u);
    EXPECT_EQ(request->name, "Name");
    EXPECT_EQ(request->initial_sequence, 5u);
    EXPECT_EQ(request->join_data, (std::vector<unsigned char>{1, 2, 3}));

    const auto accept = parse_join_accept(write_join_accept({3, 4, 9, 10, 11, "H"}));
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->index, 3);
    EXPECT_EQ(accept->session_id, 9u);
    EXPECT_EQ(accept->host_clock, 10u);
    EXPECT_EQ(accept->initial_sequence, 11u);
    EXPECT_EQ(accept->name, "H");
    EXPECT_EQ(parse_peer_notice(write_peer_notice(2, "Two"))->name, "Two");
    EXPECT_EQ(parse_peer_left(write_peer_left(3, 1))->reason, 1);
}

TEST(LanWire, MalformedMessagesAreRefused) {
    const std::vector<unsigned char> announcement = write_announcement({});
    std::vector<unsigned char> bad_crc = announcement;
    // An announcement is 50 bytes, so index 49 is its last byte; one flipped bit there must be
    // enough for a refusal.
    bad_crc[49] ^= 1;
    std::vector<unsigned char> short_one(announcement.begin(), announcement.end() - 1);
    std::vector<unsigned char> long_one = announcement;
    long_one.push_back(0);
    std::vector<unsigned char> bad_magic = announcement;
    bad_magic[7] = 'X';
    std::vector<unsigned char> probe = write_probe(1, 2);
    std::vector<unsigned char> probe_bad_crc = probe;
    probe_bad_crc[14] ^= 0x80;
    std::vector<unsigned char> probe_long = probe;
    probe_long.push_back(0);

    EXPECT_FALSE(parse_announcement(bad_crc));
    EXPECT_FALSE(parse_announcement(short_one));  // 49 bytes
    EXPECT_FALSE(parse_announcement(long_one));   // 51 bytes
    EXPECT_FALSE(parse_announcement(bad_magic));
    // Probes and announcements must not pass for each other, so each is given to the other's
    // check.
    EXPECT_FALSE(parse_announcement(probe));
    EXPECT_FALSE(is_probe(probe_bad_crc));
    EXPECT_FALSE(is_probe(probe_long));
    EXPECT_FALSE(is_probe(announcement));

    // Join request bodies: 34 has no data, 36 with n = 0 has empty data, 35 is invalid.
    const std::vector<unsigned char> base = write_join_request({1, 2, "N", 1, {}});
    ASSERT_EQ(base.size(), 34u);
    EXPECT_TRUE(parse_join_request(base));
    std::vector<unsigned char> with_zero = base;
    // The same vector grows through both steps: one zero gives the invalid 35 bytes, the second
    // completes a two-byte count of 0 at offsets 34 and 35.
    with_zero.push_back(0);
    EXPECT_FALSE(parse_join_request(with_zero));  // 35 bytes
    with_zero.push_back(0);
    ASSERT_TRUE(parse_join_request(with_zero));
    EXPECT_TRUE(parse_join_request(with_zero)->join_data.empty());
    std::vector<unsigned char> n_off = write_join_request({1, 2, "N", 1, {1, 2, 3}});
    n_off[34] = 4;  // says 4 bytes, carries 3
    EXPECT_FALSE(parse_join_request(n_off));
    // The size matches the count exactly, 36 + 1025 bytes, and the first 34 bytes come from a
    // valid request. That leaves the 1024-byte limit as the reason for refusal. The count is
    // little-endian: 0x01 + 0x04 * 256 = 1025.
    std::vector<unsigned char> too_much(36 + 1025, 0);
    std::copy(base.begin(), base.end(), too_much.begin());
    too_much[34] = 0x01;
    too_much[35] = 0x04;  // n = 1025
    EXPECT_FALSE(parse_join_request(too_much));
    std::vector<unsigned char> bad_join_magic = base;
    bad_join_magic[0] = 'X';
    EXPECT_FALSE(parse_join_request(bad_join_magic));

    // Accepts are exactly 36 bytes; refusals 1..201.
    std::vector<unsigned char> accept = write_join_accept({1, 4, 0, 0, 1, ""});
    accept.push_back(0);
    EXPECT_FALSE(parse_join_accept(accept));
    // One code byte followed by 200 bytes of text, the longest accepted. The text has no
    // terminator; its length follows from the message size.
    std::vector<unsigned char> refusal(201, 'y');
    refusal[0] = 5;
    ASSERT_TRUE(parse_join_refusal(refusal));
    EXPECT_EQ(parse_join_refusal(refusal)->text, std::string(200, 'y'));
    refusal.push_back('y');
    EXPECT_FALSE(parse_join_refusal(refusal));  // 202 bytes
    // An empty message lacks even the code byte.
    EXPECT_FALSE(parse_join_refusal({}));
}

TEST(LanWire, FramesAreCheckedBeforeUse) {
    const LanFrameHeader header{0x44, 5, 0, 1, 0, 3, 2, 0};
    // A 20-byte header plus 1180 bytes of payload makes 1200, the largest frame accepted.
    const std::vector<unsigned char> good = frame_bytes(header, std::string(1180, 'p'));
    ASSERT_EQ(good.size(), 1200u);
    const auto parsed = parse_frame(good);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->payload.size(), 1180u);
    EXPECT_EQ(parsed->header.sequence, 3u);

    std::vector<unsigned char> too_long = frame_bytes(header, std::string(1181, 'p'));
    EXPECT_FALSE(parse_frame(too_long));  // 1201 bytes
    std::vector<unsigned char> length_off = frame_bytes(header, "abc");
    // Byte 2 is the low byte of the payload length. The frame carries 3 bytes, and claiming either
    // 4 or 2 is refused: the length must match exactly, with no missing and no trailing bytes.
    length_off[2] = 4;
    EXPECT_FALSE(parse_frame(length_off));
    length_off[2] = 2;
    EXPECT_FALSE(parse_frame(length_off));
    std::vector<unsigned char> byte7 = frame_bytes(header, "abc");
    byte7[7] = 1;
    EXPECT_FALSE(parse_frame(byte7));
    // Kinds 5 and 8 are accepted elsewhere in this test. The cast to int makes a failure print the
    // number, as a std::uint8_t would be streamed as a character.
    for (std::uint8_t kind : {0, 11, 255}) {
        std::vector<unsigned char> bad_kind = frame_bytes(header, "");
        bad_kind[1] = kind;
        EXPECT_FALSE(parse_frame(bad_kind)) << int(kind);
    }
    // One byte short of a full header.
    std::vector<unsigned char> short_header(19, 0);
    EXPECT_FALSE(parse_frame(short_header));
    EXPECT_TRUE(parse_frame(frame_bytes({0, 8, 0, 0, 0, 0, 0, 0}, "\x01")));
}

TEST(LanWire, ReaderFailureIsSticky) {
    const unsigned char data[] = {1, 2, 3};
    LanWireReader r(data);
    // Bytes 1 and 2 are read little-endian, low byte first.
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_EQ(r.u16(), 0);  // one byte left: fails without moving
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.position(), 2u);
    EXPECT_EQ(r.u8(), 0);  // the byte is there, but the failure sticks
    EXPECT_EQ(r.text(1), "");

    const unsigned char name[16] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H',
                                    'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'};
    LanWireReader full(name);
    EXPECT_EQ(full.text(16), "ABCDEFGHIJKLMNOP");  // no zero byte: all 16
    const unsigned char early[4] = {'a', 0, 'b', 0};
    LanWireReader part(early);
    // text() takes a fixed-width field: the string ends at the first zero and the 'b' after it is
    // dropped, but the position still moves by the full 3 bytes, so the next field is read from
    // the right place.
    EXPECT_EQ(part.text(3), "a");
    EXPECT_EQ(part.position(), 3u);
}

TEST(LanWire, SequencesAndAcknowledgements) {
    // Newer means ahead by 1 to 0x7FFFFFFF, counted modulo 2^32. From 0xFFFFFFFF to 0 is a step of
    // 1, so 0 is newer; a distance of exactly 0x80000000 is not.
    EXPECT_TRUE(lan_sequence_newer(2, 1));
    EXPECT_FALSE(lan_sequence_newer(1, 1));
    EXPECT_TRUE(lan_sequence_newer(0, 0xFFFFFFFFu));  // across the wrap
    EXPECT_FALSE(lan_sequence_newer(0x80000000u, 0));
    EXPECT_TRUE(lan_sequence_newer(0x7FFFFFFFu, 0));

    // The arguments are a sequence, the acknowledged sequence and a bit mask. Anything at or
    // before the acknowledged one counts as received; bit k stands for the sequence k + 1 after
    // it. With 5 acknowledged, 6 is bit 0, 8 is bit 2 and 37 is bit 31. 38 lies beyond the mask,
    // so even a full mask doesn't cover it.
    EXPECT_TRUE(lan_frame_acknowledged(5, 5, 0));
    EXPECT_TRUE(lan_frame_acknowledged(4, 5, 0));
    EXPECT_FALSE(lan_frame_acknowledged(6, 5, 0));
    EXPECT_TRUE(lan_frame_acknowledged(6, 5, 1));
    EXPECT_TRUE(lan_frame_acknowledged(8, 5, 0b100));
    EXPECT_FALSE(lan_frame_acknowledged(8, 5, 0b011));
    EXPECT_TRUE(lan_frame_acknowledged(37, 5, 0x80000000u));
    EXPECT_FALSE(lan_frame_acknowledged(38, 5, 0xFFFFFFFFu));
    EXPECT_TRUE(lan_frame_acknowledged(0xFFFFFFFFu, 0, 0));  // older across the wrap
}

TEST(LanWire, ModReportNeedsMagicAndVersionOne) {
    // The span only borrows the string's bytes. A temporary string lasts until the end of the full
    // expression, long enough for the refusal checks below.
    const auto span_of = [](const std::string& s) {
        return std::span(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    // Four bytes of magic with no version byte after them.
    EXPECT_FALSE(join_data_mod_report(span_of("QKMR")));
    EXPECT_FALSE(join_data_mod_report(span_of(std::string("QKMR\x02rest", 9))));
    EXPECT_FALSE(join_data_mod_report(span_of(std::string("QKMX\x01rest", 9))));
    // Kept in a named string so the bytes are still alive when the report is read below. The
    // length 9 is 4 of magic, 1 of version and 4 of report; the hex escape stops after 01 because
    // 'r' is not a hex digit.
    const std::string with_report("QKMR\x01rest", 9);
    const auto report = join_data_mod_report(span_of(with_report));
    ASSERT_TRUE(report);
    EXPECT_EQ(std::string(report->begin(), report->end()), "rest");
}

}  // namespace
}  // namespace tovik::lan
