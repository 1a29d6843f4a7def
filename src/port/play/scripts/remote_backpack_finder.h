#pragma once
// The input script's backpack at the other console's human (waitbackpack,
// tobackpack): the first remote human of the LAN game that has a figure
// here, and the combat's backpack nearest it.
//
// Game thread only.

#include <array>
#include <functional>
#include <optional>
#include <span>

namespace tovik {
class ActorWorld;
class CombatPlaySession;
}  // namespace tovik

namespace tovik::play {

namespace netbind {
class LevelLanSession;
}

using BackpackPoint = std::array<float, 3>;

// Among `backpacks`, the one whose height differs from the human's by less
// than 2 and whose horizontal distance from it is the smallest of those at
// most 1.5; on equal distances the later one. None when there is none.
std::optional<BackpackPoint> backpack_near(const BackpackPoint& human,
                                           std::span<const BackpackPoint> backpacks);

// The finder of a LAN level: the first remote human of the core's list that
// is not this console's and has a live figure, at its root; the combat's
// backpacks (none without the combat: nothing is ever found). What it reads
// outlives its calls.
std::function<std::optional<BackpackPoint>()> remote_backpack_finder(netbind::LevelLanSession& lan,
                                                                     ActorWorld& world,
                                                                     CombatPlaySession* combat);

}  // namespace tovik::play
