#include "console_net.h"

#include "console_tree.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "runtime_addresses.h"

namespace tovik::net {

using console::kFree;
using console::kMaskInterrupt;
using console::kOperatorDelete;
using console::kUnmaskInterrupt;

namespace {
// The allocation tag of the list code, passed through unchanged.
constexpr std::uint32_t kListFile = 0x49AE80;

bool positive_low16(std::uint32_t flags) {
    return static_cast<std::int16_t>(flags & 0xFFFF) > 0;
}
}  // namespace

void net_interrupt_lock(LevelLoadMemory& memory, LevelLoadHost& host) {
    if (memory.read(kTimerInstalled, 1) != 0)
        host_call(host, memory, kMaskInterrupt, kNetworkInterrupt);
    memory.write(kLockDepth, 4, memory.read(kLockDepth, 4) + 1);
}

std::uint32_t net_interrupt_unlock(LevelLoadMemory& memory, LevelLoadHost& host) {
    if (memory.read(kTimerInstalled, 1) != 0)
        host_call(host, memory, kUnmaskInterrupt, kNetworkInterrupt);
    const std::uint32_t depth = memory.read(kLockDepth, 4) - 1;
    memory.write(kLockDepth, 4, depth);
    return depth;
}

void locked_free(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t block,
                 std::uint32_t file, std::uint32_t line) {
    net_interrupt_lock(memory, host);
    host_call(host, memory, kFree, 0, block, file, line);
    net_interrupt_unlock(memory, host);
}

std::uint32_t destroy_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                              std::uint32_t flags) {
    if (message == 0) return 0;
    memory.write(message, 4, kBaseMessageClass);
    if (positive_low16(flags)) host_call(host, memory, kOperatorDelete, message, flags);
    return message;
}

std::uint32_t destroy_message_as(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t message, std::uint32_t flags,
                                 std::uint32_t class_table) {
    if (message == 0) return 0;
    memory.write(message, 4, class_table);
    host_call(host, memory, kDestroyMessage, message, 0);
    if (positive_low16(flags)) host_call(host, memory, kOperatorDelete, message, 0);
    return message;
}

std::uint32_t write_message_header(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t message, std::uint32_t target, std::uint32_t size,
                                   std::uint32_t buffer) {
    if (size < 8 || buffer == 0) return 0xFFFFFFFFu;
    const auto priority = static_cast<std::int32_t>(memory.read(message + 24, 4));
    const std::uint32_t bits = priority >= 4 ? 3u : static_cast<std::uint32_t>(priority) & 3u;
    const std::uint32_t time = host_call(host, memory, kNetworkTime, 0);
    memory.write(buffer, 4, (time << 2) | bits);
    memory.write(buffer + 4, 4, target);
    return 0xFFFFFFFFu;
}

void pointer_list_erase(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t list,
                        std::uint32_t node) {
    const std::uint32_t previous = memory.read(node + 0, 4);
    const std::uint32_t next = memory.read(node + 4, 4);
    memory.write(next + 0, 4, previous);
    memory.write(previous + 4, 4, next);
    if (node != 0) locked_free(memory, host, node, kListFile, 100);
    memory.write(list, 4, memory.read(list, 4) - 1);
}

namespace {
template <class Less>
std::uint32_t find_first(LevelLoadMemory& memory, std::uint32_t map, std::uint32_t key, Less less) {
    const std::uint32_t end = map + 4;
    std::uint32_t candidate = end;
    std::uint32_t node = memory.read(map + 4, 4);
    while (node != 0) {
        if (!less(memory.read(node + 12, 4), key)) {
            candidate = node;
            node = memory.read(node + 0, 4);
        } else {
            node = memory.read(node + 4, 4);
        }
    }
    if (candidate != end && less(key, memory.read(candidate + 12, 4))) return end;
    return candidate;
}
}  // namespace

std::uint32_t map_find(LevelLoadMemory& memory, std::uint32_t map, std::int32_t key) {
    return find_first(memory, map, static_cast<std::uint32_t>(key),
                      [](std::uint32_t a, std::uint32_t b) {
                          return static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b);
                      });
}

std::uint32_t map_find_unsigned(LevelLoadMemory& memory, std::uint32_t map, std::uint32_t key) {
    return find_first(memory, map, key, [](std::uint32_t a, std::uint32_t b) { return a < b; });
}

void rb_rotate(LevelLoadMemory& memory, std::uint32_t x, std::uint32_t& root, int d) {
    NativeRoot ref{root};
    rotate_node(memory, x, d, ref);
}

std::uint32_t rb_successor(LevelLoadMemory& memory, std::uint32_t z) {
    return tree_successor(memory, z);
}

}  // namespace tovik::net
