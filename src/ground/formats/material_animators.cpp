/*
 * Moves scrolling texture offsets and flipbook texture frames forward in time, and lets meshes
 * with matching materials reuse one mesh's offsets. build_material_animators() turns material
 * flags into animators owned by a MaterialAnimationList, whose update() then steps them. The
 * animators write through raw pointers into the packet vector and the texman table, so both must
 * outlive the list and the packet vector must not reallocate. On the reading side, a source table
 * maps a mesh to the mesh whose packets it uses. It starts as the identity, is redirected by
 * build_shared_wxm_packets(), and is followed by shared_uv_offsets() to collect the offsets after
 * an update.
 */
#include "material_animators.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovik {

namespace {

// Checks the material index but not the mesh index; callers must have validated the mesh range
// first.
const WxmMaterial& mesh_material(const WxmModel& model, std::uint64_t mesh) {
    const std::uint32_t material = model.meshes[mesh].material;
    if (material >= model.materials.size()) throw std::out_of_range("invalid vector subscript");
    return model.materials[material];
}

TexmanEntry& texman_entry(std::vector<TexmanEntry>& texman, std::int16_t texture) {
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (texture < 0 || static_cast<std::uint64_t>(texture) >= texman.size()) {
        throw std::out_of_range("material animator 003d1b14: texture index " +
                                std::to_string(texture) + " outside the texman table");
    }
    return texman[static_cast<std::uint64_t>(texture)];
}

// Wraps an offset back by one unit at most: the console subtracts or adds 1
// once per step, whatever the overshoot.
float wrap_offset(float value) {
    // 1.25 becomes 0.25, but 2.5 becomes 1.5 and stays outside the range until later steps bring
    // it back. Exactly 1 or -1 is left alone.
    if (value > 1.0f) value = sub_flush_denormal(value, 1.0f);
    if (value < -1.0f) value = add_flush_denormal(value, 1.0f);
    return value;
}

}  // namespace

// ---- UV scroll ------------------------------------------------------------------

UvScrollAnimator::UvScrollAnimator(std::uint16_t texture, SurfacePacket* half0,
                                   SurfacePacket* half1, float u_rate_value, float v_rate_value)
    : u_rate(u_rate_value), v_rate(v_rate_value), texture_(texture), halves_{half0, half1} {}

// Both halves receive the same increments, which keeps them equal once they start equal;
// shared_uv_offsets() relies on this when it reads the first half alone.
void UvScrollAnimator::update(float elapsed) {
    const float du = console_multiply(elapsed, u_rate);
    const float dv = console_multiply(elapsed, v_rate);
    for (SurfacePacket* half : halves_) {
        half->u_offset = add_flush_denormal(half->u_offset, du);
        half->v_offset = add_flush_denormal(half->v_offset, dv);
        half->extra0 = 0;
        half->extra1 = 0;
    }
    for (SurfacePacket* half : halves_) {
        half->u_offset = wrap_offset(half->u_offset);
        half->v_offset = wrap_offset(half->v_offset);
    }
}

void UvScrollAnimator::reset() {
    for (SurfacePacket* half : halves_) {
        half->u_offset = 0;
        half->v_offset = 0;
    }
}

// ---- Texture frames ---------------------------------------------------------------

TextureFrameAnimator::TextureFrameAnimator(std::int16_t texture, std::vector<TexmanEntry>* texman,
                                           MaterialRandomSource random, std::uint32_t mode,
                                           float frame_rate)
    : texture_(texture), texman_(texman), random_(std::move(random)), mode_(mode) {
    period_ = console_divide(1.0f, frame_rate);
    // Taken once at construction, where entry() also throws for a texture index outside the table.
    // update() checks against the entry's own count again.
    frame_count_ = entry().frame_count;
    first_ = 0;
    last_ = static_cast<std::int32_t>(frame_count_) - 1;
    // Modes 1 and 3 start on the last frame and count down, modes 0, 2 and 4 start at 0 and count
    // up. Higher modes get step 0, so mode 5 picks its frames in advance() and anything above it
    // stays on frame 0.
    const bool backwards = mode_ == 1 || mode_ == 3;
    current_ = backwards ? last_ : first_;
    step_ = mode_ <= 4 ? (backwards ? -1 : 1) : 0;
    timer_ = 0;
}

TexmanEntry& TextureFrameAnimator::entry() const {
    return texman_entry(*texman_, texture_);
}

