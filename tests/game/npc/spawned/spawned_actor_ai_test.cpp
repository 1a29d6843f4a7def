/*
 * Runs the routines that give a spawned actor its AI component, and those that detach it and tear
 * it down, against a simulated memory image and a recording host. Each test seeds words at fixed
 * addresses, sets the answers chosen host calls return, runs one routine and then compares the
 * call log and the fields left in memory. A log line is the called address followed by its
 * arguments, both in hex, so the order of side effects can be checked as well as the results.
 * Nested routines run too, so their own calls appear in the same log.
 */
#include <gtest/gtest.h>

#include <bit>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "level_load_memory.h"
#include "spawned_actor_image.h"
#include "spawned_npc_routines.h"
#include "spawned_test_host.h"

namespace spawned_actor_ai_test {
using namespace tovik;
using tovik::test::error_of;
using tovik::test::SpawnedTestHost;

// The objects sit at least 0x100000 bytes apart, so field offsets such as the actor's +13640
// (0x3548) cannot run into a neighbour.
constexpr std::uint32_t kActor = 0x100000;
constexpr std::uint32_t kOwner = 0x300000;
constexpr std::uint32_t kInventory = 0x200000;
constexpr std::uint32_t kNpcAiTable = 0x4D9380;
constexpr std::uint32_t kAiBaseTable = 0x4D9890;

// The image holds raw words, so an expected float is compared by its bit pattern; 0.5f, for
// instance, is 0x3F000000.
std::uint32_t bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Taking the arguments as a vector lets tests write them as a braced list. The host is passed by
// reference, which keeps an overriding host such as Watch in effect.
std::uint32_t run(SpawnedRoutine routine, SpawnedTestHost& host, LevelLoadMemory& memory,
                  std::vector<std::uint32_t> args) {
    return routine(host, memory, args);
}

// The console tables of the NPC AI and the AI base: each virtual slot the
// routines use points at a made-up routine address (slot 0x100000 + offset),
// so the calls show in the log under their slot.
void write_ai_tables(LevelLoadMemory& memory) {
    for (const std::uint32_t table : {kNpcAiTable, kAiBaseTable}) {
        for (const std::uint32_t slot : {8u, 76u, 84u, 140u, 160u, 328u, 348u}) {
            // The log prints the slot in hex: slot +140 is 0x8C, so a call through it reads
            // a0008c, and slot +328 would read a00148.
            memory.write(table + slot, 4, 0xA00000 + slot);
        }
    }
}

// Used where a line may rightly be absent, since a miss here records no failure.
bool contains(const std::vector<std::string>& calls, const std::string& line) {
    for (const std::string& c : calls) {
        if (c == line) return true;
    }
    return false;
}

// Finds the first occurrence. A miss fails the test but does not stop it, and returns the log's
// size, so a following "less than size" check fails as well.
std::size_t index_of(const std::vector<std::string>& calls, const std::string& line) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == line) return i;
    }
    ADD_FAILURE() << "no call " << line;
    return calls.size();
}

TEST(SpawnedActorAi, RefusesARoleOtherThanTwoOrANullActorBeforeTouchingTheImage) {
    struct Case {
        std::uint32_t actor;
        std::uint32_t role;
        const char* message;
    };
    // The middle row breaks both rules and expects the role message, which fixes the order of the
    // checks: role first, then the null actor.
    const Case cases[] = {
        {kActor, 1, "Spawned actor AI: only role 2 is hosted"},
        {0, 1, "Spawned actor AI: only role 2 is hosted"},
        {0, 2, "Spawned actor AI: required actor is null"},
    };
    for (const Case& c : cases) {
        SpawnedTestHost host;
        LevelLoadMemory memory;
        EXPECT_THROW(run(spawned_actor_ai, host, memory, {c.actor, c.role, 0, 0}),
                     std::runtime_error);
        EXPECT_EQ(error_of([&] {
                      run(spawned_actor_ai, host, memory, {c.actor, c.role, 0, 0});
                  }),
                  c.message);
        EXPECT_TRUE(host.calls.empty());
        // Asks whether the address was ever written instead of reading it, because a read could
        // not tell an untouched byte from one holding zero.
        EXPECT_FALSE(memory.contains(kActor + 12796));
    }
    SpawnedTestHost host;
    LevelLoadMemory memory;
    // Three arguments instead of four give std::invalid_argument, a different exception family
    // from the std::runtime_error of the refusals above.
    EXPECT_THROW(run(spawned_actor_ai, host, memory, {kActor, 2, 0}), std::invalid_argument);
}

