#pragma once
// The combat particles of thrown and fired items (and those at taser-wire
// hits): one effect instance of the particle state's combat map drawn into
// batches, split into runs of consecutive batches that share their attach
// matrix, each run handed over for drawing under its own matrix.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "effect_pieces.h"
#include "particle_batch.h"
#include "particle_world.h"

namespace tovik {
class CombatThrows;
struct AirTaserState;
}

namespace tovik::play {

struct PlayParticleState;

// One run of consecutive batches with the same attach matrix (none, or all
// sixteen floats equal; a NaN never matches), attach flags still set.
struct AttachRun {
    std::optional<particle::QuadMatrix> attach;
    std::vector<particle::ParticleBatch> batches;
};
std::vector<AttachRun> split_attach_runs(std::vector<particle::ParticleBatch> batches);

// The matrix row by row, as the hand-over and the particle tails take it.
std::array<float, 16> flat_matrix(const particle::QuadMatrix& m);

// Draws a run now and answers its sprites: the play frame binds it to the
// particle tail frame's synchronous hand-over.
using ParticleHandOver = std::function<std::uint64_t(
    const std::string& label, std::vector<particle::ParticleBatch> batches, const std::array<float, 16>& matrix)>;

// One effect instance of `world` drawn (pass 2) and handed over run by run
// under `label`, each with its attach matrix, or `matrix` when it has none,
// and its attach flags cleared; answers the sprites drawn. No hand-over
// raises "<label>: no particle renderer to draw them" once there is a run.
std::uint64_t draw_instance_runs(particle::ParticleWorld& world, particle::EffectInstance& instance,
                                 const std::string& label, const std::array<float, 16>& matrix,
                                 const ParticleHandOver& hand_over);

// Handle 0, or one the combat map does not hold, draws nothing. Each run goes
// over under the label "combat particles" with its attach matrix, or
// `matrix` when it has none, and its attach flags cleared; answers the
// sprites drawn.
std::uint64_t draw_combat_particle(PlayParticleState& state, std::uint64_t handle,
                                   const std::array<float, 16>& matrix, const ParticleHandOver& hand_over);

// One point of an air taser's wire (64 bytes on the console).
struct TaserWirePoint {
    std::array<float, 4> position{};
    std::array<float, 8> more{};
    std::array<float, 4> colour{};  // r, g, b, a
};

// The untextured piece of a wire, drawn with the console's ALPHA
// (source - destination) x source alpha + destination, fixed 128.
inline constexpr std::uint64_t kTaserWireAlpha = 0x8000000044;

// Each segment of the wire as a camera-facing strip, two triangles of six
// vertices: at each end P, the offset W is D x (camera - P) for the
// segment's direction D, scaled to |camera - P| x tan(view angle) / 448
// (left as it is when the cross product is zero). Texture handle -1; no
// vertices for fewer than two points.
ShatterPieceBatch taser_wire_piece(const std::vector<TaserWirePoint>& points,
                                   const std::array<float, 3>& camera, float view_angle);

// The eye the frame is drawn from and its view angle (half the field of
// view, radians): the wires' strips turn toward it and keep about a pixel's
// width at any distance.
struct TaserWireCamera {
    std::array<float, 3> eye{};
    float view_angle = 0.0f;
};

// Whether the taser's wire is drawn: out (flying, attached or drawing
// back) with at least two points.
bool taser_wire_shown(const AirTaserState& taser);

// The wire of each of the first `actors` actors' air tasers that is out
// (flying, attached or drawing back), in actor order, one piece an actor;
// a wire of fewer than two points, or no camera, gives none.
std::vector<ShatterPieceBatch> taser_wire_pieces(const CombatThrows& throws, std::size_t actors,
                                                 const std::optional<TaserWireCamera>& camera);

}  // namespace tovik::play
