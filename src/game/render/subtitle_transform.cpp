/*
 * Builds a renderer in scratch memory, places the subtitle viewport in it, and reads back the
 * matrix, scales and offsets that map layout points to rasterizer coordinates.
 * compute_subtitle_transform drives the sequence: seed the image, run init_renderer, write a
 * viewport record, push an identity matrix, then call update_view. State passes between these
 * steps through the memory image, addressed by the offsets below. update_view calls
 * update_viewport, which picks one of the two projection routines, so the viewport fields and
 * dirty bytes must be written first. Arithmetic goes through helpers such as mul, add and quo, and
 * the order of operations is part of the result.
 */
#include "subtitle_transform.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "console_address.h"
#include "console_float.h"
#include "level_load_memory.h"
#include "render_addresses.h"
#include "render_float.h"
#include "renderer_init.h"
#include "runtime_addresses.h"
#include "zh_math.h"

namespace tovik::render {

namespace {

// Renderer object fields the view routines read (offsets from 005381f0).
constexpr std::uint32_t kFlags = 0;
constexpr std::uint32_t kDepthLow = 52;
constexpr std::uint32_t kDepthHigh = 56;
constexpr std::uint32_t kScreenOffsetX = 60;
constexpr std::uint32_t kScreenOffsetY = 64;
constexpr std::uint32_t kSizeFactorX = 68;
constexpr std::uint32_t kSizeFactorY = 72;
constexpr std::uint32_t kScreenScaleX = 76;
constexpr std::uint32_t kScreenScaleY = 80;
constexpr std::uint32_t kFurtherOffsetX = 84;
constexpr std::uint32_t kFurtherOffsetY = 88;
constexpr std::uint32_t kProjectionScaleX = 92;
constexpr std::uint32_t kProjectionScaleY = 96;
// Two tables of four floats, each indexed by the word at kScreenSetting. The Y table starts 16
// bytes after the X table, so the setting must stay in 0 to 3.
constexpr std::uint32_t kOutputScalesX = 104;
constexpr std::uint32_t kOutputScalesY = 120;
constexpr std::uint32_t kScreenSetting = 136;
constexpr std::uint32_t kDepthPlaneA = 344;
constexpr std::uint32_t kDepthPlaneB = 348;
constexpr std::uint32_t kDepthPlaneOutA = 432;
constexpr std::uint32_t kDepthPlaneOutB = 448;
// Room for eight 272-byte records: 496 + 8 * 272 = 2672, where kViewportCount begins.
constexpr std::uint32_t kViewports = 496;
constexpr std::uint32_t kViewportSize = 272;
// Used as the index of the current viewport record, not as a total, so 0 selects the first record.
constexpr std::uint32_t kViewportCount = 2672;
constexpr std::uint32_t kStackDepth = 2676;
constexpr std::uint32_t kViewChanged = 2680;
// Sixteen 64-byte matrices, ending where kViewMatrix starts. The word at kStackDepth is the index
// of the top matrix, so it may run from 0 to 15.
constexpr std::uint32_t kStack = 2688;
constexpr std::uint32_t kViewMatrix = 3712;
constexpr std::uint32_t kScaledResult = 3776;
constexpr std::uint32_t kResult = 3840;
constexpr std::uint32_t kScreenWidth = 3976;
constexpr std::uint32_t kScreenHeight = 3980;
constexpr std::uint32_t kAspect = 3988;
constexpr std::uint32_t kModeWord = 4196;

// Viewport record fields.
constexpr std::uint32_t kX = 0;
constexpr std::uint32_t kY = 4;
constexpr std::uint32_t kWidth = 8;
constexpr std::uint32_t kHeight = 12;
constexpr std::uint32_t kOrthographic = 16;
constexpr std::uint32_t kPerspective = 80;
constexpr std::uint32_t kXScale = 144;
constexpr std::uint32_t kYScale = 148;
constexpr std::uint32_t kDepthScale = 152;
constexpr std::uint32_t kScaleOne = 156;
constexpr std::uint32_t kXOffset = 160;
constexpr std::uint32_t kYOffset = 164;
constexpr std::uint32_t kDepthOffset = 168;
constexpr std::uint32_t kOffsetZero = 172;
constexpr std::uint32_t kOrthoDepth = 176;
constexpr std::uint32_t kPerspectiveTerms = 208;
constexpr std::uint32_t kNear = 240;
constexpr std::uint32_t kPerspectiveNear = 244;
constexpr std::uint32_t kFar = 248;
constexpr std::uint32_t kPerspectiveFar = 252;
constexpr std::uint32_t kHalfAngle = 256;
// This field and the two after it are single bytes, so they must be read and written with size 1;
// a four-byte write here would run over its neighbours.
constexpr std::uint32_t kIsOrthographic = 260;
constexpr std::uint32_t kFollowsScreen = 261;
constexpr std::uint32_t kDirty = 262;
// Eight bytes written as two words, low word first; they end the 272-byte record.
constexpr std::uint32_t kScissor = 264;

// Seeds of the mirror.
constexpr std::uint32_t kMirrorTableSlot = 0x4E00B0;
constexpr std::uint32_t kMirrorTableValue = 0x3D27E0;
// Six width and height pairs, the last one zero, copied float by float to kDisplayModes before the
// renderer is initialised.
constexpr float kDisplayModeSizes[12] = {1280.0f, 720.0f, 640.0f, 512.0f, 640.0f, 480.0f,
                                         640.0f,  360.0f, 320.0f, 240.0f, 0.0f,   0.0f};

constexpr std::uint32_t kMirrorRoutine = 0x412600;
constexpr std::uint32_t kAllocationStep = 256;

// Moves the bit pattern without converting the number, so the word 0x3F800000 reads as 1.0.
float rf(LevelLoadMemory& memory, std::uint32_t address) {
    return std::bit_cast<float>(memory.read(address, 4));
}

void wf(LevelLoadMemory& memory, std::uint32_t address, float value) {
    memory.write(address, 4, std::bit_cast<std::uint32_t>(value));
}

// The scissor conversions of the viewport routine report themselves as the
// corona draw's.
std::int32_t scissor_cvt(float value) {
    // NaN is caught here first because movie_cvt_w_s would report it with the subtitle message
    // instead; its range handling still applies to other values.
    if (std::isnan(value)) throw std::runtime_error("corona draw 00374df0: cvt.w.s of NaN");
    return movie_cvt_w_s(value, 0x374DF0);
}

// A x B, column by column.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    // Each column of B is transformed by A, so the product applies B to a vector first and A
    // second. Swapping the arguments changes the result.
    Matrix4 out{};
    for (int column = 0; column < 4; ++column) {
        const Vector4 v = {b[4 * column], b[4 * column + 1], b[4 * column + 2], b[4 * column + 3]};
        const Vector4 t = transform(a, v);
        for (int row = 0; row < 4; ++row) out[4 * column + row] = t[row];
    }
    return out;
}

// With all ones in the mode word the renderer's own scale and offset fields are used; with other
// values the callers keep neutral factors of 1 and offsets of 0.
bool renderer_factors_apply(LevelLoadMemory& memory) {
    return memory.read(kRenderer + kModeWord, 4) == 0xFFFFFFFF;
}

}  // namespace

