/*
 * Builds the local copy of a human that another console owns, working on console memory through rd
 * and wr and calling console routines by address through host_call. create_network_human first
 * uses find_world_object to retire an object that already holds the record's key, then constructs
 * the new human, adds it to the world scope and binds it to the key in the NetMap. Values that
 * console routines take by address are staged at fixed places below sp, so the order of writes and
 * calls matters.
 */
#include "network_human.h"

#include "console_net.h"
#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "runtime_addresses.h"

#include <bit>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kWorldList = 0x4FFD44;
constexpr std::uint32_t kFindObject = 0x40B6D0;
constexpr std::uint32_t kScopeRemove = 0x40B720;
constexpr std::uint32_t kScopeAdd = 0x40B790;
constexpr std::uint32_t kDeferredDelete = 0x3CB230;
constexpr std::uint32_t kDropClient = 0x3FB750;
constexpr std::uint32_t kExpandAppearance = 0x406EC0;
constexpr std::uint32_t kConstructHuman = 0x1B8130;
constexpr std::uint32_t kAddItem = 0x143DF0;
constexpr std::uint32_t kSelectItem = 0x1439B0;
constexpr std::uint32_t kSetHealth = 0x3CC990;
constexpr std::uint32_t kRemoteControllerInit = 0x2D85D0;
constexpr std::uint32_t kSetController = 0x1AE450;
constexpr std::uint32_t kNetmapBind = 0x3FB650;
constexpr std::uint32_t kSetNetworkKey = 0x185940;
constexpr std::uint32_t kBindStateRecord = 0x185970;
constexpr std::uint32_t kHumanTag = 0x4AC940;
constexpr std::uint32_t kGame = 0x4FFC0C;
constexpr std::uint32_t kNoItem = 0xFFFF;
// A scope chain longer than this is a cycle in corrupt memory, not a world.
constexpr std::uint32_t kMaxScopeDepth = 64;

// The lock lasts until the return, so it covers the whole allocation call and is released even if
// that call throws.
std::uint32_t locked_allocate(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t size,
                              std::uint32_t line) {
    const NetInterruptLock lock(m, h);
    return host_call(h, m, console::kAllocate, 0, size, kHumanTag, line);
}

}  // namespace

std::uint32_t find_world_object(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                                std::uint32_t slot) {
    // The lookup takes the address of a key, not its value, so the key is staged in slot first.
    wr(m, slot, rd(m, record + 4));
    const std::uint32_t world = rd(m, kWorldList);
    const std::uint32_t object = host_call(h, m, kFindObject, world, slot);
    if (object == 0) return 0;
    std::uint32_t scope = rd(m, object + 28);
    for (std::uint32_t depth = 0; scope != 0 && depth < kMaxScopeDepth; ++depth) {
        if (scope == world) return object;
        scope = rd(m, scope + 28);
    }
    return 0;
}

