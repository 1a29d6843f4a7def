#pragma once
// The particle runtime of a play session: the level's definitions, a fixed
// random table, the world wind, and the effect instances with their
// emitters. Every float step follows the console's rules (particle_float.h);
// what the console would compute differently raises
// "particle runtime: unhosted <reason> (<code>)".

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "particle_batch.h"
#include "particle_definition.h"
#include "particle_float.h"

namespace tovik::particle {

inline constexpr std::uint32_t kType0Emitter = 0x4DFA80;
inline constexpr std::uint32_t kType1Emitter = 0x4DFB30;
inline constexpr std::uint32_t kWeatherEmitter = 0x4DFAF0;
inline constexpr std::uint32_t kShatterEmitter = 0x4DFB10;

struct WeatherCamera;

// One of the 32 triangular pieces of a shattered window.
struct ShatterShard {
    float gravity = 0;
    float damping = 0;
    std::array<std::uint32_t, 2> zero0{};
    Quad centroid{};
    Quad velocity{};
    std::array<float, 3> axis{};
    float angle = 0;
    std::array<Quad, 3> corners{};   // relative to the centroid
    std::array<Quad, 3> texture{};   // (u, v, 1.0, 0)
    std::uint8_t stopped = 0;
    std::array<std::uint8_t, 15> zero1{};
};
static_assert(sizeof(ShatterShard) == 176);

// One emitter, in the console's 440-byte layout: the microprograms read the
// block from 0x090 on quad by quad.
struct ParticleEmitter {
    std::uint32_t kind = kType1Emitter;             // 0x000
    std::array<std::uint8_t, 8> zero_words{};       // 0x004
    std::uint8_t shatter_children = 0;              // 0x00C
    std::array<std::uint8_t, 3> pad0{};
    QuadMatrix matrix{};                            // 0x010
    Quad light_colour{};                            // 0x050
    float lifetime = 0;                             // 0x060
    float start_time = 0;                           // 0x064
    float last_light_sample = 0;                    // 0x068
    std::int32_t particle_count = 0;                // 0x06C
    std::uint32_t random_index = 0;                 // 0x070
    std::uint32_t pad1 = 0;
    std::array<std::uint8_t, 8> trigger_counters{};  // 0x078
    std::uint32_t finished_children = 0;            // 0x080
    std::uint8_t updated = 0;                       // 0x084
    std::array<std::uint8_t, 11> pad2{};
    Quad origin{};                                  // 0x090
    Quad level_colour{};                            // 0x0A0
    Quad emission_axis{};                           // 0x0B0
    Quad pass_inputs{};                             // 0x0C0
    // 0x0D0..0x17F, by kind: type-0 node column, captured node matrix
    // (0x0E0), repeats left (0x124) and attached flag (0x128); type-1 Bezier
    // rows, chain points (0x110), velocities (0x140), rest lengths (0x170).
    std::array<Quad, 11> kind_data{};
    ParticleEmitter* parent = nullptr;              // 0x180
    ParticleDefinition* definition = nullptr;       // 0x188
    std::vector<ShatterShard> shards;               // 0x190
    const WeatherCamera* weather_camera = nullptr;  // 0x1A8
    std::int32_t drop_pool = -1;                    // 0x1B0
    std::uint32_t zero_tail = 0;                    // 0x1B4

    // Kind data by the console's emitter offset (0x0D0 .. 0x17C).
    Quad& quad_at(std::size_t offset);
    const Quad& quad_at(std::size_t offset) const;
    float& float_at(std::size_t offset);
    std::int32_t int_at(std::size_t offset) const;
    void set_int_at(std::size_t offset, std::int32_t value);
    std::uint8_t byte_at(std::size_t offset) const;
    void set_byte_at(std::size_t offset, std::uint8_t value);

    std::int32_t repeats_left() const { return int_at(0x124); }
    bool attached() const { return kind == kType0Emitter && (int_at(0x128) & 0xFF) != 0; }

