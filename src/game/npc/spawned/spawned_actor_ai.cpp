// The spawned NPC's AI component on its memory image: the AI base and the NPC
// AI built over it, the runtime fields, the binding to the actor, the
// actor's component slot and the component's destructor.

#include <bit>
#include <stdexcept>

#include "runtime_addresses.h"
#include "spawned_npc_routines.h"
#include "spawned_routine_calls.h"

namespace tovik {
namespace {

constexpr std::uint32_t kNpcAiTable = 0x4D9380;
constexpr std::uint32_t kAiBaseTable = 0x4D9890;
constexpr std::uint32_t kAiComponentSize = 480;
constexpr std::uint32_t kActorComponent = 88;   // the actor's component slot
constexpr std::uint32_t kActorName = 12900;     // the actor's name buffer
constexpr std::uint32_t kActorHoldsAi = 12796;  // byte: the actor's AI is attached
constexpr std::uint32_t kComponentOwner = 48;
constexpr std::uint32_t kComponentName = 24;  // the 12-byte name record
constexpr std::uint32_t kMinusOneWord = 0xFFFFFFFFu;
constexpr std::uint32_t kMinusTwoWord = 0xFFFFFFFEu;

// Floats go into the memory image as their raw 32-bit pattern: -1.0f is stored as 0xBF800000.
constexpr std::uint32_t float_bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// The component's name record, made when it has none, then the actor's name
// copied into it.
void copy_actor_name(SpawnedRoutineCalls& c, std::uint32_t component, std::uint32_t actor) {
    // An existing record is kept, so binding a component and initializing it do not each allocate
    // one.
    if (c.read(component + kComponentName) == 0) {
        const std::uint32_t record = c.allocate(12, 0x49C088, 73);
        if (record != 0) {
            c.word(record + 0, 0);
            c.word(record + 4, 0);
            c.word(record + 8, kMinusOneWord);
        }
        c.word(component + kComponentName, record);
    }
    c.call(0x3D9D30, c.read(component + kComponentName), c.read(actor + kActorName));
}

// The actor's component through its slot +84 virtual: non-zero when it
// answers.
bool component_answers(SpawnedRoutineCalls& c, std::uint32_t component) {
    return component != 0 && c.virtual_call(component, 84) != 0;
}

// The actor's old component released and its slot cleared.
void release_actor_component(SpawnedRoutineCalls& c, std::uint32_t actor) {
    const std::uint32_t old = c.read(actor + kActorComponent);
    if (old == 0) return;
    c.release(old, 0x4BD228, 657);
    c.word(actor + kActorComponent, 0);
}

}  // namespace

// Runs the 0x230240 step first, then lays its own fields over the same block, with the table word
// in place before the virtual at 160 is called. That virtual receives a kind: 4 by default, or
// what 0x3CC950 returns when b is given and its current component answers. b may be 0, a may not.
// Returns a.
std::uint32_t spawned_actor_ai_base(SpawnedActorHost& host, LevelLoadMemory& memory,
                                    SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 2, "Spawned actor AI base requires two arguments");
    const std::uint32_t a = args[0];
    const std::uint32_t b = args[1];
    if (a == 0) throw std::runtime_error("Spawned actor AI base: required component is null");
    SpawnedRoutineCalls c(host, memory);
    c.call(0x230240, a);
    c.word(a + 68, 0);
    c.word(a + 72, 0);
    c.word(a + 76, 0);
    c.byte(a + 80, 1);
    c.word(a, kAiBaseTable);
    std::uint32_t kind = 4;
    if (b != 0 && component_answers(c, c.read(b + kActorComponent))) kind = c.call(0x3CC950, b);
    c.virtual_call(a, 160, kind);
    c.word(a + 88, float_bits(-1.0f));
    c.byte(a + 92, 0);
    c.byte(a + 93, 0);
    return a;
}

