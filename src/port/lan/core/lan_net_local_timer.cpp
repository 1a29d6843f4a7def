// The three routines of the personal timer message class cNetLocalTimerMsg
// the core serves itself: its copy, its destructor and its packer. The
// object is the 36-byte message base and two payload words.

#include "lan_net_core.h"
#include "lan_net_native_packs.h"

namespace tovik::lan {
namespace {

// Class words, stored as the first word of a message. The copy and the destructor step through
// base, middle and final class in opposite directions.
constexpr std::uint32_t kLocalTimerClass = 0x004DCB90;
constexpr std::uint32_t kLocalTimerMiddleClass = 0x004DCF10;
constexpr std::uint32_t kMessageBaseClass = 0x004DFD80;
// 36 bytes of base (0x00 to 0x23) plus the payload words at 0x24 and 0x28 make 44.
constexpr std::uint32_t kLocalTimerSize = 44;
constexpr std::uint32_t kTimerHeapAllocate = 0x0036B180;
constexpr std::uint32_t kTimerHeapFree = 0x00100740;
constexpr std::uint32_t kTimerBaseDestructor = 0x003C9D60;
constexpr std::uint32_t kTimerStreamCursor = 0x005061D0;
// The console's interrupt section around the allocation.
constexpr std::uint32_t kSectionEnabled = 0x00533880;
constexpr std::uint32_t kSectionDepth = 0x00533888;
constexpr std::uint32_t kSectionEnter = 0x0010DC40;
constexpr std::uint32_t kSectionExit = 0x0010DCA8;
constexpr std::uint32_t kInterruptCause = 9;

}  // namespace

std::uint32_t LanNativePacks::clone_local_timer_message(std::uint32_t source) {
    const auto section = [&](std::uint32_t kernel, std::int32_t step) {
        // The kernel call depends on the enabled byte, but the depth counter moves either way. A
        // step of -1 is added as 0xFFFFFFFF and wraps, so a depth of 1 returns to 0.
        if (core_.memory.read(kSectionEnabled, 1) != 0) {
            const std::uint32_t cause[] = {kInterruptCause};
            core_.call(core_.memory, kernel, cause);
        }
        core_.memory.write(kSectionDepth, 4, core_.memory.read(kSectionDepth, 4) + static_cast<std::uint32_t>(step));
    };
    section(kSectionEnter, 1);
    std::uint32_t copy = 0;
    // The section has to be left on both paths. Without the exit in the handler, a throwing
    // allocation would leave the depth counter one too high.
    try {
        const std::uint32_t allocate[] = {0, kLocalTimerSize, 0x004A8508, 619};
        copy = core_.call(core_.memory, kTimerHeapAllocate, allocate);
    } catch (...) {
        section(kSectionExit, -1);
        throw;
    }
    section(kSectionExit, -1);
    // A failed allocation is reported as 0, after the section has been closed and before anything
    // is written.
    if (copy == 0) return 0;
    core_.memory.write(copy, 4, kMessageBaseClass);
    // Seven words, 0x04 to 0x1C, are copied, and then the single byte at 0x20. The class word at 0
    // is not taken from the source: it is set in steps that end at kLocalTimerClass.
    for (std::uint32_t offset = 0x04; offset <= 0x1C; offset += 4)
        core_.memory.write(copy + offset, 4, core_.memory.read(source + offset, 4));
    core_.memory.write(copy + 0x20, 1, core_.memory.read(source + 0x20, 1));
    core_.memory.write(copy, 4, kLocalTimerMiddleClass);
    core_.memory.write(copy, 4, kLocalTimerClass);
    core_.memory.write(copy + 0x24, 4, core_.memory.read(source + 0x24, 4));
    core_.memory.write(copy + 0x28, 4, core_.memory.read(source + 0x28, 4));
    return copy;
}

// A null message is a no-op that returns 0. Otherwise the class word is wound back to the middle
// class before the base destructor runs, and the message's address is returned even when its
// memory has been released.
std::uint32_t LanNativePacks::destroy_local_timer_message(std::uint32_t message, std::int32_t flag) {
    if (message == 0) return 0;
    core_.memory.write(message, 4, kLocalTimerClass);
    core_.memory.write(message, 4, kLocalTimerMiddleClass);
    const std::uint32_t base[] = {message, 0};
    core_.call(core_.memory, kTimerBaseDestructor, base);
    // Only the low 16 bits of the flag count, read as signed. A flag of 1 frees the message, while
    // 0, 0xFFFFFFFF (-1) and 0x10000 (low half 0) leave the memory to the caller.
    if (static_cast<std::int16_t>(flag) > 0) {
        const std::uint32_t release[] = {message};
        core_.call(core_.memory, kTimerHeapFree, release);
    }
    return message;
}

// Appends the two payload words to the stream, 8 bytes in all, low byte first: 0x11223344 goes out
// as 44 33 22 11. The global cursor is read and stored again for every byte, so it always points
// just past the last byte written.
void LanNativePacks::pack_local_timer_message(std::uint32_t message) {
    for (const std::uint32_t offset : {0x24u, 0x28u}) {
        const std::uint32_t value = core_.memory.read(message + offset, 4);
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint32_t cursor = core_.memory.read(kTimerStreamCursor, 4);
            core_.memory.write(cursor, 1, (value >> (8 * i)) & 0xFF);
            core_.memory.write(kTimerStreamCursor, 4, cursor + 1);
        }
    }
}

}  // namespace tovik::lan