TEST(SpawnedActorAi, BuildsTheNpcAiComponentAndAttachesItToTheActor) {
    SpawnedTestHost host;
    LevelLoadMemory memory;
    write_ai_tables(memory);
    // The routine reaches the inventory through this actor field; the check of the inventory's
    // byte +153 below depends on the link.
    memory.write(kActor + 13604, 4, kInventory);
    memory.write(kActor + 13640, 4, 0x77);
    // The component keeps this first word of the owner at +336, not the owner's address, so the
    // check there expects 0xCAFE and not 0x300000.
    memory.write(kOwner, 4, 0xCAFE);
    // Successive allocations advance by 0x1000 from here: the component lands at 0x400000 and the
    // initializer's two objects at 0x401000 and 0x402000.
    host.next_block = 0x400000;
    host.answers[0x127DD0] = 0x40000000;  // the game random: half its range
    host.answers[0xA00000 + 328] = 0x55;  // the component's slot +328 answer

    EXPECT_EQ(run(spawned_actor_ai, host, memory, {kActor, 2, kOwner, 0}), 0u);
    const std::uint32_t d = 0x400000;
    auto word = [&](std::uint32_t address) { return spawned_actor_read(memory, address, 4); };
    auto byte = [&](std::uint32_t address) { return spawned_actor_read(memory, address, 1); };

    // The 480-byte record from the spawner's line with an owner, the base
    // built first, then the NPC AI's fields, then the runtime initializer.
    EXPECT_EQ(host.calls[0], "36b180(0,1e0,49d8d0,bd8)");
    EXPECT_EQ(host.calls[1], "16f5b0(400000,100000)");
    EXPECT_EQ(host.calls[2], "230240(400000)");
    // An actor without a component gives the base its default kind 4,
    // through the base table's slot +160.
    EXPECT_EQ(host.calls[3], "a000a0(400000,4)");
    // The initializer has to finish setting up the component before the attachment hands it to the
    // actor. The argument order tells the two calls apart: component first, then actor first.
    EXPECT_LT(index_of(host.calls, "158bc0(400000,100000)"),
              index_of(host.calls, "3cce30(100000,400000)"));
    EXPECT_EQ(host.calls.back(), "a0008c(400000,100000)");  // attached: slot +140

    EXPECT_EQ(word(d), kNpcAiTable);
    EXPECT_EQ(word(d + 336), 0xCAFEu);
    // Three records 20 bytes apart, each starting with a zero word followed by -2.
    for (const std::uint32_t look : {364u, 384u, 404u}) {
        EXPECT_EQ(word(d + look), 0u);
        EXPECT_EQ(word(d + look + 4), 0xFFFFFFFEu);
    }
    EXPECT_EQ(word(d + 460), 0xFFFFFFFFu);  // the initializer's value replaces -2
    EXPECT_EQ(word(d + 88), bits(-1.0f));
    EXPECT_EQ(word(d + 128), bits(100.0f));
    EXPECT_EQ(word(d + 108), bits(0.5f));  // 2^30 x 2^-31 x 0.5 + 0.25
    EXPECT_EQ(word(d + 144), bits(4.0f));
    EXPECT_EQ(word(d + 148), bits(35.0f));
    EXPECT_EQ(word(d + 448), bits(999999.0f));
    EXPECT_EQ(word(d + 324), bits(2.0f));
    EXPECT_EQ(word(d + 120), bits(-1.0f));
    // Nine consecutive words, +188 through +220, start as -1; the offset is streamed so a failure
    // names the word.
    for (std::uint32_t o = 188; o <= 220; o += 4) EXPECT_EQ(word(d + o), 0xFFFFFFFFu) << o;
    // [+100] was -1: the slot +328 answer is kept and flag 0x40 cleared;
    // 0x10, 0x04 and 0x20 set.
    EXPECT_EQ(word(d + 96), 0x55u);
    EXPECT_EQ(word(d + 100), 0u);
    EXPECT_EQ(byte(d + 321), 0x34u);
    EXPECT_EQ(byte(d + 345), 1u);
    EXPECT_EQ(byte(kActor + 20), 1u);
    EXPECT_EQ(byte(kInventory + 153), 1u);
    // The initializer's two objects, built with the component and the actor.
    EXPECT_TRUE(contains(host.calls, "16e0a0(401000,400000)"));
    // Arguments print in hex, so 64 is 100, while 77 is the word seeded at the actor's +13640.
    EXPECT_TRUE(contains(host.calls, "161840(402000,100000,64,77)"));
    // The destructor test below seeds these same two fields, +428 and +432, as the objects the
    // component has to release.
    EXPECT_EQ(word(d + 428), 0x401000u);
    EXPECT_EQ(word(d + 432), 0x402000u);
    EXPECT_EQ(word(kActor + 88), d);
    EXPECT_EQ(byte(kActor + 12796), 1u);
    // No heap lock in use: only the depth moves, back to 0.
    EXPECT_FALSE(contains(host.calls, "10dc40(9)"));
    EXPECT_EQ(word(0x533888), 0u);
}