void TextureFrameAnimator::advance() {
    // Computed wide so that no step can overflow; the rules below bring the
    // frame back into the 32-bit range.
    std::int64_t next = static_cast<std::int64_t>(current_) + step_;
    // With 4 frames, mode 0 shows 0 1 2 3 and holds, mode 1 is its mirror image, mode 2 goes from
    // 3 back to 0, and mode 3 from 0 back to 3. Mode 4 goes back and forth and shows each end for
    // two periods: 0 1 2 3 3 2 1 0 0 1.
    switch (mode_) {
        case 0:
            if (next > last_) {
                next = last_;
                // Step 0 makes the end permanent: later calls compute the same frame again.
                step_ = 0;
            }
            break;
        case 1:
            if (next < first_) {
                next = first_;
                step_ = 0;
            }
            break;
        case 2:
            if (next > last_) next = first_;
            break;
        case 3:
            if (next < first_) next = last_;
            break;
        case 4:
            if (next > last_ || next < first_) {
                next = current_;
                step_ = -step_;
            }
            break;
        case 5: {
            if (!random_)
                throw std::logic_error("material animator 003d1a98: rand 00127dd0 not hosted");
            // Scales a draw to a fraction and then to a frame, cut toward zero: 0.7 of 4 frames is
            // 2.8, so frame 2. A draw of 2147483647 rounds up to 2147483648 as a float and yields
            // frame 4, which update() does not store.
            const float f = console_divide(static_cast<float>(random_()), 2147483648.0f);
            const float g = console_multiply(static_cast<float>(frame_count_), f);
            if (std::isnan(g))
                throw std::runtime_error("material animator 003d1aec: cvt.w.s of NaN");
            // Converting an out-of-range float to an integer is undefined in C++, so such values
            // saturate here. As a float the bound is 2147483648, the first value that no longer
            // fits.
            if (g >= 2147483647.0f) {
                next = 2147483647;
            } else if (g <= -2147483648.0f) {
                next = -2147483647 - 1;
            } else {
                next = static_cast<std::int32_t>(g);
            }
            break;
        }
        default:
            break;
    }
    current_ = static_cast<std::int32_t>(next);
}

void TextureFrameAnimator::update(float elapsed) {
    timer_ = add_flush_denormal(timer_, elapsed);
    // Advances one frame at most per call and keeps the excess. With a period of 0.5, an elapsed
    // time of 1.2 leaves 0.7 on the timer, so the next call advances again even if no time has
    // passed.
    if (timer_ > period_) {
        timer_ = sub_flush_denormal(timer_, period_);
        advance();
    }
    TexmanEntry& target = entry();
    // A negative frame becomes a large unsigned number and fails the range test below. The entry
    // and its two flags are touched only when the frame really changes.
    const auto frame = static_cast<std::uint32_t>(current_);
    if (frame != target.current_frame && frame < target.frame_count) {
        target.flag_a = 0;
        target.flag_b = 0;
        target.current_frame = frame;
    }
}

// Frame and step are kept, so a mode 0 or 1 animation that has reached its end stays there.
void TextureFrameAnimator::reset() {
    timer_ = 0;
}

// ---- The list -----------------------------------------------------------------------

MaterialAnimator* MaterialAnimationList::add(std::unique_ptr<MaterialAnimator> animator) {
    if (!animator) throw std::invalid_argument("material animation list 003d2790: null animator");
    // The list owns the animator through a unique_ptr, so the returned pointer stays valid while
    // the list grows.
    entries.push_back(std::move(animator));
    return entries.back().get();
}

std::uint64_t MaterialAnimationList::count() const {
    std::uint64_t n = 0;
    for (const auto& entry : entries) n += entry != nullptr;
    return n;
}

void MaterialAnimationList::update(float elapsed) {
    // Resets run before the first update of the same call, so a scroll restarts from 0 and already
    // includes this step's movement.
    if (reset_pending) {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (*it) (*it)->reset();
        }
        reset_pending = false;
    }
    // Runs from the newest entry to the oldest: where two animators drive the same texman entry,
    // the older one has the last word.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (*it) (*it)->update(elapsed);
    }
}

MaterialAnimator& material_animator_at(MaterialAnimationList& list, std::uint64_t index) {
    // The index counts slots, including empty ones, so it can be valid even when it is not below
    // count().
    if (index >= list.entries.size() || !list.entries[index]) {
        throw std::out_of_range("material animation list 003d2630: registration is absent");
    }
    return *list.entries[index];
}

int material_animation_kind(std::uint32_t flags) {
    // Scrolling wins when both bits are set: flags 0x06 give kind 1.
    if (flags & 0x02u) return 1;
    if (flags & 0x04u) return 2;
    return 0;
}

