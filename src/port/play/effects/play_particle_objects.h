#pragma once
// The particle sources the play frame draws as whole units, each at one
// place in the frame's depth order: PLR placements, NIE particle assets,
// the smoke field and the weather record. Each frame they are filed (box
// culling, depth, fog fade), entered in the draw list among the models, and
// drawn exactly once each through the particle world and the particle
// hand-off (particle_tail_frame.h). An object's index in the frame's list is
// its identity; its scene draw hook id is 0xF0000000 + index.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console_matrix.h"
#include "effect_pieces.h"
#include "level_lights.h"
#include "particle_tail_frame.h"
#include "play_particle_state.h"

namespace tovik::play {

enum class ParticleObjectKind : std::uint64_t { kPlr = 0, kNie = 1, kSmoke = 2, kWeather = 3 };

inline constexpr std::uint32_t kParticleHookBase = 0xF0000000u;

// One filed source, copied by value into the frame's list.
struct ParticleObject {
    ParticleObjectKind kind = ParticleObjectKind::kPlr;
    std::uint64_t plr_index = 0;
    std::uint32_t id = 0;
    std::uint32_t clip_code = 2;  // 2: untested
    float depth = 0.0f;
    std::optional<float> fade;  // 0..255, when the box test reported fog
    std::uint8_t has_bounds = 0;
    std::uint32_t draw_state = 0;  // 0 filed, 1 entered in the draw list, 2 drawn
};

struct ParticleObjectBounds {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
    bool valid = false;
};

// A view the boxes are tested against: its clip matrix and the depth past
// which an object is fogged.
struct ParticleCullView {
    ConsoleMatrix clip{};
    float threshold = 0.0f;
};

// What the frame asks the NI event world.
struct NieParticleQueries {
    std::function<std::optional<particle::QuadMatrix>(std::uint32_t)> particle_world;
    std::function<bool(std::uint32_t)> present;
    std::function<bool(std::uint32_t)> switched_on;
    std::function<std::array<float, 4>(std::uint32_t)> node_position;
};

class ParticleObjectFrame {
public:
    ParticleObjectFrame(PlayParticleState& state, const LevelLights* environment);

    // Clears the list and files the level's sources in order: PLR records
    // whose asset is present and alive, NIE assets with a particle world,
    // the active smoke field, the active weather record.
    void file_frame(const NieParticleQueries& nie);
    void file_particle_object(ParticleObject object, const ParticleObjectBounds& bounds,
                              const particle::QuadMatrix& matrix, float& depth_slot);
    // Draws the object once; a second draw in the frame is an error.
    void draw_particle_objects(std::size_t index, ParticleTailFrame& tails,
                               ParticleDrawStats& stats, ParticleRenderer& renderer,
                               const NieParticleQueries& nie);

    std::string describe_particle_object(const ParticleObject& object) const;
    // "Particle order in the list 5120 walk ..." for a walk of the sorted
    // model list: model depths and particle object indices in list order.
    struct WalkEntry {
        bool model = true;
        float depth = 0.0f;
        std::size_t object = 0;
    };
    void report_particle_order(std::ostream& out, std::uint64_t frame,
                               const std::vector<WalkEntry>& walk) const;
    // The capture frame's report of the particle draw.
    void report_particle_draw_frame(std::ostream& out, std::uint64_t frame,
                                    const ParticleDrawStats& stats, bool no_heat_haze,
                                    const std::array<float, 4>& camera,
                                    const NieParticleQueries& nie) const;

    std::optional<ParticleCullView> base_view;
    // The widened copy used when the display's aspect differs; the base view
    // when absent.
    std::optional<ParticleCullView> culling_view;
    bool reference_test = false;
    std::uint64_t culled = 0;
    std::uint64_t reference_culled = 0;
    std::vector<ParticleObject> objects;

private:
    float fog_fade(const particle::QuadMatrix& matrix);

    PlayParticleState& state_;
    const LevelLights* environment_;
    std::optional<FogTerms> fog_terms_;  // cached for the frame
    float smoke_depth_ = 0.0f;
    float weather_depth_ = 0.0f;
};

// A primitive vertex as the renderer's pieces take it (its kind and zero
// words carried in `extra`).
PieceVertex piece_vertex_of(const particle::PrimitiveVertex& vertex);

// The weather draw records of the particle world as the renderer takes them.
std::vector<WeatherPrimitive> weather_primitives_of(
    const std::vector<particle::PrimitiveBatch>& batches);

}  // namespace tovik::play
