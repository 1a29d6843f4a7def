// The child program of the process runner's tests:
//   echo CODE ARGS...  each argument on a line of its own, bracketed, on
//                      standard output, one line on standard error, exit CODE
//   flood BYTES        BYTES bytes on each stream, interleaved
//   sleep              sleeps until killed (ten minutes at most)
//   leave-holder RELEASE DONE
//                      starts `hold RELEASE DONE` on its own streams, writes
//                      one line and ends
//   hold RELEASE DONE  waits until the file RELEASE exists (two minutes at
//                      most), then writes the file DONE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "start_holder.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "echo" && argc > 2) {
        for (int i = 3; i < argc; ++i) std::printf("[%s]\n", argv[i]);
        std::fprintf(stderr, "child errors\n");
        return std::atoi(argv[2]);
    }
    if (mode == "flood" && argc > 2) {
        const long bytes = std::atol(argv[2]);
        for (long i = 0; i < bytes; ++i) {
            std::fputc('a' + static_cast<int>(i % 26), stdout);
            std::fputc('A' + static_cast<int>(i % 26), stderr);
        }
        return 0;
    }
    if (mode == "sleep") {
        std::this_thread::sleep_for(std::chrono::minutes(10));
        return 0;
    }
    if (mode == "leave-holder" && argc > 3) {
        if (!start_holder(argv[0], argv[2], argv[3])) {
            std::fprintf(stderr, "the holder did not start\n");
            return 3;
        }
        std::printf("[left]\n");
        return 0;
    }
    if (mode == "hold" && argc > 3) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!std::filesystem::exists(argv[2]) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ofstream(argv[3]) << "done\n";
        return 0;
    }
    std::fprintf(stderr,
                 "usage: process_runner_child echo CODE ARGS... | flood BYTES | sleep | "
                 "leave-holder RELEASE DONE | hold RELEASE DONE\n");
    return 2;
}
