#pragma once
// What the scene drawing tests and benchmarks on a real device share: a
// swap chain whose back buffer is a plain device texture (square unless
// asked otherwise), a quad builder and a camera looking straight down -z
// with a 90-degree view.

#include <array>
#include <cstdint>
#include <memory>

#include "gfx_device.h"
#include "scene_mesh.h"
#include "scene_renderer.h"

namespace tovik::test {

class TargetSwapChain final : public gfx::SwapChain {
public:
    TargetSwapChain(std::shared_ptr<gfx::Device> device, std::uint32_t side,
                    std::uint8_t format = gfx::format_bgra8)
        : TargetSwapChain(std::move(device), side, side, format) {}
    // A window of another shape.
    TargetSwapChain(std::shared_ptr<gfx::Device> device, std::uint32_t width, std::uint32_t height,
                    std::uint8_t format)
        : device_(std::move(device)), width_(width), height_(height), format_(format) {}
    void size(std::uint32_t& width, std::uint32_t& height, const char*) override {
        width = width_;
        height = height_;
    }
    std::shared_ptr<gfx::Texture> back_buffer(bool, const char*, const char*) override {
        if (!buffer) {
            gfx::TextureDesc desc;
            desc.width = width_;
            desc.height = height_;
            desc.format = format_;
            desc.bind = gfx::bind_render_target | gfx::bind_sampled;
            buffer = device_->create_texture(desc, nullptr, {"Test back buffer"});
        }
        return buffer;
    }
    void resize(std::uint32_t, std::uint32_t, const char*) override { buffer.reset(); }
    std::uint8_t present(std::uint32_t, const char*) override { return gfx::present_shown; }

    std::shared_ptr<gfx::Texture> buffer;

private:
    std::shared_ptr<gfx::Device> device_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint8_t format_;
};

// Appends a quad (normal +z) as one surface of `material`.
inline void add_quad(Mesh& mesh, std::uint32_t material, float x0, float x1, float y0, float y1,
                     float z, const std::array<float, 4>& colour) {
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    const auto first = static_cast<std::uint32_t>(mesh.indices.size());
    for (int k = 0; k < 4; ++k) {
        MeshVertex v;
        v.x = (k & 1) ? x1 : x0;
        v.y = (k >> 1) ? y1 : y0;
        v.z = z;
        v.nz = 1.0f;
        v.r = colour[0];
        v.g = colour[1];
        v.b = colour[2];
        v.a = colour[3];
        mesh.vertices.push_back(v);
    }
    for (std::uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) mesh.indices.push_back(base + i);
    mesh.surfaces.push_back({material, first, 6, 0});
}

// At the origin, looking down -z with y up; a square frame sees x and y in
// [-d, d] at depth d.
inline PreviewCamera straight_ahead_camera() {
    PreviewCamera camera;
    camera.explicit_camera = true;
    camera.eye = {0, 0, 0};
    camera.forward = {0, 0, -1};
    camera.up = {0, 1, 0};
    camera.half_fov = 0.7853982f;
    camera.near_plane = 0.5f;
    camera.far_plane = 10.0f;
    return camera;
}

}  // namespace tovik::test
