#pragma once
// The lobby protocol's framing and records: every frame is a u32 length (the
// payload's size + 4), a u16 type and two zero bytes, then the payload. API
// records (types below 0xF000) carry fixed-width text fields; the system's own
// messages (0xF000 and above) use the field encoding of online_fields.h.
// Everything is little-endian.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::online {

// The most payload one frame may carry; a longer length word breaks the stream.
inline constexpr std::size_t kMaxFramePayload = 65536;
inline constexpr std::size_t kFrameHeaderSize = 8;

struct LobbyFrame {
    std::uint16_t type = 0;
    std::vector<unsigned char> payload{};

    friend bool operator==(const LobbyFrame&, const LobbyFrame&) = default;
};

std::vector<unsigned char> encode_frame(std::uint16_t type, std::span<const unsigned char> payload);

// Cuts the first complete frame off the buffer's front. No value while the
// frame is incomplete, or when the length word is impossible (below 4 or
// above 65,540): that sets `framing_broken`, and once it is set nothing more
// is cut.
std::optional<LobbyFrame> extract_frame(std::vector<unsigned char>& buffer, bool& framing_broken);
// The same cut from `buffer` at `offset`, which moves past the frame: a
// reader that takes many frames from one buffer moves the rest down once
// instead of once per frame.
std::optional<LobbyFrame> extract_frame_at(std::span<const unsigned char> buffer,
                                           std::size_t& offset, bool& framing_broken);

// A fixed text field of `width` bytes: at most width - 1 bytes of the text,
// then NUL bytes up to the width. A field that would not fit inside the
// record is not written at all.
void write_fixed_field(std::vector<unsigned char>& record, std::size_t offset, std::size_t width,
                       std::string_view text);
// Bytes up to the first NUL, at most `width`, stopping at the record's end.
std::string read_fixed_string(std::span<const unsigned char> record, std::size_t offset,
                              std::size_t width);
// Not written when the four bytes would not fit; read as 0 when they are not there.
void write_u32(std::vector<unsigned char>& record, std::size_t offset, std::uint32_t value);
std::uint32_t read_u32(std::span<const unsigned char> record, std::size_t offset);

struct HelloFields {
    std::uint8_t platform = 1;
    std::uint32_t client_value = 1;
    std::uint32_t capabilities = 0x3FF;
    std::string os_name = "windows";
};
inline constexpr std::uint16_t kHelloProtocolVersion = 1;

// The payload of the client hello (0xF001). The operating system name goes
// in only when it is 1 to 16 bytes of letters, digits, '-', '.' or '_'.
std::vector<unsigned char> encode_hello(const HelloFields& hello);

struct PlatformBadge {
    std::uint32_t account_id = 0;
    std::uint8_t platform = 0;  // 0 to 6; a code of 7 or more reads as 0
    std::uint32_t value = 0;
    std::string name{};

    friend bool operator==(const PlatformBadge&, const PlatformBadge&) = default;
};
// The badge list of 0xF010; no value when it ends early.
std::optional<std::vector<PlatformBadge>> parse_badge_list(std::span<const unsigned char> payload);

struct RecentPlayer {
    std::uint32_t account_id = 0;
    std::string name{};
    std::uint8_t platform = 0;  // 0 to 6; a code of 7 or more reads as 0
    bool online = false;
    std::uint32_t value = 0;

    friend bool operator==(const RecentPlayer&, const RecentPlayer&) = default;
};
// The recent players list of 0xF081; no value when it ends early.
std::optional<std::vector<RecentPlayer>> parse_recent_players(
    std::span<const unsigned char> payload);

// The 64-byte game name text: the host's name, then four signed decimal
// numbers, all separated by TABs.
struct GameName {
    std::string name{};
    std::int32_t agents = 0;
    std::int32_t mission = 0;
    std::int32_t filter = 0;
    std::int32_t host_account = 0;

    friend bool operator==(const GameName&, const GameName&) = default;
};
// The name is cut to 31 bytes.
std::string format_game_name(const GameName& game);
// No value unless the first TAB stands at 1 to 31 and four numbers follow,
// each inside the signed 32-bit range.
std::optional<GameName> parse_game_name(std::string_view text);

// A lobby system message (frame 4124) as the lobby host turns it into the
// console game's lobby records.
struct SystemMessage {
    enum class Kind { none = 0, direct_record = 1, lobby_message = 2 };
    Kind kind = Kind::none;
    int code = 0;
    std::string name{};
    std::string text{};

    friend bool operator==(const SystemMessage&, const SystemMessage&) = default;
};
inline constexpr std::uint8_t kPlainLobbyText = 100;
SystemMessage parse_system_message(std::span<const unsigned char> payload);

// "PC", "TESK", "VQ6", "VQ7", "NSW", "VQ3" for codes 1 to 6, "?" otherwise.
std::string_view platform_tag(std::uint8_t platform);
// "[" tag "] " name when badges are shown, else the name alone.
std::string with_platform_badge(std::string_view name, std::uint8_t platform, bool show_badges);

// The agent statistics block (252 bytes, version byte 11) for log lines;
// "no record" for anything else.
inline constexpr std::size_t kAgentRecordSize = 252;
inline constexpr std::uint8_t kAgentRecordVersion = 11;
std::string describe_agent_record(std::span<const unsigned char> block);

}  // namespace tovik::online