std::uint64_t build_material_animators(const WxmModel& model, std::uint64_t first_mesh,
                                       std::uint64_t mesh_count,
                                       std::vector<SurfacePacket>& packets,
                                       MaterialAnimationList& list,
                                       std::vector<TexmanEntry>& texman,
                                       const MaterialRandomSource& random) {
    const std::uint64_t meshes = model.meshes.size();
    // Subtracting after the first test avoids the overflow that first_mesh + mesh_count could
    // cause. With 10 meshes, first 8 and count 3, 3 > 2 throws. The packets come in pairs, 2m and
    // 2m + 1 for mesh m.
    if (first_mesh > meshes || mesh_count > meshes - first_mesh || packets.size() != 2 * meshes) {
        throw std::out_of_range("material animators 00376ad0: mesh record range or packet halves");
    }
    std::uint64_t built = 0;
    for (std::uint64_t m = first_mesh; m < first_mesh + mesh_count; ++m) {
        const WxmMaterial& material = mesh_material(model, m);
        const int kind = material_animation_kind(material.flags);
        // Throwing here leaves the animators of earlier meshes in the list.
        if (kind != 0 && material.passes.size() != 1) {
            throw std::runtime_error(
                "material animators 00376e38: animated multi-pass material (flags on every strip)");
        }
        SurfacePacket& half0 = packets[2 * m];
        SurfacePacket& half1 = packets[2 * m + 1];
        if (kind == 1) {
            half0.u_offset = half0.v_offset = 0;
            half1.u_offset = half1.v_offset = 0;
            // The animation words hold raw bits: both are float rates for a scroll.
            list.add(std::make_unique<UvScrollAnimator>(
                static_cast<std::uint16_t>(material.texture), &half0, &half1,
                std::bit_cast<float>(material.animation[0]),
                std::bit_cast<float>(material.animation[1])));
            ++built;
        } else if (kind == 2) {
            // Here word 0 is used as the integer mode, and only word 1 is reinterpreted as a
            // float, the frame rate.
            list.add(std::make_unique<TextureFrameAnimator>(
                static_cast<std::int16_t>(material.texture), &texman, random, material.animation[0],
                std::bit_cast<float>(material.animation[1])));
            ++built;
        }
        // Copied for unanimated meshes too, because shared_uv_offsets() decides by the packet's
        // flags.
        half0.flags = material.flags;
        half1.flags = material.flags;
    }
    return built;
}

// ---- Shared surface packets ---------------------------------------------------------

std::vector<std::uint64_t> identity_surface_sources(std::uint64_t mesh_count) {
    std::vector<std::uint64_t> sources(mesh_count);
    for (std::uint64_t s = 0; s < mesh_count; ++s) sources[s] = s;
    return sources;
}

void build_shared_wxm_packets(const WxmModel& scene, std::uint64_t target_first,
                              std::uint64_t template_first, std::uint64_t count,
                              std::vector<std::uint64_t>& sources) {
    const std::uint64_t meshes = scene.meshes.size();
    // The last two tests force the template range to end at or before the target range: target 6,
    // template 2 and count 5 fail because 5 > 4.
    if (sources.size() != meshes || target_first > meshes || count > meshes - target_first ||
        template_first > target_first || count > target_first - template_first) {
        throw std::out_of_range("shared WXM packets: invalid or overlapping model surface range");
    }
    // Every mesh is checked before the table changes, so a mismatch leaves it
    // as it was.
    for (std::uint64_t i = 0; i < count; ++i) {
        const WxmMaterial& target = mesh_material(scene, target_first + i);
        const WxmMaterial& source = mesh_material(scene, template_first + i);
        // A template's source must lie below the target range, so no target ends up pointing at a
        // mesh this call redirects.
        if (sources[template_first + i] >= target_first || target.texture != source.texture ||
            target.flags != source.flags || target.shader != source.shader ||
            target.animation != source.animation || target.passes.size() != source.passes.size()) {
            throw std::runtime_error(
                "shared WXM packets: template material/texture binding differs");
        }
        for (std::size_t p = 0; p < target.passes.size(); ++p) {
            if (target.passes[p].texture != source.passes[p].texture ||
                target.passes[p].kind != source.passes[p].kind) {
                throw std::runtime_error("shared WXM packets: template material pass differs");
            }
        }
    }
    for (std::uint64_t k = 0; k < count; ++k) {
        // Copies the template's source rather than its index, which keeps chains flat: if mesh 2
        // already uses 0, a mesh modelled on 2 gets 0 as well, and one lookup is enough.
        sources[target_first + k] = sources[template_first + k];
    }
}

std::vector<SurfaceUvOffset> shared_uv_offsets(const WxmModel& scene,
                                               const std::vector<SurfacePacket>& packets,
                                               const std::vector<std::uint64_t>& sources) {
    const std::uint64_t meshes = scene.meshes.size();
    if (sources.size() != meshes || packets.size() != 2 * meshes) {
        throw std::out_of_range(
            "shared WXM packets: packet/source table size differs from the scene");
    }
    std::vector<SurfaceUvOffset> offsets(meshes);
    for (std::uint64_t s = 0; s < meshes; ++s) {
        const std::uint64_t r = sources[s];
        if (r >= meshes)
            throw std::out_of_range("shared WXM packets: source surface outside the scene");
        const SurfacePacket& packet = packets[2 * r];
        // The shader comes from the mesh itself, the flags from its source's packet. Flags 0x02
        // pass, 0x03 do not; meshes that fail keep the default offset.
        if (mesh_material(scene, s).shader == 13 && (packet.flags & 0x02u) != 0 &&
            (packet.flags & 0x01u) == 0) {
            offsets[s] = {packet.u_offset, packet.v_offset};
        }
    }
    return offsets;
}

}  // namespace tovik
