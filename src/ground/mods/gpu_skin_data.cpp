/*
 * Repacks a replacement model for GPU skinning: gpu_skin_vertices builds the vertex array, and
 * write_gpu_palette lays out the bone matrices those vertices index.
 */
#include "gpu_skin_data.h"

#include <algorithm>
#include <stdexcept>

namespace tovik::mods {

std::vector<GpuVertex> gpu_skin_vertices(const gfx::ReplacementModel& model) {
    std::vector<GpuVertex> out(model.vertices.size());
    for (std::size_t v = 0; v < model.vertices.size(); ++v) {
        const gfx::ReplacementVertex& in = model.vertices[v];
        GpuVertex& gpu = out[v];
        // Zeroes the bone and weight slots the loop below leaves unfilled. Influences past the
        // eighth are dropped.
        gpu = GpuVertex{};
        std::copy(in.position.begin(), in.position.end(), gpu.position);
        std::copy(in.normal.begin(), in.normal.end(), gpu.normal);
        std::copy(in.uv.begin(), in.uv.end(), gpu.uv);
        for (std::size_t j = 0; j < in.influences && j < 8; ++j) {
            gpu.bones[j] = in.bones[j];
            gpu.weights[j] = in.weights[j];
        }
    }
    return out;
}

void write_gpu_palette(std::span<const gfx::SkinPaletteEntry> palette, std::span<float> buffer) {
    if (palette.size() > gfx::kGpuSkinBoneLimit) {
        throw std::runtime_error("GPU skin palette past the limit");
    }
    if (buffer.size() < kGpuPaletteRows * 4) {
        throw std::invalid_argument("GPU palette buffer shorter than its 768 rows");
    }
    // Clears rows of bones beyond this palette, so values from an earlier, longer palette do not
    // remain.
    std::fill(buffer.begin(), buffer.begin() + kGpuPaletteRows * 4, 0.0f);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const float* m = palette[i].data();       // position matrix, column-major
        const float* n = palette[i].data() + 16;  // normal matrix
        for (std::size_t r = 0; r < 3; ++r) {
            // Bone 1, row 2 goes to row 5, at float 20, and its normal row to row 389, at float
            // 1556. Stepping k by four floats turns the column-major matrix into rows.
            float* position = buffer.data() + (3 * i + r) * 4;
            float* normal = buffer.data() + (384 + 3 * i + r) * 4;
            for (std::size_t k = 0; k < 4; ++k) position[k] = m[r + 4 * k];
            for (std::size_t k = 0; k < 3; ++k) normal[k] = n[r + 4 * k];
            normal[3] = 0.0f;
        }
    }
}

}  // namespace tovik::mods
