/*
 * Works on the game's network state in console memory: words and bytes go through LevelLoadMemory,
 * while heap, interrupt, clock and destructor work goes to console routines by address through
 * host_call. A message record is set up by one of two constructors, gets its wire header from
 * write_message_header and ends in a destructor that decides on freeing through
 * delete_flags_release. Map and list nodes are freed through locked_free. The lock depth, client
 * index and latency words persist in console memory between calls.
 */
#include "console_net.h"

#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "runtime_addresses.h"
#include "zh_math.h"

#include <bit>

namespace tovik::lan {

using console::kFree;
using console::kMaskInterrupt;
using console::kOperatorDelete;
using console::kUnmaskInterrupt;
using net::kBaseMessageClass;
using net::kDestroyMessage;
using net::kLockDepth;
using net::kNetworkGame;
using net::kNetworkInterrupt;
using net::kNetworkTime;
using net::kSessionLive;
using net::kTimerInstalled;

namespace {
// The allocation tag of the list code, passed through unchanged.
constexpr std::uint32_t kListFile = 0x49AE80;
constexpr std::uint32_t kClientIndexCache = 0x494178;
constexpr std::uint32_t kEngineClientIndex = 0x2EBAF8;
constexpr std::uint32_t kWorldId = 0x5721A8;
constexpr std::uint32_t kLatencyCount = 0x5723E8;
constexpr std::uint32_t kLatencySum = 0x5723E0;
constexpr std::uint32_t kLatencyAverage = 0x5723D8;
constexpr std::uint32_t kMessageTypeHandle = 0x543610;

float as_float(std::uint32_t word) {
    return std::bit_cast<float>(word);
}
std::uint32_t as_word(float value) {
    return std::bit_cast<std::uint32_t>(value);
}
}  // namespace

// The upper half of the word is dropped before the sign test: 1 and 0x00010001 give true, while 0,
// 0x8000 and 0xFFFFFFFF (low half -1) give false.
bool delete_flags_release(std::uint32_t flags) {
    return static_cast<std::int16_t>(flags & 0xFFFF) > 0;
}

// The depth is raised after the mask call, so a host call that raises leaves the count as it was.
void net_interrupt_lock(LevelLoadMemory& memory, LevelLoadHost& host) {
    if (memory.read(kTimerInstalled, 1) != 0)
        host_call(host, memory, kMaskInterrupt, kNetworkInterrupt);
    memory.write(kLockDepth, 4, memory.read(kLockDepth, 4) + 1);
}

std::uint32_t net_interrupt_unlock(LevelLoadMemory& memory, LevelLoadHost& host) {
    if (memory.read(kTimerInstalled, 1) != 0)
        host_call(host, memory, kUnmaskInterrupt, kNetworkInterrupt);
    // The decrement is unsigned and has no floor: an unlock at depth 0 stores and returns
    // 0xFFFFFFFF, so it needs a matching lock before it.
    const std::uint32_t depth = memory.read(kLockDepth, 4) - 1;
    memory.write(kLockDepth, 4, depth);
    return depth;
}

NetInterruptLock::NetInterruptLock(LevelLoadMemory& memory, LevelLoadHost& host)
    : memory_(memory), host_(host) {
    net_interrupt_lock(memory_, host_);
}

NetInterruptLock::~NetInterruptLock() noexcept(false) {
    net_interrupt_unlock(memory_, host_);
}

void locked_free(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t block,
                 std::uint32_t file, std::uint32_t line) {
    const NetInterruptLock lock(memory, host);
    host_call(host, memory, kFree, 0, block, file, line);
}

// The child words lie inside the node, so both subtrees go before the node is freed. `node` must
// be non-zero; the tests for zero cover its children.
void free_tree_nodes(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                     std::uint32_t file) {
    if (const std::uint32_t left = memory.read(node + 0, 4); left != 0)
        free_tree_nodes(memory, host, left, file);
    if (const std::uint32_t right = memory.read(node + 4, 4); right != 0)
        free_tree_nodes(memory, host, right, file);
    locked_free(memory, host, node, file, 100);
}

std::uint32_t construct_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                                std::uint32_t type) {
    memory.write(message + 0, 4, kBaseMessageClass);
    memory.write(message + 4, 4, type);
    memory.write(message + 24, 4, 0);
    memory.write(message + 28, 4, 0);
    memory.write(message + 32, 1, 5);
    // Outside a running session word +12 is not written and keeps what the memory held before.
    if (memory.read(kNetworkGame, 1) != 0 && memory.read(kSessionLive, 1) != 0)
        memory.write(message + 12, 4, host_call(host, memory, kNetworkTime, 0));
    return message;
}

