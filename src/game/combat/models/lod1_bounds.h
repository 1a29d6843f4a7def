#pragma once
// The bounding box of a loaded gun model, worked out as the console's WX0
// microprogram did over the model's LOD1 meshes: eleven bone matrices from the
// GUN bone records, every LOD1 chunk's vertices through them, the box widened
// vertex by vertex. The WX rules reproduce the console's float handling
// (denormals flushed to zero) and refuse, naming the routine, every input
// whose console result this program would not reproduce exactly.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gun_hog_view.h"
#include "gun_model.h"
#include "skm_model.h"

namespace tovik {

using WxVector = std::array<float, 4>;
using WxMatrix = std::array<WxVector, 4>;  // rows; points multiply as row vectors
using BoneMatrices = std::array<WxMatrix, 11>;

float wx_operand(float x, std::string_view tag);
float wx_result(float x, std::string_view tag);
float wx_add(float a, float b, std::string_view tag);
float wx_min_max(float a, float b, bool want_max, std::string_view tag);
WxVector wx_transform(const WxMatrix& m, const WxVector& v, std::string_view tag);

// One point per vertex of a decoded chunk, through the bone matrices.
std::vector<WxVector> transform_chunk_vertices(const SkmChunk& chunk, const BoneMatrices& matrices);

// Widens the box at +0x3e0 / +0x3f0 over every non-role part's LOD1 chunks
// and returns the chunks met.
std::vector<Lod1Chunk> compute_lod1_bounds(GunModel& model, const HogView& hog);

}  // namespace tovik
