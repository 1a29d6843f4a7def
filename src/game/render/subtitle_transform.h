#pragma once
// The view arithmetic that places movie subtitles: an orthographic viewport
// of the console's 640 x 448 frame composed with the renderer's screen
// scaling, and the viewport transform into the rasterizer's 1/16-pixel
// coordinates. Instead of restating those numbers, the transform is computed
// once per process by running the renderer initialisation and the view
// routines below on a scratch console image (the renderer mirror), with
// InitHost answering the console services they call. Every product, sum and
// quotient follows the console's float rules.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "level_load_host.h"

namespace tovik {
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::render {

using Matrix4 = std::array<float, 16>;  // column-major: element 12 is the x translation
using Vector4 = std::array<float, 4>;

// The 80 bytes the subtitle drawing needs: the view matrix, then the
// viewport's scales and offsets in 1/16-pixel units.
struct SubtitleTransform {
    Matrix4 matrix{};
    float x_scale = 0;
    float y_scale = 0;
    float x_offset = 0;
    float y_offset = 0;
};
static_assert(sizeof(SubtitleTransform) == 80);

// The transform, computed at the first call (thread-safe) and kept; a failed
// computation throws and is tried again at the next call.
const SubtitleTransform& subtitle_transform();
// The computation itself, on a fresh console image each time.
SubtitleTransform compute_subtitle_transform();

// "movie subtitles " + routine as eight hexadecimal digits + ": " + text.
[[noreturn]] void throw_subtitle_error(std::uint32_t routine, std::string_view text);

// Float to word as the console converts: saturating, truncating; a NaN is
// "cvt.w.s of NaN" naming `routine`.
std::int32_t movie_cvt_w_s(float value, std::uint32_t routine);

// M applied to v, with the first product and every partial sum flushed.
Vector4 transform(const Matrix4& m, const Vector4& v);

Matrix4 read_matrix(LevelLoadMemory& memory, std::uint32_t address);
void write_matrix(LevelLoadMemory& memory, std::uint32_t address, const Matrix4& m);

// The renderer's view update (renderer at `renderer`) and the viewport update
// of the record at `viewport`; both read the renderer object at 005381f0.
void update_view(LevelLoadMemory& memory, std::uint32_t renderer);
void update_viewport(LevelLoadMemory& memory, std::uint32_t viewport);
void orthographic_projection(LevelLoadMemory& memory, std::uint32_t viewport);
void perspective_projection(LevelLoadMemory& memory, std::uint32_t viewport);

// The console services the renderer mirror reaches: allocations from
// 0c000000 in steps rounded up to 256 bytes, and the few display services
// the initialisation calls; anything else is an error of 00412600.
class InitHost : public LevelLoadHost {
public:
    std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                       std::span<const std::uint32_t> args) override;
    std::uint32_t next_free() const { return next_free_; }

private:
    std::uint32_t next_free_ = 0x0C000000;
};

}  // namespace tovik::render
