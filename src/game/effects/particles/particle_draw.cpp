// Effect drawing: each emitter's particles cut into batches, each batch one
// run of the emitter kind's sprite program over the world's WX1 machine, or
// a recorded run for the worker pool.

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "console_float.h"
#include "particle_world.h"
#include "wx1_particle_programs.h"
#include "zh_math.h"

namespace tovik::particle {

namespace {

namespace f = par_field;

// Type 1 is 0 and type 0 is 1. The values are stored in recorded runs and read back by
// `run_program`, so both sides depend on this numbering.
constexpr std::int32_t kType1Program = 0;
constexpr std::int32_t kType0Program = 1;
constexpr std::int32_t kShardProgram = 2;

using flushed::add;
using flushed::mul;
using flushed::sub;

Wx1Quad words_of(const Quad& q) {
    // The bits are kept, not the value converted: 1.0f becomes 0x3F800000.
    return {std::bit_cast<std::uint32_t>(q[0]), std::bit_cast<std::uint32_t>(q[1]),
            std::bit_cast<std::uint32_t>(q[2]), std::bit_cast<std::uint32_t>(q[3])};
}

// The emitter's quad at a console offset from 0x090 on.
Quad emitter_quad(const ParticleEmitter& e, std::size_t offset) {
    // These four quads live in named members; other offsets go to the emitter's own lookup.
    switch (offset) {
        case 0x090: return e.origin;
        case 0x0A0: return e.level_colour;
        case 0x0B0: return e.emission_axis;
        case 0x0C0: return e.pass_inputs;
        default: return e.quad_at(offset);
    }
}

Wx1Quad definition_quad(const ParticleDefinition& d, std::size_t offset) {
    return {d.get<std::uint32_t>(offset), d.get<std::uint32_t>(offset + 4),
            d.get<std::uint32_t>(offset + 8), d.get<std::uint32_t>(offset + 12)};
}

// Fills machine memory from quad 15 up, the emitter's quads first and the definition's right
// behind them. Type 0 loads 5 + 9 (quads 15 to 28), the shard program 6 + 9 (15 to 29) and type 1
// 7 + 11 (15 to 32), which is the whole range a recorded run keeps. Values a caller puts into the
// emitter or the program block must be written before this call to reach the program.
void load_quads(Wx1Machine& m, const ParticleEmitter& e, std::size_t emitter_quads,
                std::size_t definition_quads) {
    for (std::size_t k = 0; k < emitter_quads; ++k)
        m.quad(static_cast<std::uint32_t>(15 + k)) = words_of(emitter_quad(e, 0x090 + 16 * k));
    for (std::size_t k = 0; k < definition_quads; ++k)
        m.quad(static_cast<std::uint32_t>(15 + emitter_quads + k)) =
            definition_quad(*e.definition, f::kProgramBlock + 16 * k);
}

// The colour word, or the alternate one at night, times the fade level.
float colour_value(const ParticleWorld& world, const ParticleDefinition& d, float fade_level) {
    // The alternate colour needs both night in the world and a non-zero word in the definition.
    const bool alternate = world.night != 0 && d.get<std::int32_t>(f::kAlternateColour) != 0;
    return mul(d.get<float>(alternate ? f::kColourB : f::kColourA), fade_level);
}

std::uint32_t run_program(std::int32_t kind, Wx1Machine& machine) {
    switch (kind & 0xFF) {
        case kType1Program: return run_type1_particle_microprogram(machine, 256);
        case kType0Program: return run_particle_microprogram(machine, 256);
        case kShardProgram: {
            // The program has to run first, since its result tells whether it chose the heat-haze
            // drawing program, which raises.
            const std::uint32_t result = run_shard_microprogram(machine, 256);
            if (result == kShardHeatHazeProgram)
                raise_particle_error(
                    "the ShatterWindow heat-haze sprite program (WX1 0x208 -> 0x19a8)",
                    0x000019a8);
            return result;
        }
        default: throw std::logic_error("run_deferred_program: unknown program");
    }
}

}  // namespace

void read_particle_program_results(const Wx1Machine& machine, ParticleBatch& batch) {
    batch.lower = machine.quad(262);
    batch.upper = machine.quad(263);
    // The mask removes the 0x8000 that `draw_pass_batches` sets in this word: 0x8021 means 33
    // particles, with positions in quads 268 to 300 and colours from 301.
    const std::uint32_t n = machine.quad(267)[0] & 0x7FFFu;
    batch.positions.resize(n);
    batch.colours.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        batch.positions[i] = machine.quad(268 + i);
        batch.colours[i] = machine.quad(268 + n + i);
    }
}

