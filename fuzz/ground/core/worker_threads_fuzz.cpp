// Any bytes as the worker-thread setting, from the command line and from the
// settings file: "auto" and -1 to 64 are taken, anything else refused with the
// reader's message; a taken value asks for at least one worker.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "worker_pool.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int from_line = 0;
    bool line_ok = true;
    try {
        from_line = tovik::parse_worker_threads(text);
        if (from_line < -1 || from_line > 64) __builtin_trap();
        if (from_line >= 0 && tovik::worker_count_from_setting(from_line) > 64) __builtin_trap();
    } catch (const std::invalid_argument& e) {
        if (!std::string_view(e.what()).starts_with("worker threads: expected auto, -1 or 0..64, got \""))
            __builtin_trap();
        line_ok = false;
    }
    try {
        const int from_file = tovik::parse_worker_threads_setting(text);
        if (!line_ok || from_file != from_line) __builtin_trap();
    } catch (const std::exception& e) {
        if (line_ok || std::string_view(e.what()) != "port settings: worker_threads must be auto or 0..64")
            __builtin_trap();
    }
    return 0;
}
