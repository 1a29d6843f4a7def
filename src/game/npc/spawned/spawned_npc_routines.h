#pragma once
// The NPC AI's console routines on a spawned actor's memory image: they build
// and tear down a spawned NPC's AI component and body, bind the AI to its
// actor, attach and release actor components, and serve the body's small
// inventory, weapon, model and string needs. Each takes the console's
// argument words and gives the console's 32-bit result; every further console
// routine it names (those of this list included) is called through `host` by
// address. A wrong argument count is std::invalid_argument ("Model attach
// requires three arguments"); the routines' own failures are runtime errors,
// and the image keeps every write made before one.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovik {

class LevelLoadMemory;
class SpawnedActorHost;

using SpawnedRoutineArgs = std::span<const std::uint32_t>;
using SpawnedRoutine = std::uint32_t (*)(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);

// The stack word the console's spawned NPC destructor reads beside its two
// arguments; the dispatcher hands it to every call.
inline constexpr std::uint32_t kSpawnedNpcDestructorStack = 0x1F00000;

// 0016f5b0 (component, actor) -> component.
std::uint32_t spawned_actor_ai_base(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 00158bc0 (component, actor) -> 0.
std::uint32_t ai_runtime_initializer(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 002300d0 (component, actor) -> 0.
std::uint32_t ai_component_binding(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 001ae450 (actor, role, owner, flag) -> 0; only role 2.
std::uint32_t spawned_actor_ai(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 00158550 (component, flags) -> component.
std::uint32_t ai_component_destructor(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 003cce30 (actor, component) -> 0.
std::uint32_t actor_component_attachment(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 003ccf30 (actor) -> 0.
std::uint32_t component_release(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 001a02c0 (actor) -> 0.
std::uint32_t actor_unlink(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 001b5fe0 (actor, blocks, model name, w3, w4, weapon pair, owner, role,
// name, stack) -> 1, or 0 when the model fails to load.
std::uint32_t spawned_npc_body(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 001b57c0 (actor, flags) -> actor, with the stack word
// kSpawnedNpcDestructorStack.
std::uint32_t spawned_npc_destructor(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// The same with the stack word given.
std::uint32_t spawned_npc_destructor_at(SpawnedActorHost& host, LevelLoadMemory& memory,
                                        std::uint32_t actor, std::uint32_t flags,
                                        std::uint32_t stack);
// 001861f0 (actor, clip count) -> clip count.
std::uint32_t clips_for_actor(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 00143df0 (inventory, weapon id, with clips, word 3, announce, byte 5,
// stack) -> 0.
std::uint32_t inventory_add(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 00143c50 (inventory) -> the equip routine's result, or 0.
std::uint32_t inventory_equip_first(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 00144c70 (inventory, flags) -> inventory.
std::uint32_t inventory_destructor(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 00147840 (table, weapon id) -> record address.
std::uint32_t weapon_record_lookup(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 001b6a60 (list) -> list.
std::uint32_t item_list_init(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 0038c7d0 (model, slot, attachment) -> model + slot x 4, or 0.
std::uint32_t model_attach(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 0038c5e0 (model) -> 0.
std::uint32_t model_attach_refresh(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 00129360 (destination, source) -> destination.
std::uint32_t zh_strcpy(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);
// 001294f8 (string) -> length.
std::uint32_t zh_strlen(SpawnedActorHost&, LevelLoadMemory&, SpawnedRoutineArgs);

// One routine of this list: its console address (spawned_npc_addresses.h),
// the error a wrong argument count raises, which names the routine, and the
// argument count it takes.
struct SpawnedNpcRoutine {
    std::uint32_t address;
    const char* argument_error;
    std::size_t arguments;
    SpawnedRoutine routine;
};

// The list's row at a console address, or null.
const SpawnedNpcRoutine* find_spawned_npc_row(std::uint32_t address);
// The routine of this list at a console address, or null.
SpawnedRoutine find_spawned_npc_routine(std::uint32_t address);

}  // namespace tovik
