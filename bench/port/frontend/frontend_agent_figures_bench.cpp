// The agent figure of the agent screens as it is drawn every frame. A steady
// preview frame (the clip frame unchanged) only compares the appearance
// block and hands back the skinned parts; beside it, a flat loop that reads
// the same vertices. A whole figure of the largest parts, transformed and
// lit into GUI batches; beside it, a flat loop that transforms, lights and
// writes the same vertices with nothing else around it (goal for both: at
// least half the flat loop's speed).

#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "agent_camera.h"
#include "agent_figure_fixture.h"
#include "frontend_disc.h"
#include "gun_model_records.h"

namespace {

using namespace tovik;

// Members are destroyed in reverse order: the disc goes before the image it was built on, and the
// temporary folder goes last. Keep dir, image and disc in this order.
struct Figure {
    disc_test::TempDir dir;
    std::unique_ptr<disc_test::OpenImage> image;
    std::unique_ptr<FrontendDisc> disc;
    gui::AppearanceBlock block = agent_figure_fixture::block_of(
        "BONENOSCALE", "MALE.SKEL", {{"LARGE", "SKIN"}, {"HEAD_B", "FACE"}});

    Figure() {
        const auto iso =
            disc_test::make_iso(dir.path(), "frontend", agent_figure_fixture::figure_disc());
        image = std::make_unique<disc_test::OpenImage>(iso);
        disc = std::make_unique<FrontendDisc>(image->image, iso);
    }
};

// Built once; null when xorriso cannot make the disc.
Figure* figure() {
    // The lambda runs on the first call only, so a null result is kept as well and the tools are
    // not looked for again. The benchmarks here share this one figure, with whatever state its
    // disc has gathered.
    static std::unique_ptr<Figure> made = []() -> std::unique_ptr<Figure> {
        if (!disc_test::iso_tools_available()) return nullptr;
        return std::make_unique<Figure>();
    }();
    return made.get();
}

// SkipWithError marks the run as failed but does not leave the function, so a caller has to return
// on false before it touches f.
bool need_figure(benchmark::State& state, Figure*& f) {
    f = figure();
    if (!f) state.SkipWithError("xorriso and isoinfo are needed for the disc image");
    return f != nullptr;
}

std::size_t vertex_count(const std::vector<AgentModelPartView>& parts) {
    std::size_t n = 0;
    for (const AgentModelPartView& part : parts) n += part.mesh->vertices.size();
    return n;
}

// What a frame reads of the skinned parts, the same for both sides.
[[gnu::noinline]] float sum_positions(const std::vector<AgentModelPartView>& parts) {
    // One float per vertex is enough to walk the whole vertex array, and returning the sum gives
    // the callers a value to keep, so the loop cannot be dropped.
    float sum = 0.0f;
    for (const AgentModelPartView& part : parts)
        for (const auto& v : part.mesh->vertices) sum += v[0];
    return sum;
}

void BM_SteadyAgentPreviewFrame(benchmark::State& state) {
    Figure* f = nullptr;
    if (!need_figure(state, f)) return;
    AgentModelPreview preview(f->image->image);
    // Made outside the timed loop, so what only a first update has to do is not measured.
    std::vector<AgentModelPartView> parts = preview.update(f->block, 0.0f);
    for (auto _ : state) {
        parts = preview.update(f->block, 0.01f);
        // The flat loop benchmark makes this same call, so the difference between the two times is
        // the update and the assignment of its result.
        benchmark::DoNotOptimize(sum_positions(parts));
    }
    state.counters["vertices"] = static_cast<double>(vertex_count(parts));
}
BENCHMARK(BM_SteadyAgentPreviewFrame);

void BM_FlatLoopOverThePreviewVertices(benchmark::State& state) {
    Figure* f = nullptr;
    if (!need_figure(state, f)) return;
    AgentModelPreview preview(f->image->image);
    const std::vector<AgentModelPartView> parts = preview.update(f->block, 0.0f);
    for (auto _ : state) benchmark::DoNotOptimize(sum_positions(parts));
    state.counters["vertices"] = static_cast<double>(vertex_count(parts));
}
BENCHMARK(BM_FlatLoopOverThePreviewVertices);

void BM_AgentFigureOfTheLargestParts(benchmark::State& state) {
    Figure* f = nullptr;
    if (!need_figure(state, f)) return;
    GuiDrawList list;
    const AgentCameraPreset camera = agent_figure_fixture::camera();
    f->disc->draw_agent_model(list, f->block, camera, 0.0f, 0x361E70, {});
    std::size_t vertices = 0;
    // Counted from the untimed first draw. Only the batches' own vertices are summed; any held
    // through shared_vertices would be left out.
    for (const GuiBatch& batch : list.batches) vertices += batch.vertices.size();
    for (auto _ : state) {
        // The list is emptied before each draw; otherwise the batches of all iterations would pile
        // up in it.
        list.commit_batches();
        list.batches.clear();
        benchmark::DoNotOptimize(
            f->disc->draw_agent_model(list, f->block, camera, 0.0f, 0x361E70, {}));
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_AgentFigureOfTheLargestParts);

void BM_FlatLoopOverTheAgentFigureVertices(benchmark::State& state) {
    Figure* f = nullptr;
    if (!need_figure(state, f)) return;
    GuiDrawList warm;
    // This list is never read: the draw is made for what it leaves in the disc, ahead of the
    // agent_model_preview() call below.
    f->disc->draw_agent_model(warm, f->block, agent_figure_fixture::camera(), 0.0f, 0x361E70, {});
    const std::vector<AgentModelPartView> parts =
        f->disc->agent_model_preview()->update(f->block, 0.0f);
    const AgentCameraMatrices matrices = agent_camera_matrices(agent_figure_fixture::camera(), {});
    const gui::FigureMatrix& m = matrices.view;
    const mods::LightRig& rig = f->disc->light_rigs().character;
    std::vector<GuiVertex> out;
    std::vector<std::uint32_t> indices;
    for (auto _ : state) {
        for (const AgentModelPartView& part : parts) {
            // The buffer holds one part at a time. Its capacity is kept between parts, so once the
            // largest part has been through, assign no longer allocates.
            out.assign(part.mesh->vertices.size(), GuiVertex{});
            indices.clear();
            for (const auto& triangle : part.mesh->triangles)
                for (const std::int32_t corner : triangle)
                    indices.push_back(static_cast<std::uint32_t>(corner));
            for (std::size_t i = 0; i < out.size(); ++i) {
                const auto& s = part.mesh->vertices[i];
                GuiVertex& g = out[i];
                // The vertex is a row vector and row 3 of the matrix is the translation: with an
                // identity upper part and m[3] = {0, 0, 50}, the point (1, 2, 3) becomes (1, 2,
                // 53).
                g.x = s[0] * m[0][0] + s[1] * m[1][0] + s[2] * m[2][0] + m[3][0];
                g.y = s[0] * m[0][1] + s[1] * m[1][1] + s[2] * m[2][1] + m[3][1];
                g.z = s[0] * m[0][2] + s[1] * m[1][2] + s[2] * m[2][2] + m[3][2];
                g.w = 1.0F;
                // The normal in s[4] to s[6] is turned by the upper 3x3 part only; adding row 3
                // would move a direction as if it were a point.
                const auto colour =
                    mods::light_vertex_colour(rig,
                                              {s[4] * m[0][0] + s[5] * m[1][0] + s[6] * m[2][0],
                                               s[4] * m[0][1] + s[5] * m[1][1] + s[6] * m[2][1],
                                               s[4] * m[0][2] + s[5] * m[1][2] + s[6] * m[2][2]},
                                              255.0F);
                g.r = colour[0];
                g.g = colour[1];
                g.b = colour[2];
                g.a = 128;
                // Texture coordinates are stored with 2048 added, so 0.25 becomes 2048.25. Floats
                // from 2048 to 4096 are 1/4096 apart, which limits how finely a coordinate is
                // kept.
                g.s = s[8] + 2048.0F;
                g.t = s[9] + 2048.0F;
                // The word receives the bit pattern of the float, 0x3F800000, not the integer 1.
                g.extra_word = std::bit_cast<std::uint32_t>(1.0F);
            }
            // Marked as used inside the part loop, because the next part overwrites both buffers.
            benchmark::DoNotOptimize(out.data());
            benchmark::DoNotOptimize(indices.data());
        }
    }
    // These are mesh vertices, while the drawing benchmark counts batch vertices, so compare the
    // two counters before comparing times.
    state.counters["vertices"] = static_cast<double>(vertex_count(parts));
}
BENCHMARK(BM_FlatLoopOverTheAgentFigureVertices);

}  // namespace
