#pragma once
// The draw tests' fixture: an 8 x 8 target on a real device, a 2 x 2 point-
// sampled texture, and draws of one program over the whole target.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "command_recording.h"
#include "vulkan_resources.h"
#include "vulkan_test_support.h"

namespace tovik::gfx::vulkan::draw_fixture {

using testing_support::VulkanDeviceTest;

constexpr std::uint32_t side = 8;

struct Rgba {
    std::uint8_t r, g, b, a;
};

// Makes `target` (layer 0) the only colour target, without depth.
inline void record_single_target(CommandList& list, Texture& target) {
    Texture* targets[] = {&target};
    const std::uint32_t layers[] = {0};
    record_set_targets(list, targets, layers, nullptr);
}

// Two clockwise triangles over the whole target; uv (0, 0) at the top left.
template <class Vertex, class Make>
std::vector<Vertex> full_screen(Make make) {
    const float corners[6][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0},
                                 {-1, -1, 0, 1}, {1, 1, 1, 0},  {1, -1, 1, 1}};
    std::vector<Vertex> out;
    for (const auto& c : corners) out.push_back(make(c[0], c[1], c[2], c[3]));
    return out;
}

struct ParticleVertex {
    float x, y, z, u, v;
    float colour[4];
};

// A 2 x 2 RGBA8 texture, sampled with point filtering so that each quarter
// of the target shows one texel.
class DrawTest : public VulkanDeviceTest {
protected:
    void SetUp() override {
        VulkanDeviceTest::SetUp();
        if (IsSkipped()) return;
        TextureDesc desc;
        desc.width = side;
        desc.height = side;
        desc.bind = bind_render_target | bind_sampled;
        target = device->create_texture(desc, nullptr, {"Draw target"});
        sampler = device->create_sampler_state({filter_point, true, 0.0f, false}, "Point");
    }

    std::shared_ptr<Texture> texture_of(const std::array<Rgba, 4>& texels) {
        TextureDesc desc;
        desc.width = 2;
        desc.height = 2;
        desc.bind = bind_sampled;
        const SubresourceData data{texels.data(), 8};
        return device->create_texture(desc, &data, {"Draw texture"});
    }

    std::shared_ptr<Buffer> vertices_of(const void* data, std::size_t size) {
        return device->create_buffer({size, usage_immutable, bind_vertex}, data, "Vertices");
    }

    // Two triangles over the whole target in white, for program 7.
    std::shared_ptr<Buffer> white_particle_quad() {
        const auto v = full_screen<ParticleVertex>([](float x, float y, float u, float w) {
            return ParticleVertex{x, y, 0.0f, u, w, {1, 1, 1, 1}};
        });
        return vertices_of(v.data(), v.size() * sizeof(ParticleVertex));
    }

    // Clears the target, selects the program and draws `count` vertices.
    void draw(std::uint8_t program, Buffer& vertices, std::uint32_t stride, std::uint32_t count,
              Texture* texture, Rgba clear = {0, 0, 255, 255}) {
        device->prepare(program);
        CommandList list;
        record_single_target(list, *target);
        record_clear_color(list, *target,  0,
                           {clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f});
        record_set_viewport(list, 0.0f, 0.0f, float(side), float(side));
        record_set_program(list, program);
        Texture* textures[] = {texture};
        record_set_textures(list, 0, textures);
        record_set_sampler(list, 0, sampler.get());
        record_set_vertex_buffer(list, &vertices, stride);
        record_draw(list, count);
        device->execute(list);
    }

    // The pixels of the target, row by row.
    std::vector<Rgba> pixels() {
        const std::vector<std::uint8_t> bytes = read_subresource(*target, 0);
        std::vector<Rgba> out(side * side);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }

    // The texel a pixel of the target shows: quarter (x / 4, y / 4), with
    // texel row 0 at the top.
    static std::size_t texel_at(std::uint32_t x, std::uint32_t y) { return (y / 4) * 2 + x / 4; }

    std::shared_ptr<Texture> target;
    std::shared_ptr<SamplerState> sampler;
};

inline const std::array<Rgba, 4> texels{{{12, 200, 36, 255}, {255, 0, 99, 2}, {1, 3, 5, 1}, {100, 150, 201, 0}}};

}  // namespace tovik::gfx::vulkan::draw_fixture