void throw_subtitle_error(std::uint32_t routine, std::string_view text) {
    throw std::runtime_error("movie subtitles " + hex8(routine) + ": " + std::string(text));
}

std::int32_t movie_cvt_w_s(float value, std::uint32_t routine) {
    // NaN has to be tested first, since it fails both range comparisons and would reach a cast
    // that is undefined for it.
    if (std::isnan(value)) throw_subtitle_error(routine, "cvt.w.s of NaN");
    // The float literal rounds to 2147483648, so values from 2^31 up saturate and the cast below
    // sees only values that fit. It truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (value >= 2147483647.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

Vector4 transform(const Matrix4& m, const Vector4& v) {
    Vector4 out{};
    for (int row = 0; row < 4; ++row) {
        // Elements row, 4 + row, 8 + row and 12 + row form one row of the column-major matrix. The
        // sum is built strictly from x to w; reordering the terms could change the rounding and
        // flushing.
        float sum = mul(v[0], m[row]);
        sum = mul_add_flush(sum, v[1], m[4 + row]);
        sum = mul_add_flush(sum, v[2], m[8 + row]);
        sum = mul_add_flush(sum, v[3], m[12 + row]);
        out[row] = sum;
    }
    return out;
}

Matrix4 read_matrix(LevelLoadMemory& memory, std::uint32_t address) {
    Matrix4 m{};
    for (std::uint32_t k = 0; k < 16; ++k) m[k] = rf(memory, address + 4 * k);
    return m;
}

void write_matrix(LevelLoadMemory& memory, std::uint32_t address, const Matrix4& m) {
    for (std::uint32_t k = 0; k < 16; ++k) wf(memory, address + 4 * k, m[k]);
}

// Expects width, height, near and far to be set in the record, as they supply the divisors.
// Besides the matrix it fills the eight floats at kOrthoDepth.
void orthographic_projection(LevelLoadMemory& memory, std::uint32_t v) {
    const std::uint32_t r = kRenderer;
    float sx2 = 2.0f;
    float sy2 = 2.0f;
    if (renderer_factors_apply(memory)) {
        sx2 = mul(2.0f, rf(memory, r + kProjectionScaleX));
        sy2 = mul(2.0f, rf(memory, r + kProjectionScaleY));
    }
    const float near = rf(memory, v + kNear);
    const float far = rf(memory, v + kFar);
    const float depth = sub(far, near);
    Matrix4 p{};
    p[0] = quo(sx2, rf(memory, v + kWidth));
    p[5] = quo(sy2, rf(memory, v + kHeight));
    // Maps depth near to -1 and far to 1. With near 0 and far 1 the scale is 2 and the translation
    // -1, so 0 becomes -1 and 1 becomes 1.
    p[10] = quo(2.0f, depth);
    p[14] = quo(-add(far, near), depth);
    p[15] = 1.0f;
    write_matrix(memory, v + kOrthographic, p);
    const float terms[8] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    for (std::uint32_t k = 0; k < 8; ++k) wf(memory, v + kOrthoDepth + 4 * k, terms[k]);
}

void perspective_projection(LevelLoadMemory& memory, std::uint32_t v) {
    const float aspect = rf(memory, kRenderer + kAspect);
    const float t = zh_math::tanf(rf(memory, v + kHalfAngle));
    // The perspective pair is stored apart from kNear and kFar, which the orthographic routine
    // reads, so setting one pair does not affect the other.
    const float near = rf(memory, v + kPerspectiveNear);
    const float far = rf(memory, v + kPerspectiveFar);
    const float depth = sub(far, near);
    Matrix4 p{};
    p[0] = quo(1.0f, t);
    // Equals aspect / t mathematically, but the reciprocal of the aspect is taken first;
    // simplifying it would drop rounding steps.
    p[5] = quo(1.0f, mul(t, quo(1.0f, aspect)));
    p[10] = quo(add(far, near), depth);
    // Copies z into w, so after the divide by w a point at near lands on -1 and one at far on 1.
    p[11] = 1.0f;
    p[14] = quo(-mul(mul(2.0f, far), near), depth);
    write_matrix(memory, v + kPerspective, p);
    const float terms[8] = {0.0f, 0.0f, -near, quo(1.0f, near), 0.0f, 0.0f, far, quo(1.0f, far)};
    for (std::uint32_t k = 0; k < 8; ++k) wf(memory, v + kPerspectiveTerms + 4 * k, terms[k]);
}

void update_viewport(LevelLoadMemory& memory, std::uint32_t v) {
    // A clear dirty byte means the derived fields are current. Whoever changes the record's inputs
    // must set the byte, or the change is ignored here.
    if (memory.read(v + kDirty, 1) == 0) return;
    const std::uint32_t r = kRenderer;
    if (memory.read(v + kIsOrthographic, 1) != 0) {
        orthographic_projection(memory, v);
    } else {
        perspective_projection(memory, v);
    }

    float scale_x = 1.0f, scale_y = 1.0f, size_x = 1.0f, size_y = 1.0f;
    float offset_x = 0.0f, offset_y = 0.0f, further_x = 0.0f, further_y = 0.0f;
    if (renderer_factors_apply(memory)) {
        scale_x = rf(memory, r + kScreenScaleX);
        scale_y = rf(memory, r + kScreenScaleY);
        size_x = rf(memory, r + kSizeFactorX);
        size_y = rf(memory, r + kSizeFactorY);
        offset_x = rf(memory, r + kScreenOffsetX);
        offset_y = rf(memory, r + kScreenOffsetY);
        further_x = rf(memory, r + kFurtherOffsetX);
        further_y = rf(memory, r + kFurtherOffsetY);
    }
    const float x = rf(memory, v + kX);
    const float y = rf(memory, v + kY);
    const float width = rf(memory, v + kWidth);
    const float height = rf(memory, v + kHeight);
    // These defaults serve a viewport that does not follow the screen: its own size is the base,
    // so the half sizes cancel and only -x and -y remain in the centre terms.
    float fx = 1.0f, fy = 1.0f, ox = 0.0f, oy = 0.0f, base_width = width, base_height = height;
    if (memory.read(v + kFollowsScreen, 1) != 0) {
        fx = mul(size_x, scale_x);
        fy = mul(size_y, scale_y);
        ox = add(offset_x, further_x);
        oy = add(offset_y, further_y);
        base_width = rf(memory, r + kScreenWidth);
        base_height = rf(memory, r + kScreenHeight);
    }
    const float depth_low = rf(memory, r + kDepthLow);
    const float a = mul(sub(rf(memory, r + kDepthHigh), depth_low), 0.5f);
    const float b = mul(width, 0.5f);
    const float c = mul(height, 0.5f);
    const std::uint32_t setting = memory.read(r + kScreenSetting, 4);
    const float out_x = rf(memory, r + kOutputScalesX + 4 * setting);
    const float out_y = rf(memory, r + kOutputScalesY + 4 * setting);

    // Half the size turns the -1 to 1 range into pixels, and 16 turns pixels into 1/16 units. With
    // unit factors a width of 600 gives 300 * 16 = 4800, and a height of 440 gives -3520, the
    // minus sign flipping y.
    wf(memory, v + kXScale, mul(mul(mul(b, fx), out_x), 16.0f));
    wf(memory, v + kYScale, mul(mul(mul(-c, fy), out_y), 16.0f));
    wf(memory, v + kDepthScale, mul(-a, 16.0f));
    wf(memory, v + kScaleOne, 1.0f);
    // With ox and oy zero, a 600 x 440 viewport at (20, 20) on a 640 x 448 screen gives 320 - 300
    // - 20 = 0 and 224 - 220 - 20 = -16. Adding 2048 and multiplying by 16 stores 32768 and 32512.
    const float centre_x = sub(sub(sub(mul(base_width, 0.5f), b), x), ox);
    const float centre_y = sub(sub(sub(mul(base_height, 0.5f), c), y), oy);
    wf(memory, v + kXOffset, mul(add(centre_x, 2048.0f), 16.0f));
    wf(memory, v + kYOffset, mul(add(centre_y, 2048.0f), 16.0f));
    // Together with the negative depth scale this reverses depth: -1 lands on the high limit and 1
    // on the low limit, both times 16.
    wf(memory, v + kDepthOffset, mul(add(depth_low, a), 16.0f));
    wf(memory, v + kOffsetZero, 0.0f);

    const float left = add(mul(x, scale_x), further_x);
    const float top = add(mul(y, scale_y), further_y);
    const float right = add(add(mul(width, scale_x), left), further_x);
    const float bottom = add(add(mul(height, scale_y), top), further_y);
    const auto term = [](std::int32_t value) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    };
    // Packs left, right, top and bottom into 16-bit positions from the lowest up, with right and
    // bottom inclusive, hence the - 1. With unit scales and zero offsets, the 600 x 440 area at
    // (20, 20) gives 20, 619, 20 and 459.
    const std::uint64_t scissor = term(scissor_cvt(left)) | term(scissor_cvt(right) - 1) << 16 |
                                  term(scissor_cvt(top)) << 32 |
                                  term(scissor_cvt(bottom) - 1) << 48;
    memory.write(v + kScissor, 4, static_cast<std::uint32_t>(scissor));
    memory.write(v + kScissor + 4, 4, static_cast<std::uint32_t>(scissor >> 32));
    memory.write(v + kDirty, 1, 0);
}

