/*
 * Runs the spawned NPC teardown and compares two records of it: the log of child call lines it
 * returns, and the list of callbacks that reached the caller. Caller keeps the second record, and
 * its context hands the calls the teardown leaves to others to general_services. The tests go
 * through the deferred release, the reset and the deletion, which differ in who releases the
 * controller and in the network line, then through the refusals. The last test drives the teardown
 * host directly, with arguments that a normal run does not pass.
 */
#include "spawned_npc_teardown.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "console_address.h"
#include "error_text.h"
#include "level_load_memory.h"
#include "spawned_actor_image.h"
#include "spawned_npc_routines.h"
#include "spawned_npc_teardown_log.h"

namespace spawned_npc_teardown_test {
using namespace tovik;
using tovik::test::error_of;

// The general services as far as the destructor reaches them: the NPC AI's
// routines, the AI player predicate (never a player) and the +3598 byte.
std::uint32_t general_services(SpawnedActorHost& host, LevelLoadMemory& memory,
                               std::uint32_t address, std::span<const std::uint32_t> args) {
    if (address == 0x12f370) return 0;
    // Reads the byte from the image, so a test can choose the answer by writing it first, as the
    // last test does at 0x9000 + 0x3598.
    if (address == 0x184cd0) return spawned_actor_read(memory, args[0] + 0x3598, 1);
    if (const SpawnedRoutine routine = find_spawned_npc_routine(address)) {
        return routine(host, memory, args);
    }
    // Throwing instead of answering 0 makes an unexpected call fail by address; the test of the
    // missing route byte depends on this text.
    throw std::runtime_error("Spawned actor: unhosted ZH service at " + hex8(address));
}

// The caller's side: every callback records what it was asked.
struct Caller {
    // One list shared by all the callbacks, so comparing it checks their order as well as their
    // presence.
    std::vector<std::string> done;
    SpawnedNpcTeardownContext context;

    // The lambdas hold this object's address, so a Caller has to stay where it was built:
    // callbacks in a copy would still write to the first object's list.
    Caller() {
        context.effect_slot_off = [this](std::uint32_t s) {
            done.push_back("slot " + std::to_string(s));
        };
        context.release_hand = [this](std::uint32_t h) {
            done.push_back("hand " + std::to_string(h));
        };
        context.release_routes = [this] { done.push_back("routes"); };
        context.stop_stun_sound = [this] { done.push_back("stun sound"); };
        context.spawned_actor_services = general_services;
    }
    // Works in two stages: the maker is called with the context and returns the release, and
    // "controller" is recorded only when that release runs, not when it is made.
    SpawnedNpcControllerMaker maker() {
        return [this](const SpawnedNpcTeardownContext&) {
            return std::function<void()>([this] { done.push_back("controller"); });
        };
    }
};

// The baseline for a teardown that runs to its end. Tests copy it and change a field: enabled at 1
// is refused unless retired is set, and ai_byte at 0 leads to a call nobody serves.
SpawnedNpcTeardownInput input() {
    SpawnedNpcTeardownInput in;
    in.actor_key = 0x100007;
    in.present = 1;
    in.enabled = 0;
    in.ai_byte = 1;
    in.ai_word = 0;  // 0.0: the stun sound is stopped
    return in;
}

// The destructor's log after the effect slots: the item list, the stun's
// sound (the input's stun float is 0.0) and the unlink.
const std::vector<std::string> kTail =
    test::teardown_log({test::kTeardownItems, test::kTeardownStun, test::kTeardownUnlink});
const std::vector<std::string>& kHead = test::kTeardownHead;
const std::vector<std::string>& kControllerRelease = test::kTeardownControllerRelease;
const std::vector<std::string>& kSlots = test::kTeardownSlots;

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    return test::teardown_log(parts);
}

