// The port's form of console routine 001b8130, the constructor of a spawned
// NPC object when an NPC is reset: its fields as the console writes them, and
// every console routine it names called through the calling host.

#include <stdexcept>

#include "level_load_memory.h"
#include "spawned_actor_host.h"
#include "spawned_actor_services.h"
#include "spawned_routine_calls.h"

namespace tovik {
namespace {

// The bit pattern of the most negative finite float. The image is written in raw words, so float
// constants are kept as their bits.
constexpr std::uint32_t kLowestFloat = 0xFF7FFFFFu;
constexpr std::uint32_t kOne = 0x3F800000u;        // 1.0
constexpr std::uint32_t kMinusOne = 0xBF800000u;   // -1.0
constexpr std::uint32_t kMinusZero = 0x80000000u;  // -0.0

// The object being built and the image it lives in.
class ConstructedActor {
public:
    ConstructedActor(SpawnedActorHost& host, LevelLoadMemory& memory, std::uint32_t object)
        : calls_(host, memory), object_(object) {}

    template <class... Words>
    std::uint32_t call(std::uint32_t routine, Words... words) {
        return calls_.call(routine, words...);
    }
    std::uint32_t read(std::uint32_t address, std::uint32_t size = 4) {
        return calls_.read(address, size);
    }
    void write(std::uint32_t address, std::uint32_t size, std::uint32_t value) {
        calls_.write(address, size, value);
    }
    std::uint32_t allocate(std::uint32_t size, std::uint32_t file, std::uint32_t line) {
        return calls_.allocate(size, file, line);
    }
    // Members of the object.
    void word(std::uint32_t offset, std::uint32_t value) { write(object_ + offset, 4, value); }
    void byte(std::uint32_t offset, std::uint32_t value) { write(object_ + offset, 1, value); }
    // Both ends are included: 0x309C to 0x30A3 clears eight bytes.
    void zero_bytes(std::uint32_t first, std::uint32_t last) {
        for (std::uint32_t o = first; o <= last; ++o) byte(o, 0);
    }
    std::uint32_t at(std::uint32_t offset) const { return object_ + offset; }
    // A member list set up from a fresh node of 00136080 by 00132020.
    void list_with_fresh_node(std::uint32_t offset) {
        // The node has to exist first, because its address is the second argument of the call that
        // sets up the list.
        const std::uint32_t node = call(0x00136080);
        call(0x00132020, at(offset), node);
    }

private:
    SpawnedRoutineCalls calls_;
    std::uint32_t object_;
};

}  // namespace

std::uint32_t construct_spawned_actor(SpawnedActorHost& host, LevelLoadMemory& memory,
                                      std::span<const std::uint32_t> args) {
    // This test comes before any indexing, since a span does not check its bounds and args[8] is
    // read just below.
    if (args.size() != 9) {
        throw std::invalid_argument("Reset actor constructor requires nine arguments");
    }
    const std::uint32_t a0 = args[0];
    // This address serves two ways. Words at and above it are read as fields of the parent record,
    // while addresses below it, down to a8 - 0x120, are scratch space that is written here or
    // handed to routines. The image must therefore have room below the record.
    const std::uint32_t a8 = args[8];
    if (args[6] != 2) throw std::runtime_error("Spawned actor: only solo role 2 is hosted");
    if (a0 == 0) throw std::runtime_error("Spawned actor: required ZH actor is null");
    ConstructedActor o(host, memory, a0);

    o.call(0x00393760, a0, o.read(a8), 0x0049D010);
    o.call(0x001B7AE0, o.at(0x3030));
    o.byte(0x303C, 1);
    o.list_with_fresh_node(0x3040);
    o.call(0x001B7A40, o.at(0x3050));
    o.call(0x001B79F0, o.at(0x3088));

    o.zero_bytes(0x309C, 0x30A3);
    o.word(0x30A4, kLowestFloat);
    o.word(0x30A8, 0);
    o.zero_bytes(0x30AC, 0x30AD);
    o.list_with_fresh_node(0x30B0);
    o.word(0x30C0, 0);

    o.list_with_fresh_node(0x30D0);
    o.word(0x30E0, 0);
    o.call(0x0017F0E0, o.at(0x30F0));

    o.zero_bytes(0x31B0, 0x31B7);
    o.list_with_fresh_node(0x31C0);
    o.zero_bytes(0x31D0, 0x31DB);
    o.byte(0x31DC, 1);
    o.byte(0x31DD, 0);
    o.word(0x31E0, 0);

    // These three calls work on the members at 0x3030, 0x3050 and 0x30F0, so they must follow the
    // calls above that set those members up.
    o.word(0x3098, o.call(0x001B7940, o.at(0x3030), 0, kMinusOne));
    o.call(0x001B7930, o.at(0x3050), 0x41700000u);  // 15.0
    o.call(0x001B7920, o.at(0x30F0), 0x41200000u);  // 10.0

    o.word(0x0, 0x004DA690);
    // The parent's word at +0x10 is copied here, and the serial step near the end tests this copy.
    // All ones means that the parent brought no serial.
    o.word(0x31F0, o.read(a8 + 0x10));
    o.word(0x31F4, kMinusOne);
    o.word(0x31F8, 0x4212C28Fu);  // 36.69
    o.byte(0x31FC, 0);

    for (const std::uint32_t offset : {0x3200u, 0x3204u, 0x3208u}) o.call(0x001B78F0, o.at(offset));
    for (const std::uint32_t offset : {0x320Cu, 0x3220u, 0x3234u}) o.call(0x001B75B0, o.at(offset));
    for (const std::uint32_t offset : {0x3248u, 0x3250u, 0x3258u}) o.call(0x001B7580, o.at(offset));

    o.byte(0x3260, 0);
    o.zero_bytes(0x3268, 0x326A);
    // Clears the eight bytes from a8 - 8 to a8 - 1, so the two addresses passed next each point at
    // a zero word.
    for (std::uint32_t i = 1; i <= 8; ++i) o.write(a8 - i, 1, 0);
    o.call(0x00136540, o.at(0x32A0), a8 - 4, a8 - 8);
    // Written after the call on the same member, so this value stands whatever the call left in
    // the word.
    o.word(0x32A0, 0x004DA2F0);
    o.word(0x32C0, 0);

    o.list_with_fresh_node(0x32D0);
    o.call(0x001364B0, o.at(0x32E0));
    o.word(0x3300, 0);
    o.zero_bytes(0x3310, 0x3317);

    o.word(0x33A0, 0);
    o.zero_bytes(0x33A4, 0x33A5);
    for (const std::uint32_t offset : {0x33A8u, 0x33ACu, 0x33B0u, 0x33B4u}) o.word(offset, 0);
    o.word(0x33CC, o.read(0x004BDD00));
    for (std::uint32_t offset = 0x33D0; offset <= 0x33E0; offset += 4) o.word(offset, 0);
    // The byte at 0x33E7 is not in the list and keeps its content, so this is not one unbroken
    // range for zero_bytes.
    for (const std::uint32_t offset : {0x33E4u, 0x33E5u, 0x33E6u, 0x33E8u}) o.byte(offset, 0);
    o.call(0x0022ECA0, o.at(0x33F0));

    o.word(0x3464, 0);
    o.byte(0x3468, 0);
    o.word(0x3474, 0);
    o.word(0x3478, 0);
    o.write(a8 - 0x10, 4, 0xFFFFFFFFu);
    o.word(0x347C, o.read(a8 - 0x10));
    o.word(0x3484, 0xFFFFFFFEu);
    o.word(0x3480, 0);
    o.byte(0x3490, 0);

    // Each of the two scratch blocks is handed to its own routine first and then passed to the
    // call on a member, so the calls in a pair cannot be swapped.
    o.call(0x00190060, a8 - 0x60);
    o.call(0x0017CD90, o.at(0x34A0), a8 - 0x60);
    o.call(0x0017F960, a8 - 0x70);
    o.call(0x00132020, o.at(0x34C0), a8 - 0x70);
    o.list_with_fresh_node(0x34D0);

    o.word(0x3514, 0xFFFFFFFFu);
    o.byte(0x3518, 0xFF);
    o.zero_bytes(0x351C, 0x3523);
    o.word(0x3530, 0x004DA7B8);
    o.word(0x3530, 0x004DA7A8);
    o.byte(0x3533, 0);
    o.word(0x3534, 0);
    o.zero_bytes(0x3539, 0x353A);
    o.word(0x353C, 0);
    o.word(0x3540, kOne);
    o.word(0x3544, 0);
    o.word(0x3548, args[2]);

    // Each pair is a zero word followed by 0xFFFFFFFE: the first puts 0 at 0x354C and 0xFFFFFFFE
    // at 0x3550.
    for (const std::uint32_t offset : {0x354Cu, 0x3554u, 0x355Cu}) {
        o.word(offset, 0);
        o.word(offset + 4, 0xFFFFFFFEu);
    }
    o.word(0x3570, 0);
    o.word(0x3574, 0);
    o.word(0x3578, kOne);
    o.word(0x357C, kMinusZero);
    o.word(0x3580, 0);
    o.word(0x3584, 0);
    o.word(0x3594, 0);
    // Any nonzero word becomes 1. Service 00184cd0 reads this byte back, while the last call below
    // gets the full word.
    o.byte(0x3598, o.read(a8 + 8) != 0 ? 1 : 0);

    // The 248-byte member object, allocated under the heap lock.
    const std::uint32_t p = o.allocate(248, 0x0049D8D0, 448);
    // When the allocation gives 0, the member's constructor is skipped and both fields below hold
    // null. Otherwise both hold the same result.
    const std::uint32_t member = p != 0 ? o.call(0x00144DC0, p, a0, 0) : 0;
    o.word(0x3524, member);
    o.word(0x3534, member);

    // The parent's appearance block replaces the model value when it has one.
    std::uint32_t model = args[3];
    if (const std::uint32_t block = o.read(a8 + 0x18); block != 0) {
        // Both addresses are rounded down to a multiple of 16, so 0x1238 becomes 0x1230. With an
        // object on such a boundary, the 1088 bytes fill +0xA0 to +0x4DF.
        const std::uint32_t from = block & ~0xFu;
        const std::uint32_t to = o.at(0xA0) & ~0xFu;
        for (std::uint32_t i = 0; i < 1088; ++i) o.write(to + i, 1, o.read(from + i, 1));
        model = 0;
    }

    // A parent without a serial takes the next one of the counter 004ee968.
    if (o.read(o.at(0x31F0)) == 0xFFFFFFFFu) {
        constexpr std::uint32_t kSerialCounter = 0x004EE968;
        // The object takes the value before the increment: a counter of 7 gives serial 7 and
        // leaves 8. A parent that has a serial leaves the counter alone.
        const std::uint32_t serial = o.read(kSerialCounter);
        o.word(0x31F0, serial);
        o.write(kSerialCounter, 4, serial + 1);
    }

    // Runs once the members are set up and gets the model chosen above, which is 0 if an
    // appearance block was copied. args[2] is not passed, as it was stored at 0x3548.
    o.call(0x001B5FE0, a0, args[1], model, args[4], 0, args[5], o.read(a8 + 8), args[6], args[7],
           a8 - 0x120);
    o.word(0x30, 1);
    return a0;
}

}  // namespace tovik
