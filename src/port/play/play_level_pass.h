#pragma once
// What carries a play session from one level pass to the next when the
// front end hands off another level in the same process.

#include <string>

#include "play_options.h"

namespace tovik::play {

// Turns the next-level options into the options of the pass that plays
// `level`: --mission, the captures, and --script, --pilot, --record, --frames
// and --god when their next-level forms were given (--next-level-pilot and
// --next-level-record serve one pass). A given --output becomes its own name
// + "_" + level in the same folder, which must not exist yet ("The next
// level's output folder <folder> must be new").
void apply_next_level_options(PlayOptions& options, const std::string& level);

}  // namespace tovik::play