// The viewport routines read the object at kRenderer, not at r, so r has to be that same address
// for the two halves to agree.
void update_view(LevelLoadMemory& memory, std::uint32_t r) {
    const std::uint32_t v = r + kViewports + kViewportSize * memory.read(r + kViewportCount, 4);
    // The dirty byte must be copied into kViewChanged before update_viewport clears it; otherwise
    // a changed viewport would leave the old matrices in place.
    if (memory.read(v + kDirty, 1) != 0) memory.write(r + kViewChanged, 1, 1);
    if (memory.read(r + kViewChanged, 1) == 0) return;
    update_viewport(memory, v);
    const bool orthographic = memory.read(v + kIsOrthographic, 1) != 0;
    const Matrix4 p = read_matrix(memory, v + (orthographic ? kOrthographic : kPerspective));
    const std::uint32_t setting = memory.read(r + kScreenSetting, 4);
    // update_viewport multiplies the output scale into kXScale and kYScale, and these reciprocals
    // take it out of the matrix. Used together, kScaledResult and those scales cancel the factor,
    // apart from rounding.
    const float l = quo(1.0f, rf(memory, r + kOutputScalesX + 4 * setting));
    const float h = quo(1.0f, rf(memory, r + kOutputScalesY + 4 * setting));
    const Matrix4 model_view =
        read_matrix(memory, r + kStack + 64 * memory.read(r + kStackDepth, 4));
    Matrix4 scaled = p;
    scaled[0] = mul(scaled[0], l);
    scaled[5] = mul(scaled[5], h);
    if (orthographic) {
        write_matrix(memory, r + kResult, multiply(p, model_view));
        write_matrix(memory, r + kScaledResult, multiply(scaled, model_view));
    } else {
        // Only the perspective path applies kViewMatrix: the model-view matrix acts first, then
        // the view, then the projection. The two depth points below are put through the scaled
        // projection alone.
        const Matrix4 view = read_matrix(memory, r + kViewMatrix);
        write_matrix(memory, r + kResult, multiply(multiply(p, view), model_view));
        write_matrix(memory, r + kScaledResult, multiply(multiply(scaled, view), model_view));
        const std::uint32_t planes[2][2] = {{kDepthPlaneA, kDepthPlaneOutA},
                                            {kDepthPlaneB, kDepthPlaneOutB}};
        for (const auto& plane : planes) {
            const Vector4 out = transform(scaled, {0.0f, 0.0f, rf(memory, r + plane[0]), 1.0f});
            for (std::uint32_t k = 0; k < 4; ++k) wf(memory, r + plane[1] + 4 * k, out[k]);
        }
    }
    memory.write(r + kViewChanged, 1, 0);
}