TEST(SpawnedActorAi, AFailedAllocationStillAttachesAndMarksTheActor) {
    SpawnedTestHost host;
    LevelLoadMemory memory;
    write_ai_tables(memory);
    // With this byte set, the allocation and the later release are each bracketed by 10dc40(9) and
    // 10dca8(9); in the previous test it is unset and 10dc40(9) must not appear.
    memory.write(0x533880, 1, 1);            // the heap lock in use
    memory.write(kActor + 88, 4, 0x500000);  // an old component, released
    memory.write(0x500000, 4, kNpcAiTable);
    // A zero block makes the allocation fail, so the attachment receives a null component.
    host.next_block = 0;
    EXPECT_EQ(run(spawned_actor_ai, host, memory, {kActor, 2, 0, 0}), 0u);
    // With no owner the allocation's last argument is bde, against bd8 in the test with one. No
    // constructor or initializer call follows the failed allocation. The old component goes in two
    // steps, first its slot +8 with -1 and then the heap release, and the second pair of lock
    // calls encloses both.
    const std::vector<std::string> expected = {
        "10dc40(9)",
        "36b180(0,1e0,49d8d0,bde)",
        "10dca8(9)",
        "3cce30(100000,0)",
        "10dc40(9)",
        "a00008(500000,ffffffff)",
        "36b130(0,500000,4bd228,291)",
        "10dca8(9)",
    };
    EXPECT_EQ(host.calls, expected);
    // The actor must not keep pointing at the released 0x500000, so the field ends at zero even
    // though there is no replacement.
    EXPECT_EQ(spawned_actor_read(memory, kActor + 88, 4), 0u);
    EXPECT_EQ(spawned_actor_read(memory, kActor + 12796, 1), 1u);
}

TEST(SpawnedActorAi, ANetworkGameReleasesTheHeldComponentWithTheLiveByteHeldClear) {
    LevelLoadMemory memory;
    write_ai_tables(memory);
    // This byte marks a network game. With it set, the held component is released before anything
    // is allocated, which is why 3ccf30 heads the log.
    memory.write(0x5721C8, 1, 1);
    memory.write(kActor + 88, 4, 0x500000);
    memory.write(0x500000, 4, kNpcAiTable);
    memory.write(kActor + 44, 1, 1);
    memory.write(kActor + 45, 1, 1);
    memory.write(kActor + 12796, 1, 1);
    // The release sees the live byte cleared.
    std::uint32_t seen = 0xFF;
    // A local struct cannot capture the test's variables, so the observed value leaves through a
    // pointer. The byte is read before the call is forwarded, which captures the state on entry to
    // the release.
    struct Watch : SpawnedTestHost {
        std::uint32_t* seen;
        std::uint32_t call(LevelLoadMemory& m, std::uint32_t address,
                           std::span<const std::uint32_t> args) override {
            if (address == 0x3CCF30) *seen = spawned_actor_read(m, kActor + 45, 1);
            return SpawnedTestHost::call(m, address, args);
        }
    } watch;
    watch.seen = &seen;
    watch.next_block = 0;
    EXPECT_EQ(run(spawned_actor_ai, watch, memory, {kActor, 2, 0, 0}), 0u);
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(watch.calls[0], "3ccf30(100000)");
    // The live byte is cleared just for the duration of the release and has its old value back
    // afterwards.
    EXPECT_EQ(spawned_actor_read(memory, kActor + 45, 1), 1u);
    EXPECT_EQ(spawned_actor_read(memory, kActor + 12796, 1), 1u);  // marked again on attach
    EXPECT_EQ(spawned_actor_read(memory, kActor + 88, 4), 0u);
}

