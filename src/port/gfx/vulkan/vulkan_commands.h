#pragma once
// Command-list execution of the Vulkan back end.

#include <cstdint>

#include "command_list.h"

namespace tovik::gfx::vulkan {

class Core;
class VkBuf;

// Runs every command of the list in order and empties it; a lost core
// discards the list.
void execute_list(Core& core, CommandList& list);

// The buffer as this core's own; throws for a buffer of another device.
VkBuf& own_buffer(Core& core, Resource* buffer);
// Marks the bindings a write to `buffer` changes.
void mark_buffer_written(Core& core, const VkBuf& buffer);

}  // namespace tovik::gfx::vulkan
