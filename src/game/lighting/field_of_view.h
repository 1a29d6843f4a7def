#pragma once
// The game thread's current camera field-of-view angle (radians): the play
// session stores its frame camera's angle here every frame, figure and GUI
// screens store their own camera's angle before they draw figures, and
// whoever sets up a camera copies it from here.

namespace tovik {

// The address of the calling game thread's angle; only a game thread
// writes it.
float& current_fov_angle();

}  // namespace tovik
