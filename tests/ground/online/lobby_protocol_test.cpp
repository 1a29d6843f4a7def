// The lobby protocol's framing, fixed fields, own messages, game name texts,
// system messages and agent record descriptions.

#include "lobby_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lobby_protocol_test {

using namespace tovik::online;
using Bytes = std::vector<unsigned char>;

// Takes the view's full length, so a NUL inside the text is kept as a byte; one of the system
// message cases needs that.
Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Low byte first: 0x37F becomes 7F 03 00 00. The casts drop the higher bits.
Bytes le32(std::uint32_t v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A 16-bit byte count, low byte first, then the text without a terminator: "cy" becomes 02 00 'c'
// 'y'. The count holds at most 65535.
Bytes string16(std::string_view text) {
    return cat(
        {{static_cast<unsigned char>(text.size()), static_cast<unsigned char>(text.size() >> 8)},
         bytes_of(text)});
}

// The length counts the four bytes after it that start with the type, plus the payload, but not
// itself: two payload bytes give 6 and an empty payload gives 4.
TEST(LobbyFrame, EncodesLengthTypeAndPayload) {
    EXPECT_EQ(encode_frame(0xF001, Bytes{9, 8}), (Bytes{6, 0, 0, 0, 0x01, 0xF0, 0, 0, 9, 8}));
    EXPECT_EQ(encode_frame(27, Bytes{}), (Bytes{4, 0, 0, 0, 27, 0, 0, 0}));
}

TEST(LobbyFrame, CutsWholeFramesAndWaitsForSplitOnes) {
    const Bytes first = encode_frame(28, Bytes{1, 2, 3});
    // With 65536 payload bytes the length field is 65540, the largest value the reader accepts in
    // the test of impossible lengths.
    const Bytes second = encode_frame(0xF030, Bytes(65536, 7));
    const Bytes stream = cat({first, second});
    Bytes buffer;
    bool broken = false;
    std::vector<LobbyFrame> frames;
    // Byte by byte: a frame comes out only once its last byte arrived.
    for (std::size_t i = 0; i < stream.size(); ++i) {
        buffer.push_back(stream[i]);
        // extract_frame takes a finished frame out of the buffer and returns nothing while one is
        // incomplete, so the caller loops until it is empty-handed.
        while (auto frame = extract_frame(buffer, broken)) {
            frames.push_back(*frame);
            // The first frame is 4 + 4 + 3 = 11 bytes, so it may appear only after the 11th byte,
            // and the second only after the last byte of the stream.
            EXPECT_TRUE(i + 1 == first.size() || i + 1 == stream.size()) << i;
        }
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (LobbyFrame{28, {1, 2, 3}}));
    EXPECT_EQ(frames[1].type, 0xF030);
    EXPECT_EQ(frames[1].payload.size(), 65536u);
    EXPECT_TRUE(buffer.empty());
    EXPECT_FALSE(broken);
}

TEST(LobbyFrame, ImpossibleLengthsBreakTheStream) {
    struct Case {
        std::uint32_t length;
        bool broken;
    };
    // Lengths from 4 to 65540 are valid; below 4 there is no room for the type bytes. 65540 does
    // not break the stream even though its frame has not fully arrived, so waiting and broken are
    // separate results.
    for (const Case c : {Case{0, true}, Case{3, true}, Case{4, false}, Case{65540, false},
                         Case{65541, true}, Case{0xFFFFFFFF, true}}) {
        Bytes buffer = cat({le32(c.length), {5, 0, 0, 0}});
        // A whole valid frame follows, so a reader that skipped the bad length and searched on
        // would find it and fail the second extract_frame check.
        const Bytes trailing = encode_frame(9, Bytes{1});
        buffer.insert(buffer.end(), trailing.begin(), trailing.end());
        bool broken = false;
        const auto frame = extract_frame(buffer, broken);
        EXPECT_EQ(broken, c.broken) << c.length;
        if (c.broken) {
            EXPECT_FALSE(frame);
            // Nothing after a broken length is ever cut.
            EXPECT_FALSE(extract_frame(buffer, broken));
        }
    }
    Bytes buffer = encode_frame(9, Bytes{});
    // The flag is input as well as output: once set, even a complete frame is not cut. It has to
    // be kept together with its buffer between calls.
    bool broken = true;
    EXPECT_FALSE(extract_frame(buffer, broken));
}

TEST(LobbyFixedFields, WriteCutsAndTerminatesReadStopsAtNulOrEnd) {
    // The 0xAA fill shows which bytes a write touches. The field at 38 is 32 wide and covers bytes
    // 38 to 69: 31 letters and a NUL at 69, with 70 left alone.
    Bytes record(102, 0xAA);
    write_fixed_field(record, 38, 32, std::string(40, 'n'));
    EXPECT_EQ(read_fixed_string(record, 38, 32), std::string(31, 'n'));
    EXPECT_EQ(record[69], 0);
    EXPECT_EQ(record[70], 0xAA);

    // A short text is followed by zeros up to the field's last byte, 101, so nothing of the old
    // content stays behind it.
    write_fixed_field(record, 70, 32, "pw");
    EXPECT_EQ(Bytes(record.begin() + 70, record.begin() + 74), (Bytes{'p', 'w', 0, 0}));
    EXPECT_EQ(record[101], 0);

    // A field that would run past the record is not written at all.
    Bytes small(10, 0xAA);
    // 4 + 7 = 11 runs past the 10 bytes, and so does a 32-bit value at 7. At 6 it takes bytes 6 to
    // 9 and just fits.
    write_fixed_field(small, 4, 7, "abc");
    write_u32(small, 7, 5);
    EXPECT_EQ(small, Bytes(10, 0xAA));
    write_u32(small, 6, 0x04030201);
    EXPECT_EQ(read_u32(small, 6), 0x04030201u);
    // A read that does not fit gives 0, which the caller cannot tell from a stored 0.
    EXPECT_EQ(read_u32(small, 7), 0u);
    EXPECT_EQ(read_u32(small, 100), 0u);

    struct Case {
        Bytes record;
        std::size_t offset, width;
        std::string expected;
    };
    // A field without a NUL ends at its width or at the end of the record, whichever comes first;
    // an offset at or past the end gives an empty string.
    const Case cases[] = {
        {bytes_of("abcdef"), 1, 3, "bcd"}, {bytes_of("abcdef"), 4, 10, "ef"},
        {Bytes{'a', 0, 'b'}, 0, 3, "a"},   {bytes_of("abc"), 3, 4, ""},
        {bytes_of("abc"), 9, 4, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_fixed_string(c.record, c.offset, c.width), c.expected) << c.offset;
    }
}

TEST(LobbyHello, CarriesTheOsNameOnlyWhenItIsPlain) {
    const Bytes head = cat({bytes_of("TGM1"), {1, 0, 1}, le32(1), le32(0x37F)});
    struct Case {
        std::string os_name;
        Bytes expected;
    };
    // A name of 1 to 16 plain characters is appended with its count. For 17 characters, a space or
    // an empty name the message ends after the head, without even a zero count, and is still
    // produced.
    const Case cases[] = {
        {"windows", cat({head, string16("windows")})},
        {"linux-6.1_x", cat({head, string16("linux-6.1_x")})},
        {std::string(16, 'a'), cat({head, string16(std::string(16, 'a'))})},
        {std::string(17, 'a'), head},
        {"win dows", head},
        {"", head},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode_hello({1, 1, 0x37F, c.os_name}), c.expected) << c.os_name;
    }
}