// No controller maker is given here, so the controller's release goes through the host: its own
// lines follow the head in the log, and the caller sees "routes" where a reset or deletion shows
// "controller".
TEST(SpawnedNpcTeardown, ADeferredReleaseRunsTheControllersOwnDestructor) {
    Caller caller;
    const auto log = teardown_spawned_npc(input(), caller.context);
    EXPECT_EQ(log, joined({kHead, kControllerRelease, kSlots, kTail}));
    const std::vector<std::string> done = {"hand 0", "hand 1", "routes",    "slot 0",
                                           "slot 1", "slot 2", "stun sound"};
    EXPECT_EQ(caller.done, done);
}

TEST(SpawnedNpcTeardown, ResetAndDeleteReleaseTheControllerThroughTheCaller) {
    // A reset outside a network game: no cleanup line.
    {
        Caller caller;
        // With the network flag at 0 a null cleanup is accepted; the same null with the flag at 1
        // is refused in the next test.
        AuthoredNpcResetServices services{caller.maker(), 0, nullptr};
        EXPECT_EQ(reset_authored_npc(input(), caller.context, services),
                  joined({kHead, kSlots, kTail}));
        const std::vector<std::string> done = {"hand 0", "hand 1", "controller", "slot 0",
                                               "slot 1", "slot 2", "stun sound"};
        EXPECT_EQ(caller.done, done);
    }
    // A network deletion ends its slot-2 line with the spawned cleanup; a
    // network reset with the authored one.
    struct Case {
        bool deletion;
        const char* line;
    };
    // Both cases expect their line at the same point, after the three slot lines and before the
    // item list, with the cleanup callback between "slot 2" and "stun sound".
    for (const Case c :
         {Case{true, "spawned network cleanup"}, Case{false, "authored network cleanup"}}) {
        Caller caller;
        const auto cleanup = [&caller] { caller.done.push_back("cleanup"); };
        const auto log =
            c.deletion ? delete_spawned_npc(input(), caller.context, {caller.maker(), cleanup})
                       : reset_authored_npc(input(), caller.context, {caller.maker(), 1, cleanup});
        EXPECT_EQ(log, joined({kHead, kSlots, {c.line}, kTail}));
        const std::vector<std::string> done = {"hand 0", "hand 1", "controller", "slot 0",
                                               "slot 1", "slot 2", "cleanup",    "stun sound"};
        EXPECT_EQ(caller.done, done);
    }
    // A negative AI word skips the stun sound's event.
    Caller caller;
    SpawnedNpcTeardownInput in = input();
    // The bits of -1.0f. Searching backwards from position 0 can match only at the start of a
    // line, so a result of 0 would mean that the line is the stun's sound message.
    in.ai_word = 0xBF800000;
    const auto log = reset_authored_npc(in, caller.context, {caller.maker(), 0, nullptr});
    for (const auto& line : log) EXPECT_NE(line.rfind("20eba0(", 0), 0u) << line;
}

TEST(SpawnedNpcTeardown, RefusalsAndAbsentServices) {
    Caller caller;
    SpawnedNpcTeardownInput active = input();
    active.enabled = 1;
    EXPECT_EQ(error_of([&] { teardown_spawned_npc(active, caller.context); }),
              "Spawned NPC teardown: an active actor's physical component release 001b5ae4 is "
              "not hosted");
    // The refusal comes before the first callback, so nothing has been released when it throws.
    EXPECT_TRUE(caller.done.empty());
    active.retired = 1;
    EXPECT_NO_THROW(teardown_spawned_npc(active, caller.context));

    struct Case {
        std::function<void()> run;
        const char* message;
    };
    // Messages are compared exactly, including the missing space after "delete:". A deletion has
    // no network flag and needs its cleanup regardless, while a reset needs it only with the flag
    // at 1.
    const Case cases[] = {
        {[&] {
             reset_authored_npc(input(), caller.context, {nullptr, 0, nullptr});
         },
         "Authored NPC reset: 003ccf30 controller service absent"},
        {[&] {
             reset_authored_npc(input(), caller.context, {caller.maker(), 1, nullptr});
         },
         "Authored NPC reset: 001b57c0 network cleanup service absent"},
        {[&] {
             delete_spawned_npc(input(), caller.context, {nullptr, [] {}});
         },
         "Spawned NPC delete:003ccf30 controller service absent"},
        {[&] {
             delete_spawned_npc(input(), caller.context, {caller.maker(), nullptr});
         },
         "Spawned NPC delete:001b57c0 network cleanup service absent"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.run), c.message);

    // A missing callback stops at its call, after the log line is checked.
    Caller partial;
    partial.context.release_hand = nullptr;
    EXPECT_EQ(error_of([&] { teardown_spawned_npc(input(), partial.context); }),
              "Spawned NPC teardown: 144ba0(1100000,0) needs the inventory (00144ba0)");
    // An AI component without its route byte asks its own slot +76, which no
    // service serves.
    Caller own;
    SpawnedNpcTeardownInput in = input();
    in.ai_byte = 0;
    EXPECT_EQ(error_of([&] { teardown_spawned_npc(in, own.context); }),
              "Spawned actor: unhosted ZH service at 00157ad0");
}