TEST(SpawnedActorAi, BaseAndInitializerAndBindingRefuseNullsAndBindByName) {
    struct Case {
        SpawnedRoutine routine;
        std::uint32_t component;
        std::uint32_t actor;
        const char* message;
    };
    // The binding and the initializer are both given a valid actor in their null-component rows,
    // so the message can come from the component check alone.
    const Case cases[] = {
        {spawned_actor_ai_base, 0, kActor, "Spawned actor AI base: required component is null"},
        {ai_runtime_initializer, 0, kActor, "AI runtime initializer: required component is null"},
        {ai_runtime_initializer, 0x400000, 0, "AI runtime initializer: required actor is null"},
        {ai_component_binding, 0, kActor, "AI component binding: required component is null"},
    };
    for (const Case& c : cases) {
        SpawnedTestHost host;
        LevelLoadMemory memory;
        EXPECT_EQ(error_of([&] {
                      run(c.routine, host, memory, {c.component, c.actor});
                  }),
                  c.message);
        EXPECT_TRUE(host.calls.empty());
    }

    // The binding copies the name only for an actor of the named kind that
    // has a name; the name record is made once.
    struct Bind {
        std::uint32_t kind;
        std::uint32_t name;
        std::size_t calls;
    };
    // The first row matches the kind and has a name, the second has another kind, the third has no
    // name. The actor is still stored at the component's +48 in each row; just the name work is
    // skipped.
    const Bind binds[] = {{0x1234, 0x9000, 2}, {0x9999, 0x9000, 0}, {0x1234, 0, 0}};
    for (const Bind& b : binds) {
        SpawnedTestHost host;
        LevelLoadMemory memory;
        memory.write(0x49D010, 4, 0x1234);
        memory.write(kActor + 76, 4, b.kind);
        memory.write(kActor + 12900, 4, b.name);
        EXPECT_EQ(run(ai_component_binding, host, memory, {0x400000, kActor}), 0u);
        EXPECT_EQ(spawned_actor_read(memory, 0x400000 + 48, 4), kActor);
        ASSERT_EQ(host.calls.size(), b.calls);
        if (b.calls != 0) {
            EXPECT_EQ(host.calls[0], "36b180(0,c,49c088,49)");
            EXPECT_EQ(host.calls[1], "3d9d30(800000,9000)");
            EXPECT_EQ(spawned_actor_read(memory, 0x800000 + 8, 4), 0xFFFFFFFFu);
            EXPECT_EQ(spawned_actor_read(memory, 0x400000 + 24, 4), 0x800000u);
            // On the second run the component's +24 already holds a record, so the name is copied
            // into it again and the allocation is not repeated.
            host.calls.clear();
            run(ai_component_binding, host, memory, {0x400000, kActor});
            EXPECT_EQ(host.calls, std::vector<std::string>{"3d9d30(800000,9000)"});
        }
    }
}

TEST(SpawnedActorAi, TheBaseAsksAnAnsweringComponentForItsKind) {
    SpawnedTestHost host;
    LevelLoadMemory memory;
    write_ai_tables(memory);
    memory.write(kActor + 88, 4, 0x500000);
    memory.write(0x500000, 4, kNpcAiTable);
    // A nonzero answer from the held component's slot +84 makes the base ask 3cc950 for the kind.
    // The 7 then replaces the default 4 in the call through the new component's slot +160.
    host.answers[0xA00000 + 84] = 1;
    host.answers[0x3CC950] = 7;
    EXPECT_EQ(run(spawned_actor_ai_base, host, memory, {0x400000, kActor}), 0x400000u);
    const std::vector<std::string> expected = {"230240(400000)", "a00054(500000)", "3cc950(100000)",
                                               "a000a0(400000,7)"};
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(spawned_actor_read(memory, 0x400000, 4), kAiBaseTable);
    EXPECT_EQ(spawned_actor_read(memory, 0x400000 + 80, 1), 1u);
}

