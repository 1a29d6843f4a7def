#pragma once
// What drawing an effect hands the renderer: one batch per sprite program
// run, and the recorded form of a run that the worker pool performs later.

#include <array>
#include <cstdint>
#include <vector>

#include "particle_definition.h"
#include "particle_float.h"
#include "wx1_machine.h"

namespace tovik::particle {

struct ParticleEmitter;

// One sprite program run over up to 33 particles of an emitter.
struct ParticleBatch {
    const ParticleEmitter* emitter = nullptr;
    const ParticleDefinition* definition = nullptr;
    std::uint32_t program = 0;  // the run's result: the drawing program's address
    std::int32_t pass = 0;
    std::vector<Wx1Quad> positions;
    std::vector<Wx1Quad> colours;
    Wx1Quad lower{};  // data-memory quad 262
    Wx1Quad upper{};  // data-memory quad 263
    // 1-based number of the recorded program still to run; 0 once run.
    std::int32_t deferred_program = 0;
    QuadMatrix attach_matrix{};
    std::uint8_t has_attach_matrix = 0;
};
static_assert(sizeof(ParticleBatch) == 176);

// A recorded program run: kind 0 type-1, 1 type-0, 2 shard program.
struct DeferredProgram {
    std::int32_t kind = 0;
    std::array<Wx1Quad, 18> definition{};  // data-memory quads 15..32
    std::array<Wx1Quad, 13> batch{};       // data-memory quads 256..268
};
static_assert(sizeof(DeferredProgram) == 500);

// Loads the program into `machine` (or the calling thread's own machine
// when null), runs it and fills the batch.
void run_deferred_program(const DeferredProgram& program, ParticleBatch& batch,
                          Wx1Machine* machine = nullptr);

// Bounds quads 262 and 263, then n = quad 267 x & 0x7FFF positions from 268
// and n colours after them, every address modulo 1,024.
void read_particle_program_results(const Wx1Machine& machine, ParticleBatch& batch);

}  // namespace tovik::particle
