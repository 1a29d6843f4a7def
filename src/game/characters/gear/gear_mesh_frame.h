#pragma once
// The gear frame over the renderer's mesh: the gear drawing's reads and
// small writes (vertex positions and colours, the last part entry's flag
// byte) are done here on the mesh's own fields; the appends of a part and
// the pass's switches are the skinning pass's, handed in as its services.
// `Mesh` has `vertices` (x, y, z, r, g, b, a), `surfaces` and
// `part_entries` (vertex_lighting_only).

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "gun_model_draw.h"
#include "host_slot.h"

namespace tovik {

template <class Mesh>
struct GearMeshServices {
    std::function<bool()> worker_threads;
    std::function<bool()> gpu_skinning;
    // Appends one part skinned into the geometry, keeping the contents.
    std::function<void(Mesh&, const SkinnedPart&, std::uint32_t texture_id, bool textured)>
        append_part;
    // Appends a replacement part on the GPU or skinned on the processor,
    // counting it on the GPU or the CPU.
    std::function<void(Mesh&, const SkinnedPart&, const std::shared_ptr<const GunReplacementPart>&,
                       const GunPalette&, bool gpu, std::uint32_t texture_id, bool textured)>
        append_replacement;
};

// A count of the mesh's vertices or surfaces as the gear records keep it.
std::uint32_t gear_mesh_count(std::size_t count, const char* what);

template <class Mesh>
class GearMeshFrame final : public GearFrame {
public:
    GearMeshFrame(Mesh& mesh, GearMeshServices<Mesh> services)
        : mesh_(mesh), services_(std::move(services)) {}

    std::uint32_t vertex_count() const override {
        return gear_mesh_count(mesh_.vertices.size(), "vertices");
    }
    std::uint32_t surface_count() const override {
        return gear_mesh_count(mesh_.surfaces.size(), "surfaces");
    }
    std::array<float, 3> vertex_position(std::uint32_t vertex) const override {
        const auto& v = mesh_.vertices.at(vertex);
        return {v.x, v.y, v.z};
    }
    void set_vertex_colour(std::uint32_t vertex, const std::array<float, 4>& colour) override {
        auto& v = mesh_.vertices.at(vertex);
        v.r = colour[0];
        v.g = colour[1];
        v.b = colour[2];
        v.a = colour[3];
    }
    void set_last_part_flag(std::uint8_t value) override {
        if (mesh_.part_entries.empty()) {
            throw std::runtime_error("Weapon model drawing: a flare part added no part entry.");
        }
        mesh_.part_entries.back().vertex_lighting_only = value;
    }
    bool worker_threads() const override {
        return host_slot(services_.worker_threads, "Weapon model drawing", "worker pool")();
    }
    bool gpu_skinning() const override {
        return host_slot(services_.gpu_skinning, "Weapon model drawing", "GPU skinning")();
    }
    void append_part(const SkinnedPart& geometry, std::uint32_t texture_id,
                     bool textured) override {
        host_slot(services_.append_part, "Weapon model drawing", "part append")(
            mesh_, geometry, texture_id, textured);
    }
    void append_replacement(const SkinnedPart& geometry,
                            const std::shared_ptr<const GunReplacementPart>& part,
                            const GunPalette& palette, bool gpu, std::uint32_t texture_id,
                            bool textured) override {
        host_slot(services_.append_replacement, "Weapon model drawing", "replacement append")(
            mesh_, geometry, part, palette, gpu, texture_id, textured);
    }

private:
    Mesh& mesh_;
    GearMeshServices<Mesh> services_;
};

}  // namespace tovik