void run_deferred_program(const DeferredProgram& program, ParticleBatch& batch,
                          Wx1Machine* given) {
    Wx1Machine& machine = given != nullptr ? *given : particle_program_state();
    // Only a machine handed in is reset here; the thread's own is used as it stands.
    if (given != nullptr) machine.reset();
    for (std::size_t k = 0; k < program.definition.size(); ++k)
        machine.quad(static_cast<std::uint32_t>(15 + k)) = program.definition[k];
    // Thirteen quads: the twelve of the draw state and the random words in 268.
    for (std::size_t k = 0; k < program.batch.size(); ++k)
        machine.quad(static_cast<std::uint32_t>(256 + k)) = program.batch[k];
    batch.program = run_program(program.kind, machine);
    read_particle_program_results(machine, batch);
    // Zero marks the batch as run, so its positions and colours may be used.
    batch.deferred_program = 0;
}

// Copies the inputs out of `machine_`, so the quads must already be loaded. It takes all 18 quads
// from 15 on for each kind, though type 0 fills only the first 14.
void ParticleWorld::record_deferred_program(std::int32_t kind, ParticleBatch& batch) {
    DeferredProgram program;
    program.kind = kind;
    for (std::size_t k = 0; k < program.definition.size(); ++k)
        program.definition[k] = machine_.quad(static_cast<std::uint32_t>(15 + k));
    for (std::size_t k = 0; k < program.batch.size(); ++k)
        program.batch[k] = machine_.quad(static_cast<std::uint32_t>(256 + k));
    deferred->push_back(program);
    // Taken after the append, so the first recorded run is number 1 and 0 stays free to mean
    // nothing is pending.
    batch.deferred_program = static_cast<std::int32_t>(deferred->size());
}

// Expects quads 15 and up to be loaded by the caller, and cuts the emitter's particles into runs.
// It writes into the shared definition, so emitters with the same definition cannot be drawn at
// the same time.
void ParticleWorld::draw_pass_batches(ParticleEmitter& e, std::int32_t pass, std::int32_t kind,
                                      std::vector<ParticleBatch>& batches) {
    ParticleDefinition& d = *e.definition;
    std::int32_t limit = 33;
    // A non-zero flag byte lowers the run to 14 particles and patches machine quads 259 to 261,
    // the blend word at 0x0D0 included. The patch stays in the definition after the draw.
    if (d.get<std::uint8_t>(f::kFlagByte) != 0) {
        limit = 14;
        d.put<std::uint32_t>(0x0B8, 21);
        d.put<std::uint32_t>(0x0C8, 7);
        d.put<std::uint32_t>(0x0D0, 1);
        d.put<std::uint32_t>(0x0D4, 0x612F4000u);
        d.put<std::uint32_t>(0x0D8, 1);
        d.put<std::uint32_t>(0x0DC, 0x602F4000u);
    }
    // Counts down the particles left: 70 of them give runs of 33, 33 and 4, with h at 70, 37 and
    // 4.
    for (std::int32_t h = e.particle_count; h > 0;) {
        const std::int32_t n = std::min(h, limit);
        // Offset 0x130 becomes quad 267 x, the word the result reader takes its count from.
        d.put<std::uint32_t>(0x130, static_cast<std::uint32_t>(n) | 0x8000u);
        d.put<std::uint32_t>(0x134, 0x602F4000u);
        // Copied again for each run, because the count changes and the program leaves its bounds
        // in quads 262 and 263, inside this range.
        for (std::uint32_t k = 0; k < 12; ++k) machine_.quad(256 + k) = definition_quad(d, 0x080 + 16 * k);
        // The start is a multiple of four from 0 to 256 and depends on h, so the runs of one
        // emitter can draw different words. With random_index 10 and h 37, 47 + 1 gives 48.
        const std::uint32_t r = ((((e.random_index + static_cast<std::uint32_t>(h)) & 0xFFu) + 1u) & ~3u);
        // Word 0 is replaced by the running counter, which happens only for k = 0 when r is 0.
        for (std::uint32_t k = 0; k < 4; ++k)
            machine_.quad(268)[k] = k + r == 0 ? random_counter()
                                               : std::bit_cast<std::uint32_t>(random_word(r + k));
        ParticleBatch batch;
        batch.emitter = &e;
        batch.definition = &d;
        batch.pass = pass;
        // Counts recorded runs too, not just those performed here.
        if (kind == kShardProgram) ++shatter_programs_run;
        if (deferred != nullptr) {
            record_deferred_program(kind, batch);
        } else {
            // The quads are already loaded at this point, so this relies on the reset leaving data
            // memory alone.
            machine_.reset();
            batch.program = run_program(kind, machine_);
            read_particle_program_results(machine_, batch);
        }
        batches.push_back(std::move(batch));
        h -= n;
    }
}

