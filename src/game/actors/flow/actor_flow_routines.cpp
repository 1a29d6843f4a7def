/*
 * Carries out a set of the console game's frame and teardown routines on the console's memory,
 * reading and writing it by address and handing the calls they make to the host. The gameplay
 * block turns a finished fade-out into the teardown state; the teardown block acts on that state
 * and then selects the front end or the next level. The routines keep no state of their own
 * between calls: what one leaves for another lies in memory, so the order of reads, writes and
 * calls is part of the result.
 */
#include "actor_flow_routines.h"

#include <array>
#include <cmath>
#include <cstring>

#include "actors_addresses.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "render_addresses.h"
#include "runtime_addresses.h"
#include "world_addresses.h"

namespace tovik::actors {

namespace {

// Besides being the second argument of the destructors, this value marks a renderer record or pool
// slot as released and the local player slot as not yet known.
constexpr std::uint32_t kMinusOne = 0xFFFFFFFFu;
constexpr std::uint32_t kCriticalLine = 9;  // the interrupt line the console masks

// Release tags of the console's allocator.
constexpr std::uint32_t kWorldTeardownTag = 0x49A890;
constexpr std::uint32_t kGlobalObjectTag = 0x49AEA0;
constexpr std::uint32_t kRendererTag = 0x4BC200;
constexpr std::uint32_t kPoolTag = 0x4BBE50;

// Holds only references and caches nothing, so each read sees what the preceding host call left in
// memory. The host and the memory must outlive it.
class Console {
public:
    Console(LevelLoadHost& host, LevelLoadMemory& memory) : host_(host), memory_(memory) {}

    std::uint32_t byte(std::uint32_t address) { return memory_.read(address, 1); }
    std::uint32_t word(std::uint32_t address) { return memory_.read(address, 4); }
    void set_byte(std::uint32_t address, std::uint32_t value) { memory_.write(address, 1, value); }
    void set_word(std::uint32_t address, std::uint32_t value) { memory_.write(address, 4, value); }

    // Passes integer words only; the one routine here that takes floats is called through the host
    // directly.
    template <class... Args>
    std::uint32_t call(std::uint32_t address, Args... args) {
        return host_call(host_, memory_, address, args...);
    }

    // The depth is counted whether or not the interrupt line is really masked, so each enter needs
    // its leave even when the flag byte is 0.
    void enter_critical() {
        if (byte(kCriticalSectionsReal) != 0) call(console::kMaskInterrupt, kCriticalLine);
        set_word(kCriticalSectionDepth, word(kCriticalSectionDepth) + 1);
    }

    void leave_critical() {
        if (byte(kCriticalSectionsReal) != 0) call(console::kUnmaskInterrupt, kCriticalLine);
        set_word(kCriticalSectionDepth, word(kCriticalSectionDepth) - 1);
    }

    // The allocator's release, made also for a null pointer; the caller is
    // inside a critical section.
    void free(std::uint32_t pointer, std::uint32_t tag, std::uint32_t line) {
        call(console::kFree, 0u, pointer, tag, line);
    }

    // For a single block outside a critical section. Code already inside one calls free instead,
    // because this would add a second enter and leave to the sequence.
    void release(std::uint32_t pointer, std::uint32_t tag, std::uint32_t line) {
        enter_critical();
        free(pointer, tag, line);
        leave_critical();
    }

    // The object's destructor from its dispatch table with (object, -1),
    // then its release; inside a critical section.
    void destroy(std::uint32_t object, std::uint32_t destructor, std::uint32_t tag,
                 std::uint32_t line) {
        // The destructor's address comes from the caller because the dispatch table is not always
        // in the same place: world_teardown finds it through the object's first word,
        // release_renderer through the word at +0x10.
        call(destructor, object, kMinusOne);
        free(object, tag, line);
    }

