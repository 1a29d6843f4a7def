/*
 * Checks the data prepared for skinning on the GPU: vertices with unused influences cleared, the
 * bone palette laid out as rows, and the choice of detail level by scaled error. Each test feeds
 * in hand-made values and compares the resulting numbers.
 */
#include "gpu_skin_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "error_text.h"

namespace gpu_skin_data_test {
using namespace tovik;
using test::error_of;

TEST(GpuSkinData, VerticesKeepOnlyTheirInfluences) {
    gfx::ReplacementModel model;
    gfx::ReplacementVertex v;
    v.position = {1, 2, 3};
    v.normal = {0, 0, 1};
    v.uv = {0.25f, 0.75f};
    v.bones = {4, 5, 6, 7, 8, 9, 10, 11};
    // Only the first three influences count. The 9s and the bones from 7 on are junk that must
    // come out as zero.
    v.weights = {0.5f, 0.25f, 0.25f, 9, 9, 9, 9, 9};
    v.influences = 3;
    model.vertices = {v};
    const std::vector<mods::GpuVertex> gpu = mods::gpu_skin_vertices(model);
    ASSERT_EQ(gpu.size(), 1u);
    EXPECT_EQ(gpu[0].position[2], 3.0f);
    EXPECT_EQ(gpu[0].uv[1], 0.75f);
    EXPECT_EQ(std::vector<int>(gpu[0].bones, gpu[0].bones + 8),
              (std::vector<int>{4, 5, 6, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(gpu[0].weights, gpu[0].weights + 8),
              (std::vector<float>{0.5f, 0.25f, 0.25f, 0, 0, 0, 0, 0}));
}

TEST(GpuSkinData, PaletteRowsAreTheMatricesRowsAndZeroBeyond) {
    gfx::SkinPaletteEntry entry{};
    for (int k = 0; k < 32; ++k) entry[k] = float(k + 1);  // column-major M, then N
    // Prefilled with 7 so that a row the writer skipped would show up as something other than
    // zero.
    std::vector<float> rows(mods::kGpuPaletteRows * 4, 7.0f);
    mods::write_gpu_palette(std::vector<gfx::SkinPaletteEntry>{entry}, rows);
    EXPECT_EQ(std::vector<float>(rows.begin(), rows.begin() + 12),
              (std::vector<float>{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
    // Each bone takes three rows per matrix, so the N rows begin after 128 * 3 = 384 rows of M.
    // Their fourth value is written as 0 and not taken from N.
    EXPECT_EQ(std::vector<float>(rows.begin() + 384 * 4, rows.begin() + 387 * 4),
              (std::vector<float>{17, 21, 25, 0, 18, 22, 26, 0, 19, 23, 27, 0}));
    EXPECT_EQ(rows[12], 0.0f);  // bone 1, never given
    EXPECT_EQ(rows.back(), 0.0f);

    const std::vector<gfx::SkinPaletteEntry> full(128, entry);
    EXPECT_EQ(error_of([&] { mods::write_gpu_palette(full, rows); }), "");
    const std::vector<gfx::SkinPaletteEntry> past(129, entry);
    EXPECT_EQ(error_of([&] { mods::write_gpu_palette(past, rows); }),
              "GPU skin palette past the limit");
}

TEST(GpuSkinData, LevelsCountWhileTheirErrorStaysWithinTheLimit) {
    gfx::ReplacementModel model;
    model.lods = {{{}, 0.1f}, {{}, 0.4f}, {{}, 0.2f}};
    struct Case {
        float scale;
        std::size_t level;
    };
    // The error times the scale may equal the limit: 0.4 * 1.25 = 0.5 still passes. At 1.3 the
    // second level reaches 0.52 and ends the count at 1, although the third would fit with 0.26.
    const Case cases[] = {{1.0f, 3}, {1.25f, 3}, {1.3f, 1}, {5.0f, 1}, {5.1f, 0}, {100.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(model.lod_for_scale(c.scale, 0.5f), c.level) << c.scale;
    EXPECT_EQ(gfx::ReplacementModel{}.lod_for_scale(0.0f, 0.5f), 0u);
}

}  // namespace gpu_skin_data_test
