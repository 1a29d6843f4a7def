#pragma once
// Splashes and ripple trails of actors in water. The actor's water-support
// routine asks the set to start, move and stop an effect for it; the set keeps
// at most 20 records, reads actors through WaterEffectActorHost and reports to
// WaterEffectSink, so an actor that lives alone and the actors of a level run
// the same code. The play session advances the set once a frame and draws its
// records with the grids and sine table prepared here.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "actor_world_random.h"
#include "console_int_float.h"

namespace tovik {

using WaterVector = std::array<float, 4>;
using WaterMatrix = std::array<WaterVector, 4>;  // rows

// next_random through the truncating conversion, over 2^31: [0, 1).
float random_unit(std::uint64_t& state);

// Rows (cos, sin, 0, 0), (-sin, cos, 0, 0), (0, 0, 1, 0), (0, 0, 0, 0).
WaterMatrix vertical_rotation(float angle);

struct WaterRipple {
    WaterVector point{};
    std::array<WaterVector, 4> corners{};
    float life = 1.2f;
    float sinking = 0.0f;
    std::int32_t frame = 0;
    std::int32_t variant = 0;  // 0, 2 or 3
};

struct WaterEffectRecord {
    std::uint32_t owner = 0;
    std::int32_t owner_generation = -2;  // -1 when ownerless
    float radius = 0.0f;
    WaterVector position{};
    WaterVector movement{};  // x and y, then zeros
    float surface = 0.0f;    // water surface + 0.2
    float splash_timer = 0.0f;
    WaterVector splash_centre{};
    float splash_start_radius = 0.0f;
    float splash_growth = 0.0f;
    std::int32_t splash_id = 0;
    float ripple_clock = 0.0375f;
    std::deque<WaterRipple> ripples;  // newest first, at most 32
    float ripple_start_radius = 0.0f;
    float ripple_growth = 0.0f;
    float ripple_height = 0.0f;
    std::int32_t ripple_id = 0;
    std::uint16_t ripple_frames = 0;
};

struct WaterEffectRequest {
    static constexpr std::uint8_t kStart = 0;
    static constexpr std::uint8_t kStop = 1;
    std::uint8_t kind = kStart;
    std::uint64_t slot = 0;
    std::uint32_t key = 0;
    WaterVector position{};  // zero in a stop request
    std::uint32_t trailing = 0;
    bool operator==(const WaterEffectRequest&) const = default;
};

struct WaterEffectStyle {
    std::int32_t splash_id = 40;
    std::int32_t ripple_id = 39;
    std::uint8_t ripple_frames = 1;
};

struct WaterActorBounds {
    WaterVector min{};
    WaterVector max{};
    std::uint8_t present = 0;
};

// The box both actor hosts answer for every actor.
inline constexpr WaterActorBounds kWaterActorBox{{-1, -1, 0, 1}, {1, 1, 6, 1}, 1};

inline constexpr std::int32_t kSplashSmall = 18;  // radius below 2
inline constexpr std::int32_t kSplashLarge = 17;

class WaterEffectActorHost {
public:
    virtual ~WaterEffectActorHost() = default;
    // Absent for a key that names no live actor.
    virtual std::optional<std::int32_t> generation(std::uint32_t key) const = 0;
    virtual bool may_ripple(std::uint32_t key) const = 0;
    virtual WaterActorBounds bounds(std::uint32_t key) const = 0;
    // Effects start only for state 2.
    virtual std::uint8_t water_state(std::uint32_t key) const = 0;
    virtual WaterVector position(std::uint32_t key) const = 0;
    virtual WaterVector ripple_position(std::uint32_t key) const = 0;
};

class WaterEffectSink {
public:
    virtual ~WaterEffectSink() = default;
    virtual WaterEffectStyle style() const = 0;
    virtual void deliver(const WaterEffectRequest& request) = 0;
    virtual void splash(std::int32_t kind, const WaterVector& point,
                        const WaterVector& owner_position) = 0;
};

// The actors of an actor that lives alone: every key is that actor, read
// through the held working position.
class SoloWaterActors final : public WaterEffectActorHost {
public:
    explicit SoloWaterActors(const WaterVector* working_position);
    std::optional<std::int32_t> generation(std::uint32_t key) const override;
    bool may_ripple(std::uint32_t key) const override;
    WaterActorBounds bounds(std::uint32_t key) const override;
    std::uint8_t water_state(std::uint32_t key) const override;
    WaterVector position(std::uint32_t key) const override;
    WaterVector ripple_position(std::uint32_t key) const override;

private:
    const WaterVector* working_position_;
};

// The sink of an actor that lives alone: the built-in style, nothing drawn.
class SoloWaterSink final : public WaterEffectSink {
public:
    WaterEffectStyle style() const override { return {}; }
    void deliver(const WaterEffectRequest&) override {}
    void splash(std::int32_t, const WaterVector&, const WaterVector&) override {}
};

class WaterEffectSet {
public:
    static constexpr std::size_t kSlots = 20;
    static constexpr std::int32_t kMaxActive = 8;
    static constexpr std::size_t kMaxRipples = 32;

    // Built by make_water_effect_set.
    explicit WaterEffectSet(std::uint64_t* random_state);

    const WaterEffectRecord* slot(std::size_t index) const;
    std::int64_t find(std::uint32_t key, const WaterEffectActorHost& host) const;
    void consider(float surface, std::uint32_t key, const WaterEffectActorHost& host,
                  WaterEffectSink& sink);
    void set_surface(float surface, std::uint32_t key, const WaterEffectActorHost& host);
    void stop(std::uint32_t key, const WaterEffectActorHost& host, WaterEffectSink& sink);
    void start_at(float radius, float surface, const WaterVector& position, WaterEffectSink& sink);
    void update(float elapsed, const WaterEffectActorHost& host);

    std::int32_t allocated() const { return allocated_; }
    std::int32_t active() const { return active_; }
    const std::array<WaterVector, 16>& quad_corners() const { return quad_corners_; }
    const std::array<WaterVector, 16>& quad_texture_points() const { return quad_texture_points_; }
    const std::array<WaterVector, 16>& jitter() const { return jitter_; }
    const std::array<float, 64>& sine_table() const { return sine_table_; }

private:
    WaterEffectRecord& create_record(std::size_t slot, WaterEffectSink& sink);
    void start_splash(WaterEffectRecord& record, float radius, float height, WaterEffectSink& sink);
    void emit_ripple(WaterEffectRecord& record, float elapsed, const WaterVector& delta,
                     const WaterEffectActorHost& host);
    bool owner_live(const WaterEffectRecord& record, const WaterEffectActorHost& host) const;

    std::uint64_t* random_state_;
    std::array<std::unique_ptr<WaterEffectRecord>, kSlots> records_;
    std::int32_t allocated_ = 0;
    std::int32_t active_ = 0;
    std::array<WaterVector, 16> quad_corners_{};
    std::array<WaterVector, 16> quad_texture_points_{};
    std::array<WaterVector, 16> jitter_{};
    std::array<float, 64> sine_table_{};
};

std::unique_ptr<WaterEffectSet> make_water_effect_set(std::uint64_t* random_state);

}  // namespace tovik
