// The spawned NPC's body on its memory image: its construction from the
// spawn words, its destructor, and the clip allowance of its agent record.

#include <bit>
#include <stdexcept>
#include <utility>

#include "runtime_addresses.h"
#include "spawned_npc_routines.h"
#include "spawned_routine_calls.h"

namespace tovik {
namespace {

// Passed with a number to each allocation the body makes.
constexpr std::uint32_t kBodySourceFile = 0x49D8D0;
constexpr std::uint32_t kBodyTeardownFile = 0x49EDB8;
constexpr std::uint32_t kLocalModeWord = actors::kLocalPlayerSlot;  // -1 until set up
// Written to the actor's first word as its destructor begins.
constexpr std::uint32_t kActorTable = 0x4DA690;
constexpr std::uint32_t kMinusOne = 0xFFFFFFFFu;

// The agent record of the actor whose component answers: a network game's
// player slot from the actor's id (-1 when the component does not answer a
// second time), slot 0 otherwise.
std::uint32_t actor_agent_record(SpawnedRoutineCalls& c, std::uint32_t actor,
                                 std::uint32_t component) {
    // Outside a network game this slot 0 goes straight to the record lookup.
    std::uint32_t slot = 0;
    if (c.multiplayer()) {
        slot = kMinusOne;
        if (c.virtual_call(component, 84) != 0) {
            // Bits 24 to 30 of the id hold the player number counted from 1, and bit 31 is masked
            // off. An id of 0x83000000 gives 3 - 1 = slot 2. A player number of 0 wraps to
            // 0xFFFFFFFF, the same value as kMinusOne.
            slot = ((c.read(actor + 12) >> 24) & 0x7Fu) - 1;
        }
    }
    return c.call(0x1314F0, SpawnedRoutineCalls::kAgentRecords, slot);
}

// The actor's component when it answers its slot +84 virtual, else 0.
std::uint32_t answering_component(SpawnedRoutineCalls& c, std::uint32_t actor) {
    // The null test comes first, so no virtual call is made on address 0.
    const std::uint32_t component = c.read(actor + 88);
    return component != 0 && c.virtual_call(component, 84) != 0 ? component : 0;
}

// The local mode word, set up first when it is still -1.
std::uint32_t local_mode_word(SpawnedRoutineCalls& c) {
    // The set-up routine's result is ignored; the word is read again from memory afterwards, so
    // whatever that call stored there is what callers get.
    if (c.read(kLocalModeWord) == kMinusOne) c.call(0x2EBAF8);
    return c.read(kLocalModeWord);
}

// The factor is the address of a float in the image, not the factor itself.
float scaled(SpawnedRoutineCalls& c, float value, std::uint32_t factor) {
    return value * c.read_float(factor);
}

}  // namespace

// Returns the clip count unchanged when no component answers or when the agent record gives 0 for
// number 5. Otherwise the count is scaled and is sure to change: with a factor of 2.0, 3 clips
// become 6, and with 1.0 they become 4. A count of 0 scales to 0 and so comes back as 1.
std::uint32_t clips_for_actor(SpawnedActorHost& host, LevelLoadMemory& memory,
                              SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 2, "Clips for actor requires two arguments");
    const std::uint32_t actor = args[0];
    const std::uint32_t clips = args[1];
    SpawnedRoutineCalls c(host, memory);
    const std::uint32_t component = answering_component(c, actor);
    if (component == 0) return clips;
    const std::uint32_t record = actor_agent_record(c, actor, component);
    if (c.call(0x332F90, record, 5) == 0) return clips;
    // The signed cast makes a count word of 0xFFFFFFFF scale as -1, not as 4294967295.
    const float x = scaled(c, static_cast<float>(static_cast<std::int32_t>(clips)), 0x48A2D0);
    const std::uint32_t g = spawned_cvt_w_s(x, "Clips for actor");
    // A scale that leaves the count unchanged still grants one more.
    return g == clips ? g + 1 : g;
}