std::uint32_t InitHost::call(LevelLoadMemory&, std::uint32_t address,
                             std::span<const std::uint32_t> args) {
    switch (address) {
        case console::kAllocate: {
            if (args.size() < 2)
                throw_subtitle_error(kMirrorRoutine, "an allocation without a size");
            // Rounds up in 64 bits, so a size near the 32-bit limit cannot wrap before the range
            // check. A size of 300 takes 512 bytes, so the first block is 0x0C000000 and the next
            // 0x0C000200; a size of 0 does not advance.
            const std::uint64_t rounded =
                (static_cast<std::uint64_t>(args[1]) + kAllocationStep - 1) / kAllocationStep *
                kAllocationStep;
            if (next_free_ + rounded > 0xFFFFFFFFull) {
                throw_subtitle_error(kMirrorRoutine,
                                     "the renderer mirror ran out of console addresses");
            }
            const std::uint32_t block = next_free_;
            next_free_ += static_cast<std::uint32_t>(rounded);
            return block;
        }
        case kPacketStateInit:
            return args.empty() ? 0 : args[0];
        case kDisplayReady:
            return 1;
        case kCacheFlush:
        case kDisplayTiming:
        case kViewportChanged:
        case kDisplaySync:
        case kDisplayStart:
        case kRenderTargetTexture:
            return 0;
        default:
            // An unlisted service stops the computation instead of returning a made-up value that
            // could flow into the transform.
            throw_subtitle_error(kMirrorRoutine, "the renderer mirror reached " + hex8(address));
    }
}

