/*
 * Builds a LanNetCore over a recording library and transport, then checks the console memory it
 * writes, the join gate it installs and the engine callbacks it answers. The library appends a
 * line to `routes` for the calls it serves, so the last entry shows where an event ended up. The
 * gate calls into the core, so it must be gone once the core is destroyed or its constructor has
 * thrown. Each case builds its own core, which keeps memory and logs from leaking between cases.
 */
#include "lan_net_core.h"
#include "lan_core_fixture.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace lan_net_core_test {

using tovik::lan::LanNetCore;
using tovik::lan::test::RecordingLibrary;
using tovik::lan::test::RecordingTransport;
using tovik::test::error_of;

// Lets a plain TEST hold the fixture as a local object, so that one test can build a new core for
// each case.
struct Built : tovik::lan::test::BuiltCore {
    explicit Built(bool host = true) { build(host); }
};

TEST(LanNetCoreConstruction, WritesTheInitialConsoleMemory) {
    struct Case {
        std::uint32_t address;
        std::uint32_t width;
        std::uint32_t value;
    };
    const Case cases[] = {
        {0x005721C8, 1, 1},
        {0x005721C0, 1, 1},
        {0x00494180, 4, 4},
        {0x005724B0, 1, 6},
        {0x00494178, 4, 0xFFFFFFFF},
        {0x00494198, 4, 0xFFFFFFFF},
        {0x00493C28, 4, 1},
        {0x00493A13, 1, 2},
        {0x004FFC04, 4, 0x01D30000},
        {0x00582AB4, 4, 0x00582AB4},
        {0x00582AB8, 4, 0x00582AB4},
        {0x0055A2E8, 4, 0x0055A2E4},
        {0x004EE938, 4, 1},
        {0x004F7A18, 4, 13},
        {0x004F8588, 4, 19},
        {0x005061D8, 4, 34},
        {0x004F8580, 4, 0x004A8480},
        {0x004D9380 + 84, 4, 0x0012F370},
        {0x004DE2A0 + 84, 4, 0x002D2A90},
        {0x004DE2A0 + 148, 4, 0x01D38F2C},
        {0x004DE530 + 92, 4, 0x001535D0},
        {0x01D38A1C, 4, 0x01D38F30},
        {0x004E0E90, 4, 0x00429150},
        {0x00497E50, 4, 10411},
    };
    Built b;
    for (const Case& c : cases)
        EXPECT_EQ(b.core->memory.read(c.address, c.width), c.value) << std::hex << c.address;
    // The table above expects 0x004F8580 to point to this address; this checks that text is really
    // there.
    EXPECT_EQ(b.core->memory.read(0x004A8480, 1), 'c');
    EXPECT_EQ(b.core->stack_pointer, 0x01F00000u);
    // The whole list is compared, so the order of the steps counts and an extra call would fail
    // too. Registration runs with the stack pointer 0x1000 below the top: 0x01f00000 becomes
    // 0x01eff000, and the check above shows it restored.
    EXPECT_EQ(b.library.routes,
              (std::vector<std::string>{"engine at 01ff0000", "timer", "constants",
                                        "registration 00165bc0 sp 01f00000 now 01eff000",
                                        "callbacks 00429920 00429a90"}));
    EXPECT_TRUE(b.transport.gate);
    // The transport outlives the core here, so the destructor has to take the gate back out.
    b.core.reset();
    EXPECT_FALSE(b.transport.gate);
}

TEST(LanNetCoreConstruction, AGuestWritesItsHostFlagClear) {
    Built b(false);
    // A host's core holds 1 at the same address.
    EXPECT_EQ(b.core->memory.read(0x005721C0, 1), 0u);
}

TEST(LanNetCoreConstruction, AFailedStepLeavesNoCoreAndNoGate) {
    struct Case {
        bool timer_installs;
        bool registers_messages;
        std::string error;
    };
    const Case cases[] = {
        {false, true, "LanNetCore: the TIM0 handler was not installed"},
        {true, false, "LanNetCore: 00165bc0 did not register the network messages"},
    };
    for (const Case& c : cases) {
        // Declared before `core`, so they are destroyed after it and its references stay valid to
        // the end.
        RecordingTransport transport;
        RecordingLibrary library;
        library.timer_installs = c.timer_installs;
        library.registers_messages = c.registers_messages;
        std::unique_ptr<LanNetCore> core;
        // The constructor throws before the assignment happens, which is why `core` must still be
        // null afterwards.
        EXPECT_EQ(error_of([&] {
                      core = std::make_unique<LanNetCore>(
                          transport, [] { return std::uint64_t{0}; }, true, library.library());
                  }),
                  c.error);
        EXPECT_FALSE(core);
        // A peer admitted now meets no gate into a core that is gone.
        EXPECT_FALSE(transport.gate);
    }
}