std::uint32_t construct_received_message(LevelLoadMemory& memory, LevelLoadHost& host,
                                         std::uint32_t message, std::uint32_t type,
                                         std::uint32_t header) {
    // The first header word packs time and priority: 8003 splits into time 2000 (8003 >> 2) and
    // priority 3 (8003 & 3).
    const std::uint32_t word0 = memory.read(header + 0, 4);
    memory.write(message + 0, 4, kBaseMessageClass);
    memory.write(message + 4, 4, type);
    memory.write(message + 20, 4, memory.read(header + 4, 4));
    memory.write(message + 28, 4, 0);
    memory.write(message + 32, 1, 5);
    memory.write(message + 12, 4, word0 >> 2);
    memory.write(message + 24, 4, word0 & 3);
    // The subtraction is unsigned, so a stamp slightly ahead of the local clock wraps to a huge
    // age and stays out of the statistics. A clock of 2250 and a stamp of 2000 give 250.
    const std::uint32_t age = host_call(host, memory, kNetworkTime, 0) - (word0 >> 2);
    if (age <= 999) {
        // The count is raised before the division, so from a zeroed count the first sample divides
        // by 1. With count 3, sum 0.5 and age 250 the new values are count 4, sum 0.75 and average
        // 0.1875.
        const auto count = static_cast<std::int32_t>(memory.read(kLatencyCount, 4)) + 1;
        memory.write(kLatencyCount, 4, static_cast<std::uint32_t>(count));
        const float sum = as_float(memory.read(kLatencySum, 4)) +
                          static_cast<float>(static_cast<std::int32_t>(age)) * 0.001f;
        memory.write(kLatencySum, 4, as_word(sum));
        memory.write(kLatencyAverage, 4, as_word(sum / static_cast<float>(count)));
    }
    return message;
}

std::uint32_t destroy_message(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                              std::uint32_t flags) {
    if (message == 0) return 0;
    memory.write(message, 4, kBaseMessageClass);
    if (delete_flags_release(flags)) host_call(host, memory, kOperatorDelete, message, flags);
    return message;
}

std::uint32_t delete_if_owned(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t block,
                              std::uint32_t flags) {
    if (block != 0 && delete_flags_release(flags))
        host_call(host, memory, kOperatorDelete, block, flags);
    return block;
}

std::uint32_t destroy_message_as(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t message, std::uint32_t flags,
                                 std::uint32_t class_table) {
    if (message == 0) return 0;
    memory.write(message, 4, class_table);
    // Flags 0 keep the base destructor from releasing the record, so the release below happens
    // once, after the base part is done.
    host_call(host, memory, kDestroyMessage, message, 0);
    if (delete_flags_release(flags)) host_call(host, memory, kOperatorDelete, message, 0);
    return message;
}

std::uint32_t write_message_header(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t message, std::uint32_t target, std::uint32_t size,
                                   std::uint32_t buffer) {
    if (size < 8 || buffer == 0) return 0xFFFFFFFFu;
    const auto priority = static_cast<std::int32_t>(memory.read(message + 24, 4));
    // Priorities of 4 and up are held at 3, since masking alone would turn 4 into 0. Time 2000
    // with priority 5 is stored as 2000 * 4 + 3 = 8003.
    const std::uint32_t bits = priority >= 4 ? 3u : static_cast<std::uint32_t>(priority) & 3u;
    const std::uint32_t time = host_call(host, memory, kNetworkTime, 0);
    memory.write(buffer, 4, (time << 2) | bits);
    memory.write(buffer + 4, 4, target);
    return 0xFFFFFFFFu;
}

std::uint32_t local_client_index(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t network_game, std::uint32_t world) {
    if (network_game == 0) return 0;
    // The engine routine gets the address of the cache word and its result is not used. If the
    // word still holds 0xFFFFFFFF afterwards, that is returned and the next call asks again.
    if (memory.read(kClientIndexCache, 4) == 0xFFFFFFFFu)
        host_call(host, memory, kEngineClientIndex, kClientIndexCache, world);
    return memory.read(kClientIndexCache, 4);
}

std::uint32_t my_client_index(LevelLoadMemory& memory, LevelLoadHost& host) {
    return local_client_index(memory, host, memory.read(kNetworkGame, 1), memory.read(kWorldId, 4));
}