// Builds the actor at args[0] and returns 1, or 0 when no model can be had. args[9] is the top of
// a scratch frame in the memory image: the routine's locals lie below it at fixed offsets, and
// called routines get their addresses. On the 0 return the list, kind object and name are already
// stored in the actor.
std::uint32_t spawned_npc_body(SpawnedActorHost& host, LevelLoadMemory& memory,
                               SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 10, "Spawned NPC body requires ten arguments");
    const std::uint32_t f = args[0];
    const std::uint32_t blocks = args[1];
    const std::uint32_t model_name = args[2];
    const std::uint32_t w3 = args[3];
    const std::uint32_t w4 = args[4];
    const std::uint32_t weapons = args[5];
    const std::uint32_t owner = args[6];
    const std::uint32_t role = args[7];
    const std::uint32_t g = args[9];
    // Only the low byte selects the kind; the whole role word is still handed on to the AI
    // routine.
    const std::uint32_t kind = role & 0xFFu;
    if (f == 0) throw std::runtime_error("Spawned NPC body: required ZH actor is null");
    if (g % 16 != 0)
        throw std::runtime_error("Spawned NPC body: ZH stack must be quadword aligned");
    SpawnedRoutineCalls c(host, memory);

    // The name's address goes through the frame and is read back from there further down, while
    // the weapons address is also kept in a local that the later loop uses.
    c.word(g, args[8]);
    c.word(g - 1764, weapons);
    c.call(0x36E5D0, g - 320);
    c.call(0x36E5D0, g - 544);
    // Both returns below run this, so each of the two 0x36E5D0 calls above is matched by one
    // 0x36E220 call. A new early return has to run it too.
    const auto close_frames = [&] {
        c.call(0x36E220, g - 320);
        c.call(0x36E220, g - 544);
    };

    // A failed allocation is tolerated: 0 is stored at +13608, and the destructor skips a zero
    // there. item_list_init fills the list's first 13 bytes, so the owner word at +16 is set here.
    const std::uint32_t list = c.allocate(20, kBodySourceFile, 794);
    if (list != 0) {
        c.call(0x1B6A60, list);
        c.word(list + 16, f);
    }
    c.word(f + 13608, list);
    c.byte(f + 12907, 0);
    std::uint32_t kind_object = 0;
    // Other kinds store 0 at +13292, which the destructor takes as nothing to destroy.
    if (kind == 1 || kind == 3) {
        kind_object = c.allocate(28, kBodySourceFile, 798);
        if (kind_object != 0) c.call(0x45BAD0, kind_object, f);
    }
    c.word(f + 13292, kind_object);

    // Twelve words, with the one at +13584 included.
    for (std::uint32_t o = 13540; o <= 13584; o += 4) c.word(f + o, kMinusOne);
    c.word(f + 13536, 0);
    for (const std::uint32_t o : {13287u, 13240u, 13424u, 13423u, 13422u, 13624u, 13241u, 13417u,
                                  13419u, 13418u, 13420u, 13448u, 13421u}) {
        c.byte(f + o, 0);
    }
    c.word(f + 13612, 0);
    // A negative value keeps the destructor from building its event, so that step runs only if
    // this float has been changed by then.
    c.word(f + 13244, std::bit_cast<std::uint32_t>(-1.0f));
    c.word(f + 13440, 0);
    c.word(f + 13444, kMinusOne);
    // Three pairs of 8 bytes each, at +13644, +13652 and +13660.
    for (std::uint32_t i = 0; i < 3; ++i) {
        c.word(f + 13644 + 8 * i, 0);
        c.word(f + 13648 + 8 * i, kMinusOne);
    }

    c.call(0x128BD0, g - 160, 0x49E8F0, 0x48B2F8, 1);
    c.word(f + 13208, w3);
    c.call(0x3CC990, f, w3, 0);
    // Both words start equal; the scaling near the end reads the second and rewrites both, so they
    // stay equal there too.
    c.word(f + 13212, w4);
    c.word(f + 13216, w4);

    if (const std::uint32_t name = c.read(g); name != 0) {
        const std::uint32_t length = c.call(0x1294F8, name);
        // One byte more than the length makes room for the terminator: a name of 5 characters
        // takes 6 bytes. If the allocation fails, +12900 holds 0 and the copy is skipped.
        const std::uint32_t buffer = c.allocate(length + 1, kBodySourceFile, 831);
        c.word(f + 12900, buffer);
        if (buffer != 0) c.call(0x129360, buffer, name);
    } else {
        c.word(f + 12900, 0);
    }

    std::uint32_t model = 0;
    if (model_name != 0) {
        c.call(0x129A70, f + 13080, model_name, 128);
        // The lookup uses the actor's own copy of the name, unless the network case below picks
        // one of three fixed names. The copy at +13080 keeps the requested name either way.
        std::uint32_t wanted = f + 13080;
        if (c.multiplayer() && kind == 1 && c.read(0x5721C0, 1) == 0) {
            const std::uint32_t mode = local_mode_word(c);
            // Modes 3 and 1 have a name of their own; any other value, -1 included, takes the last
            // one.
            wanted = mode == 3 ? 0x49E928 : mode == 1 ? 0x49E908 : 0x49E918;
        }
        model = c.call(0x407DA0, 0x55D4F8, wanted);
        // Fallback when the lookup finds nothing. A nonzero answer from 0x36DEF0 ends the build
        // with 0; otherwise the model is built in the scratch frame, and its address there is used
        // from here on.
        if (model == 0) {
            c.call(0x3F96E0, 0x4FFB8C, g - 160);
            c.call(0x36E1B0, g - 320);
            if (c.call(0x36DEF0, g - 320) != 0) {
                c.call(0x128BD0, g - 160, 0x49E940, model_name);
                close_frames();
                return 0;
            }
            c.call(0x36DE50, g - 320);
            c.call(0x406700, g - 1632);
            model = g - 1632;
        }
    }
    // This record is reached through a fixed address, so each spawn overwrites the same three
    // words. They have to be filled before the slot +68 virtual below, which is given the record.
    const std::uint32_t model_record = c.read(0x4FFBD8);
    c.word(model_record, model_name);
    c.word(model_record + 4, model);
    c.word(model_record + 8, c.read(f + 12784));

    // The virtual gets a copy of the 64 bytes, so the caller's block is not the one passed. The
    // copy ends exactly where the local at g - 320 begins.
    for (std::uint32_t i = 0; i < 64; i += 4) c.word(g - 384 + i, c.read(blocks + i));
    c.virtual_call(f, 64, g - 384);
    c.virtual_call(f, 68, model_record);
    const std::uint32_t inventory = c.read(f + 13604);
    const bool announce = c.multiplayer() && owner != 0;
    for (std::uint32_t i = 0; i < 2; ++i) {
        // Both weapon words are kept in the actor, even an empty one, but an id of -1 is not added
        // to the inventory.
        const std::uint32_t weapon = c.read(weapons + 4 * i);
        c.word(f + 13704 + 4 * i, weapon);
        if (weapon != kMinusOne)
            c.call(0x143DF0, inventory, weapon, 1, 0, announce ? 1 : 0, 0, g - 1936);
    }
    // Equipping follows both adds because it takes the lowest filled slot.
    c.call(0x143C50, inventory);

    if (c.multiplayer()) {
        // In a network game kind 4 gets no AI call, whereas outside one every kind does.
        if (kind != 4) {
            c.call(0x1AE450, f, role, owner, 0);
            // Only an actor without an owner goes through these calls, which all share the object
            // at g - 4 between 0x436C00 and 0x436BA0.
            if (kind != 3 && owner == 0) {
                c.call(0x436C00, g - 4);
                const std::uint32_t mode = local_mode_word(c);
                c.call(0x435F30, g - 4, f + 12, mode);
                if (kind == 1) c.call(0x434600, g - 4, f + 12, mode);
                c.call(0x436BA0, g - 4, kMinusOne);
            }
        }
    } else {
        c.call(0x1AE450, f, role, owner, 0);
    }

    if (const std::uint32_t component = answering_component(c, f); component != 0) {
        const std::uint32_t record = actor_agent_record(c, f, component);
        if (c.call(0x332F90, record, 3) != 0) {
            // Scales the word stored from w4 above: with a factor of 1.5, 100 becomes 150 in both
            // words.
            const auto health = static_cast<std::int32_t>(c.read(f + 13216));
            const std::uint32_t v = spawned_cvt_w_s(scaled(c, static_cast<float>(health), 0x48A1C8),
                                                    "Spawned NPC body");
            c.word(f + 13212, v);
            c.word(f + 13216, v);
        }
        if (c.call(0x332F90, record, 4) != 0) {
            const std::uint32_t v =
                spawned_cvt_w_s(scaled(c, c.read_float(f + 64), 0x48A1D0), "Spawned NPC body");
            c.word(f + 13208, v);
            c.call(0x3CC990, f, v, 0);
        }
    }

    c.virtual_call(f + 13296, 144, blocks, 0);
    // These copies come last, so +13400 receives the scaled health if the step above ran.
    c.word(f + 13392, spawned_cvt_w_s(c.read_float(f + 64), "Spawned NPC body"));
    c.word(f + 13400, c.read(f + 13216));
    close_frames();
    return 1;
}

