#pragma once
// check-models and the replacement-model checker validate shares: each
// models/ replacement goes through the game's own decoding and import, and
// the result says whether the game would draw it and what it would draw.

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "disc_image.h"
#include "mod_set.h"
#include "mod_tool_options.h"
#include "replacement_model.h"
#include "skeleton_definition.h"

namespace tovik::mod_tool {

struct ModelCheck {
    std::string summary;
    std::vector<std::string> notes;  // the static import's remarks
    std::string skinning;            // empty for a level model, else "GPU" or "CPU (...)"
    std::uint64_t image_count = 0;
    std::uint64_t image_bytes = 0;   // RGBA mip chains

    void add_image(std::uint32_t width, std::uint32_t height);
};

// Skeletons of GAMEDATA/COMMON/SKEL.HOG by upper-case member name, each read
// once a run.
using SkeletonCache = std::map<std::string, std::shared_ptr<const SkeletonDefinition>, std::less<>>;

// "<count> <word>", the word as given.
std::string count_text(std::uint64_t count, std::string_view word);

// The label, vertex and triangle counts, the image size and ", hidden".
std::string model_summary(const gfx::ReplacementModel& model, const std::string& label);

// "", "GPU", or "CPU (...)": how the game skins the model with a palette of
// `palette` bones.
std::string skinning_summary(const gfx::ReplacementModel& model, std::uint64_t palette);

// Checks one "models" entry; raises why the game would refuse it.
ModelCheck check_replacement_model(DiscImage& image, const mods::EntryRow& entry,
                                   SkeletonCache& skeletons, const std::string& skeleton_option);

// The check-models command: 0 when no model was refused.
int check_models(const Options& options);
int check_models(const Options& options, std::ostream& out);

}  // namespace tovik::mod_tool
