#pragma once
// Console addresses the world area's level-load routines share: their globals
// and the routines its host table serves. The network library's globals are in
// net_addresses.h, the runtime's routines in runtime_addresses.h.

#include <cstdint>

namespace tovik::world {

// Globals.
inline constexpr std::uint32_t kTeamDataRequest = 0x4EE610;
inline constexpr std::uint32_t kTeamDataShared = 0x4EE618;
inline constexpr std::uint32_t kTeamData = 0x4EE620;  // word: the team matrix
// Byte: the matrix belongs to the session.
inline constexpr std::uint32_t kTeamDataBorrowed = 0x4EE628;
inline constexpr std::uint32_t kResetTeamMatrix = 0x48A100;  // byte
inline constexpr std::uint32_t kLevelNames = 0x48C160;       // 18 string addresses
inline constexpr std::uint32_t kLevelWords = 0x4ACB60;       // 18 words
inline constexpr std::uint32_t kLevelBytesA = 0x4ACBB0;      // 18 bytes
inline constexpr std::uint32_t kLevelBytesB = 0x4ACBD0;      // 18 bytes
inline constexpr std::uint32_t kCurrentLevel = 0x494198;     // word
inline constexpr std::uint32_t kScriptsMayStart = 0x4938D0;  // byte
inline constexpr std::uint32_t kLevelCount = 18;

// Routines this area serves.
inline constexpr std::uint32_t kAppTeardown = 0x166190;
inline constexpr std::uint32_t kEnsureTeamData = 0x16A970;
inline constexpr std::uint32_t kReleaseTeamData = 0x16AA80;
inline constexpr std::uint32_t kAcquireTeamData = 0x16A0A0;
inline constexpr std::uint32_t kSetLevel = 0x2CC820;
inline constexpr std::uint32_t kSelectLevelByName = 0x2CC8E0;
inline constexpr std::uint32_t kStartLevelScripts = 0x3E1A20;

// Routines it calls.
inline constexpr std::uint32_t kRunScriptFunction = 0x3E1B60;

}  // namespace tovik::world