// Supplies the fixed frame address for callers that have only the two argument words.
std::uint32_t spawned_npc_destructor(SpawnedActorHost& host, LevelLoadMemory& memory,
                                     SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 2, "Spawned NPC destructor requires two arguments");
    return spawned_npc_destructor_at(host, memory, args[0], args[1], kSpawnedNpcDestructorStack);
}

// Tears down what spawned_npc_body built, using the image memory below `b` for its locals. A null
// actor returns 0; otherwise the actor's address is returned, even when the flags had its memory
// freed.
std::uint32_t spawned_npc_destructor_at(SpawnedActorHost& host, LevelLoadMemory& memory,
                                        std::uint32_t a, std::uint32_t flags, std::uint32_t b) {
    if (a == 0) return 0;
    SpawnedRoutineCalls c(host, memory);
    c.word(a, kActorTable);
    if (const std::uint32_t name = c.read(a + 12900); name != 0) {
        c.free(name, kBodyTeardownFile, 922);
        c.word(a + 12900, 0);
    }
    // 0x144C70 is the address of inventory_destructor, which the destroy call is given to run on
    // the inventory.
    if (const std::uint32_t inventory = c.read(a + 13604); inventory != 0) {
        c.destroy(inventory, kBodyTeardownFile, 1001, 0x144C70, kMinusOne);
    }
    // Clearing the byte keeps a second pass from releasing the component again.
    if (c.read(a + 12796, 1) != 0) {
        c.call(0x3CCF30, a);
        c.byte(a + 12796, 0);
    }
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
        // Arguments travel as 32-bit words, so the float is passed as its bit pattern.
        c.call(0x185D40, a, slot, 0, std::bit_cast<std::uint32_t>(1.0f));
    }
    if (c.multiplayer()) {
        if (const std::uint32_t entry = c.read(a + 13700); entry != 0) {
            if (c.call(0x2D2210, entry) != 0) c.call(0x2EC2A8, c.read(entry + 36));
        }
        c.word(a + 13700, 0);
        // The word is copied into the frame because the routines below take its address. 0x1B3120
        // runs only when the results at b - 36 and b - 40 compare as nonzero, and it gets a fresh
        // result at b - 44.
        c.word(b - 32, c.read(a + 16));
        c.call(0x1B31A0, b - 36, 0x55C7A0);
        c.call(0x1B3170, b - 40, 0x55C7A0, b - 32);
        if (c.call(0x1B3150, b - 36, b - 40) != 0) {
            c.call(0x1B3170, b - 44, 0x55C7A0, b - 32);
            c.call(0x1B3120, 0x55C7A0, b - 44);
        }
        c.call(0x436C00, b - 4);
        c.call(0x433CE0, b - 4, a + 12);
        c.call(0x436BA0, b - 4, kMinusOne);
    }
    if (answering_component(c, a) != 0) c.call(0x3FB720, a);
    if (const std::uint32_t object = c.read(a + 13292); object != 0) {
        c.destroy(object, kBodyTeardownFile, 1026, 0x45B990);
    }
    // Both objects are released only with +45 and +44 set and +46 clear; otherwise the two words
    // are left as they are.
    if (c.read(a + 45, 1) != 0 && c.read(a + 44, 1) != 0 && c.read(a + 46, 1) == 0) {
        for (const auto& [offset, line] : {std::pair{13072u, 1032u}, std::pair{13076u, 1037u}}) {
            if (const std::uint32_t object = c.read(a + offset); object != 0) {
                c.release(object, kBodyTeardownFile, line);
            }
            c.word(a + offset, 0);
        }
    }
    if (const std::uint32_t list = c.read(a + 13608); list != 0) {
        c.destroy(list, kBodyTeardownFile, 1042, 0x1BE780);
    }
    // The body stores -1.0 here, which skips this block. Zero or any positive value enters it, and
    // so would a NaN, because the test is a negated less-than.
    if (!(c.read_float(a + 13244) < 0.0f)) {
        const std::uint32_t event = b - 512;
        c.call(0x20EBA0, event, 0x4F12D0, a);
        c.call(0x3C9420, event, SpawnedRoutineCalls::kAgentRecords, 1);
        c.call(0x36E220, event);
        c.call(0x36E220, event);
        c.call(0x3C9D60, event);
    }
    c.call(0x1A02C0, a);
    // The members go in the reverse order of their construction.
    c.call(0x22EBA0, a + 0x33F0);
    c.call(0x136300, a + 0x32E0);
    c.call(0x136350, a + 0x32A0);
    // Neighbours are 8 bytes apart here and 20 in the next loop, and both run from the highest
    // offset down.
    for (const std::uint32_t o : {0x3258u, 0x3250u, 0x3248u}) c.call(0x1B5F90, a + o);
    for (const std::uint32_t o : {0x3234u, 0x3220u, 0x320Cu}) c.call(0x1B5F40, a + o);
    c.call(0x17ED20, a + 0x30F0);
    c.call(0x1B5ED0, a + 0x3088);
    c.call(0x1B5E70, a + 0x3050);
    c.call(0x1B5E20, a + 0x3030);
    c.call(0x392C10, a);
    // Freeing comes last because the calls above still work on the actor's memory.
    if (spawned_delete_flags_free(flags)) c.call(console::kOperatorDelete, a);
    return a;
}

}  // namespace tovik
