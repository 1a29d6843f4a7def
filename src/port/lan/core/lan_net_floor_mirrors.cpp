// The console blocks that stand for placed level objects when the network
// code addresses one by its key (a DamageMsg to a crate, a lookup by key): a
// 256-byte game-heap block per key, of the port's floor object class, with
// the object's key and placement.

#include "lan_net_core.h"
#include "lan_net_object_manager.h"

#include <stdexcept>

namespace tovik::lan {
namespace {

// Keeps one zeroed block per key in floor_mirrors, so that a key asked for again gets the same
// address back with its placement written anew. mirror_placed_object finds or allocates the block
// and then always passes it through fill_floor_mirror. The first fill also builds the class table
// that all the blocks point to.
constexpr std::uint32_t kFloorMirrorSize = 256;
constexpr std::uint32_t kFloorAllocate = 0x0036B180;
constexpr std::uint32_t kFloorFree = 0x0036B130;
constexpr std::uint32_t kFloorClass = 0x01D38C00;
constexpr std::uint32_t kFloorClassSource = 0x01D38800;
constexpr std::uint32_t kFloorClassBytes = 512;
constexpr std::uint32_t kFloorClassBuilt = 0x01D38C18;
constexpr std::uint32_t kFloorClassRoutine = 0x0021BE50;

}  // namespace

std::uint32_t LanObjectManager::mirror_placed_object(std::uint32_t key,
                                               const PlacedObjectRecord& record) {
    auto found = floor_mirrors.find(key);
    if (found == floor_mirrors.end()) {
        const std::uint32_t allocate[] = {0, kFloorMirrorSize, 0, 0};
        const std::uint32_t block = core_.call(core_.memory, kFloorAllocate, allocate);
        if (block == 0) throw std::runtime_error("Unable to allocate a stable floor object mirror");
        try {
            // The block is cleared before its address enters the map; if a write or the emplace
            // throws, the block goes back to the heap, since no map entry would hold it.
            for (std::uint32_t i = 0; i < kFloorMirrorSize; i += 4) core_.memory.write(block + i, 4, 0);
            found = floor_mirrors.emplace(key, block).first;
        } catch (...) {
            const std::uint32_t release[] = {0, block};
            core_.call(core_.memory, kFloorFree, release);
            throw;
        }
    }
    fill_floor_mirror(found->second, key, record.matrix);
    return found->second;
}

void LanObjectManager::fill_floor_mirror(std::uint32_t block, std::uint32_t key,
                                   const std::array<std::uint32_t, 16>& matrix) {
    // The tested word lies inside the table, at kFloorClass + 0x18. The copy fills it from the
    // source table, and the routine's nonzero address then replaces it, so later calls skip the
    // copy. It has to be written after the loop, which would otherwise overwrite it.
    if (core_.memory.read(kFloorClassBuilt, 4) == 0) {
        for (std::uint32_t i = 0; i < kFloorClassBytes; i += 4)
            core_.memory.write(kFloorClass + i, 4, core_.memory.read(kFloorClassSource + i, 4));
        core_.memory.write(kFloorClassBuilt, 4, kFloorClassRoutine);
    }
    core_.memory.write(block, 4, kFloorClass);
    core_.memory.write(block + 0x0C, 4, key);
    core_.memory.write(block + 0x10, 4, key);
    core_.memory.write(block + 0x2C, 1, 1);
    core_.memory.write(block + 0x2D, 1, 1);
    core_.memory.write(block + 0x2E, 1, 0);
    core_.memory.write(block + 0x50, 4, block + 0x80);
    core_.memory.write(block + 0x54, 4, 1);
    core_.memory.write(block + 0x80, 4, kFloorClassSource);
    // The sixteen words fill +0x90 to +0xCF, so the byte at +0xD0 follows directly.
    for (std::uint32_t i = 0; i < 16; ++i) core_.memory.write(block + 0x90 + 4 * i, 4, matrix[i]);
    core_.memory.write(block + 0xD0, 1, 0);
}

}  // namespace tovik::lan