// Brings a component to its starting state for actor b. The name record and the objects at 428 and
// 432 are made only where their word is 0, while the plain fields are rewritten on each call, so a
// second run resets the state but keeps those objects. Both null checks come before the first
// write.
std::uint32_t ai_runtime_initializer(SpawnedActorHost& host, LevelLoadMemory& memory,
                                     SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 2, "AI runtime initializer requires two arguments");
    const std::uint32_t a = args[0];
    const std::uint32_t b = args[1];
    if (a == 0) throw std::runtime_error("AI runtime initializer: required component is null");
    if (b == 0) throw std::runtime_error("AI runtime initializer: required actor is null");
    SpawnedRoutineCalls c(host, memory);
    if (c.read(b + kActorName) != 0) copy_actor_name(c, a, b);
    if (c.read(a + 428) == 0) {
        const std::uint32_t object = c.allocate(96, 0x49B670, 1857);
        // When the allocation returns 0 the set-up call is skipped and 0 is stored, which
        // ai_component_destructor takes as nothing to destroy.
        if (object != 0) c.call(0x16E0A0, object, a);
        c.word(a + 428, object);
    }
    if (c.read(a + 432) == 0) {
        const std::uint32_t object = c.allocate(128, 0x49B670, 1861);
        if (object != 0) c.call(0x161840, object, b, 100, c.read(b + 13640));
        c.word(a + 432, object);
    }
    c.byte(c.read(b + 13604) + 153, 1);

    c.word(a + 436, 0);
    c.word(a + 288, kMinusOneWord);
    c.word(a + 284, kMinusOneWord);
    c.byte(a + 317, 0);
    c.byte(a + 318, 1);
    c.word(a + 280, 0);
    c.word(a + 304, 0);
    c.word(a + 308, 0);
    c.word(a + 156, kMinusOneWord);
    c.word(a + 100, kMinusOneWord);
    c.word(a + 160, 0);
    c.word(a + 172, 0);
    c.word(a + 224, kMinusOneWord);
    c.word(a + 228, kMinusOneWord);
    c.word(a + 128, float_bits(100.0f));
    c.word(a + 352, 0);
    c.byte(a + 356, 0);
    c.word(a + 292, 0);
    c.word(a + 296, 0);
    // Three 20-byte records start at 364, 384 and 404, as spawned_actor_ai lays them out. This
    // clears the word at offset 12 and the byte at offset 16 of each; for i = 2 these are 416 and
    // 420. The bytes 424 to 426 lie right behind the last record, one for each i.
    for (std::uint32_t i = 0; i < 3; ++i) {
        c.byte(a + 380 + 20 * i, 0);
        c.word(a + 376 + 20 * i, 0);
        c.byte(a + 424 + i, 0);
    }

    // A share of the game random in [0.25, 0.75).
    const auto r = static_cast<std::int32_t>(c.call(0x127DD0));
    // The factor divides by 2 to the power 31: r = 0 gives 0.25, and r = 0x40000000 gives 0.5 *
    // 0.5 + 0.25 = 0.5. The lower bound relies on r not being negative.
    const float share = static_cast<float>(r) * 0x1.0p-31f * 0.5f + 0.25f;
    c.word(a + 108, float_bits(share));

    // Arguments travel as 32-bit words, so the float is passed as its bits.
    c.virtual_call(a, 348, 20, 0, float_bits(200.0f));
    c.word(a + 124, 0);
    c.word(a + 120, float_bits(-1.0f));
    c.word(a + 276, 0);
    // Nine words, 188 to 220 inclusive: the range that spawned_actor_ai fills with 0 is set to -1
    // here.
    for (std::uint32_t o = 188; o <= 220; o += 4) c.word(a + o, kMinusOneWord);

    const std::uint32_t l = c.virtual_call(a, 328, 1);
    // The compare is signed so that the -1 stored in this word above counts as below 1; unsigned
    // it would be 4294967295 and the branch would be skipped. The virtual at 328 runs either way,
    // but its result is kept only here.
    if (static_cast<std::int32_t>(c.read(a + 100)) < 1) {
        c.word(a + 96, l);
        c.word(a + 100, 0);
        c.byte(a + 321, c.read(a + 321, 1) & ~0x40u);
    }

    c.word(a + 456, 0);
    c.word(a + 460, kMinusOneWord);
    c.word(a + 144, float_bits(4.0f));
    c.word(a + 148, float_bits(35.0f));
    c.byte(a + 321, c.read(a + 321, 1) | 0x10u);
    c.word(a + 184, 0);
    c.word(a + 452, 0);
    c.word(a + 448, float_bits(999999.0f));
    c.byte(a + 316, 0);
    c.word(a + 312, kMinusOneWord);
    c.byte(a + 321, c.read(a + 321, 1) | 0x04u);
    // A nonzero byte here makes ai_component_destructor take its 0x163C50 path instead of the
    // virtual at 76.
    c.byte(a + 345, 1);
    // Byte 321 is a set of bits, read back and masked each time so that the others survive.
    // Starting from 0xC3, with 0x40 cleared in the branch above, it goes through 0x83, 0x93 and
    // 0x97 and ends as 0x37.
    c.byte(a + 321, (c.read(a + 321, 1) | 0x20u) & ~0x80u);
    c.byte(b + 20, 1);
    c.byte(a + 20, 1);
    c.word(a + 324, float_bits(2.0f));
    c.byte(a + 469, 0);
    c.byte(a + 468, 0);
    c.byte(a + 470, 0);
    c.word(a + 340, 0);
    c.byte(a + 361, 0);
    return 0;
}