void ParticleWorld::draw_type1_batches(ParticleEmitter& e, float time, float fade, float scale,
                                       float fade_level, std::vector<ParticleBatch>& batches) {
    ParticleDefinition& d = *e.definition;
    // Fade, time, scale, light and colour go into the emitter and the program block first, because
    // `load_quads` copies them in the loop below.
    e.level_colour[3] = fade;
    d.put<float>(0x94C, sub(time, e.start_time));
    d.put<float>(0x970, scale);
    // The light replaces the first three words of the block and stays in the definition; the
    // fourth, 0x90C, holds the colour value.
    if (d.get<std::int32_t>(f::kGameLight) != 0)
        for (std::size_t k = 0; k < 3; ++k) d.put<float>(0x900 + 4 * k, e.light_colour[k]);
    d.put<float>(0x90C, colour_value(*this, d, fade_level));
    float total = 0.0f, sum1 = 0.0f, sum2 = 0.0f;
    const std::int32_t passes = d.get<std::int32_t>(f::kPassCount);
    // The bound is inclusive: a pass count of 2 draws passes 0, 1 and 2, and a negative count
    // draws nothing.
    for (std::int32_t pass = 0; pass <= passes; ++pass) {
        e.pass_inputs = {total, 1.0f, sum1, sum2};
        load_quads(machine_, e, 7, 11);
        // The first sum runs downward while the other two grow: a step of 0.1 gives 0, -0.1 and
        // -0.2.
        total = sub(total, d.get<float>(0x040));
        sum1 = add(sum1, d.get<float>(0x044));
        sum2 = add(sum2, d.get<float>(0x048));
        draw_pass_batches(e, pass, kType1Program, batches);
    }
}

// Shared by the type-0 and shard draws, which differ in their starting frame, step, number of
// emitter quads and program. Age stays the same over the passes while the frame number falls by
// one step each time.
void ParticleWorld::draw_frame_passes(ParticleEmitter& e, float age, float frames, float step,
                                      float fade, float scale, float fade_level,
                                      std::size_t emitter_quads, std::int32_t kind,
                                      std::vector<ParticleBatch>& batches) {
    ParticleDefinition& d = *e.definition;
    d.put<float>(0x98C, colour_value(*this, d, fade_level));
    e.level_colour[3] = fade;
    e.emission_axis[3] = scale;
    float sum1 = 0.0f, sum2 = 0.0f;
    const std::int32_t passes = d.get<std::int32_t>(f::kPassCount);
    for (std::int32_t pass = 0; pass <= passes; ++pass) {
        // Taken anew in each pass because `frames` changes. With exponent A at 2, B at 0.5 and 4
        // frames, 0x920 gets 16 and 0x930 gets 8.
        const float p = zh_math::powf(frames, d.get<float>(f::kProgramExponentA));
        e.pass_inputs = {age, frames, sum1, sum2};
        d.put<float>(0x920, p);
        d.put<float>(0x930, mul(d.get<float>(f::kProgramExponentB), p));
        load_quads(machine_, e, emitter_quads, 9);
        frames = sub(frames, step);
        sum1 = add(sum1, d.get<float>(0x044));
        sum2 = add(sum2, d.get<float>(0x048));
        draw_pass_batches(e, pass, kind, batches);
    }
}

void ParticleWorld::draw_type0_batches(ParticleEmitter& e, float time, float fade, float scale,
                                       float fade_level, std::vector<ParticleBatch>& batches) {
    ParticleDefinition& d = *e.definition;
    const std::int32_t passes = d.get<std::int32_t>(f::kPassCount);
    const float age = sub(add(time, d.get<float>(f::kTimeOffset)), e.start_time);
    // The step is in frames at 60 a second: 0.05 gives 3, so an age of 0.75 draws frames 45, 42,
    // 39 and so on, each pass further back.
    const float step = passes < 1 ? 0.0f : mul(60.0f, d.get<float>(0x040));
    // Here the light goes to 0x980, not to 0x900 as for type 1; the word after it, 0x98C, takes
    // the colour value.
    if (d.get<std::int32_t>(f::kGameLight) != 0)
        for (std::size_t k = 0; k < 3; ++k) d.put<float>(0x980 + 4 * k, e.light_colour[k]);
    draw_frame_passes(e, age, mul(age, 60.0f), step, fade, scale, fade_level, 5, kType0Program,
                      batches);
}