TEST(LobbyOwnMessages, BadgeAndRecentPlayerListsAreWholeOrNothing) {
    const Bytes badge_a = cat({le32(10), {1}, le32(5), string16("ann")});
    // Platform code 9 is not a known one and must be read as 0, while the rest of the badge is
    // kept.
    const Bytes badge_b = cat({le32(11), {9}, le32(6), string16("bob")});
    const auto badges = parse_badge_list(cat({{2, 0}, badge_a, badge_b}));
    ASSERT_TRUE(badges);
    EXPECT_EQ(*badges, (std::vector<PlatformBadge>{{10, 1, 5, "ann"}, {11, 0, 6, "bob"}}));
    // The count promises three badges but two follow, so the whole list is refused instead of
    // returning the two. A count of 0 is different: it gives a valid, empty list.
    EXPECT_FALSE(parse_badge_list(cat({{3, 0}, badge_a, badge_b})));
    EXPECT_FALSE(parse_badge_list(Bytes{1}));
    EXPECT_EQ(parse_badge_list(Bytes{0, 0}), std::vector<PlatformBadge>{});

    // The flag byte after platform 5 is 2, and any such non-zero value has to read as true.
    const Bytes player = cat({le32(77), string16("cy"), {5, 2}, le32(3)});
    const auto players = parse_recent_players(cat({{1, 0}, player}));
    ASSERT_TRUE(players);
    EXPECT_EQ(*players, (std::vector<RecentPlayer>{{77, "cy", 5, true, 3}}));
    const Bytes odd_platform = cat({le32(78), string16("d"), {7, 0}, le32(0)});
    EXPECT_EQ(parse_recent_players(cat({{1, 0}, odd_platform}))->front().platform, 0);
    EXPECT_FALSE(parse_recent_players(cat({{2, 0}, player})));
    EXPECT_FALSE(parse_recent_players(cat({{1, 0}, Bytes(player.begin(), player.end() - 1)})));
}

