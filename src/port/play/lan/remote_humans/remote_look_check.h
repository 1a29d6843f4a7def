#pragma once
// The look another console sent for its agent, checked before anything of
// this console builds from it: the block's pair table ends where a block's
// may, its sex and skeleton are the two the game has, and every part,
// texture and hard mesh it names is one the disc's part archives list (the
// level's part cache). A look that passes becomes the "CUSTOM" manifest the
// figure is rebuilt from; one that does not is named in one sentence and
// the figure keeps the look it has.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "agent_part_cache.h"
#include "appearance_manifest.h"

namespace tovik::play::netbind {

struct RemoteLookCheck {
    std::optional<AppearanceManifest> manifest;
    std::string problem;  // empty when the look passed
};

RemoteLookCheck check_remote_look(const std::array<std::uint8_t, kAppearanceBlockSize>& block,
                                  const AgentPartCache& cache);

}  // namespace tovik::play::netbind