void ParticleWorld::draw_shatter_program_batches(ParticleEmitter& e, float time, float fade,
                                                 float scale, float fade_level,
                                                 std::vector<ParticleBatch>& batches) {
    // Counts calls, one for each emitter drawn this way, while `shatter_programs_run` counts
    // single runs.
    ++shatter_batches_drawn;
    const ParticleDefinition& d = *e.definition;
    const std::int32_t passes = d.get<std::int32_t>(f::kPassCount);
    const float age = sub(time, e.start_time);
    float frames = 0.0f, step = 0.0f;
    if (passes < 1) {
        frames = mul(age, 30.0f);
    } else {
        // Starts ahead of the current age so that the last pass lands on it. With age 1, two
        // passes and a step of 0.1 at 30 frames a second, the passes use frames 36, 33 and 30.
        frames = mul(add(age, mul(static_cast<float>(passes), d.get<float>(0x040))), 30.0f);
        step = mul(d.get<float>(0x040), 30.0f);
    }
    draw_frame_passes(e, age, frames, step, fade, scale, fade_level, 6, kShardProgram, batches);
}

void ParticleWorld::draw_effect(EffectInstance& instance, std::uint32_t flags,
                                std::vector<ParticleBatch>& batches, std::optional<float> fade,
                                std::vector<PrimitiveBatch>* sprite_sink,
                                std::vector<PrimitiveBatch>* shard_sink) {
    // The value 128 skips the draw only when it is the whole flag word.
    if (flags == 128 || instance.live_count == 0) return;
    float x = 255.0f;
    // With this bit the caller must supply the fade; without it the level is 255 and a given fade
    // is ignored.
    if ((flags & 0x10u) != 0) {
        if (!fade) raise_particle_error("the distance fade of the particle draw", 0x003a1cf4);
        x = *fade;
    }
    // Kept across the loop on purpose: an unattached emitter with a parent takes over the matrix
    // of the attached one before it, while an unattached one without a parent clears it. The
    // result depends on the order of the emitters.
    std::optional<QuadMatrix> attach;
    for (auto& owned : instance.emitters) {
        ParticleEmitter& e = *owned;
        // A skipped emitter neither sets nor clears the matrix carried along.
        if (e.updated == 0 || e.particle_count <= 0) continue;
        if (e.attached()) {
            attach = QuadMatrix{e.quad_at(0x0E0), e.quad_at(0x0F0), e.quad_at(0x100), e.quad_at(0x110)};
        } else if (attach && e.parent == nullptr) {
            attach.reset();
        }
        // Shatter emitters split in two: a non-negative word at 0x170 draws shard triangles into a
        // sink, a negative one runs the sprite program.
        const bool shard_triangles = e.kind == kShatterEmitter && e.int_at(0x170) >= 0;
        if (attach && (e.kind == kWeatherEmitter || shard_triangles))
            raise_particle_error("an attach matrix (em+e0) over a rain or shard primitive draw",
                                 0x003a1fc0);
        // Marks where this emitter's batches begin, so the stamp leaves earlier emitters' batches
        // as they were.
        const std::size_t first = batches.size();
        auto stamp = [&] {
            if (!attach) return;
            for (std::size_t k = first; k < batches.size(); ++k) {
                batches[k].attach_matrix = *attach;
                batches[k].has_attach_matrix = 1;
            }
        };
        try {
            if (e.kind == kType0Emitter)
                draw_type0_batches(e, instance.time, x, instance.scale, instance.fade_level, batches);
            else if (e.kind == kWeatherEmitter) {
                if (sprite_sink == nullptr)
                    raise_particle_error("the rain / snow draw without a primitive sink",
                                         0x00399080);
                draw_rain_emitter(e, *sprite_sink);
            } else if (shard_triangles) {
                if (shard_sink == nullptr)
                    raise_particle_error("the ShatterWindow shard draw without a primitive sink",
                                         0x0039b7b0);
                draw_shatter_emitter(e, *shard_sink);
            } else if (e.kind == kShatterEmitter) {
                draw_shatter_program_batches(e, instance.time, x, instance.scale,
                                             instance.fade_level, batches);
            } else if (e.kind == kType1Emitter)
                draw_type1_batches(e, instance.time, x, instance.scale, instance.fade_level, batches);
        } catch (...) {
            // Batches appended before the error stay in the caller's list, so they get their
            // matrix before the error is passed on.
            stamp();
            throw;
        }
        stamp();
    }
}

}  // namespace tovik::particle