std::uint32_t is_host_or_offline(LevelLoadMemory& memory) {
    return memory.read(kNetworkGame, 1) == 0 ? 1u : memory.read(net::kIsHost, 1);
}

std::uint32_t current_action_id(LevelLoadMemory& memory, std::uint32_t record) {
    const std::uint32_t slot = memory.read(record + 132, 1);
    if (slot == 6) return 0xFFFFFFFFu;
    // Slots are 16 bytes apart with the wanted word 8 bytes in, so slot 2 reads record + 40.
    return memory.read(record + 16 * slot + 8, 4);
}

std::uint32_t controller_or_self(LevelLoadMemory& memory, std::uint32_t object) {
    const std::uint32_t controller = memory.read(object + 88, 4);
    return controller != 0 ? controller : object;
}

std::uint32_t message_type_handle(LevelLoadMemory& memory) {
    return memory.read(kMessageTypeHandle, 4);
}

std::uint32_t message_type_handle_address() {
    return kMessageTypeHandle;
}

// Both lists and the tree are built before their destructors are registered through 0x100B30. The
// calls run in a 32-byte frame below the caller's stack pointer; stack_pointer - 4 is the last
// word of that frame.
void message_globals_startup(LevelLoadMemory& memory, LevelLoadHost& host,
                             std::uint32_t stack_pointer) {
    const std::uint32_t sp = stack_pointer - 32;
    host_call_sp(host, memory, 0x3CA2E0, sp, 0x5435C0);
    host_call_sp(host, memory, 0x100B30, sp, 0x5435C0, 0x3CA4D0, 0x5435B0);
    host_call_sp(host, memory, 0x3CA2E0, sp, 0x5435E0);
    host_call_sp(host, memory, 0x100B30, sp, 0x5435E0, 0x3CA4D0, 0x5435D0);
    host_call_sp(host, memory, 0x3CA2C0, sp, 0x543600, stack_pointer - 4);
    host_call_sp(host, memory, 0x100B30, sp, 0x543600, 0x3CA460, 0x5435F0);
    const std::uint32_t handle = host_call_sp(host, memory, 0x3D8C50, sp, 0x4BD168, 0x3C8C40, 1, 0);
    memory.write(kMessageTypeHandle, 4, handle);
    memory.write(0x543618, 4, handle);
}

// A point whose x, y and z scale the rows at 0, 4 and 8 is turned about y (angles[1]), then x
// (angles[0]), then z (angles[2]), and then moved. Zero angles give the identity; a quarter turn
// about y gives rows (0, 0, -1), (0, 1, 0), (1, 0, 0) up to rounding. `position` is read after the
// first twelve floats are written, so it must not overlap them.
float* matrix_from_euler(float* out, const float* angles, const float* position) {
    const float cy = zh_math::cosf(angles[1]);
    const float sy = zh_math::sinf(angles[1]);
    const float cx = zh_math::cosf(angles[0]);
    const float sx = zh_math::sinf(angles[0]);
    const float cz = zh_math::cosf(angles[2]);
    const float sz = zh_math::sinf(angles[2]);
    out[0] = cz * cy - sz * sy * sx;
    out[1] = cz * sy * sx + sz * cy;
    out[2] = -cx * sy;
    out[3] = 0.0f;
    out[4] = -sz * cx;
    out[5] = cz * cx;
    out[6] = sx;
    out[7] = 0.0f;
    out[8] = sz * cy * sx + cz * sy;
    out[9] = sz * sy - cz * cy * sx;
    out[10] = cx * cy;
    out[11] = 0.0f;
    out[12] = position[0];
    out[13] = position[1];
    out[14] = position[2];
    out[15] = 1.0f;
    return out;
}

// The list is circular through a link pair at list + 4, where purge_pending_entries starts and
// stops, so the first and last nodes need no special case. The neighbours are joined before the
// node is freed. `node` must belong to `list`, or the count goes wrong.
void pointer_list_erase(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t list,
                        std::uint32_t node) {
    const std::uint32_t previous = memory.read(node + 0, 4);
    const std::uint32_t next = memory.read(node + 4, 4);
    memory.write(next + 0, 4, previous);
    memory.write(previous + 4, 4, next);
    if (node != 0) locked_free(memory, host, node, kListFile, 100);
    memory.write(list, 4, memory.read(list, 4) - 1);
}

}  // namespace tovik::lan