    // One chain step of a type-1 emitter under the wind velocity.
    void apply_wind(const QuadMatrix* node, const Quad& wind);
};
static_assert(sizeof(ParticleEmitter) == 440);

// Rebuilds a type-1 emitter's Bezier rows (0x0D0..0x0FF) from its chain.
void rebuild_bezier_rows(ParticleEmitter& emitter);

// The camera a weather emitter follows: quad 0 its position, quad 2 its
// forward direction.
struct WeatherCamera {
    Quad position{};
    Quad unused{};
    Quad forward{};
};

// One weather drop: position, the streak (rain) or drift direction (snow),
// alpha and whether it waits outside the density count.
struct RainDrop {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float alpha = 0;
    std::uint8_t pending = 0;
    std::array<std::uint8_t, 3> zero{};
};
static_assert(sizeof(RainDrop) == 32);

// One of the world's four drop pools, borrowed by the weather emitter
// nearest the camera.
struct DropPoolEntry {
    std::vector<RainDrop> drops;
    const ParticleEmitter* owner = nullptr;
    float owner_distance = 0;
    std::uint32_t count = 0;
};

// A primitive vertex of the weather and shard draws.
struct PrimitiveVertex {
    Quad position{};
    Quad colour{};
    float u = 0, v = 0;
    std::int32_t kind = 0;  // 1 streak vertices, 0 sprites
    std::int32_t zero = 0;
};
static_assert(sizeof(PrimitiveVertex) == 48);

struct PrimitiveBatch {
    const ParticleEmitter* emitter = nullptr;
    const ParticleDefinition* definition = nullptr;
    std::uint64_t blend = 0;
    std::uint8_t sprites = 0;  // 1 point sprites, 0 triangles
    std::int32_t texture_slot = -1;  // the captured window of shard batches
    std::vector<PrimitiveVertex> vertices;
};

// The window a ShatterWindow effect breaks, as the host describes it.
struct ShatterQuad {
    Quad a{}, b{};  // b -> a is the facing direction
    std::uint8_t corners_by_matrix = 0;
    QuadMatrix matrix{};
    std::array<Quad, 4> corners{};  // in quad space
    Quad normal{};                  // without the matrix
    Quad first_offset{};            // without the matrix; z is the fallback floor height
    Quad opposite_offset{};         // without the matrix
    std::uint8_t slot_given = 0;
    std::int32_t slot = -1;
};

struct ShatterLos {
    Quad start{};
    Quad ray{};
};
struct ShatterLosHit {
    Quad point{};
    Quad normal{};
};
using ShatterLosQuery = std::function<std::optional<ShatterLosHit>(const ShatterLos&)>;

struct ShatterPlacement {
    Quad point{};
    Quad normal{};
    float floor = 0;
    std::vector<ShatterLos> rays;
};

// Where the pieces of a window land: one ray out of the window, one down.
ShatterPlacement shatter_placement(const ShatterQuad& quad, const ShatterLosQuery& query);

// Where a ShatterWindow emitter's shards take their picture from, for the
// host that captures the window into the emitter's texture slot: a shard
// corner's texture (u, v) lies at first_offset + (diagonal.x u, diagonal.y u,
// diagonal.z v) from the window's centre, where the shards stand about it
// when they set off; `facing` points from the window toward the side it was
// broken from. The slot is -1 for a window drawn without a picture.
struct ShatterPictureFrame {
    Quad first_offset{};
    Quad diagonal{};
    Quad facing{};
    std::int32_t slot = -1;
};
// Raises the setup's message when `emitter` is no ShatterWindow emitter.
ShatterPictureFrame shatter_picture_frame(const ParticleEmitter& emitter);

// The three vertices of a shard, turned by its spin.
void shard_vertices(const ShatterShard& shard, const Quad& colour,
                    std::vector<PrimitiveVertex>& out);

// The rasterizer blend register of an alphaMode (the console's ALPHA table).
inline constexpr std::array<std::uint64_t, 4> kAlphaBlend = {
    0x0000008000000044ull, 0x0000008000000068ull, 0x0000008000000048ull, 0x0000008000000042ull};

struct EffectInstance {
    std::int32_t live_count = 0;
    Quad hit_point{};
    Quad attach_offset{};
    float time = 0;
    float scale = 0;
    float spread = 0;
    float fade_level = 1.0f;
    float fade_step = 0;
    float fade_time_left = 0;
    std::uint8_t hit = 0;
    std::uint8_t attach_done = 0;
    std::uint8_t no_repeat = 0;
    const ParticleDefinition* definition = nullptr;
    std::list<std::unique_ptr<ParticleEmitter>> emitters;
    std::int32_t change_counter = 0;
};

// What the play session lends the world.
struct ParticleWorldHost {
    // The colour of the level's lights at a position ("applyGameLight").
    std::function<Quad(const Quad&)> apply_game_light;
    // 31 bits of the play session's random state.
    std::function<std::uint32_t()> game_random;
};

class ParticleWorld {
public:
    explicit ParticleWorld(std::vector<ParticleDefinition*> definitions,
                           ParticleWorldHost host = {});