TEST(SpawnedNpcTeardown, TheHostChecksEachRecognisedCallsArguments) {
    Caller caller;
    SpawnedNpcTeardownHost host(caller.context, SpawnedNpcTeardownServices{[] {}, 0, 1, nullptr});
    LevelLoadMemory memory;
    struct Case {
        std::uint32_t address;
        std::vector<std::uint32_t> args;
        const char* message;
    };
    // Each call has a recognised address but departs from the expected log line in one argument:
    // slot 3 where slots end at 2, 0x3f000000 (0.5) for 0x3f800000 (1.0), actor 0x1000001 for
    // 0x1000000, or the lookup's second argument left out.
    const Case cases[] = {
        {0x185d40,
         {0x1000000, 3, 0, 0x3f800000},
         "Spawned NPC teardown: 185d40(1000000,3,0,3f800000) is not an effect slot turned off"},
        {0x185d40,
         {0x1000000, 1, 0, 0x3f000000},
         "Spawned NPC teardown: 185d40(1000000,1,0,3f000000) is not an effect slot turned off"},
        {0x144ba0,
         {0x1100000, 2},
         "Spawned NPC teardown: 144ba0(1100000,2) is not a hand of the actor's inventory"},
        {0x163c50,
         {0x4ed9b0, 0x1000001},
         "Spawned NPC teardown: 163c50(4ed9b0,1000001) is not the actor's route release"},
        {0x3c9420,
         {0x1effe00, 0x4ffb50, 0},
         "Spawned NPC teardown: 3c9420(1effe00,4ffb50,0) is not the stun's sound stop"},
        {0x3caa50,
         {0x4ffb50},
         "Spawned NPC teardown: 3caa50(4ffb50) is not the route manager lookup"},
        {0x3ccf30,
         {0x1000001},
         "Spawned NPC teardown: 3ccf30(1000001) is not the actor controller release"},
        {0x20eba0,
         {0x1effe00, 0x4f12d0, 0x1000001},
         "Spawned NPC teardown: 20eba0(1effe00,4f12d0,1000001) is not the stun's sound message"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { host.call(memory, c.address, c.args); }), c.message);
    }
    // Arguments are checked before the line is logged or a callback runs, so a refused call leaves
    // no trace in either record.
    EXPECT_TRUE(host.log().empty());
    EXPECT_TRUE(caller.done.empty());
    // An address outside the host's lists goes on to the services unlogged.
    const std::vector<std::uint32_t> one = {0x9000};
    memory.write(0x9000 + 0x3598, 1, 1);
    // 184cd0 is on the host's lists, so it is logged and still answered by general_services from
    // the byte just written; 1294f8 gets its answer but adds no line.
    EXPECT_EQ(host.call(memory, 0x184cd0, one), 1u);
    EXPECT_EQ(host.call(memory, 0x1294f8, one), 0u);
    EXPECT_EQ(host.log(), std::vector<std::string>{"184cd0(9000)"});
}

}  // namespace spawned_npc_teardown_test
