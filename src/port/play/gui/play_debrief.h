#pragma once
// The mission debrief (00134110), run from inside the level teardown when
// the console asks for it. The level's frame loop has stopped by then, so
// the debrief runs a small paced loop of its own: it fades in, shows the GUI
// runtime's end-of-game screens (SUMMARY and what its pages open), feeds
// them pad input, draws them over a black frame, keeps the sound and the
// network going, and fades out once the canvas is empty. It needs the front
// end's agent record and the in-level GUI, so a session without them
// prints a skipped line instead.
//
// Game thread only.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "actor_fader.h"

namespace tovik {
class PlayGuiOverlay;
namespace gui {
class GuiRuntime;
struct Widget;
}
}  // namespace tovik

namespace tovik::play {

using DebriefTime = std::chrono::steady_clock::time_point;

// The command line's share of a debrief.
struct DebriefOptions {
    bool hidden = false;         // --hidden: no window, no present
    bool input_script = false;   // --script lines: Cross is pressed by the run
    std::uint32_t advance = 120; // --debrief-advance, frames between presses
    std::optional<double> test_hz;  // --debrief-test-hz
    std::int64_t test_close = -1;   // --debrief-test-close: debrief frame of Alt+F4
    std::optional<std::pair<std::int64_t, std::int64_t>> test_minimize;  // frame, count
    std::set<std::uint32_t> capture;  // --debrief-capture
    // --debrief-test-decline: debrief frames at which a scripted run presses
    // Triangle instead, declining the message box shown (its No).
    std::set<std::uint32_t> test_decline;
    // --debrief-test-press: debrief frame -> the pad button (gui::kPad*) a
    // scripted run presses then instead of its Cross, so that a run can
    // move a message box's focus and answer any of its buttons.
    std::map<std::uint32_t, std::uint32_t> test_press;
    std::filesystem::path output_folder;
    bool frame_pacing = false;
    std::optional<double> pacing_refresh;  // --pacing-refresh
};

// The window, the frame's drawing and present, the pacer, the input and the
// sound of the debrief's frames. An empty member is something the run does
// not have: its step is skipped (a hidden run has no window at all).
struct DebriefPlatform {
    std::function<DebriefTime()> now;                 // empty: the steady clock
    std::function<void(DebriefTime)> sleep_until;     // empty: this thread sleeps
    // Takes and dispatches the thread's window messages; true when a quit
    // message was among them.
    std::function<bool()> pump_messages;
    std::function<void()> drop_input_events;
    std::function<bool()> close_requested;
    std::function<bool()> focused;
    std::function<void(bool focused)> report_focus_change;
    // Holds the game thread while the application is paused (labelled with
    // the reason): none when it was not paused, false when the window was
    // closed meanwhile.
    std::function<std::optional<bool>(const std::string& reason)> application_pause;
    std::function<bool()> minimized;
    std::function<void(bool minimized)> simulate_minimized;
    std::function<void()> post_alt_f4;
    // True when the window's size changed since the last call; the client
    // size then goes to the scene renderer's viewport.
    std::function<bool()> resized;
    std::function<double()> display_refresh;
    std::function<void(double refresh)> lock_pacer;
    std::function<std::uint32_t()> present_interval;
    // The keyboard through the key bindings and the controller's buttons,
    // read while the window has the focus.
    std::function<std::uint32_t()> pad_bits;
    std::function<void()> clear_black;
    std::function<void()> draw_gui;
    std::function<void(std::uint8_t brightness)> draw_brightness;
    std::function<void(std::int32_t alpha)> draw_fade;
    std::function<void(const std::filesystem::path& file)> capture;
    // False when the device was lost at present.
    std::function<bool(std::uint32_t interval)> present;
    std::function<void(const std::string& reason)> recreate_device;
    std::function<void(std::uint32_t play_frame)> end_render_frame;
    std::function<void(float seconds)> sound_frame;
};

// A network game's share: the LAN core's services the debrief runs.
struct DebriefNetwork {
    std::uint32_t local_client = 0;
    // Releases the play GUI's per-player network entries.
    std::function<void()> release_player_entries;
    // The core's end-of-level housekeeping (as a load transaction when the
    // network binding holds the core).
    std::function<void()> end_housekeeping;
    std::function<void()> clear_pending;
    // The summary screens' network update, and the number of them the core
    // ran.
    std::function<void(double milliseconds)> summary_update;
    std::function<std::uint64_t()> summary_updates;
    // The quit notice the level end took from the core, for a1 = 1.
    std::optional<std::string> quit_notice;
};

struct DebriefContext {
    // The in-level GUI: the play GUI host's runtime and its overlay; null
    // without one.
    gui::GuiRuntime* runtime = nullptr;
    PlayGuiOverlay* overlay = nullptr;
    bool* debrief_mark = nullptr;  // the play GUI host's "in its debrief"
    bool front_end = false;
    bool agent_record = false;  // the front end holds its agent record
    // Points the play GUI host's tables at the front end's, so that the
    // debrief's screens read the front end's agent.
    std::function<void()> use_front_end_tables;
    const std::uint32_t* play_frame = nullptr;
    float* gui_clock = nullptr;  // the play's GUI clock
    ActorFader fader;            // a copy of the player's fader
    // The player's level state and previous state, for the overlay's pad.
    std::function<std::array<std::uint8_t, 2>()> level_state;
    // Clears the NI event world's queued messages and ends its active event;
    // empty: the level has none.
    std::function<void()> reset_ni_events;
    bool network_game = false;
    DebriefNetwork network;
    DebriefOptions options;
    DebriefPlatform platform;
    // The frames the debriefs of this context ran, added at each one's end.
    std::uint32_t frames_played = 0;
};

class Debrief {
public:
    static constexpr std::uint32_t kFrameLimit = 20000;

