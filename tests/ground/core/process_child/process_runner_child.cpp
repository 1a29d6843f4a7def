// The child program of the process runner's tests:
//   echo CODE ARGS...  each argument on a line of its own, bracketed, on
//                      standard output, one line on standard error, exit CODE
//   flood BYTES        BYTES bytes on each stream, interleaved
//   sleep              sleeps until killed (ten minutes at most)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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
    std::fprintf(stderr, "usage: process_runner_child echo CODE ARGS... | flood BYTES | sleep\n");
    return 2;
}