    // Wind block.
    std::array<Quad, 4> wind{};
    std::array<Quad, 4> wind_periods{};
    float base_wind_x = 0, base_wind_y = 0, wind_amplitude = 0;
    float period_centre = 0, period_jitter = 0;
    float wind_time = 0;
    std::uint32_t wind_marker = 0;

    std::uint8_t night = 0;
    Quad level_colour{};
    std::int32_t shatter_definition = -1;
    std::array<std::int32_t, 3> weather_definitions{-1, -1, -1};
    std::uint64_t frame = 0;
    std::vector<DeferredProgram>* deferred = nullptr;
    std::array<DropPoolEntry, 4> drop_pools{};
    std::uint32_t last_hit_frame = 0;
    std::vector<std::int32_t> requested_slots;
    std::vector<std::int32_t> released_slots;
    std::uint64_t shatter_batches_drawn = 0;
    std::uint64_t shatter_programs_run = 0;

    ParticleDefinition* definition(std::int32_t id) const;
    std::size_t definition_count() const { return definitions_.size(); }

    ParticleEmitter* create_instance(EffectInstance& instance, std::int32_t id, float scale,
                                     const QuadMatrix* matrix);
    const Quad* update_emitter(EffectInstance& instance, const QuadMatrix* node, bool wind_flag,
                               float dt, const Quad* wind_velocity);
    void release_instance(EffectInstance& instance);
    float game_random();
    // The play session installs its random state once the level runs: the
    // rain, the snow and the shard draw ask it.
    void set_game_random(std::function<std::uint32_t()> random) { host_.game_random = std::move(random); }

    // The next quad of the random table.
    Quad random_quad();
    std::uint32_t random_counter() const { return table_[0]; }
    float random_word(std::size_t index) const;

    void insert_emitter(EffectInstance& instance, std::unique_ptr<ParticleEmitter> emitter);
    void trigger_children(ParticleEmitter& emitter, EffectInstance& instance, float age);
    ParticleEmitter* spawn_child(EffectInstance& instance, ParticleEmitter* parent,
                                 std::int32_t id, const QuadMatrix& placement, float start);
    void sample_game_light(ParticleEmitter& emitter, EffectInstance& instance,
                           const QuadMatrix* node, float time);
    void update_type0_emitter(ParticleEmitter& emitter, EffectInstance& instance,
                              const QuadMatrix* node, bool wind_flag, float time);
    std::unique_ptr<ParticleEmitter> make_type0_emitter(ParticleEmitter* parent,
                                                        ParticleDefinition& definition,
                                                        const QuadMatrix* placement, float start);
    std::unique_ptr<ParticleEmitter> make_type1_emitter(ParticleEmitter* parent,
                                                        ParticleDefinition& definition,
                                                        const QuadMatrix* placement, float start);

    // Appends the instance's batches: none for flags 128; flag 0x10 takes
    // the distance fade, else the fade is 255.
    void draw_effect(EffectInstance& instance, std::uint32_t flags,
                     std::vector<ParticleBatch>& batches, std::optional<float> fade = std::nullopt,
                     std::vector<PrimitiveBatch>* sprite_sink = nullptr,
                     std::vector<PrimitiveBatch>* shard_sink = nullptr);
    void draw_shatter_program_batches(ParticleEmitter& emitter, float time, float fade,
                                      float scale, float fade_level,
                                      std::vector<ParticleBatch>& batches);
    void draw_type0_batches(ParticleEmitter& emitter, float time, float fade, float scale,
                            float fade_level, std::vector<ParticleBatch>& batches);
    void draw_type1_batches(ParticleEmitter& emitter, float time, float fade, float scale,
                            float fade_level, std::vector<ParticleBatch>& batches);
    void record_deferred_program(std::int32_t kind, ParticleBatch& batch);
    Wx1Machine& machine() { return machine_; }

