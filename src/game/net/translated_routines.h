#pragma once
// The translated network routines that have landed, by name, in the uniform
// form the LAN core's binding table calls: the memory, the host, and the
// words the binding passes (argument words and the frame top) in its order.

#include <cstdint>
#include <span>
#include <string_view>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

// Word i of what a binding passed; 0 past the end.
inline std::uint32_t routine_word(std::span<const std::uint32_t> words, std::size_t i) {
    return i < words.size() ? words[i] : 0;
}

using TranslatedRoutineRun = std::uint32_t (*)(LevelLoadMemory& memory, LevelLoadHost& host,
                                               std::span<const std::uint32_t> words);

struct TranslatedRoutine {
    std::string_view name;
    TranslatedRoutineRun run;
};

std::span<const TranslatedRoutine> translated_routines();
// Null when no routine of that name has landed.
TranslatedRoutineRun find_translated_routine(std::string_view name);

}  // namespace tovik::lan
