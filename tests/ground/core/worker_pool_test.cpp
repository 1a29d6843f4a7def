/*
 * Checks WorkerPool's index loops, queued jobs and drain, and the functions that turn a hardware
 * thread count or a setting text into a number of workers. Pools of zero workers give strictly
 * ordered runs on the caller, while the threaded cases use Gate and Rendezvous to force one
 * particular interleaving instead of relying on timing. error_of turns a thrown error into its
 * message, and an empty string stands for no error. Tests that change a thread's name or
 * floating-point control bits do so on a thread of their own.
 */
#include "error_text.h"
#include "fp_control.h"
#include "sse_register.h"
#include "thread_gate.h"
#include "thread_name.h"
#include "worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovik {
namespace {

using test::Gate;
using test::Rendezvous;

using test::error_of;


TEST(WorkerPool, WithoutWorkersLoopsRunInOrderOnTheCaller) {
    WorkerPool pool(0);
    EXPECT_EQ(pool.thread_count(), 0u);
    std::vector<std::uint64_t> order;
    std::set<std::thread::id> threads;
    pool.for_each_index(5, [&](std::uint64_t i) {
        order.push_back(i);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(WorkerPool, WithoutWorkersALoopErrorStopsTheLoopAtOnce) {
    WorkerPool pool(0);
    std::vector<std::uint64_t> ran;
    const std::string error = error_of([&] {
        pool.for_each_index(6, [&](std::uint64_t i) {
            ran.push_back(i);
            // Index 4 would throw too, but the loop ends at 2, so neither 3 nor 4 is ever
            // recorded.
            if (i == 2 || i == 4) {
                throw std::runtime_error("index " + std::to_string(i));
            }
        });
    });
    EXPECT_EQ(error, "index 2");
    EXPECT_EQ(ran, (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST(WorkerPool, WithoutWorkersSubmitRunsTheJobInsideSubmit) {
    WorkerPool pool(0);
    bool ran = false;
    pool.submit([&] { ran = true; });
    EXPECT_TRUE(ran);
    // With no worker to hold the error for, it leaves through submit itself, and the drain that
    // follows has nothing to rethrow.
    EXPECT_EQ(error_of([&] { pool.submit([] { throw std::runtime_error("at once"); }); }), "at once");
    EXPECT_EQ(error_of([&] { pool.drain(); }), "");
}

// The vector is filled without a lock, which holds only because these loops stay on the calling
// thread even though three workers exist.
TEST(WorkerPool, LoopsOfNoneOrOneIndexStayOnTheCaller) {
    WorkerPool pool(3);
    std::vector<std::thread::id> seen;
    pool.for_each_index(0, [&](std::uint64_t) { seen.push_back(std::this_thread::get_id()); });
    EXPECT_TRUE(seen.empty());
    pool.for_each_index(1, [&](std::uint64_t i) {
        EXPECT_EQ(i, 0u);
        seen.push_back(std::this_thread::get_id());
    });
    EXPECT_EQ(seen, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST(WorkerPool, EveryIndexRunsExactlyOnce) {
    struct Case {
        std::uint32_t workers;
        std::uint64_t count;
    };
    const Case cases[] = {{1, 2}, {3, 2}, {3, 1000}, {7, 5000}, {2, 3}};
    for (const Case& c : cases) {
        WorkerPool pool(c.workers);
        EXPECT_EQ(pool.thread_count(), c.workers);
        // The counters are atomic because the workers and the caller add to them at once. After
        // three rounds each must read 3: a lower count means a lost index, a higher one a repeat.
        std::vector<std::atomic<int>> runs(c.count);
        for (int round = 0; round < 3; ++round) {  // the same pool serves loop after loop
            pool.for_each_index(c.count, [&](std::uint64_t i) { runs[i].fetch_add(1); });
        }
        for (std::uint64_t i = 0; i < c.count; ++i) {
            ASSERT_EQ(runs[i].load(), 3) << c.workers << " workers, count " << c.count << ", index " << i;
        }
    }
}

TEST(WorkerPool, WorkersTakePartAndCarryTheirNames) {
    // The outer thread takes the name "pool caller" with it when it ends, so the test runner's own
    // thread keeps its name.
    std::thread([] {
        WorkerPool pool(3);
        set_current_thread_name("pool caller");
        Rendezvous all_four(4);  // every index holds its thread until four threads hold one
        std::mutex mutex;
        std::set<std::string> names;
        pool.for_each_index(4, [&](std::uint64_t) {
            {
                // The lock ends before the rendezvous. Held across the wait, it would keep the
                // other three threads from recording their names, and nobody would be released.
                std::lock_guard lock(mutex);
                names.insert(current_thread_name());
            }
            all_four.arrive_and_wait();
        });
        EXPECT_EQ(names, (std::set<std::string>{"pool caller", "worker 1", "worker 2", "worker 3"}));
    }).join();
}

TEST(WorkerPool, LowestFailingIndexWinsAndEveryIndexStillRuns) {
    // At least one worker is needed: index 3 blocks its thread until index 7 has run on another,
    // so a pool without workers would wait forever.
    for (std::uint32_t workers : {1u, 3u}) {
        WorkerPool pool(workers);
        std::vector<std::atomic<int>> runs(10);
        Gate seven_failed;
        const std::string error = error_of([&] {
            pool.for_each_index(10, [&](std::uint64_t i) {
                runs[i].fetch_add(1);
                if (i == 3) {
                    seven_failed.wait();  // let the higher index fail first
                    throw std::runtime_error("index 3");
                }
                if (i == 7) {
                    seven_failed.open();
                    throw std::runtime_error("index 7");
                }
            });
        });
        EXPECT_EQ(error, "index 3") << workers << " workers";
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].load(), 1) << workers << " workers, index " << i;
        }
    }
}

TEST(WorkerPool, NestedLoopOnTheSamePoolIsRefused) {
    WorkerPool pool(2);
    const std::string error = error_of([&] {
        // The inner call throws inside the outer loop's body, and the outer loop then hands that
        // error to the caller like any other.
        pool.for_each_index(4, [&](std::uint64_t) { pool.for_each_index(2, [](std::uint64_t) {}); });
    });
    EXPECT_EQ(error, "WorkerPool: index loops must not overlap on one pool");
    // The pool still works afterwards.
    std::atomic<int> ran{0};
    pool.for_each_index(8, [&](std::uint64_t) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 8);
}

TEST(WorkerPool, DrainRethrowsTheFirstQueuedErrorOnce) {
    WorkerPool pool(1);  // one worker runs the queue in submission order
    Gate second_ran;
    pool.submit([] { throw std::runtime_error("first"); });
    pool.submit([&] {
        second_ran.open();
        throw std::runtime_error("second");
    });
    // With one worker, the second job starts only after the first has thrown, so the order of the
    // two errors is fixed once this gate opens.
    second_ran.wait();  // both are taken by the worker, not by drain
    EXPECT_EQ(error_of([&] { pool.drain(); }), "first");
    // The second error is discarded and not saved for a later call, so this drain reports nothing.
    EXPECT_EQ(error_of([&] { pool.drain(); }), "");
}

TEST(WorkerPool, DrainHelpsWithQueuedJobsAndWaitsForRunningOnes) {
    WorkerPool pool(1);
    Gate worker_busy;
    Gate release_worker;
    std::atomic<bool> first_done{false};
    pool.submit([&] {
        worker_busy.open();
        release_worker.wait();
        first_done = true;
    });
    // The only worker must be inside the first job before the second is queued; otherwise it could
    // take both and leave none for drain.
    worker_busy.wait();
    std::thread::id second_thread;
    pool.submit([&] {
        second_thread = std::this_thread::get_id();
        // The first job waits for this gate, so a drain that only waited and ran nothing would
        // never return.
        release_worker.open();
    });
    pool.drain();  // runs the second job itself while the worker is held
    EXPECT_EQ(second_thread, std::this_thread::get_id());
    // The flag is set after the release, so finding it true shows that drain also waited for the
    // job still running on the worker.
    EXPECT_TRUE(first_done.load());
}

TEST(WorkerPool, DestructionRunsEveryQueuedJobAndDropsTheirErrors) {
    std::atomic<int> ran{0};
    {
        // The counter lives outside this block because jobs still add to it while the pool is
        // being destroyed at the closing brace.
        WorkerPool pool(2);
        for (int i = 0; i < 200; ++i) {
            pool.submit([&ran, i] {
                ran.fetch_add(1);
                // Four jobs throw, those numbered 0, 50, 100 and 150. Each counts itself first, so
                // the total is still 200.
                if (i % 50 == 0) {
                    throw std::runtime_error("dropped");
                }
            });
        }
    }
    EXPECT_EQ(ran.load(), 200);
}

TEST(WorkerPool, JobsRunWithTheControlBitsOfTheThreadThatHandedThemOver) {
    std::thread([] {
        write_sse_register(0x9FC0);  // the pool's maker runs with flush-to-zero
        WorkerPool pool(2);
        // The first value differs from the maker's bits, so workers that merely kept what they
        // started with would fail. The return to 0x1F80 at the end catches bits that are set but
        // not cleared again.
        for (std::uint32_t bits : {0x1F80u, 0x9FC0u, 0x7F80u, 0x1F80u}) {
            write_sse_register(bits);
            std::atomic<std::uint64_t> queued_seen{0};
            pool.submit([&] {
                queued_seen = current_fp_control();
                // The product is about 1e-40, below the smallest normal float of about 1.2e-38, so
                // it is zero only when flushing is on. The volatile operands make the
                // multiplication happen at run time, under the bits being tested.
                volatile float small = 1e-30f;
                volatile float factor = 1e-10f;
                EXPECT_EQ(small * factor == 0.0f, (bits & kFlushToZero) != 0) << std::hex << bits;
            });
            pool.drain();
            EXPECT_EQ(queued_seen.load(), bits) << std::hex << bits;

            std::vector<std::uint64_t> loop_seen(64);
            pool.for_each_index(64, [&](std::uint64_t i) { loop_seen[i] = current_fp_control(); });
            for (std::uint64_t seen : loop_seen) {
                ASSERT_EQ(seen, bits) << std::hex << bits;
            }
        }
    }).join();
}

TEST(WorkerCount, DefaultFollowsTheHardwareThreads) {
    struct Case {
        std::uint32_t hardware;
        std::uint32_t workers;
    };
    // One hardware thread is left to the caller, so 4 gives 3, and the result stops at 7, so 9 and
    // 32 both give 7. A count of 0 gives no workers.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 3}, {8, 7}, {9, 7}, {32, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(default_worker_count_for(c.hardware), c.workers) << c.hardware;
    }
    EXPECT_EQ(worker_count_from_setting(-1), default_worker_count());
    EXPECT_EQ(worker_count_from_setting(0), 0u);
    EXPECT_EQ(worker_count_from_setting(64), 64u);
}

TEST(WorkerCount, SettingTextsThatAreAccepted) {
    struct Case {
        const char* text;
        int value;
    };
    // Leading space, a sign and leading zeros are accepted, and "007" reads as decimal 7.
    const Case cases[] = {{"auto", -1}, {"-1", -1}, {"0", 0}, {"64", 64}, {"7", 7},
                          {"+3", 3},    {" 5", 5},  {"007", 7}, {"-0", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(parse_worker_threads(c.text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(parse_worker_threads_setting(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(WorkerCount, SettingTextsThatAreRefused) {
    // Trailing characters are refused even where a leading space is not, and the long run of
    // digits must fail instead of wrapping into the range.
    const std::string texts[] = {"65", "-2", "4x", "", "Auto", "+", "auto ", "5 ", "0x10", "1e1",
                                 "99999999999999999999999"};
    for (const std::string& text : texts) {
        EXPECT_THROW(parse_worker_threads(text), std::invalid_argument) << '"' << text << '"';
        EXPECT_EQ(error_of([&] { parse_worker_threads(text); }),
                  "worker threads: expected auto, -1 or 0..64, got \"" + text + "\"");
        EXPECT_EQ(error_of([&] { parse_worker_threads_setting(text); }),
                  "port settings: worker_threads must be auto or 0..64");
    }
    // The explicit length keeps the zero byte in the string. A parser that stopped at it would see
    // "4" and accept.
    EXPECT_THROW(parse_worker_threads(std::string("4\0", 2)), std::invalid_argument);
}

}  // namespace
}  // namespace tovik