    // Weather: the drop pools, the rain/snow emitter and its host setters.
    void resize_drop_pools(std::int32_t count);
    std::unique_ptr<ParticleEmitter> make_rain_emitter(ParticleEmitter* parent,
                                                       ParticleDefinition& definition,
                                                       const QuadMatrix* matrix, float start);
    void update_rain_emitter(ParticleEmitter& emitter, EffectInstance& instance,
                             const QuadMatrix* node, bool wind_flag, float time);
    void draw_rain_emitter(ParticleEmitter& emitter, std::vector<PrimitiveBatch>& sink);
    void collect_drop_sprites(const ParticleEmitter& emitter, const ParticleDefinition& definition,
                              std::size_t first, std::size_t end, float size,
                              std::vector<PrimitiveBatch>& sink);

    // ShatterWindow.
    std::unique_ptr<ParticleEmitter> make_shatter_emitter(ParticleEmitter* parent,
                                                          ParticleDefinition& definition,
                                                          const QuadMatrix* matrix, float start);
    void setup_shatter(EffectInstance& instance, const ShatterQuad& quad, const Quad& point,
                       const Quad& normal, float floor);
    void build_shard_grid(ParticleEmitter& emitter, EffectInstance& instance);
    void update_shatter_emitter(ParticleEmitter& emitter, EffectInstance& instance,
                                const QuadMatrix* node, bool wind_flag, float time);
    void draw_shatter_emitter(ParticleEmitter& emitter, std::vector<PrimitiveBatch>& sink);

    void set_wind(float x, float y, float amplitude, float centre, float jitter);
    void advance_wind(float dt);
    Quad wind_at(float a, float b, float c) const;

private:
    // The splash definition (the first child whose base count is 0), or none.
    const ParticleDefinition* splash_definition(const ParticleDefinition& d, const char* reason);
    // The passes of the type-0 and shard programs: frames counted down by
    // `step` a pass, the emitter's first quads and nine definition quads.
    void draw_frame_passes(ParticleEmitter& emitter, float age, float frames, float step,
                           float fade, float scale, float fade_level, std::size_t emitter_quads,
                           std::int32_t kind, std::vector<ParticleBatch>& batches);
    void draw_pass_batches(ParticleEmitter& emitter, std::int32_t pass, std::int32_t kind,
                           std::vector<ParticleBatch>& batches);
    // Weather and ShatterWindow creation: placed under a parent or at the
    // definition's matrix, with the given matrix's axes.
    std::unique_ptr<ParticleEmitter> make_placed_emitter(ParticleEmitter* parent,
                                                         ParticleDefinition& definition,
                                                         const QuadMatrix& matrix, float start,
                                                         std::uint32_t kind);
    std::unique_ptr<ParticleEmitter> make_common(ParticleEmitter* parent,
                                                 ParticleDefinition& definition, float start);
    void release_emitter_resources(ParticleEmitter& emitter, EffectInstance& instance);

    ParticleWorldHost host_;
    std::vector<ParticleDefinition*> definitions_;
    Wx1Machine machine_;
    std::array<std::uint32_t, 260> table_{};
    const Quad* wind_slot_ = nullptr;
};

float set_weather_emitter_value(EffectInstance& instance, const WeatherCamera* camera,
                                const Quad& corner_a, const Quad& corner_b, bool rain);
void set_weather_emitter_density(EffectInstance& instance, float density, float spread);
void set_weather_emitter_area(EffectInstance& instance, const WeatherCamera* camera, bool rain,
                              float fade_start, float size, std::int32_t value);

// First definition index whose 16-byte name equals `name`, else all ones.
std::uint32_t find_definition_by_name(const ParticleWorld& world, const std::uint8_t* name);

// The box of an instance: the definition's local box, joined with the box
// moved by the attach offset once the offset is known.
EffectBounds effect_bounds(const EffectInstance& instance);

}  // namespace tovik::particle
