/*
 * Calls network routines through dispatch_net_routine, which picks a routine by its console
 * address and takes its arguments as a list of words. One test pins which addresses are served and
 * the error text for a wrong argument count or an unknown address. The other runs three routines
 * on simulated memory and checks their answers, their writes and a call passed on to the host.
 */
#include "net_host_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "stub_host.h"

namespace tovik::net {
namespace {

using test::error_of;
using test::rc;
using test::RecordedCall;
using test::StubHost;

TEST(NetHostTable, ServesItsRoutinesAndNamesEverythingElse) {
    struct Case {
        std::uint32_t address;
        std::vector<std::uint32_t> args;
        std::string error;  // empty: served
    };
    const Case cases[] = {
        {0x3C9D60, {0x4000, 0}, ""},
        {0x3C9D60, {0x4000}, "message destructor arguments"},
        {0x3C9CA0, {0x4000, 1, 4, 0x5000}, ""},
        {0x3C9CA0, {0x4000, 1, 4}, "message header arguments"},
        {0x13CF60, {0x100}, "tree rotation arguments"},
        {0x13CFF0, {0x100, 0x900, 3}, "tree rotation arguments"},
        {0x13A2A0, {}, "tree iterator arguments"},
        {0x3D1020, {}, ""},
        {0x3D1020, {1}, "shared list pair arguments"},
        {0x36B130, {0, 0x4000, 0, 0}, "Network: unhosted ZH service at 0036b130"},
        {0x0000000A, {}, "Network: unhosted ZH service at 0000000a"},
    };
    for (const auto& c : cases) {
        StubHost host;
        LevelLoadMemory m;
        EXPECT_EQ(error_of([&] { dispatch_net_routine(host, m, c.address, c.args); }), c.error)
            << std::hex << c.address;
        // A wrong argument count still counts as served; only the two rows whose error says
        // unhosted expect false.
        EXPECT_EQ(serves_net_routine(c.address), c.error.find("unhosted") == std::string::npos)
            << std::hex << c.address;
    }
    StubHost host;
    LevelLoadMemory m;
    // The table above compares the message alone, so the exception type is pinned here.
    EXPECT_THROW(dispatch_net_routine(host, m, 0x3C9D60, std::vector<std::uint32_t>{}),
                 std::invalid_argument);
}

TEST(NetHostTable, RunsTheTranslatedRoutines) {
    LevelLoadMemory m;
    StubHost host;
    const std::vector<std::uint32_t> destroy{0x4000, 1};
    EXPECT_EQ(dispatch_net_routine(host, m, 0x3C9D60, destroy), 0x4000u);
    EXPECT_EQ(m.read(0x4000, 4), 0x4DFD80u);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x100740, {0x4000, 1})}));

    // Header too small for the buffer: refused, nothing written.
    const std::vector<std::uint32_t> header{0x4000, 0xBEEF, 7, 0x5000};
    EXPECT_EQ(dispatch_net_routine(host, m, 0x3C9CA0, header), 0xFFFFFFFFu);
    EXPECT_FALSE(m.contains(0x5000));

    // Iterator step over a two-node tree: root 0x100 with right child 0x200,
    // below the header at 0x904.
    m.write(0x100, 4, 0);
    m.write(0x104, 4, 0x200);
    m.write(0x108, 4, 0x904);
    m.write(0x200, 4, 0);
    m.write(0x204, 4, 0);
    // Bit 0 shares this word with the parent address: 0x101 has to be read as parent 0x100.
    m.write(0x208, 4, 0x100 | 1);
    m.write(0x904, 4, 0x100);
    m.write(0x700, 4, 0x100);
    const std::vector<std::uint32_t> iterator{0x700};
    // Node 0x100 has a right child with no left child of its own, so the first step lands on
    // 0x200. That node has no right child, so the second step climbs: 0x200 is a right child,
    // 0x100 is the left child of 0x904, and the climb ends there.
    EXPECT_EQ(dispatch_net_routine(host, m, 0x13A2A0, iterator), 0u);
    EXPECT_EQ(m.read(0x700, 4), 0x200u);
    EXPECT_EQ(dispatch_net_routine(host, m, 0x13A2A0, iterator), 0u);
    EXPECT_EQ(m.read(0x700, 4), 0x904u);  // past the last node: the header
}

}  // namespace
}  // namespace tovik::net