TEST(LobbyGameName, FormatsAndParses) {
    // The 40-letter host name is cut to 31 when written, so parsing gives back the cut name and
    // not the original.
    const GameName game{std::string(40, 'h'), 4, 12, -1, 123456};
    const std::string text = format_game_name(game);
    EXPECT_EQ(text, std::string(31, 'h') + "\t4\t12\t-1\t123456");
    EXPECT_EQ(parse_game_name(text), (GameName{std::string(31, 'h'), 4, 12, -1, 123456}));

    struct Case {
        std::string text;
        std::optional<GameName> expected;
    };
    // Five tab-separated fields are needed and further ones are ignored. The name must have 1 to
    // 31 characters. A number is read up to its first non-digit, so "12ab" gives 12, but it needs
    // at least one digit and must fit a signed 32-bit value: -2147483648 passes and -2147483649
    // refuses the whole text.
    const Case cases[] = {
        {"host\t2\t3\t4\t5", GameName{"host", 2, 3, 4, 5}},
        {"host\t2\t3\t4", std::nullopt},
        {"host\t2\t3\t4\t5\textra\tmore", GameName{"host", 2, 3, 4, 5}},
        {"\t2\t3\t4\t5", std::nullopt},
        {std::string(32, 'x') + "\t2\t3\t4\t5", std::nullopt},
        {"host\t2147483648\t3\t4\t5", std::nullopt},
        {"host\t-2147483648\t3\t4\t2147483647", GameName{"host", INT32_MIN, 3, 4, INT32_MAX}},
        {"host\t-2147483649\t3\t4\t5", std::nullopt},
        {"host\t99999999999999999999\t3\t4\t5", std::nullopt},
        {"host\t12ab\t3\t4\t5", GameName{"host", 12, 3, 4, 5}},
        {"host\t\t3\t4\t5", std::nullopt},
        {"host\t-\t3\t4\t5", std::nullopt},
        {"host\tx1\t3\t4\t5", std::nullopt},
        {"host 2 3 4 5", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_game_name(c.text), c.expected) << c.text;
    }
}

// One kind byte and three zero bytes stand before the text, which has no terminator, so its length
// comes from the payload size.
Bytes system_payload(std::uint8_t kind, std::string_view text) {
    return cat({{kind, 0, 0, 0}, bytes_of(text)});
}

TEST(LobbySystemMessage, FollowsTheTagRules) {
    using K = SystemMessage::Kind;
    const std::string long_name(40, 'N');
    struct Case {
        std::uint8_t kind;
        std::string text;
        // A default SystemMessage, written {} below, is the result for a payload that yields no
        // message.
        SystemMessage expected;
    };
    // Fields are split at tabs and trimmed, and "accept" matches in either case but only as a
    // whole word, so "ACCEPTED" gives 8 and not 7. A missing or an extra field gives no message.
    // Names are cut to 32 characters; with both names 40 long, the expected name is 32 N's
    // followed by the 32 c's. Kind 3 takes up to 127 characters of plain text and kind 100 up to
    // 511; one more gives no message instead of a cut one.
    const Case cases[] = {
        {0, "<QKV_BuddyConfirmation>bob\taccept", {K::lobby_message, 7, "bob", ""}},
        {0, "<QKV_BuddyConfirmation> bob \t ACCEPT\r\n", {K::lobby_message, 7, "bob", ""}},
        {0, "<QKV_BuddyConfirmation>bob\tACCEPTED", {K::lobby_message, 8, "bob", ""}},
        {0, "<QKV_BuddyConfirmation>bob", {}},
        {0, "<QKV_ClanKick>clan\tbob\textra", {}},
        {0, "<QKV_ClanKick>clan\tbob", {K::lobby_message, 2, "bob", "clan"}},
        {0, "<QKV_ClanDisband>clan\tbob", {K::lobby_message, 6, "bob", "clan"}},
        {0, "<QKV_ClanResign>clan\tbob", {K::lobby_message, 11, "bob", "clan"}},
        {0, "<QKV_ClanConfirmation>clan\tbob\tAccept", {K::lobby_message, 4, "bob", "clan"}},
        {0, "<QKV_ClanConfirmation>clan\tbob\tno", {K::lobby_message, 5, "bob", "clan"}},
        {0,
         "<QKV_ClanConfirmation>" + std::string(40, 'c') + "\t" + long_name + "\tno",
         {K::lobby_message, 5, std::string(32, 'N') + std::string(32, 'c'), std::string(32, 'c')}},
        {0, "<QKV_BuddyRemove>" + long_name, {K::lobby_message, 3, std::string(32, 'N'), ""}},
        {0, "<QKV_BuddyRemove>bob", {K::lobby_message, 3, "bob", ""}},
        {0, "<QKV_BuddyRemove>", {}},
        {0, "<QKV_CheatDetection>caught", {K::direct_record, 9, "", "caught"}},
        {0, "<QKV_CheatDetection>a\tb", {K::direct_record, 9, "", ""}},
        {100, "hello all", {K::direct_record, 0, "", "hello all"}},
        {100, std::string("hi\0there", 8), {K::direct_record, 0, "", "hi"}},
        {3, "hello all", {K::lobby_message, 10, "", "hello all"}},
        {3, std::string(127, 'x'), {K::lobby_message, 10, "", std::string(127, 'x')}},
        {3, std::string(128, 'x'), {}},
        {100, std::string(511, 'x'), {K::direct_record, 0, "", std::string(511, 'x')}},
        {100, std::string(512, 'x'), {}},
        {3, "<QKV_ServerMessage> maintenance \tsoon", {K::lobby_message, 10, "", "maintenance"}},
        {3, "<QKV_ServerMessage>", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_system_message(system_payload(c.kind, c.text)), c.expected) << c.text;
    }
    // Three bytes are too few for the four that stand before the text.
    EXPECT_EQ(parse_system_message(Bytes{100, 0, 0}), SystemMessage{});
}