    Debrief(DebriefContext& context, std::ostream& out);

    // One debrief with the console call's two arguments (a1 picks the quit
    // notice, a0 is not used).
    void run(std::uint32_t a0, std::uint32_t a1);
    // One debrief frame: `render` updates and draws the GUI, else only the
    // overlays are drawn. False when the session ended during it.
    bool pages(bool render, std::int32_t fade_alpha);
    // A whole fade: 1 "fade-in" or 2 "fade-out". False when the session
    // ended during it.
    bool fade(std::uint8_t mode, const std::string& name);
    // The message box's title, message and buttons, when it comes up.
    // What the message box shows as one line (its title, message and
    // buttons); empty for a box without a layout.
    static std::string message_box_line(const gui::Widget& box);
    // The frame-time step, paced to --debrief-test-hz in hidden test runs.
    void tick();

    // The window was closed: the play session ends.
    bool session_ended() const { return session_ended_; }
    std::uint32_t frames() const { return frames_; }
    float frame_time() const { return frame_time_; }

private:
    DebriefTime now() const;
    bool measured() const;
    std::uint32_t play_frame() const;
    std::uint32_t scripted_bits(std::uint32_t loop_frame);
    void lock_pacer(bool minimised);
    bool end_session(const std::string& line);

    DebriefContext& context_;
    std::ostream& out_;
    std::uint32_t frames_ = 0;
    float frame_time_ = 1.0f / 60.0f;
    double gui_time_ = 0.0;
    double measured_total_ = 0.0;
    double last_measured_total_ = 0.0;
    DebriefTime start_{};
    DebriefTime last_tick_{};
    DebriefTime due_{};
    double next_press_ = 0.0;  // seconds of GUI time
    bool session_ended_ = false;
    bool focused_ = true;
    bool minimised_ = false;
    const void* shown_page_ = nullptr;
    bool page_shown_ = false;
    // The message box line last said: a save flow that answers one box
    // with the next shows it in the same box.
    std::string shown_box_;
};

// The debrief as the teardown calls it: the skipped line without the
// in-level GUI, its canvas or the front end's agent record; else a whole
// debrief. True when the window was closed during it (the session ends).
bool run_debrief(DebriefContext& context, std::uint32_t a0, std::uint32_t a1, std::ostream& out);

}  // namespace tovik::play
