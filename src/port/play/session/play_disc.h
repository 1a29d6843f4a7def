#pragma once
// The play session's disc: the sandbox check, the actor animation tuning and
// the verified disc image, opened once and kept for the whole session.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>

#include "actor_animation_tuning.h"
#include "disc_identity.h"
#include "disc_image.h"
#include "play_options.h"

namespace tovik::play {

// The disc description file every run needs, relative to the working folder.
inline constexpr const char* disc_description_file = "config/disc_us.json";

struct PlayDisc {
    std::ifstream stream;  // the verified image; the disc image reads through it
    std::unique_ptr<DiscImage> image;
    std::optional<ActorAnimationTuning> tuning;  // read on the level branch only
};

// Checks that `working_folder` holds the disc description, reads --tuning when
// `read_tuning` is set, then prints "Verifying the complete ISO..." and opens
// --iso after checking it against `check` (its "(port-only test)" line first
// when the check comes from the test switch). Fails before the image is opened
// when the description or the tuning is missing.
std::unique_ptr<PlayDisc> open_play_disc(const PlayOptions& options, bool read_tuning,
                                         const DiscImageCheck& check, std::ostream& out,
                                         const std::filesystem::path& working_folder = {});

}  // namespace tovik::play
