#pragma once

#include <cstdint>

#include "mpeg2_bit_reader.h"
#include "mpeg2_block.h"
#include "mpeg2_headers.h"

namespace tovik::mpeg2 {

// Motion types of a macroblock.
inline constexpr int32_t motion_field = 1;
inline constexpr int32_t motion_frame = 2;
inline constexpr int32_t motion_dual_prime = 3;

// The motion of one macroblock: directions, type, vectors in half-sample
// units ([forward or backward][first or second][horizontal or vertical]; field
// lines for field motion) and field selects ([first or second][direction]).
struct MacroblockMotion {
    bool forward = false;
    bool backward = false;
    int32_t motion_type = motion_frame;
    int32_t vectors[2][2][2] = {};
    int32_t field_select[2][2] = {};
};

// Reads both components of vector r of direction s and updates the slice's
// predictors; field vectors keep their vertical predictor in frame units.
void decode_motion_vector(BitReader& reader, const StreamParameters& params, SliceState& slice,
                          MacroblockMotion& motion, int s, int r, bool field);

// Reads every vector (and field select) of direction s for the motion type.
void decode_motion_vectors(BitReader& reader, const StreamParameters& params, SliceState& slice,
                           MacroblockMotion& motion, int s);

// Predicts n rows of w (8 or 16) samples from a reference plane (width is also its
// stride) at whole-sample (x, y), with half-sample flags and line step d
// (2 = one field). Indices outside the plane repeat the edge of the start
// line's field, so any vector is served without reading outside the plane.
void predict_block(const uint8_t* plane, int width, int height, int x, int y, int w, int n,
                   bool half_x, bool half_y, int d, uint8_t* dst, int dst_stride);

}  // namespace tovik::mpeg2
