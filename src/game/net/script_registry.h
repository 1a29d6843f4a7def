#pragma once
// The script symbol registry of the console game's network modules: four
// tables of records in console memory (script types with their fields and
// member functions, global script functions, and two tables no routine here
// adds to), the symbol cutoffs and the rollback to them.

#include <cstdint>
#include <span>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

namespace script_registry {
inline constexpr std::uint32_t kReady = 0x00554F10;
inline constexpr std::uint32_t kTypes = 0x00554F28;
inline constexpr std::uint32_t kSecond = 0x00554F30;
inline constexpr std::uint32_t kFunctions = 0x00554F20;
inline constexpr std::uint32_t kFourth = 0x00554F18;
inline constexpr std::uint32_t kTypesCutoff = 0x00554F48;
inline constexpr std::uint32_t kSecondCutoff = 0x00554F50;
inline constexpr std::uint32_t kFunctionsCutoff = 0x00554F40;
inline constexpr std::uint32_t kFourthCutoff = 0x00554F38;
inline constexpr std::uint32_t kJoinBuffer = 0x00554F60;
inline constexpr std::uint32_t kFirstTypeId = 100;
}  // namespace script_registry

// Console 0x3D7E90.
void registry_prepare(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);
// Console 0x3D7E30.
void registry_mark(LevelLoadMemory& memory);
// Console 0x3D7960: pops every table back to its cutoff; returns the type
// table's cutoff word.
std::uint32_t registry_rollback(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t sp);
// Console 0x3D8C50: returns the new type's id (100 + the types before it).
std::uint32_t register_script_type(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t name,
                                   std::uint32_t a1, std::uint32_t a2, std::uint32_t a3,
                                   std::uint32_t sp);
// Console 0x3D88E0.
void register_script_field(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t type_id,
                           std::uint32_t name, std::uint32_t w1, std::uint32_t w2,
                           std::uint32_t sp);
// Console 0x3D84F0 and 0x3D8740: the call's words (the argument words after
// the count lie in 8-byte slots of the caller's frame).
std::uint32_t register_member_function(LevelLoadMemory& memory, LevelLoadHost& host,
                                       std::span<const std::uint32_t> words, std::uint32_t sp);
std::uint32_t register_script_function(LevelLoadMemory& memory, LevelLoadHost& host,
                                       std::span<const std::uint32_t> words, std::uint32_t sp);
// Console 0x3D76D0.
void add_function_record(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t name,
                         std::uint32_t w1, std::uint32_t w2, std::uint32_t count,
                         std::uint32_t array, std::uint32_t kind, std::uint32_t sp);
// Console 0x3D6030 and 0x3D7380.
std::uint32_t function_record_init(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t record, std::uint32_t name, std::uint32_t word,
                                   std::uint32_t kind, std::uint32_t sp);
std::uint32_t member_function_init(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t record, std::uint32_t name, std::uint32_t w1,
                                   std::uint32_t w2, std::uint32_t count, std::uint32_t array,
                                   std::uint32_t sp);
// Console 0x3D9280: "Class" + separator + "Method" built at 0x554F60.
std::uint32_t join_script_name(LevelLoadMemory& memory, LevelLoadHost& host,
                               std::uint32_t qualified, std::uint32_t sp);
// Destructors (object, flags).
std::uint32_t function_record_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t record, std::uint32_t flags, std::uint32_t sp);
std::uint32_t script_type_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t record, std::uint32_t flags, std::uint32_t sp);
// Owned vectors inside records.
std::uint32_t owned_vector_init(LevelLoadMemory& memory, std::uint32_t vector);
std::uint32_t owned_vector_init_reserved(LevelLoadMemory& memory, LevelLoadHost& host,
                                         std::uint32_t vector, std::uint32_t count_address,
                                         std::uint32_t ownership);
std::uint32_t owned_vector_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t vector, std::uint32_t flags);
std::uint32_t word_vector_at(LevelLoadMemory& memory, std::uint32_t vector, std::uint32_t index);

}  // namespace tovik::lan
