// The frame loop's optional members that are not stages of the frame
// order, one line each: the level setup (or a test) fills them, and an
// empty one means the level has none of what it serves. The declarations
// and their wiring listing are both made from this list; the stages a
// level left empty are listed from the frame order itself.
//
// The includer defines, before including this file:
//   TOVIK_FRAME_TEST_HOOK(name, what it serves, type...)     FrameTestHooks
//   TOVIK_FRAME_LOOP_SERVICE(name, what it serves, type...)  FrameLoop

// clang-format off
// The clock the pacer, the step count and the draw's timings read; empty:
// the steady clock.
TOVIK_FRAME_TEST_HOOK(now, "the frame pacer's clock", std::function<FrameTime()>)
// The world step with the player's input record in place of
// ActorWorld::step_staged over the frame's actor inputs (tests watch the
// records instead); empty: the actor world steps.
TOVIK_FRAME_TEST_HOOK(step_world, "the world step of a step pass", std::function<void(FrameLoop&, const SoloActorFrameInput& player)>)
// What goes along with the player's test teleport (a script or pilot
// teleport line), right after it (empty: nothing, no partner).
TOVIK_FRAME_TEST_HOOK(after_test_teleport, "the partners' move after a test teleport", std::function<void(FrameLoop&)>)
// The level's pathed objects' roots for the step's trace record; unset
// without mission scripts.
TOVIK_FRAME_TEST_HOOK(trace_pathed, "the pathed objects' roots of the step's record", std::function<std::vector<SandboxTraceRecord::PathedRoot>()>)
// The mission scripts' counts and the HUD's final state for the
// end-of-pass reports; empty: the level runs no mission scripts.
TOVIK_FRAME_TEST_HOOK(scripts_pass_end, "the mission scripts' end-of-pass counts", std::function<void(std::ostream&)>)
TOVIK_FRAME_TEST_HOOK(hud_pass_end, "the HUD's end-of-pass state", std::function<void(std::ostream&)>)
// The combat effects' counts; empty: the level has no combat effects.
TOVIK_FRAME_TEST_HOOK(combat_pass_end, "the combat effects' end-of-pass counts", std::function<void(std::ostream&)>)
// The effect world's counts after the drawing's; empty: the level has no
// particle world.
TOVIK_FRAME_TEST_HOOK(effects_pass_end, "the effects' end-of-pass counts (00230de0)", std::function<void(std::ostream&)>)

// Services: what a stage calls on, not a stage of the frame order itself.
// The combat of a --combat level opens its frame from inside the world
// step's message pump, before the actors' logic: the pump calls it in the
// middle of the world step, so it has no place of its own in the order.
TOVIK_FRAME_LOOP_SERVICE(begin_step_combat, "the combat frame's open in the message pump", std::function<void(FrameLoop&)>)
// The level's part of each step's message pump (its world objects,
// partners, pad gates and sound), added to the context the world step
// builds afresh for every step; empty: the pump runs with the loop's own
// members only. It fills the world step's pump rather than running a step.
TOVIK_FRAME_LOOP_SERVICE(fill_pump, "the level's part of the step's message pump", std::function<void(FrameLoop&, PlayFramePumpContext&)>)
// A LAN level's end: whether the core's session goes on into the next
// level of the room (its network is cleaned when the level's objects
// go). Called by the level runner after the frames, not in a frame;
// empty outside a LAN level.
TOVIK_FRAME_LOOP_SERVICE(network_level_end, "the LAN level's end", std::function<void(bool keep_session)>)
// A LAN level's debrief: the core's end-of-level housekeeping, with the
// load pump held, and the emptying of the LAN sends still waiting for the
// network setup. Empty outside a LAN level (the second also without the
// mission timers, which hold those sends).
TOVIK_FRAME_LOOP_SERVICE(lan_end_housekeeping, "the LAN core's end-of-level housekeeping", std::function<void()>)
TOVIK_FRAME_LOOP_SERVICE(clear_network_pending, "the LAN sends still pending at the debrief", std::function<void()>)
// The NI event world's queued messages emptied and its active event ended,
// before a LAN level's debrief; empty in a level without the world.
TOVIK_FRAME_LOOP_SERVICE(clear_ni_events, "the NI event world's queue at the debrief", std::function<void()>)
// The level's sound frame for the debrief after the frames, which plays the
// sounds its pages ask for (its page turns, its popups) as the level's own
// sound step does; empty: the level has no sound layer.
TOVIK_FRAME_LOOP_SERVICE(debrief_sound, "the level's sound frame during the debrief", std::function<void(float seconds)>)
// The keyboard's sample, which the frame head's pads stage reads (and the
// debrief after the frames); empty: the run reads no keyboard.
TOVIK_FRAME_LOOP_SERVICE(keyboard, "the frame head's keyboard sample", std::function<KeyboardState()>)
// The switch the port settings' frame-overlay key turns in the draw,
// which tells whether the overlay is on now; the window input stage calls
// it when it reads the key. Empty: the level draws no overlay.
TOVIK_FRAME_LOOP_SERVICE(toggle_frame_overlay, "the frame overlay's switch", std::function<bool()>)
// The held picture drawn again under the application pause's notice, which
// the pause stage calls before it waits; true when it drew. Empty: the level
// draws nothing.
TOVIK_FRAME_LOOP_SERVICE(show_pause_notice, "the application pause's notice over the picture",
                         std::function<bool(FrameLoop&)>)
// clang-format on
