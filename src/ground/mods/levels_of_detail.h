#pragma once
// Automatic levels of detail of large replacement models: the process-wide
// switch (on unless --mods-lod off or --mods-cpu-skinning), the jobs a model
// load queues, and the batch that simplifies every queued model on a thread
// of its own and logs one line per model that got levels or failed.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mesh_simplifier.h"
#include "replacement_model.h"

namespace tovik::mods {

// Every replacement model is simplified with these.
inline constexpr SimplifyOptions kLodOptions{0.25f, 512, 0.1f, 6};
// Models with fewer triangles, or with morph targets, get no levels.
inline constexpr std::size_t kLodMinimumTriangles = 4096;

void set_lod_generation(bool on);
bool lod_generation();
// The switch the main program sets from its options.
constexpr bool lod_generation_wanted(bool lod_auto, bool cpu_skinning) { return lod_auto && !cpu_skinning; }

// A newly imported model queued for its levels of detail (the shared
// ownership keeps it alive while the job runs), with the key of the disc
// model it replaces.
struct LodJob {
    std::shared_ptr<gfx::ReplacementModel> model;
    std::string key;
};

struct LodResult {
    bool produced = false;
    double milliseconds = 0;
    std::exception_ptr error;
};

// Queues `model` when the switch is on, it has no morph targets and at least
// 4096 triangles.
void queue_lod_job(std::vector<LodJob>& jobs, const std::shared_ptr<gfx::ReplacementModel>& model,
                   const std::string& key);

// Starts a thread running `work`; throws std::system_error when it cannot.
using LodThreadStarter = std::function<std::thread(std::function<void()>)>;

// Generates every job's levels (job 0 on the calling thread, the others on a
// thread each; once a thread cannot be started the rest run on the calling
// thread), joins them, logs one line per model with levels or an error, and
// empties `jobs`.
void build_levels_of_detail(std::vector<LodJob>& jobs);
void build_levels_of_detail(std::vector<LodJob>& jobs, const LodThreadStarter& start_thread);

}  // namespace tovik::mods
