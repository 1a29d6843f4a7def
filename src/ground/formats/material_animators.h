#pragma once
// Animated WXM materials: UV scrolls (material flag 0x02) and texture frame
// sequences (flag 0x04), stepped once per frame by the level, and the table of
// surfaces that share another object's packets so one animator drives every
// copy of a placed model.
//
// The animators never draw. A UV scroll writes offsets into its mesh's two
// surface packets; a texture-frame animator writes the current frame into the
// level's texman table. All of their arithmetic follows the console's
// single-precision rules: denormal results flush to a signed zero and a
// division by zero saturates to the largest finite float.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "console_divide.h"
#include "console_float.h"
#include "wxm_model.h"

namespace tovik {

// The console's multiply under the name the animators use (the divide is
// console_divide.h's).
inline float console_multiply(float a, float b) {
    return mul_flush_denormal(a, b);
}

// Two per mesh (halves 0 and 1), read by the renderer.
struct SurfacePacket {
    std::uint32_t flags = 0;  // the mesh's material flags
    float u_offset = 0;
    float v_offset = 0;
    float extra0 = 0;  // zeroed by every UV scroll step
    float extra1 = 0;
    bool operator==(const SurfacePacket&) const = default;
};

// One per texture of the level.
struct TexmanEntry {
    std::uint32_t current_frame = 0;
    std::uint16_t frame_count = 0;
    // Both set when the entry is made, both cleared whenever an animator
    // changes the frame.
    std::uint8_t flag_a = 1;
    std::uint8_t flag_b = 1;
    bool operator==(const TexmanEntry&) const = default;
};

// Returns a signed 32-bit random number; may be empty when no mode-5
// animator needs it.
using MaterialRandomSource = std::function<std::int32_t()>;

class MaterialAnimator {
public:
    virtual ~MaterialAnimator() = default;
    virtual void update(float elapsed) = 0;
    virtual void reset() = 0;
};

class UvScrollAnimator final : public MaterialAnimator {
public:
    UvScrollAnimator(std::uint16_t texture, SurfacePacket* half0, SurfacePacket* half1,
                     float u_rate_value, float v_rate_value);
    void update(float elapsed) override;
    void reset() override;

    std::uint16_t texture_index() const { return texture_; }

    // Offset per unit of elapsed time; other systems may retune them at any
    // time (a tread driven at its vehicle's speed).
    float u_rate = 0;
    float v_rate = 0;

private:
    std::uint16_t texture_ = 0;
    SurfacePacket* halves_[2] = {nullptr, nullptr};
};

class TextureFrameAnimator final : public MaterialAnimator {
public:
    // Reads the texman entry of `texture` for its frame count; raises when
    // the index lies outside the table.
    TextureFrameAnimator(std::int16_t texture, std::vector<TexmanEntry>* texman,
                         MaterialRandomSource random, std::uint32_t mode, float frame_rate);
    void update(float elapsed) override;
    void reset() override;

    std::int16_t texture_index() const { return texture_; }
    std::uint32_t frame_count() const { return frame_count_; }
    std::int32_t first_frame() const { return first_; }
    std::int32_t last_frame() const { return last_; }
    std::uint32_t mode() const { return mode_; }
    float period() const { return period_; }
    std::int32_t current_frame() const { return current_; }
    std::int32_t step() const { return step_; }
    float timer() const { return timer_; }

private:
    TexmanEntry& entry() const;
    void advance();

    std::int16_t texture_ = 0;
    std::vector<TexmanEntry>* texman_ = nullptr;
    MaterialRandomSource random_;
    std::uint32_t frame_count_ = 0;
    std::int32_t first_ = 0;
    std::int32_t last_ = 0;
    std::uint32_t mode_ = 0;
    float period_ = 0;
    std::int32_t current_ = 0;
    std::int32_t step_ = 0;
    float timer_ = 0;
};

// The level's animators, stepped from the last registered to the first.
struct MaterialAnimationList {
    std::vector<std::unique_ptr<MaterialAnimator>> entries;  // entries may be empty
    bool reset_pending = false;

    MaterialAnimator* add(std::unique_ptr<MaterialAnimator> animator);
    std::uint64_t count() const;
    void update(float elapsed);
    void request_reset() { reset_pending = true; }
};

MaterialAnimator& material_animator_at(MaterialAnimationList& list, std::uint64_t index);

// 1 for a UV scroll (0x02), else 2 for texture frames (0x04), else 0.
int material_animation_kind(std::uint32_t flags);

// Builds the animators of meshes [first_mesh, first_mesh + mesh_count) into
// `list` and stamps every mesh's packets with its material flags. `packets`
// holds two entries per mesh of the whole model. Returns the number of
// animators made; a failure keeps those registered before it.
std::uint64_t build_material_animators(const WxmModel& model, std::uint64_t first_mesh,
                                       std::uint64_t mesh_count,
                                       std::vector<SurfacePacket>& packets,
                                       MaterialAnimationList& list,
                                       std::vector<TexmanEntry>& texman,
                                       const MaterialRandomSource& random);

// ---- Shared surface packets --------------------------------------------------

// Entry s names the mesh whose packets mesh s draws with.
std::vector<std::uint64_t> identity_surface_sources(std::uint64_t mesh_count);

// Points meshes [target_first, target_first + count) at the sources of the
// template meshes [template_first, ...), which must lie wholly before the
// target and match it material by material. Nothing changes on a failure.
void build_shared_wxm_packets(const WxmModel& scene, std::uint64_t target_first,
                              std::uint64_t template_first, std::uint64_t count,
                              std::vector<std::uint64_t>& sources);

struct SurfaceUvOffset {
    float u = 0;
    float v = 0;
    bool operator==(const SurfaceUvOffset&) const = default;
};

// The offsets shader-13 surfaces take from their source's scrolling packet.
std::vector<SurfaceUvOffset> shared_uv_offsets(const WxmModel& scene,
                                               const std::vector<SurfacePacket>& packets,
                                               const std::vector<std::uint64_t>& sources);

}  // namespace tovik