SubtitleTransform compute_subtitle_transform() {
    LevelLoadMemory memory;
    InitHost host;
    const std::uint32_t r = kRenderer;
    memory.write(kMirrorTableSlot, 4, kMirrorTableValue);
    memory.write(r + kFlags, 4, 0xFFFFFFFF);
    for (std::uint32_t k = 0; k < 12; ++k) wf(memory, kDisplayModes + 4 * k, kDisplayModeSizes[k]);

    init_renderer(memory, host, r, 640, 448, 32, 16, 0, 4000, 500);

    // A viewport over the subtitle area that follows the screen.
    const std::uint32_t count = memory.read(r + kViewportCount, 4) + 1;
    memory.write(r + kViewportCount, 4, count);
    const std::uint32_t v = r + kViewports + kViewportSize * count;
    memory.write(v + kDirty, 1, 1);
    wf(memory, v + kX, 20.0f);
    wf(memory, v + kY, 20.0f);
    wf(memory, v + kWidth, 600.0f);
    wf(memory, v + kHeight, 440.0f);
    memory.write(v + kFollowsScreen, 1, 1);
    wf(memory, v + kNear, 0.0f);
    wf(memory, v + kFar, 1.0f);
    memory.write(v + kIsOrthographic, 1, 1);
    memory.write(v + kDirty, 1, 1);

    // Push an identity model-view matrix.
    const std::uint32_t depth = memory.read(r + kStackDepth, 4);
    const std::uint32_t top = r + kStack + 64 * depth;
    // The push copies the old top up one slot and raises the depth, then the new top is
    // overwritten. With identity there, the result is just the scaled projection.
    write_matrix(memory, top + 64, read_matrix(memory, top));
    memory.write(r + kStackDepth, 4, depth + 1);
    write_matrix(memory, top + 64, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    memory.write(r + kViewChanged, 1, 1);

    update_view(memory, r);
    update_viewport(memory, v);

    SubtitleTransform result;
    // Takes the matrix with the output scale divided out, the one that belongs with the viewport
    // scales read next.
    result.matrix = read_matrix(memory, r + kScaledResult);
    result.x_scale = rf(memory, v + kXScale);
    result.y_scale = rf(memory, v + kYScale);
    result.x_offset = rf(memory, v + kXOffset);
    result.y_offset = rf(memory, v + kYOffset);
    return result;
}

const SubtitleTransform& subtitle_transform() {
    // Concurrent first callers wait for a single initialisation, and later calls return a
    // reference to the same object without running the renderer again.
    static const SubtitleTransform transform = compute_subtitle_transform();
    return transform;
}

}  // namespace tovik::render
