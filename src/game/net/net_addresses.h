#pragma once
// Console addresses the translated network library shares between its files
// and with the areas that take its lock: its globals, its message classes and
// the routines it calls or serves. The runtime's routines (allocator, kernel,
// C library) are in runtime_addresses.h.

#include <cstdint>

namespace tovik::net {

// Globals.
inline constexpr std::uint32_t kTimerInstalled = 0x533880;  // byte: network timer handler installed
inline constexpr std::uint32_t kLockDepth = 0x533888;       // word: interrupt lock depth
inline constexpr std::uint32_t kIsHost = 0x5721C0;          // byte
inline constexpr std::uint32_t kNetworkGame = 0x5721C8;     // byte
inline constexpr std::uint32_t kSessionLive = 0x5721D0;     // byte: the network session has started
inline constexpr std::uint32_t kBusyByte = 0x5723C8;        // byte: the library is busy
inline constexpr std::uint32_t kRegisteredNotices = 0x55C7A0;  // integer map of notice receivers
// The lobby session the lobby update hands the session notice, and the
// byte that lets the update call it; both written by the lobby update's
// binding, the byte cleared by the lobby's destroy in a level.
inline constexpr std::uint32_t kLobbySessionWord = 0x572480;  // word
inline constexpr std::uint32_t kLobbyNoticeByte = 0x572488;   // byte

// The interrupt line of the network timer.
inline constexpr std::uint32_t kNetworkInterrupt = 9;

// Message classes (their virtual tables) and types.
inline constexpr std::uint32_t kBaseMessageClass = 0x4DFD80;
inline constexpr std::uint32_t kNoticeClass = 0x4E0EA0;
inline constexpr std::uint32_t kActionMessageClass = 0x4E0840;
inline constexpr std::uint32_t kFlaggedActionClass = 0x4D9320;
inline constexpr std::uint32_t kActionMessageType = 0x55D480;
inline constexpr std::uint32_t kNoticeType = 0x582680;

// Routines.
inline constexpr std::uint32_t kNetworkTime = 0x42B1A0;
inline constexpr std::uint32_t kConstructMessage = 0x3C9E30;
inline constexpr std::uint32_t kDestroyMessage = 0x3C9D60;
inline constexpr std::uint32_t kWriteMessageHeader = 0x3C9CA0;
inline constexpr std::uint32_t kPostMessage = 0x3C9420;
inline constexpr std::uint32_t kPostToObject = 0x3C9350;
// The console's map tree routines: rotations (node, root word) lifting the
// right child (direction 1) or the left child (direction 0), and the iterator
// step (iterator word).
inline constexpr std::uint32_t kTreeRotateLeft = 0x13CF60;
inline constexpr std::uint32_t kTreeRotateRight = 0x13CFF0;
inline constexpr std::uint32_t kTreeIteratorNext = 0x13A2A0;
// The static pair of lists at 0x543760 (no arguments) -> its address.
inline constexpr std::uint32_t kSharedListPair = 0x3D1020;

}  // namespace tovik::net