// The owner word is written before the checks, so a null b clears it and an actor that fails them
// is still recorded. The name is copied only if the actor's word at 76 equals the word stored at
// 0x49D010 and its name word is not 0.
std::uint32_t ai_component_binding(SpawnedActorHost& host, LevelLoadMemory& memory,
                                   SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 2, "AI component binding requires two arguments");
    const std::uint32_t a = args[0];
    const std::uint32_t b = args[1];
    if (a == 0) throw std::runtime_error("AI component binding: required component is null");
    SpawnedRoutineCalls c(host, memory);
    c.word(a + kComponentOwner, b);
    if (b == 0 || c.read(b + 76) != c.read(0x49D010) || c.read(b + kActorName) == 0) return 0;
    copy_actor_name(c, a, b);
    return 0;
}

// Builds an NPC AI component for an actor and hands it over through 0x3CCE30. The optional owner
// in args[2] is an address: its first word goes to offset 336 of the component, or 0 without an
// owner. The argument checks come before any change to memory.
std::uint32_t spawned_actor_ai(SpawnedActorHost& host, LevelLoadMemory& memory,
                               SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 4, "Spawned actor AI requires four arguments");
    const std::uint32_t actor = args[0];
    const std::uint32_t owner = args[2];
    if (args[1] != 2) throw std::runtime_error("Spawned actor AI: only role 2 is hosted");
    if (actor == 0) throw std::runtime_error("Spawned actor AI: required actor is null");
    SpawnedRoutineCalls c(host, memory);

    // A network game's actor that still holds a component lets it go first,
    // with a live actor's presence byte held clear meanwhile.
    if (c.multiplayer() && c.read(actor + kActorComponent) != 0) {
        // Live means bytes 44 and 45 are set and byte 46 is clear. The answer is taken before byte
        // 45 is touched, so the byte is put back only for an actor that had it set.
        const bool live =
            c.read(actor + 45, 1) != 0 && c.read(actor + 44, 1) != 0 && c.read(actor + 46, 1) == 0;
        if (live) c.byte(actor + 45, 0);
        if (c.read(actor + kActorHoldsAi, 1) != 0) {
            c.call(0x3CCF30, actor);
            c.byte(actor + kActorHoldsAi, 0);
        }
        if (live) c.byte(actor + 45, 1);
    }

    const std::uint32_t d = c.allocate(kAiComponentSize, 0x49D8D0, owner != 0 ? 3032 : 3038);
    if (d != 0) {
        c.call(0x16F5B0, d, actor);
        for (std::uint32_t o = 188; o < 188 + 36; o += 4) c.word(d + o, 0);
        // Written after the 0x16F5B0 call, so this table is the one in place when 0x158BC0 runs.
        c.word(d, kNpcAiTable);
        c.word(d + 336, owner != 0 ? c.read(owner) : 0);
        for (const std::uint32_t look : {364u, 384u, 404u}) {
            c.word(d + look + 4, kMinusTwoWord);
            c.word(d + look, 0);
        }
        c.word(d + 460, kMinusTwoWord);
        c.word(d + 456, 0);
        // ai_runtime_initializer builds the objects at 432 and 428 only where it reads 0, so a new
        // block needs both words cleared before it gets there.
        c.word(d + 432, 0);
        c.word(d + 428, 0);
        c.call(0x158BC0, d, actor);
    }
    c.call(0x3CCE30, actor, d);
    c.byte(actor + kActorHoldsAi, 1);
    return 0;
}

