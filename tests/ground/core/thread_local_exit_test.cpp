// A thread_local object is destroyed at its thread's exit while its storage
// is still allocated. The MinGW-w64 run-time freed that storage first unless
// the Windows executables' start-up orders the two (thread_exit_order_win32.cpp
// beside the build's CMake files); the destructor here would then read memory
// the heap has handed out again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace thread_local_exit_test {
namespace {

constexpr unsigned kMarker = 0x5eed1234u;

struct ExitProbe {
    unsigned marker = kMarker;
    bool* intact = nullptr;
    ~ExitProbe() {
        // Blocks of the probe's size, filled: a freed probe is among them.
        std::vector<void*> taken;
        for (int i = 0; i < 32; ++i) {
            void* block = std::malloc(sizeof(ExitProbe) + sizeof(void*));
            if (block == nullptr) break;
            std::memset(block, 0xab, sizeof(ExitProbe) + sizeof(void*));
            taken.push_back(block);
        }
        if (intact != nullptr) *intact = marker == kMarker;
        for (void* block : taken) std::free(block);
    }
};

thread_local ExitProbe exit_probe;

TEST(ThreadLocalExit, DestructorsRunWhileTheirStorageIsStillThere) {
    for (int run = 0; run < 8; ++run) {
        bool intact = false;
        std::thread thread([&intact] { exit_probe.intact = &intact; });
        thread.join();
        EXPECT_TRUE(intact) << "run " << run;
    }
}

}  // namespace
}  // namespace thread_local_exit_test
