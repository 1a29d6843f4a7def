#pragma once
// What the play session does with a world step's results before the combat
// half of the step: the actors' sense reports and bumps become the sense
// events the NPCs hear in the next step (with --combat), their pad vibration
// requests start on the pads, the player's frame may reset the pad records,
// the --move-to-node actors' deliveries are listed, Start may toggle the
// in-level GUI's start menu. The frame order then runs the flush of the
// spawned NPCs that left the traversal and the deferred body requests (the
// level's stages), and the report of the scripts' team relations.
//
// A bump into an actor without an object ID is said once and heard by
// nobody.
//
// Error texts (std::runtime_error; the level pass ends with them):
//   "Pad vibration request of actor <i> at frame <n>: the level has no pad
//    vibration manager (it comes with the in-level GUI, --gui-overlay)"

namespace tovik::play {

struct FrameLoop;

// The step's results in their fixed order; N of every line is the frame
// counter of the step.
void run_after_step(FrameLoop& loop);

// Every cell of the scripts' team table against the copy last reported, in
// row order: one line for the step's changes, then the copy follows.
void report_team_relations(FrameLoop& loop);

}  // namespace tovik::play
