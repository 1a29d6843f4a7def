#pragma once
// Console addresses of the gameplay and teardown blocks the actor area runs
// natively, and the globals they read and write. The renderer's teardown is
// the render area's (render_addresses.h), the app teardown the world area's.

#include <cstdint>

namespace tovik::actors {

// Routines this area serves.
inline constexpr std::uint32_t kGameplayBlock = 0x168DC8;    // (stack top)
inline constexpr std::uint32_t kTeardownBlock = 0x1690F0;    // (app record, stack top)
inline constexpr std::uint32_t kWorldTeardown = 0x134640;    // (world record)
inline constexpr std::uint32_t kListSweep = 0x3F9470;        // (list head)
inline constexpr std::uint32_t kPoolSlotRelease = 0x36B250;  // (slot number)
inline constexpr std::uint32_t kFaderWaitTest = 0x12ED60;    // (fader table) -> 1 when done

// The console stack top the host hands the routines that keep scratch words
// below it.
inline constexpr std::uint32_t kStackTop = 0x1F00000;
// The app record the level-end path tears down with.
inline constexpr std::uint32_t kLevelEndAppRecord = 0x1D00000;

// Globals.
inline constexpr std::uint32_t kGameState = 0x4FFBA0;          // byte
inline constexpr std::uint32_t kPreviousGameState = 0x4FFBA1;  // byte
inline constexpr std::uint32_t kWorldRecord = 0x4FFB50;
inline constexpr std::uint32_t kNetworkValue = 0x4FFC04;     // word
inline constexpr std::uint32_t kFaderRecord = 0x4FFC38;      // word: the fader, duration at +4
inline constexpr std::uint32_t kReturnToFrontEnd = 0x4FFD16;  // byte: state 1 (set) or 12
inline constexpr std::uint32_t kNetworkGame = 0x5721C8;      // byte
inline constexpr std::uint32_t kNetworkNotice = 0x5721D8;    // byte
inline constexpr std::uint32_t kNetworkSecondNotice = 0x5723B8;  // byte
inline constexpr std::uint32_t kNetworkFlag = 0x5721F0;      // byte
inline constexpr std::uint32_t kNetworkMode = 0x5723B0;      // byte
inline constexpr std::uint32_t kNetworkSession = 0x5721B8;   // byte
inline constexpr std::uint32_t kCriticalSectionsReal = 0x533880;  // byte
inline constexpr std::uint32_t kCriticalSectionDepth = 0x533888;  // word
inline constexpr std::uint32_t kLocalPlayerSlot = 0x494178;       // word, -1 until loaded
inline constexpr std::uint32_t kPoolSlots = 0x5344B4;             // 0x818 bytes each
inline constexpr std::uint32_t kPoolSlotStride = 0x818;
inline constexpr std::uint32_t kGlobalObject = 0x4EA0B8;  // word
inline constexpr std::uint32_t kRendererRecord = 0x5381F0;

// Game states.
inline constexpr std::uint8_t kStatePlaying = 15;
inline constexpr std::uint8_t kStateFadingOut = 19;
inline constexpr std::uint8_t kStateTeardown = 20;
inline constexpr std::uint8_t kStateFrontEnd = 1;
inline constexpr std::uint8_t kStateNextLevel = 12;

}  // namespace tovik::actors
