/*
 * Checks how coarser levels are generated for replacement models, queued as jobs, built on threads
 * and chosen for drawing. Relief grids from grid_model supply models of known triangle counts. The
 * fixture installs a mod set whose log callback collects lines, and the tests read those lines
 * once build_levels_of_detail has returned. Jobs share their models by pointer, so the results are
 * looked up in the models after the job list has been emptied.
 */
#include <gtest/gtest.h>

#include <memory>
#include <cstdio>
#include <mutex>
#include <regex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "levels_of_detail.h"
#include "mesh_fixture.h"
#include "mod_set.h"

namespace levels_of_detail_test {
namespace {

using namespace tovik;
using namespace tovik::mods;
using tovik::test::grid_mesh;

// A model over a relief grid of columns x rows cells (two triangles each),
// less `dropped` triangles.
std::shared_ptr<gfx::ReplacementModel> grid_model(std::uint32_t columns, std::uint32_t rows,
                                                  std::size_t dropped = 0) {
    const auto mesh = grid_mesh(columns, rows, columns * 31 + rows, 0.3f);
    auto model = std::make_shared<gfx::ReplacementModel>();
    for (const auto& p : mesh.positions) model->vertices.push_back({p, {0, 0, 1}, {}, {}, {1}, 1});
    // A 64 x 32 grid has 4096 triangles, and dropped = 1 makes it 4095. The cut is at the end of
    // the list and leaves the vertices in place; dropped must not exceed the triangle count.
    model->triangles.assign(mesh.triangles.begin(), mesh.triangles.end() - static_cast<std::ptrdiff_t>(dropped));
    return model;
}

class LevelsOfDetail : public ::testing::Test {
protected:
    void SetUp() override {
        auto set = std::make_shared<ModSet>();
        set->data_entries.push_back({});
        // Building may log from worker threads, hence the lock. The first 18 characters are cut
        // off without being compared, and substr throws if a line is shorter than that.
        install_mod_set(set, [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line.substr(std::string("Mods (port-only): ").size()));
        });
    }
    // The installed callback captures this fixture, so it has to go before the fixture does. The
    // generation switch outlives a test as well and is turned back on for the next one.
    void TearDown() override {
        install_mod_set(nullptr);
        set_lod_generation(true);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST_F(LevelsOfDetail, OnlyLargeMorphFreeModelsGetLevels) {
    struct Case {
        const char* name;
        std::shared_ptr<gfx::ReplacementModel> model;
        bool morphs;
        bool expect_levels;
    };
    // The first two cases stand on either side of the 4096-triangle threshold. The third has 8192
    // triangles, so its size cannot be what rules it out.
    const Case cases[] = {
        {"4095 triangles", grid_model(64, 32, 1), false, false},
        {"4096 triangles", grid_model(64, 32), false, true},
        {"morph targets", grid_model(64, 64), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.morphs) c.model->shapes.push_back({"BLINK", {0}, {{0, 0, 1}}, {{0, 0, 0}}});
        c.model->lods.push_back({{{0, 1, 2}}, 9.0f});  // stale levels are always dropped
        const std::size_t count = c.model->generate_levels();
        // For a refused model this means 0 on both sides, so the old level must go even when no
        // new one is made.
        EXPECT_EQ(count, c.model->lods.size());
        EXPECT_EQ(count > 0, c.expect_levels);
        std::vector<LodJob> jobs;
        // Queueing has to apply the same conditions as generating, or jobs would be started that
        // can yield nothing.
        queue_lod_job(jobs, c.model, "K");
        EXPECT_EQ(jobs.size(), c.expect_levels ? 1u : 0u);
    }
    // 4096 triangles: the levels aim at 1024 and then 512.
    const auto model = grid_model(64, 32);
    ASSERT_EQ(model->generate_levels(), 2u);
    // The first level may stop short of its target, by up to half of it (1536 triangles); the
    // second has to reach 512 exactly.
    EXPECT_LE(model->lods[0].triangles.size(), 1024u + 512u);
    EXPECT_EQ(model->lods[1].triangles.size(), 512u);
}

TEST_F(LevelsOfDetail, TheSwitchStopsQueueing) {
    EXPECT_TRUE(lod_generation_wanted(true, false));
    EXPECT_FALSE(lod_generation_wanted(false, false));  // --mods-lod off
    EXPECT_FALSE(lod_generation_wanted(true, true));    // --mods-cpu-skinning
    set_lod_generation(lod_generation_wanted(true, true));
    std::vector<LodJob> jobs;
    // This grid has 8192 triangles and no shapes, so the switch alone keeps it out; the same size
    // is queued once the switch is on.
    queue_lod_job(jobs, grid_model(64, 64), "K");
    EXPECT_TRUE(jobs.empty());
    set_lod_generation(true);
    queue_lod_job(jobs, grid_model(64, 64), "K");
    EXPECT_EQ(jobs.size(), 1u);
}

TEST_F(LevelsOfDetail, EachModelIsLoggedAndAFailureStaysWithItsModel) {
    std::vector<LodJob> jobs;
    const auto good = grid_model(100, 100);
    const auto bad = grid_model(64, 64);
    // An old level that must be gone after the failure, so the model is not left with a level from
    // before.
    bad->lods.push_back({{{0, 1, 2}}, 1.0f});
    // An index equal to the vertex count is the first one out of range.
    bad->triangles[7][1] = static_cast<std::uint32_t>(bad->vertices.size());
    // Seams only: every triangle has vertices of its own, so no vertex can go.
    const auto seams = grid_model(64, 64);
    auto soup = std::make_shared<gfx::ReplacementModel>();
    for (const auto& t : seams->triangles) {
        // Triangle n gets vertices 3n, 3n + 1 and 3n + 2, copied even where neighbours share a
        // corner in the grid.
        const auto first = static_cast<std::uint32_t>(soup->vertices.size());
        for (const std::uint32_t v : t) soup->vertices.push_back(seams->vertices[v]);
        soup->triangles.push_back({first, first + 1, first + 2});
    }
    jobs.push_back({good, "CHR/A.HOG/BODY.SKM"});
    jobs.push_back({bad, "CHR/A.HOG/HEAD.SKM"});
    jobs.push_back({soup, "CHR/A.HOG/HAT.SKM"});
    build_levels_of_detail(jobs);
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(bad->lods.empty());
    EXPECT_TRUE(soup->lods.empty());
    ASSERT_FALSE(good->lods.empty());
    // There are three jobs but two lines: a model that yields no levels without an error is not
    // logged. The lines follow the order of the jobs.
    ASSERT_EQ(lines.size(), 2u);
    std::string counts;
    for (const auto& level : good->lods)
        counts += (counts.empty() ? "" : "/") + std::to_string(level.triangles.size());
    char error[32];
    std::snprintf(error, sizeof error, "%.3g", static_cast<double>(good->lods.back().error));
    // The time is the one part that differs between runs, so it is matched by a pattern. The error
    // shown is that of the last level, and the counts are joined with slashes from finest to
    // coarsest.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("models/CHR/A\\.HOG/BODY\\.SKM: " +
                                                      std::to_string(good->lods.size()) +
                                                      " levels of detail \\(" +
                                                      counts + " triangles, largest error " + error +
                                                      ", [0-9]+ ms\\)")))
        << lines[0];
    EXPECT_EQ(lines[1], "models/CHR/A.HOG/HEAD.SKM: no levels of detail (simplify: a triangle names a vertex "
                        "outside the mesh)");
}

