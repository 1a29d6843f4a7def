#pragma once
// What a level freed at its teardown goes back to the system before the
// front end takes over, so that each level played in one start begins
// where the one before it began, not on the heap pages the last one left.

namespace tovik::play {

// Returns the allocator's free pages to the system; nothing where the
// allocator keeps none.
void give_back_freed_memory();

}  // namespace tovik::play