TEST(SpawnedActorAi, TheDestructorReleasesRoutesOrCallsItsOwnSlot) {
    struct Case {
        std::uint32_t route_byte;
        std::uint32_t flags;
        std::vector<std::string> expected;
    };
    // Route byte 1 goes through 3caa50 and 163c50, while 0 calls the component's own slot +76
    // (a0004c). After that the rows agree: the object at +432 goes before the one at +428, then
    // the base is torn down. Flags 1 adds the closing 100740 call, but 0xFFFFFFFF does not,
    // although its lowest bit is set too.
    const Case cases[] = {
        {1,
         0xFFFFFFFF,
         {"3caa50(4ffb50,4ed9b0)", "163c50(4ed9b0,100000)", "a0007c(100000)", "42df20(10000c)",
          "161680(410000,ffffffff)", "36b130(0,410000,49b670,7e3)", "16dfd0(420000,ffffffff)",
          "36b130(0,420000,49b670,7e8)", "16f550(400000,0)"}},
        {0,
         1,
         {"a0004c(400000,1)", "a0007c(100000)", "42df20(10000c)", "161680(410000,ffffffff)",
          "36b130(0,410000,49b670,7e3)", "16dfd0(420000,ffffffff)", "36b130(0,420000,49b670,7e8)",
          "16f550(400000,0)", "100740(400000)"}},
    };
    for (const Case& c : cases) {
        SpawnedTestHost host;
        LevelLoadMemory memory;
        write_ai_tables(memory);
        memory.write(0x4D9890 + 124, 4, 0xA0007C);  // the owner's slot +124
        memory.write(kActor, 4, kAiBaseTable);
        memory.write(0x400000 + 48, 4, kActor);
        memory.write(0x400000 + 345, 1, c.route_byte);
        memory.write(0x400000 + 428, 4, 0x420000);
        memory.write(0x400000 + 432, 4, 0x410000);
        host.answers[0x3CAA50] = 0x4ED9B0;
        // The owner's nonzero answer here is followed in both rows by 42df20 on the actor's +12
        // (10000c).
        host.answers[0xA0007C] = 1;
        EXPECT_EQ(run(ai_component_destructor, host, memory, {0x400000, c.flags}), 0x400000u);
        EXPECT_EQ(host.calls, c.expected);
        // The component's table word is not seeded, so the destructor has to store it itself, and
        // before the route-0 row can call through slot +76.
        EXPECT_EQ(spawned_actor_read(memory, 0x400000, 4), kNpcAiTable);
        EXPECT_EQ(spawned_actor_read(memory, 0x400000 + 428, 4), 0u);
        EXPECT_EQ(spawned_actor_read(memory, 0x400000 + 432, 4), 0u);
    }
    // A null component returns 0 without a call, even with flags 1.
    SpawnedTestHost host;
    LevelLoadMemory memory;
    EXPECT_EQ(run(ai_component_destructor, host, memory, {0, 1}), 0u);
    EXPECT_TRUE(host.calls.empty());
}

TEST(SpawnedActorAi, AttachmentReleaseAndUnlink) {
    SpawnedTestHost host;
    LevelLoadMemory memory;
    EXPECT_EQ(error_of([&] {
                  run(actor_component_attachment, host, memory, {0, 0x400000});
              }),
              "Actor component attachment requires an actor");
    // Releasing an actor without a component does nothing.
    EXPECT_EQ(run(component_release, host, memory, {kActor}), 0u);
    EXPECT_TRUE(host.calls.empty());

    // Unlink: the two lists, then a live link target is refused.
    EXPECT_EQ(run(actor_unlink, host, memory, {kActor}), 0u);
    const std::vector<std::string> lists = {"1a08d0(102ec0)", "1a07f0(102fc0)"};
    EXPECT_EQ(host.calls, lists);
    // The link is live when the number at the actor's +13436 equals the one at the target's +12.
    // With 5 against 6 it is stale and unlinking succeeds; once the target also holds 5, the
    // routine refuses.
    memory.write(kActor + 13432, 4, 0x600000);
    memory.write(kActor + 13436, 4, 5);
    memory.write(0x600000 + 12, 4, 6);
    EXPECT_EQ(run(actor_unlink, host, memory, {kActor}), 0u);
    memory.write(0x600000 + 12, 4, 5);
    EXPECT_EQ(error_of([&] { run(actor_unlink, host, memory, {kActor}); }),
              "Spawned NPC unlink: linked target branch 001a0348 is not hosted");
}

}  // namespace spawned_actor_ai_test
