#pragma once
// The scores display's figures of a level: the figure callback of its four
// display slots (draw_scores_slot over the level's drawn figures, the LAN
// level's remote slots and the local player's body), installed in the
// in-level GUI's figures when the level has the overlay.

#include <iosfwd>
#include <memory>

namespace tovik {
struct FigureOverlay;
}

namespace tovik::play {

struct LevelLoad;
struct ScoresSlotDraw;

namespace netbind {
class LevelLanSession;
}

// Made once the level's figures, its LAN session (null outside a LAN
// level) and its GUI overlay's figures (null without the overlay) exist;
// what it reads outlives the frames. With `figures` the overlay's
// display-actor builder keeps it and draws each slot into the overlay's
// stats or roster figures.
std::shared_ptr<ScoresSlotDraw> set_up_scores_display(LevelLoad& load,
                                                      netbind::LevelLanSession* lan,
                                                      FigureOverlay* figures, std::ostream& out);

}  // namespace tovik::play
