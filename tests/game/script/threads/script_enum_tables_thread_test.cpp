/*
 * Holds eight threads behind a condition variable, releases them together into script_enum_tables,
 * half asking for one enum and half for the other, and checks after the joins that equal requests
 * got the same table.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "script_engine_tables.h"

namespace tovik {
namespace {

TEST(ScriptEnumTables, EightThreadsMakeTheFirstLookupTogether) {
    std::mutex mutex;
    std::condition_variable start;
    bool go = false;
    std::vector<const std::vector<std::uint32_t>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock lock(mutex);
                // The predicate lets a thread that arrives after the notify pass, since go is
                // already true.
                start.wait(lock, [&] { return go; });
            }
            seen[i] = script_enum_tables(ScriptEnum{i % 2 == 0 ? "bool" : "NPC_MODE", true, {}});
        });
    }
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    start.notify_all();
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::size_t i = 0; i < 8; ++i) {
        ASSERT_NE(seen[i], nullptr);
        EXPECT_EQ(seen[i], seen[i % 2]);  // one table, shared by every thread
        EXPECT_EQ(seen[i]->size(), i % 2 == 0 ? 2u : 9u);
    }
}

}  // namespace
}  // namespace tovik