TEST(LobbyPlatform, TagsAndBadges) {
    // The index is the platform code. Code 0 and those past the table share "?", which matches the
    // list parsers turning unknown codes into 0.
    const std::string_view tags[] = {"?", "PC", "TESK", "VQ6", "VQ7", "NSW", "VQ3", "?"};
    for (std::uint8_t code = 0; code < 8; ++code) {
        EXPECT_EQ(platform_tag(code), tags[code]);
    }
    EXPECT_EQ(platform_tag(255), "?");
    EXPECT_EQ(with_platform_badge("ann", 5, true), "[NSW] ann");
    EXPECT_EQ(with_platform_badge("ann", 5, false), "ann");
}

TEST(LobbyAgentRecord, DescribesValidBlocksOnly) {
    Bytes block(kAgentRecordSize, 0);
    block[0] = 11;
    block[1] = 7;
    block[2] = 40;
    block[3] = 55;
    // Stores a 16-bit value low byte first. Several values repeat the number in their label, such
    // as 13 for stat13, so a mixed-up offset shows in the text.
    const auto put16 = [&](std::size_t at, unsigned v) {
        block[at] = static_cast<unsigned char>(v);
        block[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    put16(4, 13);
    put16(6, 1);
    put16(8, 4);
    put16(10, 6);
    put16(12, 2);
    write_u32(block, 16, 1000);
    write_u32(block, 20, 550);
    // Larger than 16 bits can hold: a reader that took only two bytes would print 4464.
    write_u32(block, 24, 70000);
    write_u32(block, 28, 30);
    write_u32(block, 32, 9);
    write_u32(block, 36, 0xBEEF);
    const std::string stats =
        "rank 7, accuracy 55% (1000 shots, 550 hits), aim-view accuracy 40%, kills 30, deaths 9, "
        "stat1 1, stat2 70000, stat4 4, stat6 6, friendly kills 2, stat13 13, ratings 0xbeef";
    // Bytes 236 to 249 are still zero here, and the text must then end after the ratings.
    EXPECT_EQ(describe_agent_record(block), stats);

    write_u32(block, 236, 4242);
    write_u32(block, 240, 17);
    // Byte 248 decides the ending: 2 adds the game entry and is printed as its filter, while 5
    // gives "in the lobby" and hides the host, world and mission still stored in the block.
    block[248] = 2;
    block[249] = 8;
    EXPECT_EQ(describe_agent_record(block),
              stats + ", game entry: host account 4242, world 17, mission 8, filter 2");
    block[248] = 5;
    EXPECT_EQ(describe_agent_record(block), stats + ", in the lobby");

    // Only the first byte differs from a block that was just described, so the refusal must come
    // from the version. A block one byte short is refused in the same way.
    Bytes wrong_version = block;
    wrong_version[0] = 10;
    EXPECT_EQ(describe_agent_record(wrong_version), "no record");
    EXPECT_EQ(describe_agent_record(Bytes(block.begin(), block.end() - 1)), "no record");
}

}  // namespace lobby_protocol_test
