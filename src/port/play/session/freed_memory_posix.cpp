#include "freed_memory.h"

#include <malloc.h>

namespace tovik::play {

void give_back_freed_memory() {
    // glibc keeps freed pages in its arenas for the next allocations; a
    // level's meshes, textures and tables are tens of megabytes of them.
    malloc_trim(0);
}

}  // namespace tovik::play
