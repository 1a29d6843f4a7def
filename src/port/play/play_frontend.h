#pragma once
// The front end as the play program runs it: the front-end options filled
// from the command line, and the --frontend-only run, one pass in a front end
// built for it.

#include <ostream>

#include "frontend_app.h"
#include "play_options.h"

namespace tovik {
class DiscImage;
}

namespace tovik::play {

FrontendOptions play_frontend_options(const PlayOptions& options);

// Runs one pass and prints "Front end: hand-off to <level>" or "Front end:
// ended without a level load", then the frame and capture counts; 0.
int run_frontend_only(const PlayOptions& options, DiscImage& disc, std::ostream& out);

}  // namespace tovik::play
