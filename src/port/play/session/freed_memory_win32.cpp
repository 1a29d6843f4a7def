#include "freed_memory.h"

#include <malloc.h>

namespace tovik::play {

void give_back_freed_memory() {
    // The C run-time's heap returns its free blocks to the system heap.
    _heapmin();
}

}  // namespace tovik::play
