/*
 * Checks how script function records and types are stored in simulated game memory, and how a
 * rollback gives them back. Each test builds its own memory image and host; the host's live map of
 * block addresses to sizes and its call log serve as the evidence. Registrations made after the
 * mark must disappear, while those made before it stay.
 */
#include "net_library_host.h"
#include "script_registry.h"

#include "level_load_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace script_registry_test {

using tovik::LevelLoadMemory;
using tovik::lan::test::LibraryHost;
namespace reg = tovik::lan::script_registry;

constexpr std::uint32_t kText = 0x00E00000;
constexpr std::uint32_t kSp = LibraryHost::kFrame;

TEST(ScriptRegistryNames, FunctionNameCopiesTakeOneTo32BytesMoreThanTheName) {
    struct Case {
        std::size_t length;
        std::uint32_t copy;
    };
    // The copy size is the name length plus a terminator, rounded up to a multiple of 32. Length
    // 31 still fits in 32 bytes, while 32 needs 33 and so takes 64.
    for (const Case c : {Case{0, 32}, Case{31, 32}, Case{32, 64}, Case{63, 64}, Case{64, 96}}) {
        LevelLoadMemory m;
        LibraryHost host;
        const std::string name(c.length, 'f');
        m.write_string(kText, name.c_str());
        constexpr std::uint32_t kRecord = 0x00E10000;
        tovik::lan::function_record_init(m, host, kRecord, kText, 9, 1, kSp);
        const std::uint32_t copy = m.read(kRecord, 4);
        // Must stop the test here, because indexing the live map with an unknown address would add
        // an entry.
        ASSERT_TRUE(host.live.contains(copy)) << c.length;
        EXPECT_EQ(host.live[copy], c.copy) << c.length;
        EXPECT_EQ(m.read(copy + static_cast<std::uint32_t>(c.length), 1), 0u);
        EXPECT_EQ(m.read(kRecord + 28, 4), 9u);
        EXPECT_EQ(m.read(kRecord + 53, 1), 1u);
        EXPECT_EQ(m.read(kRecord + 40, 4), 0xFFFFFFFFu);
    }
}

TEST(ScriptRegistryRollback, FunctionsGoBeforeTypesAndOnlyHeapBlocksAreReleased) {
    LevelLoadMemory m;
    LibraryHost host;
    tovik::lan::registry_prepare(m, host, kSp);
    m.write_string(kText, "cKept");
    m.write_string(kText + 0x100, "ns::cGone");
    m.write_string(kText + 0x200, "mSpeed");
    m.write_string(kText + 0x300, "Fire");
    EXPECT_EQ(tovik::lan::register_script_type(m, host, kText, 0, 0, 0, kSp), 100u);
    // The mark falls after cKept, so one type and no functions is the state to return to.
    tovik::lan::registry_mark(m);
    EXPECT_EQ(tovik::lan::register_script_type(m, host, kText + 0x100, 0, 0, 0, kSp), 101u);
    tovik::lan::register_script_field(m, host, 101, kText + 0x200, 1, 2, kSp);
    tovik::lan::add_function_record(m, host, kText + 0x300, 1, 2, 0, 0, 0, kSp);
    // Counted after the registrations, so the strict comparison at the end demands that at least
    // four blocks are released.
    const std::size_t live_before = host.live.size();
    host.calls.clear();
    EXPECT_EQ(tovik::lan::registry_rollback(m, host, kSp), 1u);
    EXPECT_EQ(m.read(m.read(reg::kTypes, 4) + 4, 4), 1u);
    EXPECT_EQ(m.read(m.read(reg::kFunctions, 4) + 4, 4), 0u);
    // The free lines in order: the function record (248) before the type (260).
    std::vector<std::uint32_t> lines;
    for (const auto& c : host.calls)
        if (c.address == 0x36B130) lines.push_back(c.args.at(3));
    ASSERT_FALSE(lines.empty());
    // A line that was not logged gets the index lines.size(), which fails any comparison where it
    // stands on the left. A missing 260 would slip through, so the check on the last entry covers
    // it.
    const auto at = [&](std::uint32_t line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    EXPECT_LT(at(546), at(248));
    EXPECT_LT(at(248), at(371));
    EXPECT_LT(at(371), at(260));
    EXPECT_EQ(lines.back(), 260u);
    // The function record, its name copy, the type record, its field record
    // and the type's vector blocks went back; nothing the heap did not hand out.
    EXPECT_LT(host.live.size(), live_before - 3);
}

}  // namespace script_registry_test
