#pragma once
// Console addresses of the spawned NPC routines this area runs natively on a
// spawned actor's image (spawned_npc_routines.h has one function per
// address); the play session's spawned actor services and the LAN core serve
// or name the same routines through these.

#include <cstdint>

namespace tovik::npc_spawned {

inline constexpr std::uint32_t kZhStrcpy = 0x129360;
inline constexpr std::uint32_t kZhStrlen = 0x1294F8;
inline constexpr std::uint32_t kInventoryEquipFirst = 0x143C50;
inline constexpr std::uint32_t kInventoryAdd = 0x143DF0;
inline constexpr std::uint32_t kInventoryDestructor = 0x144C70;
inline constexpr std::uint32_t kWeaponRecordLookup = 0x147840;
inline constexpr std::uint32_t kAiComponentDestructor = 0x158550;
inline constexpr std::uint32_t kAiRuntimeInitializer = 0x158BC0;
inline constexpr std::uint32_t kSpawnedActorAiBase = 0x16F5B0;
inline constexpr std::uint32_t kClipsForActor = 0x1861F0;
inline constexpr std::uint32_t kActorUnlink = 0x1A02C0;
inline constexpr std::uint32_t kSpawnedActorAi = 0x1AE450;
inline constexpr std::uint32_t kSpawnedNpcDestructor = 0x1B57C0;
inline constexpr std::uint32_t kSpawnedNpcBody = 0x1B5FE0;
inline constexpr std::uint32_t kItemListInit = 0x1B6A60;
inline constexpr std::uint32_t kAiComponentBinding = 0x2300D0;
inline constexpr std::uint32_t kModelAttachRefresh = 0x38C5E0;
inline constexpr std::uint32_t kModelAttach = 0x38C7D0;
inline constexpr std::uint32_t kActorComponentAttachment = 0x3CCE30;
inline constexpr std::uint32_t kComponentRelease = 0x3CCF30;

}  // namespace tovik::npc_spawned
