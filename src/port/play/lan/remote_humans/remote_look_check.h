#pragma once
// The look another console sent for its agent, checked before anything of
// this console builds from it: the block's pair table ends where a block's
// may, its sex and skeleton are the two the game has, and every part and
// texture it names is one the disc has. A look that passes becomes the
// "CUSTOM" manifest the figure is rebuilt from; one that does not is named
// in one sentence and the figure keeps the look it has.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "agent_part_cache.h"
#include "appearance_manifest.h"

namespace tovik::play::netbind {

// Whether the disc has a part's or a texture's files (by the level's
// character archives).
struct RemoteLookNames {
    std::function<bool(const AppearancePartFiles& part)> part;
    std::function<bool(const AppearancePartFiles& texture)> texture;
};

// The names the level's part cache lists (a key sent by index is one).
RemoteLookNames part_cache_names(const AgentPartCache& cache);

struct RemoteLookCheck {
    std::optional<AppearanceManifest> manifest;
    std::string problem;  // empty when the look passed
};

RemoteLookCheck check_remote_look(const std::array<std::uint8_t, kAppearanceBlockSize>& block,
                                  const RemoteLookNames& names);

}  // namespace tovik::play::netbind
