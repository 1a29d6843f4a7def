/*
 * Builds and reads the lobby connection's bytes: frames are cut from or wrapped for the stream,
 * and payloads are turned into structs or text. extract_frame_at does the cutting and
 * extract_frame wraps it for a buffer that is consumed from the front; the payload of the
 * resulting LobbyFrame then goes to the parser for its type. Parsers report bad input through an
 * empty optional, an empty SystemMessage or a fixed text. The functions keep no state of their
 * own; the stream's only state is the caller's buffer, offset and framing_broken flag.
 */
#include "lobby_protocol.h"

#include "binary_writer.h"
#include "online_fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>

namespace tovik::online {

namespace {

// Codes 0 to 6, one for each entry of kTags in platform_tag; the two have to grow together.
constexpr std::uint8_t kPlatformCodeCount = 7;

std::uint8_t platform_or_zero(std::uint8_t code) {
    return code < kPlatformCodeCount ? code : 0;
}

// A name that fails here is left out of the hello by encode_hello, not repaired. Spaces are
// refused too.
bool os_name_allowed(std::string_view name) {
    if (name.empty() || name.size() > 16) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_';
    });
}

// Optional '-', then digits up to the first other byte; at least one digit and
// inside the signed 32-bit range.
std::optional<std::int32_t> parse_game_number(std::string_view field) {
    std::size_t position = 0;
    const bool negative = !field.empty() && field[0] == '-';
    if (negative) {
        position = 1;
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; position < field.size() && field[position] >= '0' && field[position] <= '9';
         ++position) {
        value = value * 10 + (field[position] - '0');
        ++digits;
        // Stops a long run of digits before the 64-bit value can overflow. The exact range is
        // tested after the sign is applied, and leading zeros do no harm.
        if (value > std::int64_t{1} << 32) {
            return std::nullopt;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (negative) {
        value = -value;
    }
    // Testing after the negation lets -2147483648 through while 2147483648 is refused.
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// A prefix that marks a system message, and the code parse_system_message switches on. This code
// is internal and is not the one placed in the resulting SystemMessage: a clan kick is 1 here and
// 2 there.
struct SystemTag {
    std::string_view text;
    int code;
};
// Every text ends in '>', so none is a prefix of another and the order of the entries does not
// affect the search. Code 0 is shared with text that has no tag.
constexpr std::array<SystemTag, 8> kSystemTags{{
    {"<QKV_ServerMessage>", 0},
    {"<QKV_ClanDisband>", 2},
    {"<QKV_ClanKick>", 1},
    {"<QKV_ClanConfirmation>", 4},
    {"<QKV_BuddyConfirmation>", 6},
    {"<QKV_BuddyRemove>", 8},
    {"<QKV_CheatDetection>", 9},
    {"<QKV_ClanResign>", 3},
}};
constexpr int kTagClanKick = 1;
constexpr int kTagClanDisband = 2;
constexpr int kTagClanResign = 3;
constexpr int kTagClanConfirmation = 4;
constexpr int kTagBuddyConfirmation = 6;
constexpr int kTagBuddyRemove = 8;
constexpr int kTagCheatDetection = 9;
// Both limits are exclusive and count the tag as part of the text: 511 bytes is the longest
// message read at all, 127 the longest that becomes a lobby_message.
constexpr std::size_t kSystemTextLimit = 512;
constexpr std::size_t kLobbyMessageLimit = 128;
constexpr std::size_t kSystemFieldWidth = 32;

// Strips spaces, control bytes and NULs from both ends, so a terminator at the end of a payload
// does not stay in the last token. The cast matters where char is signed: bytes from 0x80 up would
// otherwise be negative and be stripped as well.
std::string_view trim_control(std::string_view token) {
    const auto below_bang = [](char c) { return static_cast<unsigned char>(c) < '!'; };
    while (!token.empty() && below_bang(token.front())) {
        token.remove_prefix(1);
    }
    while (!token.empty() && below_bang(token.back())) {
        token.remove_suffix(1);
    }
    return token;
}

// At most four tokens; the fourth keeps any further TABs. An empty rest has none.
std::vector<std::string> split_tokens(std::string_view rest) {
    std::vector<std::string> tokens;
    if (rest.empty()) {
        return tokens;
    }
    // Empty tokens are kept, because parse_system_message tells messages apart by their exact
    // token count: "a" followed by a TAB gives "a" and "". With five fields the result is the
    // first three, then the fourth and fifth joined by their TAB.
    while (tokens.size() < 3) {
        const auto tab = rest.find('\t');
        if (tab == std::string_view::npos) {
            break;
        }
        tokens.emplace_back(trim_control(rest.substr(0, tab)));
        rest.remove_prefix(tab + 1);
    }
    tokens.emplace_back(trim_control(rest));
    return tokens;
}

// Compares the whole word without regard to ASCII case: "accept" matches, "ACCEPTED" does not.
// Callers treat every other word as a refusal.
bool is_accept(std::string_view word) {
    constexpr std::string_view kAccept = "ACCEPT";
    if (word.size() != kAccept.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != kAccept[i]) {
            return false;
        }
    }
    return true;
}

// The width counts bytes, not characters, and no terminator is added.
std::string cut(std::string_view text, std::size_t width) {
    return std::string(text.substr(0, std::min(text.size(), width)));
}

// The console copies a 32-byte name without a terminator, so a longer name
// runs on into the text field beside it; the records keep that shape.
std::string name_field(std::string_view token, const std::string& text_so_far) {
    if (token.size() < kSystemFieldWidth) {
        return std::string(token);
    }
    // A 40-byte name beside the text "Vipers" becomes its first 32 bytes plus "Vipers", 38 bytes
    // in all. A name of 31 bytes or fewer returns unchanged above.
    return cut(token, kSystemFieldWidth) + text_so_far;
}

SystemMessage lobby_message(int code, std::string name, std::string text) {
    return {SystemMessage::Kind::lobby_message, code, std::move(name), std::move(text)};
}

}  // namespace

std::vector<unsigned char> encode_frame(std::uint16_t type,
                                        std::span<const unsigned char> payload) {
    std::vector<unsigned char> frame;
    frame.reserve(kFrameHeaderSize + payload.size());
    // The length counts the type, the two zero bytes and the payload, but not itself: a 10-byte
    // payload gives 14 in a frame of 18 bytes. The payload size is not limited here, so callers
    // must stay within kMaxFramePayload for extract_frame_at to accept the frame.
    append_u32(frame, static_cast<std::uint32_t>(payload.size() + 4));
    append_u16(frame, type);
    append_u16(frame, 0);
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

std::optional<LobbyFrame> extract_frame_at(std::span<const unsigned char> buffer,
                                           std::size_t& offset, bool& framing_broken) {
    // The offset is compared before the subtraction, which would wrap around for an offset past
    // the end. No value with framing_broken still false means that more bytes are needed; the
    // offset has not moved, so the call can be repeated once they arrive.
    if (framing_broken || offset > buffer.size() || buffer.size() - offset < kFrameHeaderSize) {
        return std::nullopt;
    }
    const auto rest = buffer.subspan(offset);
    const std::uint32_t length = read_u32(rest, 0);
    // Testing for less than 4 first keeps length - 4 from wrapping. A bad length leaves no way to
    // find the next frame's start, so the flag is set for good instead of skipping ahead.
    if (length < 4 || length - 4 > kMaxFramePayload) {
        framing_broken = true;
        return std::nullopt;
    }
    // The length word does not count its own four bytes. For a length of 14 the total is 18, and
    // the payload is bytes 8 to 17.
    const std::size_t total = std::size_t{length} + 4;
    if (rest.size() < total) {
        return std::nullopt;
    }
    LobbyFrame frame;
    frame.type = static_cast<std::uint16_t>(rest[4] | (rest[5] << 8));
    frame.payload.assign(rest.begin() + kFrameHeaderSize,
                         rest.begin() + static_cast<std::ptrdiff_t>(total));
    offset += total;
    return frame;
}

std::optional<LobbyFrame> extract_frame(std::vector<unsigned char>& buffer, bool& framing_broken) {
    std::size_t offset = 0;
    auto frame = extract_frame_at(buffer, offset, framing_broken);
    // The offset is still 0 when no frame was cut, so nothing is erased and a partial frame stays
    // in place.
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    return frame;
}

void write_fixed_field(std::vector<unsigned char>& record, std::size_t offset, std::size_t width,
                       std::string_view text) {
    // A width of 0 is refused because width - 1 would wrap. Comparing by subtraction also avoids
    // an overflow in offset + width.
    if (width == 0 || offset > record.size() || record.size() - offset < width) {
        return;
    }
    // One byte is reserved for the NUL: with width 8, a 10-byte text keeps 7 bytes. The fill then
    // clears the rest of the field, so no older content remains behind a shorter text.
    const std::size_t count = std::min(text.size(), width - 1);
    std::copy_n(text.begin(), count, record.begin() + static_cast<std::ptrdiff_t>(offset));
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(offset + count), width - count, 0);
}

std::string read_fixed_string(std::span<const unsigned char> record, std::size_t offset,
                              std::size_t width) {
    if (offset >= record.size()) {
        return {};
    }
    // A field that is cut off by the record's end is read as far as it goes. Without a NUL, all
    // the bytes present are returned, up to the full width.
    const auto field = record.subspan(offset, std::min(width, record.size() - offset));
    const auto end = std::find(field.begin(), field.end(), 0);
    return std::string(field.begin(), end);
}

void write_u32(std::vector<unsigned char>& record, std::size_t offset, std::uint32_t value) {
    if (offset > record.size() || record.size() - offset < 4) {
        return;
    }
    put_u32_at(record, offset, value);
}

// A missing value and a stored 0 look the same to the caller, so extract_frame_at and
// describe_agent_record check the size before they call this.
std::uint32_t read_u32(std::span<const unsigned char> record, std::size_t offset) {
    if (offset > record.size() || record.size() - offset < 4) {
        return 0;
    }
    ByteReader reader(record.subspan(offset, 4));
    return reader.read_u32();
}

std::vector<unsigned char> encode_hello(const HelloFields& hello) {
    std::vector<unsigned char> payload{'T', 'G', 'M', '1'};
    ByteWriter writer(payload);
    writer.write_u16(kHelloProtocolVersion);
    writer.write_u8(hello.platform);
    writer.write_u32(hello.client_value);
    writer.write_u32(hello.capabilities);
    // The name is written last, so leaving it out does not shift any other field.
    if (os_name_allowed(hello.os_name)) {
        writer.write_string16(hello.os_name);
    }
    return payload;
}

std::optional<std::vector<PlatformBadge>> parse_badge_list(std::span<const unsigned char> payload) {
    ByteReader reader(payload);
    const std::uint16_t count = reader.read_u16();
    std::vector<PlatformBadge> badges;
    // The count comes from the payload and is not used to reserve memory; a count larger than the
    // data ends the loop at the first failed read. The half-read entry is still added, but the
    // ok() test below then discards the whole list. Bytes after the last entry are ignored.
    for (std::uint16_t i = 0; i < count && reader.ok(); ++i) {
        PlatformBadge badge;
        badge.account_id = reader.read_u32();
        badge.platform = platform_or_zero(reader.read_u8());
        badge.value = reader.read_u32();
        badge.name = reader.read_string16();
        badges.push_back(std::move(badge));
    }
    if (!reader.ok()) {
        return std::nullopt;
    }
    return badges;
}

// Works like parse_badge_list, but the name comes before the platform here. The order of the read
// calls is the order on the wire, so they cannot be rearranged.
std::optional<std::vector<RecentPlayer>> parse_recent_players(
    std::span<const unsigned char> payload) {
    ByteReader reader(payload);
    const std::uint16_t count = reader.read_u16();
    std::vector<RecentPlayer> players;
    for (std::uint16_t i = 0; i < count && reader.ok(); ++i) {
        RecentPlayer player;
        player.account_id = reader.read_u32();
        player.name = reader.read_string16();
        player.platform = platform_or_zero(reader.read_u8());
        player.online = reader.read_u8() != 0;
        player.value = reader.read_u32();
        players.push_back(std::move(player));
    }
    if (!reader.ok()) {
        return std::nullopt;
    }
    return players;
}

std::string format_game_name(const GameName& game) {
    std::string text = cut(game.name, 31);
    // The order of this list is the order of the fields, and parse_game_name has to use the same
    // one. Name "Ann" with 4, 2, 5 and 77 gives those five values with a TAB between each two.
    for (const std::int32_t number : {game.agents, game.mission, game.filter, game.host_account}) {
        text += '\t';
        text += std::to_string(number);
    }
    return text;
}

std::optional<GameName> parse_game_name(std::string_view text) {
    const auto tab = text.find('\t');
    if (tab == std::string_view::npos || tab < 1 || tab > 31) {
        return std::nullopt;
    }
    GameName game;
    game.name = std::string(text.substr(0, tab));
    std::string_view rest = text.substr(tab + 1);
    std::array<std::int32_t*, 4> numbers{&game.agents, &game.mission, &game.filter,
                                         &game.host_account};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto next_tab = rest.find('\t');
        // When no TAB is left, next_tab is npos and the field is the whole remainder. Each of the
        // first three numbers must be followed by a TAB; the fourth needs none, and whatever
        // follows its digits, such as NUL padding, is ignored.
        const std::string_view field = rest.substr(0, next_tab);
        const auto number = parse_game_number(field);
        if (!number) {
            return std::nullopt;
        }
        *numbers[i] = *number;
        if (i + 1 < numbers.size()) {
            if (next_tab == std::string_view::npos) {
                return std::nullopt;
            }
            rest.remove_prefix(next_tab + 1);
        }
    }
    return game;
}

