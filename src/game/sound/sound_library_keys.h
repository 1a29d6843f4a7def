#pragma once
// The entry points of the console sound library that the game sound manager
// calls through its host, keyed by their console addresses. The set is the
// contract between the manager and the host that serves the library.

#include <cstdint>

namespace tovik::sound_library {

inline constexpr std::uint32_t kReverbDepth = 0x3a6cd0;
inline constexpr std::uint32_t kReverbType = 0x3a6d10;
inline constexpr std::uint32_t kStreamStart = 0x3a7190;
inline constexpr std::uint32_t kCloseStreamBuffers = 0x3a7200;
inline constexpr std::uint32_t kReleaseStreams = 0x3a7310;
inline constexpr std::uint32_t kGroupPair = 0x3a7330;
inline constexpr std::uint32_t kOpenStreamBuffers = 0x3a7370;
inline constexpr std::uint32_t kFade = 0x3a7ec0;
inline constexpr std::uint32_t kRestart = 0x3a7f00;
inline constexpr std::uint32_t kStopGroups = 0x3a7f50;
inline constexpr std::uint32_t kResumeGroups = 0x3a7f80;
inline constexpr std::uint32_t kPauseGroups = 0x3a7fb0;
inline constexpr std::uint32_t kStopAll = 0x3a7fe0;
inline constexpr std::uint32_t kUserData = 0x3a8000;
inline constexpr std::uint32_t kStopHandle = 0x3a8040;
inline constexpr std::uint32_t kPlay = 0x3a8070;
inline constexpr std::uint32_t kPlayMode = 0x3a80f0;
inline constexpr std::uint32_t kDuckRecord = 0x3a8120;
inline constexpr std::uint32_t kGetMaster = 0x3a81a0;
inline constexpr std::uint32_t kSetMaster = 0x3a81d0;
inline constexpr std::uint32_t kUnloadBank = 0x3a8210;
inline constexpr std::uint32_t kBanksLoaded = 0x3a8240;
inline constexpr std::uint32_t kLoadBank = 0x3a8260;
inline constexpr std::uint32_t kSync = 0x3a85e0;

// Volume groups and their masks.
inline constexpr std::uint32_t kMusicGroup = 1;
inline constexpr std::uint32_t kQuipGroup = 2;
inline constexpr std::uint32_t kOwnedQuipGroup = 14;
inline constexpr std::uint32_t kMusicMask = 1u << kMusicGroup;
inline constexpr std::uint32_t kQuipMask = 1u << kQuipGroup;
inline constexpr std::uint32_t kOwnedQuipMask = 1u << kOwnedQuipGroup;

}  // namespace tovik::sound_library
