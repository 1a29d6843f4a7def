// The back end's statistics line.

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>

#include "command_checks.h"
#include "vulkan_core.h"

namespace tovik::gfx::vulkan {
namespace {

// Holds the override in a function-local static, made on first use. Callers get a reference, so
// the setter and report_interval work on the same object; empty means that the environment
// decides.
std::optional<std::uint64_t>& interval_override() {
    static std::optional<std::uint64_t> value;
    return value;
}

// The report interval, read once per process; 0 prints nothing.
std::uint64_t report_interval() {
    // Tested on each call, ahead of the cached value, so an override works even after the
    // environment was read, and clearing it brings the cached value back.
    if (interval_override()) return *interval_override();
    static const std::uint64_t interval = [] {
        const char* value = std::getenv("TOVIK_VK_STATS");
        if (!value) return std::uint64_t{0};
        char* end = nullptr;
        const unsigned long long parsed = std::strtoull(value, &end, 10);
        // strtoull leaves `end` at the start when it finds no digits: "abc" gives 0, while "60"
        // and "60x" both give 60.
        return end == value ? std::uint64_t{0} : static_cast<std::uint64_t>(parsed);
    }();
    return interval;
}

}  // namespace

void override_stats_interval(std::optional<std::uint64_t> interval) { interval_override() = interval; }

void report_stats(Core& core, const char* label) {
    // Counts calls, not printed lines: with an interval of 60, output comes at calls 60, 120 and
    // so on.
    ++core.stats_lines;
    const std::uint64_t interval = report_interval();
    // The zero test has to come first, because the remainder by 0 is undefined.
    if (interval == 0 || core.stats_lines % interval != 0) return;
    constexpr std::uint64_t mib = 1 << 20;
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    for (const auto& block : core.blocks) {
        total += block->size;
        for (const auto& [offset, length] : block->free) free += length;
    }
    // Upload chunks are either free or held by a frame slot, so both are added up.
    std::size_t chunks = core.free_chunks.size();
    for (const FrameSlot& slot : core.slots) chunks += slot.chunks.size();
    const Counters& c = core.counters;
    std::ostringstream line;
    line << "Vulkan (port-only diagnostic): " << label << " " << core.stats_lines << ": "
         << core.blocks.size() << " memory blocks, " << total / mib << " MiB (" << free / mib
         << " MiB free), " << core.pipelines.size() << " pipelines, " << core.state_ids.size()
         << " state descriptions, " << core.releases.size() << " objects to release, " << chunks
         << " upload chunks, serial " << core.next_serial << " completed " << core.completed_serial
         << "; since the last line: " << c.draws << " draws, " << c.passes << " passes, "
         << c.barriers << " barriers, " << c.buffer_copies << " buffer copies, "
         << c.image_transfers << " image transfers, " << c.clears << " clears, " << c.read_backs
         << " read-backs, " << c.submits << " submits, " << c.wait_ms << " ms waiting for the GPU; "
         << c.descriptor_pushes << " pushes " << c.push_ms << " ms, " << c.updates << " updates "
         << c.update_ms << " ms, draw calls " << c.draw_call_ms << " ms, execute " << c.execute_ms
         << " ms (prepare " << c.prepare_ms << ", pass " << c.pass_ms << ", pipeline "
         << c.pipeline_ms << ", binds " << c.bind_ms << " ms); " << c.pipeline_lookups
         << " pipeline lookups, " << c.pipeline_binds << " pipeline binds, " << c.viewports
         << " viewports, " << c.blend_factors << " blend factors; dynamic " << c.dynamic_ms
         << " ms, want " << c.want_ms << " ms; per op (count ms):";
    for (std::size_t kind = 0; kind < c.kind_counts.size(); ++kind) {
        if (c.kind_counts[kind] == 0) continue;
        // Prints kind:count/ms, with the time rounded to the nearest whole: kind 3 run 12 times in
        // 4.6 ms reads " 3:12/5".
        line << " " << kind << ":" << c.kind_counts[kind]
             << "/" << static_cast<long long>(c.kind_ms[kind] + 0.5);
    }
    line << "\n";
    std::cout << line.str() << std::flush;
    // Starts the next "since the last line" span. The call count, memory and serial figures live
    // outside Counters and carry on.
    core.counters = Counters{};
}

}  // namespace tovik::gfx::vulkan