    LevelLoadHost& host() { return host_; }
    LevelLoadMemory& memory() { return memory_; }

private:
    LevelLoadHost& host_;
    LevelLoadMemory& memory_;
};

// A zero exponent with a nonzero fraction: 0x00000001 is denormal, while 0x00000000 and 0x80000000
// are not.
bool float_is_denormal(std::uint32_t bits) {
    return (bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0;
}

// The sign bit is masked off so that negative zero, 0x80000000, counts as zero too.
bool float_is_zero(std::uint32_t bits) { return (bits & 0x7FFFFFFFu) == 0; }

// The teardown's paired-word helper: two scratch words below the stack top
// that 00138c60 reads.
void release_pair(Console& c, std::uint32_t world, std::uint32_t stack_top,
                  std::uint32_t record_offset, std::uint32_t scratch) {
    // With record offset 156 and scratch 36, the address w+160 goes to s-36 and the word stored at
    // w+164 goes to s-32; the call then gets s-28, w+156, s-32 and s-36. Both words must be
    // written first, since the call receives only their addresses.
    c.set_word(stack_top - scratch, world + record_offset + 4);
    c.set_word(stack_top - scratch + 4, c.word(world + record_offset + 8));
    c.call(0x138C60u, stack_top - scratch + 8, world + record_offset, stack_top - scratch + 4,
           stack_top - scratch);
}

// A member object torn down by its own routine (object, -1) and released in
// one critical section, then cleared.
void tear_down_member(Console& c, std::uint32_t member, std::uint32_t routine, std::uint32_t tag,
                      std::uint32_t line) {
    // The member word is cleared only after the routine and the release, so both run while it
    // still holds the pointer. A null member is not skipped: both calls are then made with 0.
    const std::uint32_t object = c.word(member);
    c.enter_critical();
    c.call(routine, object, kMinusOne);
    c.free(object, tag, line);
    c.leave_critical();
    c.set_word(member, 0);
}

}  // namespace

void run_teardown_block(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t app_record,
                        std::uint32_t stack_top) {
    Console c(host, memory);
    // In any other state the block returns before it writes or calls anything.
    if (c.byte(kGameState) != kStateTeardown) return;
    c.set_byte(app_record + 45, 0);
    c.set_byte(app_record + 46, 1);
    c.set_word(app_record + 48, static_cast<std::uint32_t>(-7));
    host_call_sp(host, memory, world::kAppTeardown, stack_top, app_record);
    c.call(kWorldTeardown, kWorldRecord);
    c.call(render::kPumpDeferredFrees);
    c.call(kListSweep, 0x4FFB8Cu);
    c.call(render::kRendererTeardown, kRendererRecord);
    c.call(kPoolSlotRelease, 1u);
    c.set_word(0x533CA0, 0);
    c.call(kPoolSlotRelease, 3u);
    // The state is read again after all the calls, so the previous state records what they left
    // there. It has to be saved before the next line overwrites it.
    c.set_byte(kPreviousGameState, c.byte(kGameState));
    c.set_byte(kGameState, c.byte(kReturnToFrontEnd) != 0 ? kStateFrontEnd : kStateNextLevel);
}

// Here w is the world record and s the stack top below which release_pair puts its scratch words.
// The numbered steps are not independent: d from step 1 is used again in step 15, mode from step
// 10 in step 11, and session from step 12 in step 24.
void world_teardown(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t w,
                    std::uint32_t s) {
    Console c(host, memory);
    // 1.
    c.call(0x2569C0u, w);
    const std::uint32_t d = c.call(0x3CAA50u, w, 0x4F2CC0u);
    // A null d skips this call and its counterpart in step 15; the lookup itself is not repeated.
    if (d != 0) c.call(0x1C9680u, d);
    const std::uint32_t g = c.call(0x225CD0u);
    if (g != 0) c.call(0x2261C0u, g);
    // 2.
    tear_down_member(c, w + 236, 0x279D80u, kWorldTeardownTag, 719);
    // 3.
    c.call(0x26BD60u);
    c.call(0x26BE70u, 0u);
    // 4.
    tear_down_member(c, w + 140, 0x272920u, kWorldTeardownTag, 723);
    // 5.
    const std::uint32_t scene = c.word(w + 224);
    c.call(0x2609E0u, scene, 0u, 1u);
    const std::array<std::uint32_t, 2> words{scene, 0u};
    const std::array<float, 4> floats{0.0f, 0.0f, 0.0f, 0.0f};
    // This routine takes four floats beside its two integer words, so it cannot go through
    // Console::call.
    host.call_with_float_args(memory, 0x260990u, words, floats);
    c.call(0x25FBB0u, scene);
    c.call(0x2B2F80u, c.word(w + 228));
    // 6.
    c.set_word(0x53B350, 0);
    c.set_word(0x53B358, 0);
    // 7.
    c.call(0x275550u);
    c.call(0x238F20u);
    c.call(0x3E2150u, 0x555070u);
    c.call(0x2683F0u);
    c.call(0x16AA80u);
    c.call(0x3FDBB0u);
    c.call(0x136BD0u, w);
    c.call(0x1784B0u, c.word(w + 132));
    // 8.
    release_pair(c, w, s, 156, 36);
    // 9.
    c.call(0x170D30u, c.word(w + 128));
    c.call(0x170570u);
    c.call(0x22D3C0u, 0x4F77C0u);
    c.call(0x408EA0u, 0x53BB90u);
    c.call(0x3EC3E0u);
    c.call(0x136CD0u, w);
    c.call(0x257150u);
    // 10.
    std::uint32_t mode = 0;
    if (c.byte(kNetworkGame) != 0) {
        if (c.byte(kNetworkNotice) != 0) {
            // Cleared as it is consumed, so a notice counts once. Only a pending notice lets the
            // network mode through, and only as 1 or 2: a mode of 3, or no notice at all, leaves
            // mode at 0 for step 11.
            c.set_byte(kNetworkNotice, 0);
            const std::uint32_t m = c.byte(kNetworkMode);
            mode = m == 1 || m == 2 ? m : 0;
        }
        c.call(0x42E6D0u);
        c.call(0x3E56F0u);
        c.call(0x42B2D0u);
        // A room kept for its next level (w+455) leaves neither the lobby
        // nor the game: Net_CleanupGame would close the engine's world and
        // clear the session's host role, so the kept room could not resume.
        if (c.byte(w + 455) == 0) {
            // The same routine is called once for the test and again for the argument, so the host
            // sees two calls when the result is nonzero and one when it is 0.
            if (c.call(0x4294C0u) != 0) c.call(0x44E340u, c.call(0x4294C0u));
            c.call(0x42B1F0u);
        }
    }
    // 11.
    if (c.byte(w + 453) == 0) c.call(0x134110u, w, mode);
    // 12.
    c.call(0x3FBCD0u);
    // Asked after step 10, whose calls may have changed the answer, and then kept, so that step 24
    // makes its call exactly when this step made one, whatever happens to the session in between.
    const bool session = c.call(0x4294C0u) != 0;
    if (session) c.call(0x42A770u);
    // 13.
    const std::uint32_t k = c.word(w + 232);
    // Clears the three words of the object that w+232 points to; the pointer itself stays.
    c.set_word(k, 0);
    c.set_word(k + 4, 0);
    c.set_word(k + 8, 0);
    // 14.
    release_pair(c, w, s, 196, 48);
    // 15.
    c.call(0x3D0FB0u, c.call(net::kSharedListPair));
    c.call(0x224140u, c.call(0x224530u));
    c.call(0x130B10u, w);
    c.call(0x1C3B00u, c.word(w + 136));
    c.call(0x132A40u, w);
    c.call(0x145200u, c.word(w + 480));
    c.call(0x4702A0u);
    if (d != 0) c.call(0x1C9710u, d);
    c.call(0x13E070u, c.word(w + 208));
    c.call(0x3E9C20u);
    c.call(0x40C5D0u);
    // 16.
    for (const auto& [offset, line] : {std::pair{500u, 845u}, std::pair{504u, 846u}}) {
        const std::uint32_t p = c.word(w + offset);
        c.enter_critical();
        // Unlike in tear_down_member, a null pointer skips the routine here, but the release and
        // the critical section around it are still carried out.
        if (p != 0) c.call(0x40B830u, p, 0u);
        c.free(p, kWorldTeardownTag, line);
        c.leave_critical();
    }
    // Both words are cleared only after both releases are done, not one by one within the loop.
    c.set_word(w + 500, 0);
    c.set_word(w + 504, 0);
    // 17.
    c.call(0x3A3670u, 0x53B540u);
    c.call(0x16F4D0u);
    // 18.
    tear_down_member(c, w + 220, 0x2458E0u, kWorldTeardownTag, 860);
    // 19.
    c.call(0x1309A0u, w);
    c.call(0x130950u, w);
    // 20.
    const std::uint32_t u = c.call(0x3CAB50u, w, c.call(0x3CAA50u, w, 0x4EA0B0u));
    c.enter_critical();
    if (u == 0) throw std::runtime_error("World_Teardown: vtable +8 call on a null object");
    // Two reads lead to the destructor: the object's first word is the address of its dispatch
    // table, and the table's word at +8 is the routine.
    c.destroy(u, c.word(c.word(u) + 8), kWorldTeardownTag, 870);
    c.leave_critical();
    // 21.
    c.call(0x135020u);
    c.call(0x3C2A80u);
    c.call(0x1AF7A0u);
    c.call(0x40F570u);
    // 22.
    if (const std::uint32_t object = c.word(kGlobalObject); object != 0) {
        c.enter_critical();
        c.destroy(object, c.word(c.word(object) + 8), kGlobalObjectTag, 185);
        c.leave_critical();
        // With the word cleared, a later teardown finds no object and skips this step instead of
        // destroying it twice.
        c.set_word(kGlobalObject, 0);
    }
    // 23.
    c.call(0x3C2A80u);
    c.call(0x374020u, 0x535D20u);
    c.call(0x236F80u);
    c.call(0x3D5750u, 0x543790u);
    c.call(0x404FD0u, 0x55DDA0u, kMinusOne);
    c.call(0x407BE0u);
    c.call(0x3EB750u, c.call(0x3EBA50u));
    c.call(0x227C60u, c.call(0x3CAA50u, w, 0x4F7578u));
    // 24.
    if (session) c.call(0x42A680u);
    // 25.
    c.set_byte(kNetworkGame, 0);
    // The network bytes are cleared only at the end because step 10 still has to see whether this
    // was a network game.
    c.set_byte(kNetworkSession, 0);
    c.call(0x3C8C70u);
    c.call(0x3E9C20u);
}

// The record's first word doubles as the released mark. It becomes -1 only at the very end, after
// everything that hangs from the record has been let go, so a repeated call returns at once and
// frees nothing twice.
void release_renderer(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t a) {
    Console c(host, memory);
    if (c.word(a) == kMinusOne) return;
    c.call(0x375CD0u, 0x537F80u);
    const std::uint32_t device = a + 0x1058;
    // Bit 3 of the record's first word, when set, skips the handles altogether.
    if ((c.word(a) & 8u) == 0) {
        // The bound is inclusive: 0x10CC - 0x1068 is 0x64, five strides of 0x14, so six records
        // are visited.
        for (std::uint32_t record = a + 0x1068; record <= a + 0x10CC; record += 0x14) {
            const std::uint32_t handle = c.word(record);
            c.call(0x3813A0u, c.word(device), handle, 0u);
            // A nonzero byte at +0x10 means the handle number after this one is passed on as well.
            if (c.byte(record + 0x10) != 0) c.call(0x3813A0u, c.word(device), handle + 1, 0u);
        }
    }
    // Each block has four pointers to release, at +0, +8, +0xC and +0x10. The word at +4 is not
    // released, only zeroed with the rest.
    for (const std::uint32_t block : {a + 0xFB0, a + 0xFE8}) {
        c.release(c.word(block + 0x0), kRendererTag, 574);
        c.release(c.word(block + 0x8), kRendererTag, 578);
        c.release(c.word(block + 0xC), kRendererTag, 579);
        c.release(c.word(block + 0x10), kRendererTag, 580);
        for (std::uint32_t offset = 0; offset <= 0x10; offset += 4) c.set_word(block + offset, 0);
    }
    c.release(c.word(a + 0x103C), kRendererTag, 588);
    c.set_word(a + 0x103C, 0);
    // device is the address of the member, not its value, so this reads and clears a+0x1058. It
    // must follow the handle loop, which still reads the device from there.
    tear_down_member(c, device, 0x383020u, kRendererTag, 591);
    const std::uint32_t object = c.word(a + 0x105C);
    if (object == 0) throw std::runtime_error("0037e320: the +105c object is null");
    // This object keeps its table's address at +0x10 instead of in its first word; the destructor
    // is again the table's word at +8.
    const std::uint32_t destructor = c.word(c.word(object + 0x10) + 8);
    if (destructor == 0)
        throw std::runtime_error("0037e320: the +105c object's destructor *(*(+10)+8) is null");
    c.enter_critical();
    c.destroy(object, destructor, kRendererTag, 593);
    c.leave_critical();
    c.set_word(a + 0x105C, 0);
    c.call(0x37B0C0u, a, 1u);
    c.set_word(a, kMinusOne);
}

// The end marker is the address a+4, and each node's next link lies at +4. The first node is
// therefore read from a+8, the marker's own link, and an empty list has a+4 there and ends at
// once.
void sweep_list(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t a, std::uint32_t s) {
    Console c(host, memory);
    const std::uint32_t end = a + 4;
    std::uint32_t node = c.word(a + 8);
    while (node != end) {
        // A node stays only if both bytes are nonzero. One with +0x154 set but +0x170 clear gets
        // an extra call before it is handed on; one with +0x154 clear is handed on directly.
        if (c.byte(node + 0x170) != 0 && c.byte(node + 0x154) != 0) {
            node = c.word(node + 4);
            continue;
        }
        if (c.byte(node + 0x154) != 0) c.call(0x36CD80u, node + 8);
        // The node is passed through the scratch word at s-8 and the node to continue with comes
        // back in s-4. The old node's link is not read after the call, so the walk does not rely
        // on that node still existing.
        c.set_word(s - 8, node);
        c.call(0x3F9A30u, s - 4, a, s - 8);
        node = c.word(s - 4);
    }
}

void release_pool_slot(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t slot) {
    Console c(host, memory);
    const std::uint32_t base = kPoolSlots + kPoolSlotStride * slot;
    // A slot already marked with -1 at +0x10 is left alone; the last line sets that mark, so
    // releasing a slot twice does nothing the second time.
    if (c.word(base + 0x10) == kMinusOne) return;
    c.enter_critical();
    if (const std::uint32_t object = c.word(base); object != 0) {
        // The pool is picked by the low four bits of the byte 12 below the object, not by the slot
        // number: a byte of 0x23 selects index 3, at 0x533CB0 plus three strides.
        const std::uint32_t pool = 0x533CB0 + kPoolSlotStride * (c.byte(object - 12) & 0xFu);
        c.call(0x36BC10u, pool, object, kPoolTag, 580u);
    }
    c.leave_critical();
    c.set_word(base + 4, 0);
    c.set_word(base, 0);
    c.set_word(base + 8, 0);
    c.set_word(base + 0xC, 0);
    c.set_word(base + 0x10, kMinusOne);
}

// Answers 1 when no other player's fader holds the level up. The local slot, a slot for which the
// host call gives 0 and a slot with a null fader do not count. Outside a network game local stays
// 0, so slots 1 to 3 are still examined.
std::uint32_t fader_wait_test(LevelLoadHost& host, LevelLoadMemory& memory,
                              std::uint32_t fader_table) {
    Console c(host, memory);
    std::uint32_t local = 0;
    if (c.byte(kNetworkGame) != 0) {
        // The call gets the address of the slot word, not its value, and the word is read again
        // afterwards to pick up what was stored.
        if (c.word(kLocalPlayerSlot) == kMinusOne) c.call(0x2EBAF8u, kLocalPlayerSlot);
        local = c.word(kLocalPlayerSlot);
    }
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        if (slot == local || c.call(0x3FB8D0u, slot) == 0) continue;
        const std::uint32_t fader = c.word(fader_table + 456 + 4 * slot);
        // One fader whose byte at +2928 is still 0 settles the answer, and the remaining slots are
        // not asked. Slot 2's pointer comes from the table at 456 + 8 = 464.
        if (fader != 0 && c.byte(fader + 2928) == 0) return 0;
    }
    return 1;
}

void run_gameplay_block(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t s) {
    Console c(host, memory);
    // The state is read once for the whole frame. When step 3 moves the game to teardown, steps 4
    // to 9 still run in this call, and only a later one returns here.
    const std::uint32_t state = c.byte(kGameState);
    if (state != kStatePlaying && state != kStateFadingOut) return;
    // 2. The network's per-frame notices.
    if (c.byte(kNetworkGame) != 0) {
        c.call(0x3FBEC0u);
        // During a fade-out the notice is left pending, which is how step 10 of world_teardown can
        // still find it.
        if (state != kStateFadingOut && c.byte(kNetworkNotice) != 0) {
            c.set_byte(kNetworkNotice, 0);
            std::uint32_t x = 0;
            if (c.byte(kNetworkFlag) != 0 && c.call(0x3FDB50u, 0x5721E0u) != 0)
                x = c.byte(kNetworkFlag) != 0 ? c.call(0x3FDB50u, 0x5721E0u) : 0;
            else
                x = c.call(0x3FDB50u, 0x49C4B8u);
            const std::uint32_t y =
                c.byte(kNetworkFlag) != 0 ? kNetworkFlag : c.call(0x3FDB50u, 0x5721E0u);
            // The last argument depends on the network mode: 1640 for mode 1 and 1639 for the
            // others.
            c.call(0x2CAE30u, c.word(kNetworkValue), 2u, x, y, c.word(0x571FB0),
                   1639u + (c.byte(kNetworkMode) == 1 ? 1u : 0u));
        }
        if (c.byte(kNetworkSecondNotice) != 0) {
            // Unlike the first notice, this one is also handled while fading out.
            c.set_byte(kNetworkSecondNotice, 0);
            c.call(0x2CA640u, c.word(kNetworkValue), 0u);
        }
    }
    // 3. The fade-out ends the level once every fader is done.
    if (state == kStateFadingOut) {
        const std::uint32_t fader = c.word(kFaderRecord);
        if (fader == 0) throw std::runtime_error("Gameplay state: a null fader (004ffc38) is not hosted");
        const std::uint32_t duration = c.word(fader + 4);
        // The bit test below would take a denormal for nonzero, so such a duration is refused
        // before it can decide the state.
        if (float_is_denormal(duration))
            throw std::runtime_error(
                "Gameplay state: a denormal fader duration (ZH c.eq.s operand) is not hosted");
        // The wait test is a host call and is made only once the duration has reached zero, so
        // frames still fading do not cause it.
        if (float_is_zero(duration) && c.call(kFaderWaitTest, kWorldRecord) != 0) {
            c.set_byte(kPreviousGameState, state);
            c.set_byte(kGameState, kStateTeardown);
        }
    }
    // 4.
    c.call(render::kVideoFrame, kRendererRecord);
    // Selects one of the records 272 bytes apart: index 1 puts the four copied words at 0x5383E0 +
    // 0x110 = 0x5384F0.
    const std::uint32_t k = c.word(0x538C60) * 272;
    for (std::uint32_t i = 0; i < 16; i += 4) c.set_word(0x5383E0 + k + i, c.word(0x539170 + i));
    c.set_byte(0x5384E5 + k, 1);
    c.set_byte(0x5384E6 + k, 1);
    // 5.
    c.call(0x3C8DE0u);
    c.call(0x40C5C0u);
    c.call(0x3C9E30u, s + 128, 0x5436B0u);
    // The first word of the temporary at s+128 is written again before each of the next two calls,
    // so both find 0x4D9160 there whatever the call before them stored.
    c.set_word(s + 128, 0x4D9160);
    c.call(0x3C9420u, s + 128, kWorldRecord, 1u);
    c.set_word(s + 128, 0x4D9160);
    c.call(0x3C9D60u, s + 128, 0u);
    // 6.
    c.set_word(0x533870, c.word(0x533870) + c.word(0x10000800));
    c.set_word(0x10000800, 0);
    c.call(0x132E50u, kWorldRecord);
    // 7.
    c.set_word(0x5392D8, c.word(0x4BC1B0));
    c.set_word(0x5392DC, c.word(0x4BC1B4));
    // The index is read afresh instead of reusing k, because the calls in steps 5 and 6 may have
    // changed it.
    const std::uint32_t k2 = c.word(0x538C60) * 272;
    c.set_word(0x5384D0 + k2, 0);
    c.set_word(0x5384D8 + k2, 0x3F800000u);  // 1.0
    c.set_byte(0x5384E6 + k2, 1);
    c.set_byte(0x5384E4 + k2, 1);
    // 8.
    const std::uint32_t m = 0x538C70 + c.word(0x538C64) * 64;
    // Writes a 4 x 4 identity matrix: the multiples of 5, words 0, 5, 10 and 15, form the diagonal
    // and get 1.0, the others 0.
    for (std::uint32_t i = 0; i < 16; ++i)
        c.set_word(m + 4 * i, i % 5 == 0 ? 0x3F800000u : 0u);
    c.set_byte(0x538C68, 1);
    // 9.
    c.call(0x3D0C10u, c.call(net::kSharedListPair));
    // Reached only by frames that ran every step, so frames in other states are not counted. The
    // count wraps to 0 after 0xFFFFFFFF.
    c.set_word(0x55A818, c.word(0x55A818) + 1);
}

}  // namespace tovik::actors
