#pragma once
// What the play session does with a world step's results before the combat
// half of the step: the actors' sense reports and bumps become the sense
// events the NPCs hear in the next step (with --combat), their pad vibration
// requests start on the pads, the player's frame may reset the pad records,
// the --move-to-node actors' deliveries are listed, Start may toggle the
// in-level GUI's start menu, the spawned NPCs that left the traversal are
// flushed from the scripts, the deferred body requests run, and the
// scripts' changes of the team relations are reported.
//
// Error texts (std::runtime_error; the level pass ends with them):
//   "0016b380: a bump target without its +c"
//   "Pad vibration request of actor <i> at frame <n>: the level has no pad
//    vibration manager (it comes with the in-level GUI, --gui-overlay)"

namespace tovik::play {

struct FrameLoop;

// The step's results in their fixed order; N of every line is the frame
// counter of the step.
void run_after_step(FrameLoop& loop);

}  // namespace tovik::play
