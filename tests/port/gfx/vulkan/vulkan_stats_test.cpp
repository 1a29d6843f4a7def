// The device's statistics line: which draw steps it times, with timing on
// and off.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "command_recording.h"
#include "vulkan_draw_fixture.h"
#include "vulkan_pipelines.h"
#include "vulkan_resources.h"
#include "vulkan_test_support.h"

namespace tovik::gfx::vulkan {
namespace vulkan_stats_test {

using namespace draw_fixture;

// The time a statistics line gives after `before` (the text just ahead of
// the figure), or -1 when the line lacks it.
double stats_figure(const std::string& line, const std::string& before) {
    // Finds the first occurrence, so `before` must carry enough punctuation to single out its
    // figure.
    const std::size_t at = line.find(before);
    if (at == std::string::npos) return -1.0;
    // strtod stops at the first character that can't belong to a number, so the text after the
    // figure does no harm.
    return std::strtod(line.c_str() + at + before.size(), nullptr);
}

// Runs `list` with timing on or off and returns the statistics line
// covering it.
std::string stats_line_of(Device& device, Core& core, CommandList& list, bool timing_on) {
    // Timing is saved here and put back at the end, so a case with timing off doesn't change later
    // ones.
    const bool timing = core.timing;
    core.timing = timing_on;
    // With an interval of 1 each report prints, so both calls below produce a line.
    override_stats_interval(1);
    ::testing::internal::CaptureStdout();
    report_stats(core, "before");  // starts the counts afresh
    device.execute(list);
    report_stats(core, "after");
    const std::string out = ::testing::internal::GetCapturedStdout();
    override_stats_interval(std::nullopt);
    core.timing = timing;
    // Drops the "before" line. If the "after" line is missing, the whole output is returned, so
    // the caller's prefix check fails and shows what was printed.
    const std::size_t at = out.find("Vulkan (port-only diagnostic): after ");
    return at == std::string::npos ? out : out.substr(at);
}

TEST_F(DrawTest, StatisticsTimeTheDrawStepsTheListWentThrough) {
    struct Phase {
        const char* name;
        const char* before;
    };
    // Each label is searched from the start of the line, so the order here need not follow the
    // printed order.
    const Phase phases[] = {
        {"push", " pushes "},     {"draw calls", "draw calls "}, {"execute", "execute "},
        {"prepare", "(prepare "}, {"pass", ", pass "},           {"pipeline", ", pipeline "},
        {"binds", ", binds "},    {"dynamic", "; dynamic "},     {"want", " ms, want "},
        {"update", " updates "},
    };
    struct Case {
        const char* what;
        bool timing;
        bool draw;
        bool indexed;
        std::set<std::string> timed;  // the phases with a time above 0
    };
    // Phases left out of a set must read exactly 0. Plain draws therefore also prove that
    // "prepare" and "draw calls" are timed for indexed draws alone, and the last case that nothing
    // is timed with timing off.
    const Case cases[] = {
        {"clears only", true, false, false, {"execute"}},
        {"draws",
         true,
         true,
         false,
         {"execute", "push", "pass", "pipeline", "binds", "dynamic", "want", "update"}},
        {"indexed draws",
         true,
         true,
         true,
         {"execute", "push", "pass", "pipeline", "binds", "dynamic", "want", "update", "prepare",
          "draw calls"}},
        {"indexed draws without timing", false, true, true, {}},
    };
    auto vb = white_particle_quad();
    const std::uint32_t indices[] = {0, 1, 2, 3, 4, 5};
    auto ib =
        device->create_buffer({sizeof indices, usage_immutable, bind_index}, indices, "Indices");
    auto constants =
        device->create_buffer({256, usage_dynamic, bind_constant}, nullptr, "Constants");
    const std::vector<std::uint8_t> bytes(256, 7);
    auto texture = texture_of(texels);
    device->prepare(7);
    for (const Case& c : cases) {
        CommandList list;
        record_clear_state(list);
        record_single_target(list, *target);
        // Recorded in every case, so the list without draws still has something to execute.
        record_clear_color(list, *target, 0, {0, 0, 0, 1});
        if (c.draw) {
            record_set_viewport(list, 0, 0, float(side), float(side));
            record_set_program(list, 7);
            record_set_vertex_buffer(list, vb.get(), sizeof(ParticleVertex));
            // Bound for plain draws too, so the two drawing cases differ only in the draw command.
            record_set_index_buffer(list, ib.get());
            record_set_sampler(list, 0, sampler.get());
            Buffer* buffers[] = {constants.get()};
            // Every step of every draw has work: new constants, a texture
            // slot that flips, a new blend factor and viewport.
            for (int i = 0; i < 20; ++i) {
                record_update_buffer(list, *constants, bytes);
                record_set_constant_buffers(list, 0, buffers, stage_pixel);
                // Even draws unbind the slot and odd ones bind the texture, so the binding differs
                // from the previous draw each time.
                Texture* textures[] = {i % 2 ? texture.get() : nullptr};
                record_set_textures(list, 0, textures);
                // The width alternates between `side` and `side - 1`, so no viewport repeats the
                // one before it.
                record_set_viewport(list, 0, 0, float(side - i % 2), float(side));
                record_set_program(list, 7);
                if (c.indexed) {
                    record_draw_indexed(list, 6);
                } else {
                    record_draw(list, 6);
                }
            }
        }
        const std::string line = stats_line_of(*device, core(), list, c.timing);
        // An rfind from position 0 tests for a prefix. The case stops here on a mismatch, since
        // figures taken from other text would mean nothing.
        ASSERT_EQ(line.rfind("Vulkan (port-only diagnostic): after ", 0), 0u)
            << c.what << ": " << line;
        for (const Phase& phase : phases) {
            const double ms = stats_figure(line, phase.before);
            // A missing label reads as -1 and fails here, so it can't pass for a phase that took
            // no time.
            ASSERT_GE(ms, 0.0) << c.what << ": no " << phase.name << " time in " << line;
            if (c.timed.count(phase.name)) {
                // The figure comes from printed text, so a time too short for the printed digits
                // would read as 0. The twenty draws add up their steps before the line is printed.
                EXPECT_GT(ms, 0.0) << c.what << ": " << phase.name << " in " << line;
            } else {
                EXPECT_EQ(ms, 0.0) << c.what << ": " << phase.name << " in " << line;
            }
        }
        // Completes this case's work before the next list is recorded and measured.
        finish();
    }
}

}  // namespace vulkan_stats_test
}  // namespace tovik::gfx::vulkan