// The first byte is the message kind, the next three are not looked at, and the text starts at
// byte 4. The order of the branches matters: the two direct records are settled before the shorter
// lobby limit is applied, so they may be up to 511 bytes long. An empty result, Kind::none, stands
// for anything too short, too long or with the wrong number of tokens.
SystemMessage parse_system_message(std::span<const unsigned char> payload) {
    if (payload.size() < 4) {
        return {};
    }
    const std::uint8_t message_kind = payload[0];
    const std::string_view text(reinterpret_cast<const char*>(payload.data() + 4),
                                payload.size() - 4);
    if (text.size() >= kSystemTextLimit) {
        return {};
    }
    int tag_code = 0;
    std::vector<std::string> tokens;
    const auto tag = std::find_if(kSystemTags.begin(), kSystemTags.end(),
                                  [&](const SystemTag& t) { return text.starts_with(t.text); });
    if (tag != kSystemTags.end()) {
        tag_code = tag->code;
        tokens = split_tokens(text.substr(tag->text.size()));
    } else {
        // Text without a tag is kept as one token, TABs included and untrimmed.
        tokens.emplace_back(text);
    }

    // The record is made whatever the token count; only its text depends on there being exactly
    // one token.
    if (tag_code == kTagCheatDetection) {
        return {SystemMessage::Kind::direct_record,
                9,
                {},
                tokens.size() == 1 ? tokens[0] : std::string{}};
    }
    // Reached by untagged text and by the server message tag alike. The text is taken as received,
    // not from the tokens, and ends at the first NUL if there is one.
    if (tag_code == 0 && message_kind == kPlainLobbyText) {
        return {SystemMessage::Kind::direct_record,
                0,
                {},
                std::string(text.substr(0, text.find('\0')))};
    }
    if (text.size() >= kLobbyMessageLimit) {
        return {};
    }
    switch (tag_code) {
        case 0:
            // The list is empty only when nothing follows the server message tag.
            if (!tokens.empty()) {
                return lobby_message(10, {}, tokens[0]);
            }
            break;
        case kTagClanConfirmation:
            // The tokens are text, name and answer: "Vipers", "Ann", "accept" gives code 4 with
            // name "Ann" and text "Vipers". Any other answer gives 5.
            if (tokens.size() == 3) {
                const std::string message_text = cut(tokens[0], kSystemFieldWidth);
                return lobby_message(is_accept(tokens[2]) ? 4 : 5,
                                     name_field(tokens[1], message_text), message_text);
            }
            break;
        case kTagBuddyConfirmation:
            // Here the name comes first and the answer second. There is no text, so a long name is
            // simply cut to 32 bytes.
            if (tokens.size() == 2) {
                return lobby_message(is_accept(tokens[1]) ? 7 : 8, name_field(tokens[0], {}), {});
            }
            break;
        case kTagBuddyRemove:
            if (tokens.size() == 1) {
                return lobby_message(3, name_field(tokens[0], {}), {});
            }
            break;
        case kTagClanKick:
        case kTagClanDisband:
        case kTagClanResign:
            if (tokens.size() == 2) {
                // The tag codes are mapped to the record codes: kick 1 to 2, disband 2 to 6,
                // resign 3 to 11. The first token is the text and the second the name.
                const int code = tag_code == kTagClanKick      ? 2
                                 : tag_code == kTagClanDisband ? 6
                                                               : 11;
                const std::string message_text = cut(tokens[0], kSystemFieldWidth);
                return lobby_message(code, name_field(tokens[1], message_text), message_text);
            }
            break;
        default:
            break;
    }
    return {};
}