// Places below sp: key -4, lookup slot -8, two words from -32, 64-byte transform -128, appearance
// -1216, byte buffer -1360, transform copy -1424, argument block -1568. Some regions touch: the
// copy ends where the buffer starts (-1424 + 64 = -1360), and the appearance has 1088 bytes before
// the transform (-1216 + 1088 = -128).
void create_network_human(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t r, std::uint32_t p,
                          std::uint32_t sp) {
    if (const std::uint32_t old = find_world_object(m, h, r, sp - 8); old != 0) {
        host_call(h, m, kDropClient, p);
        // The removal takes the key out of the old object, so it is queued while that object still
        // exists.
        host_call(h, m, kScopeRemove, rd(m, kWorldList), old);
        host_call(h, m, kDeferredDelete, old, std::bit_cast<std::uint32_t>(0.1f));
    }
    float angles[3];
    float position[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
        angles[i] = std::bit_cast<float>(rd(m, r + 8 + 4 * i));
        position[i] = std::bit_cast<float>(rd(m, r + 20 + 4 * i));
    }
    float transform[16];
    matrix_from_euler(transform, angles, position);
    for (std::uint32_t i = 0; i < 16; ++i)
        wr(m, sp - 128 + 4 * i, std::bit_cast<std::uint32_t>(transform[i]));

    wr(m, sp - 4, rd(m, r + 4));
    host_call(h, m, kExpandAppearance, sp - 1216, r + 48);
    const std::uint32_t w = rd(m, rd(m, rd(m, kGame) + 48) + 12900);
    wr(m, sp - 32, rd(m, 0x48C0C8));
    wr(m, sp - 28, rd(m, 0x48C0CC));

    std::uint32_t human = locked_allocate(m, h, 13728, 431);
    if (human != 0) {
        // The constructor gets its own copy of the transform; the one at sp - 128 is kept for the
        // component call further down.
        for (std::uint32_t i = 0; i < 16; ++i) wr(m, sp - 1424 + 4 * i, rd(m, sp - 128 + 4 * i));
        const std::uint32_t block[] = {sp - 4, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, sp - 1216, 0};
        for (std::uint32_t i = 0; i < 8; ++i) wr(m, sp - 1568 + 4 * i, block[i]);
        human = host_call_sp(h, m, kConstructHuman, sp - 1568, human, sp - 1424, 0xFFFFFFFFu, 0,
                             rd(m, r + 32), sp - 32, 3, w);
    }
    // A human the heap could not give is the heap's failure: it raises
    // before this point, so `human` is the constructed object here.
    wr(m, human + 20, 0, 1);
    // An empty place is skipped without ending the loop: with 5, none, 9 in the first three
    // places, both 5 and 9 are added.
    for (std::uint32_t i = 0; i < 6; ++i) {
        const std::uint32_t item = rd(m, r + 36 + 2 * i, 2);
        if (item != kNoItem) host_call(h, m, kAddItem, rd(m, human + 13604), item, 1, 0, 1, 1);
    }
    // Selection looks at the first place alone, so nothing is selected here when it is empty, even
    // if later places hold items.
    if (const std::uint32_t first = rd(m, r + 36, 2); first != kNoItem)
        host_call(h, m, kSelectItem, rd(m, human + 13604), first);

    wr(m, human + 28, rd(m, kWorldList));
    host_call(h, m, kScopeAdd, rd(m, kWorldList), human);
    wr(m, human + 13208, rd(m, r + 32));
    // Quietly: the human is another console's, and that console alone tells
    // its health. Told on, the greeting's health would reach the owner after
    // the owner's own later change and undo it there, and through the
    // owner's player state record on every mirror too.
    host_call(h, m, kSetHealth, human, rd(m, r + 32), 1);

    const std::uint32_t component = rd(m, human + 80);
    host_call(h, m, rd(m, rd(m, component) + 12), component, sp - 128);

    std::uint32_t controller = locked_allocate(m, h, 84, 457);
    // When the allocation gives 0 the init is skipped and kSetController receives 0.
    if (controller != 0) controller = host_call(h, m, kRemoteControllerInit, controller, 0, human);

    host_call(h, m, kSetController, human, 3, 0, controller);
    const std::uint32_t figure = host_call(h, m, 0x1B8740, rd(m, rd(m, kGame) + 48)) & 0xFF;
    host_call(h, m, 0x1B8750, human, figure);
    host_call(h, m, rd(m, rd(m, human) + 32), human);

    // The bind has to come first: the entry it returns is what the state record is attached to
    // below.
    const std::uint32_t entry = host_call(h, m, kNetmapBind, rd(m, r + 4), p, human);
    host_call(h, m, kSetNetworkKey, human, rd(m, r + 4));
    host_call(h, m, kBindStateRecord, human, entry);

    wr(m, sp - 1360, 0, 1);
    host_call(h, m, 0x2C9270, sp - 1360, human, p, 1);
    host_call(h, m, 0x242FA0, rd(m, 0x4FFC2C), human + 12, sp - 1359, 0, 0, 0,
              std::bit_cast<std::uint32_t>(-1.0f), 0);
}

}  // namespace tovik::lan
