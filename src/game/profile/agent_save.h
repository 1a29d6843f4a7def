#pragma once
// The agent save file (version 17): an 8-byte header (version, seed word)
// and the agent's record pieces, appearance, level records and extra
// records, closed by a check word; everything after the header is scrambled
// with a fixed key that the writer and the profile loader share.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "agent_data.h"

namespace tovik {

inline constexpr std::uint32_t kAgentSaveVersion = 17;
inline constexpr std::size_t kAgentSaveBufferSize = 0x4E20;
inline constexpr std::size_t kAgentAppearanceBlockSize = 1088;
inline constexpr std::size_t kAgentLevelRecordSize = 32;
inline constexpr std::size_t kAgentExtraRecordSize = 172;
inline constexpr std::size_t kAgentExtraRecordCount = 64;
inline constexpr std::size_t kAgentCardSlotOffset = 4;
inline constexpr std::size_t kAgentLevelCountOffset = 0xC8;
inline constexpr std::size_t kAgentNameOffset = 0x8AC;   // 2220
inline constexpr std::size_t kAgentUnsavedFlag = 0xB72;  // 2930
// A constant of the save format, not a secret: a file scrambled with another
// key cannot be read back.
inline constexpr std::string_view kAgentSaveKey = "TvkBrnth9";

// The card facts the writer and the file name builder go by.
struct AgentCardNaming {
    std::uint8_t error = 0;
    std::uint8_t present = 1;
    bool named_files = true;
    std::uint32_t char_limit = 0;
};

struct AgentSaveSources {
    std::span<const std::uint8_t> appearance;     // kAgentAppearanceBlockSize bytes
    std::span<const std::uint8_t> level_records;  // 32 bytes per level of the agent
    std::int32_t extra_count = 0;                 // at most 64
    std::span<const std::uint8_t> extra_records;  // extra_count records of 172 bytes
    std::span<const std::uint8_t> default_extra;  // one record of 172 bytes
    std::uint32_t seed = 0;                       // bytes 4 and 5 seed the scramble
};

struct AgentSaveResult {
    std::uint8_t attempted = 0;
    std::uint8_t written = 0;
    std::uint8_t writer_answer = 0;
    std::uint32_t size = 0;
};

using AgentSaveFileWriter = std::function<bool(std::string_view, std::span<const unsigned char>)>;

// Builds the file in `stream` (kAgentSaveBufferSize bytes) and hands its used
// part to `writer` under the agent's file name ("" when the card names it).
AgentSaveResult write_agent_save(std::span<std::uint8_t> stream, AgentData& agent,
                                 const AgentSaveSources& sources, const AgentCardNaming& naming,
                                 const AgentSaveFileWriter& writer);

// Scrambles or unscrambles bytes 8 to the end of `buffer`.
void agent_save_cipher(std::span<std::uint8_t> buffer, std::string_view key);

// The card entry name of the agent's name (bytes up to the first NUL) in a
// slot; none when the card names the file itself or the name cannot be spelled.
std::optional<std::string> agent_file_name(std::span<const std::uint8_t> name_bytes,
                                           std::int32_t slot, bool named_files,
                                           std::uint32_t char_limit);

}  // namespace tovik
