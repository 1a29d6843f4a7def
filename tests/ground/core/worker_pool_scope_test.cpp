/*
 * Checks that WorkerPoolScope sets the current pool for its own thread and puts the previous one
 * back when it ends. One test nests scopes on a single thread; the other looks at the current pool
 * from inside a loop shared with workers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "worker_pool.h"
#include "worker_pool_scope.h"

namespace tovik::worker_pool_scope_test {
namespace {

TEST(WorkerPoolScope, ScopesNestAndRestoreWhatTheyFound) {
    WorkerPool a(0), b(0);
    EXPECT_EQ(current_worker_pool(), nullptr);
    {
        WorkerPoolScope outer(&a);
        EXPECT_EQ(current_worker_pool(), &a);
        {
            WorkerPoolScope inner(&b);
            EXPECT_EQ(current_worker_pool(), &b);
        }
        EXPECT_EQ(current_worker_pool(), &a);
        {
            // A null scope hides the outer pool instead of leaving it visible.
            WorkerPoolScope none(nullptr);
            EXPECT_EQ(current_worker_pool(), nullptr);
        }
        EXPECT_EQ(current_worker_pool(), &a);
    }
    EXPECT_EQ(current_worker_pool(), nullptr);
}

TEST(WorkerPoolScope, APoolIsCurrentOnlyOnTheThreadThatMadeTheScope) {
    WorkerPool pool(3);
    WorkerPoolScope scope(&pool);
    std::mutex lock;
    std::vector<WorkerPool*> seen(64, &pool);
    std::vector<bool> on_caller(64, false);
    const auto caller = std::this_thread::get_id();
    pool.for_each_index(64, [&](std::uint64_t i) {
        WorkerPool* current = current_worker_pool();
        // The lock is needed because vector<bool> packs its elements, so writes to different
        // indices can touch the same byte.
        std::lock_guard<std::mutex> hold(lock);
        seen[i] = current;
        on_caller[i] = std::this_thread::get_id() == caller;
    });
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], on_caller[i] ? &pool : nullptr) << i;
    }
}

}  // namespace
}  // namespace tovik::worker_pool_scope_test