// Checks the range itself, so a code that did not pass through platform_or_zero is handled too.
std::string_view platform_tag(std::uint8_t platform) {
    constexpr std::array<std::string_view, 7> kTags{"?", "PC", "TESK", "VQ6", "VQ7", "NSW", "VQ3"};
    return platform < kTags.size() ? kTags[platform] : kTags[0];
}

// Platform 1 turns "Ann" into "[PC] Ann"; an unknown platform still gets a badge, "[?] Ann".
std::string with_platform_badge(std::string_view name, std::uint8_t platform, bool show_badges) {
    if (!show_badges) {
        return std::string(name);
    }
    std::string shown = "[";
    shown += platform_tag(platform);
    shown += "] ";
    shown += name;
    return shown;
}

std::string describe_agent_record(std::span<const unsigned char> block) {
    // The size is tested first, so block[0] is not read from an empty block. It also covers every
    // fixed offset below, the highest being 249. A longer block is accepted and its extra bytes
    // are ignored.
    if (block.size() < kAgentRecordSize || block[0] != kAgentRecordVersion) {
        return "no record";
    }
    const auto u16 = [&](std::size_t offset) {
        return unsigned(block[offset] | (block[offset + 1] << 8));
    };
    const auto u32 = [&](std::size_t offset) { return read_u32(block, offset); };
    std::ostringstream out;
    // Single bytes are converted to unsigned because a stream would print them as characters.
    // std::hex stays in effect until changed, so std::dec is needed before the game entry's
    // numbers.
    out << "rank " << unsigned(block[1]) << ", accuracy " << unsigned(block[3]) << "% (" << u32(16)
        << " shots, " << u32(20) << " hits), aim-view accuracy " << unsigned(block[2])
        << "%, kills " << u32(28) << ", deaths " << u32(32) << ", stat1 " << u16(6) << ", stat2 "
        << u32(24) << ", stat4 " << u16(8) << ", stat6 " << u16(10) << ", friendly kills "
        << u16(12) << ", stat13 " << u16(4) << ", ratings 0x" << std::hex << u32(36) << std::dec;
    // A filter of 5 takes precedence over the game entry, even when a host account is present.
    // With any other filter, a host account of 0 means that no entry is printed.
    const unsigned filter = block[248];
    if (filter == 5) {
        out << ", in the lobby";
    } else if (u32(236) != 0) {
        out << ", game entry: host account " << u32(236) << ", world " << u32(240) << ", mission "
            << unsigned(block[249]) << ", filter " << filter;
    }
    return out.str();
}

}  // namespace tovik::online