TEST(LanNetCoreConstruction, AnEmptyLibrarySlotNamesWhatIsMissing) {
    RecordingTransport transport;
    tovik::lan::LanNetLibrary library;
    // Every slot of this library is empty, and create_engine is the one reported. The empty clock
    // function raises no complaint of its own.
    EXPECT_EQ(error_of([&] { LanNetCore core(transport, {}, true, library); }),
              "LanNetLibrary: the host has no create_engine service.");
    EXPECT_FALSE(transport.gate);
}

TEST(LanNetCoreJoin, TheConsoleCallbackAdmitsOrRefusesAndIsLogged) {
    struct Case {
        // The word the console callback returns. 0x100 is not zero as a word, but its low byte is,
        // so that join is refused.
        std::uint32_t answer;
        bool admitted;
        std::string line;
    };
    const Case cases[] = {
        {1, true,
         "004451b0 Callback_ServerJoinGame -> 0042b5d0: the join is admitted (00572400 = 0, "
         "005723f8 = 3, 3 valid clients of 00494180 = 4)"},
        // Only the result byte counts.
        {0x100, false,
         "004451b0 Callback_ServerJoinGame -> 0042b5d0: the join is refused (00572400 = 0, "
         "005723f8 = 3, 3 valid clients of 00494180 = 4)"},
    };
    for (const Case& c : cases) {
        Built b;
        b.library.join_answer = c.answer;
        // These two peers and the local console make up the 3 valid clients in the log line.
        b.transport.peers = {1, 2};
        b.core->memory.write(0x005723F8, 1, 3);
        ASSERT_TRUE(b.transport.gate);
        EXPECT_EQ(b.transport.gate(), c.admitted);
        // Asserted, because back() on an empty vector is undefined.
        ASSERT_FALSE(b.core->log_lines.empty());
        EXPECT_EQ(b.core->log_lines.back(), c.line);
        EXPECT_EQ(b.library.routes.back(), "library 004451b0 sp 01f00000 args 1");
    }
}

TEST(LanNetCoreEngineEvents, TheConnectedCallbackClearsAPendingSlotOnTheOwnWireOnly) {
    struct Case {
        bool console_wire;
        std::uint32_t client;
        std::uint32_t before;
        std::uint32_t after;
    };
    // Only a slot holding 0x0FFFFFFE is pending and changes to 0xFFFFFFFF; one holding 5 is left
    // alone. The console wire and the client numbers 0 and 4 leave even a pending slot as it was.
    const Case cases[] = {
        {false, 2, 0x0FFFFFFE, 0xFFFFFFFF},
        {false, 2, 0x00000005, 0x00000005},
        {true, 2, 0x0FFFFFFE, 0x0FFFFFFE},
        {false, 0, 0x0FFFFFFE, 0x0FFFFFFE},  // client 0 is not a remote slot
        {false, 4, 0x0FFFFFFE, 0x0FFFFFFE},
    };
    for (const Case& c : cases) {
        Built b;
        b.transport.console_wire = c.console_wire;
        // Four bytes per client, so client 2 has its slot at 0x0057242C.
        const std::uint32_t slot = 0x00572424 + 4 * c.client;
        b.core->memory.write(slot, 4, c.before);
        // The event's argument is the address 0x00600000, and the word at +4 behind it names the
        // client.
        b.core->memory.write(0x00600004, 4, c.client);
        b.library.engine_callback(b.core->memory, 0x00429A90, 0x00600000);
        EXPECT_EQ(b.core->memory.read(slot, 4), c.after) << c.client;
        // The callback is passed on in every case, also where the slot stays untouched.
        EXPECT_EQ(b.library.routes.back(), "connected 00600000");
    }
}

TEST(LanNetCoreEngineEvents, RoutesEachEventAndRefusesAnUnknownOne) {
    Built b;
    b.library.engine_callback(b.core->memory, 0x003FAAB0, 3);
    EXPECT_EQ(b.library.routes.back(), "joined 00000003");
    b.library.engine_callback(b.core->memory, 0x00429C00, 1);
    EXPECT_EQ(b.library.routes.back(), "started 00000001");
    // The left callback runs as far as the generator table, which has not
    // landed.
    EXPECT_EQ(error_of([&] { b.library.engine_callback(b.core->memory, 0x00429920, 2); }),
              "unhosted(0x0043b190): the translated routine tovik::lan::gen_info has not landed");
    // An objective packet reaches the objective receive with the packet as
    // its fourth word: here one for an object that is no objective.
    b.core->memory.write(0x005721D0, 1, 1);
    // The packet lies at 0x600 and has its object key at +4; the netmap entry below makes key
    // 0x300 resolve to an object.
    b.core->memory.write(0x604, 4, 0x300);
    b.library.netmap[0x300] = {0, 0x01D60000};
    EXPECT_EQ(error_of([&] { b.library.engine_callback(b.core->memory, 0x002D7620, 0x600); }),
              "unhosted(0x00225cf0): a known objective-manager packet action outside the "
              "implemented outcome bridge");
    // An address outside the known callbacks raises instead of being ignored.
    EXPECT_EQ(error_of([&] { b.library.engine_callback(b.core->memory, 0x00123450, 0); }),
              "unhosted(0x00123450): a HNE callback that is not ported");
}

}  // namespace lan_net_core_test