TEST_F(LevelsOfDetail, JobsLeftByAThreadThatCannotStartRunOnTheCallingThread) {
    std::vector<LodJob> jobs;
    std::vector<std::shared_ptr<gfx::ReplacementModel>> models;
    for (int i = 0; i < 5; ++i) {
        // The smallest grid, 64 x 40, has 5120 triangles, so all five are large enough to get
        // levels.
        models.push_back(grid_model(64 + i, 40));
        jobs.push_back({models.back(), "M" + std::to_string(i)});
    }
    int asked = 0;
    std::thread::id started_on;
    build_levels_of_detail(jobs, [&](std::function<void()> work) {
        // This is the exception std::thread itself throws when the system cannot provide another
        // thread.
        if (++asked == 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread([work = std::move(work), &started_on] {
            // Written on the worker and read after the build returns, which relies on the build
            // joining its threads first.
            started_on = std::this_thread::get_id();
            work();
        });
    });
    EXPECT_EQ(asked, 2);  // job 1 started, job 2 refused, no further attempt
    EXPECT_NE(started_on, std::thread::id());
    EXPECT_NE(started_on, std::this_thread::get_id());
    for (const auto& model : models) EXPECT_FALSE(model->lods.empty());
    ASSERT_EQ(lines.size(), 5u);
    // rfind from position 0 tests for a prefix. The lines keep the job order even though two
    // threads shared the work.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[i].rfind("models/M" + std::to_string(i) + ": ", 0), 0u);
}

TEST_F(LevelsOfDetail, TheDrawnLevelIsTheCoarsestWithinHalfAPixel) {
    gfx::ReplacementModel model;
    model.lods = {{{}, 0.01f}, {{}, 0.1f}, {{}, 0.5f}};
    struct Case {
        float scale;
        std::size_t level;
    };
    // Level 0 is the full model and level n is lods[n - 1]. An error times the scale may be at
    // most 0.5: at scale 1 the last level gives exactly 0.5 and is taken, at scale 2 it gives 1.0
    // and level 2 (0.2) is used, and at scale 100 even 0.01 becomes 1.0, which leaves the full
    // model.
    for (const Case c : {Case{0.5f, 3}, Case{1.0f, 3}, Case{2.0f, 2}, Case{10.0f, 1}, Case{100.0f, 0}}) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(model.lod_for_scale(c.scale, 0.5f), c.level);
    }
}

}  // namespace
}  // namespace levels_of_detail_test