// Takes a component apart in a fixed order: the table word, the clean-up that needs the owner, the
// two owned objects, the 0x16F550 step, and last the memory itself if the flags ask for it. A null
// component returns 0. Otherwise a is returned even when its memory has been freed, so treat the
// result as a bare address.
std::uint32_t ai_component_destructor(SpawnedActorHost& host, LevelLoadMemory& memory,
                                      SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 2, "AI component destructor requires two arguments");
    const std::uint32_t a = args[0];
    const std::uint32_t flags = args[1];
    if (a == 0) return 0;
    SpawnedRoutineCalls c(host, memory);
    // Puts the NPC table back first, so the virtual at 76 below is looked up in it.
    c.word(a, kNpcAiTable);
    const std::uint32_t owner = c.read(a + kComponentOwner);
    if (c.read(a + 345, 1) != 0) {
        const std::uint32_t routes = c.call(0x3CAA50, SpawnedRoutineCalls::kAgentRecords, 0x4ED9B0);
        c.call(0x163C50, routes, owner);
    } else {
        c.virtual_call(a, 76, flags);
    }
    if (owner != 0 && c.virtual_call(owner, 124) != 0) c.call(0x42DF20, owner + 12);
    // The objects go in the reverse of the order in which ai_runtime_initializer made them, and
    // each word is cleared once its object is gone.
    if (const std::uint32_t object = c.read(a + 432); object != 0) {
        c.destroy(object, 0x49B670, 2019, 0x161680, kMinusOneWord);
        c.word(a + 432, 0);
    }
    if (const std::uint32_t object = c.read(a + 428); object != 0) {
        c.destroy(object, 0x49B670, 2024, 0x16DFD0, kMinusOneWord);
        c.word(a + 428, 0);
    }
    c.call(0x16F550, a, 0);
    if (spawned_delete_flags_free(flags)) c.call(console::kOperatorDelete, a);
    return a;
}

// The old component is released before the new one is stored. Passing b = 0 therefore just empties
// the slot.
std::uint32_t actor_component_attachment(SpawnedActorHost& host, LevelLoadMemory& memory,
                                         SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 2, "Actor component attachment requires two arguments");
    const std::uint32_t a = args[0];
    const std::uint32_t b = args[1];
    if (a == 0) throw std::runtime_error("Actor component attachment requires an actor");
    SpawnedRoutineCalls c(host, memory);
    release_actor_component(c, a);
    c.word(a + kActorComponent, b);
    // Called after the slot is filled, so the component finds itself already attached when it is
    // given its actor.
    if (b != 0) c.virtual_call(b, 140, a);
    return 0;
}

// The slot is cleared after the release, so a repeated call finds 0 and does nothing.
std::uint32_t component_release(SpawnedActorHost& host, LevelLoadMemory& memory,
                                SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 1, "Component release requires one argument");
    SpawnedRoutineCalls c(host, memory);
    release_actor_component(c, args[0]);
    return 0;
}

std::uint32_t actor_unlink(SpawnedActorHost& host, LevelLoadMemory& memory,
                           SpawnedRoutineArgs args) {
    spawned_routine_arguments(args, 1, "Actor unlink requires one argument");
    const std::uint32_t a = args[0];
    SpawnedRoutineCalls c(host, memory);
    c.call(0x1A08D0, a + 11968);
    c.call(0x1A07F0, a + 12224);
    const std::uint32_t target = c.read(a + 13432);
    // The null test comes first, so the target's word at 12 is read only through a real link. A
    // target whose word differs from the one kept at 13436 is passed over, and the routine returns
    // 0.
    if (target != 0 && c.read(a + 13436) == c.read(target + 12)) {
        throw std::runtime_error("Spawned NPC unlink: linked target branch 001a0348 is not hosted");
    }
    return 0;
}

}  // namespace tovik
