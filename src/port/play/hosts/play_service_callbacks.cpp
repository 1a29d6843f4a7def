/*
 * Each call reads the host flag afresh, so the memory image must outlive the query.
 */
#include "play_service_callbacks.h"

#include "level_load_memory.h"
#include "play_accessors.h"

namespace tovik::play {

std::function<bool()> object_authority_query(LevelLoadMemory* lan_memory) {
    return [lan_memory] { return lan_memory == nullptr || lan_host_flag(*lan_memory); };
}

}  // namespace tovik::play
