/*
 * Runs the end-of-mission screens in a loop of their own and reports each stage as text.
 * run_debrief checks that the GUI and agent record are there, then Debrief::run clears the canvas,
 * fades in, loads the summary screen and repeats input, tick, overlay update and pages until the
 * canvas empties, then fades out. tick settles the length of a frame before pages draws it and
 * adds it to the clocks, so the two must alternate. A closed window makes pages return false, and
 * fade and run unwind on that without further frames.
 */
#include "play_debrief.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "gui_input_event.h"
#include "gui_runtime.h"
#include "gui_widget.h"
#include "play_gui_overlay.h"

namespace tovik::play {

namespace {

// The three frame constants agree: 576000 pad ticks a second times 1/60 s is the 9600 ticks of a
// fixed frame. Change one and the others must follow, or the overlay's pad clock drifts from GUI
// time.
constexpr float kDebriefFixedFrame = 1.0f / 60.0f;
constexpr double kPadTicksPerSecond = 576000.0;
constexpr std::uint32_t kPadTicksPerFixedFrame = 9600;
constexpr float kFadeSeconds = 1.0f;
// The fader moves by this much per frame whatever the frame really took, so a one-second fade is
// nominally 1.0 / 0.05 = 20 frames, about a third of a second at 60 frames a second.
constexpr float kFadeStep = 0.05f;

// The debrief mark stays set from the start of the debrief to its end,
// however it ends.
struct DebriefMark {
    bool* mark;
    explicit DebriefMark(bool* m) : mark(m) {
        if (mark != nullptr) *mark = true;
    }
    // Clearing in the destructor covers the early returns and exceptions of run. Clearing twice is
    // harmless, which lets run clear the mark itself after the fade-out.
    ~DebriefMark() { clear(); }
    void clear() {
        if (mark != nullptr) *mark = false;
    }
};

// Returns the caller's own function object by reference, to be called at once. It is for services
// a network debrief cannot do without; optional ones are tested where they are called and skipped.
template <typename F>
const F& debrief_service(const F& service, const char* what) {
    if (!service)
        throw std::runtime_error(std::string("The network debrief needs ") + what +
                                 ", which this level did not install.");
    return service;
}

// Pads the frame to five digits so that captures sort by name: frame 42 gives debrief_00042.bmp.
// The longest 32-bit number has ten digits and still fits the buffer.
std::string debrief_capture_name(std::uint32_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "debrief_%05u.bmp", frame);
    return name;
}

}  // namespace

// Keeps references to the context and the stream, so both must outlive the object.
Debrief::Debrief(DebriefContext& context, std::ostream& out) : context_(context), out_(out) {
    if (context.runtime == nullptr)
        throw std::invalid_argument("The debrief needs the in-level GUI runtime.");
}

// The one time source for pacing, frame times and wall time. A replaced clock needs a sleep_until
// that understands its times, since the fallback sleeps on the steady clock.
DebriefTime Debrief::now() const {
    return context_.platform.now ? context_.platform.now() : std::chrono::steady_clock::now();
}

// True when frame times come from the clock. A hidden run without a test rate uses exactly 1/60 s
// per frame instead, so its GUI time does not depend on the machine's speed.
bool Debrief::measured() const { return !context_.options.hidden || context_.options.test_hz; }

std::uint32_t Debrief::play_frame() const {
    return context_.play_frame != nullptr ? *context_.play_frame : 0;
}

void Debrief::tick() {
    const DebriefPlatform& p = context_.platform;
    // Deadlines advance by a fixed step rather than from the time of waking, so a late wake-up
    // does not lengthen the following frames.
    if (!context_.options.hidden && !context_.options.input_script) {
        // A player's debrief keeps 60 frames a second whether or not its
        // present waits for the display (a window without vertical sync
        // returns at once), so that its frame limit is minutes a player may
        // sit at it, not a moment.
        due_ += std::chrono::nanoseconds(16666667);
        const DebriefTime at = now();
        if (at < due_) {
            if (p.sleep_until)
                p.sleep_until(due_);
            else
                std::this_thread::sleep_until(due_);
        } else {
            // A frame that missed its deadline restarts the schedule from now. Otherwise a long
            // stall would be followed by a burst of unpaced frames catching up.
            due_ = at;
        }
    } else if (context_.options.hidden && context_.options.test_hz) {
        // The same pacing at the requested rate: 30 frames a second gives a step of 33333333 ns.
        due_ += std::chrono::nanoseconds(
            static_cast<std::int64_t>(std::llround(1e9 / *context_.options.test_hz)));
        const DebriefTime at = now();
        if (at < due_) {
            if (p.sleep_until)
                p.sleep_until(due_);
            else
                std::this_thread::sleep_until(due_);
        } else {
            due_ = at;
        }
    }
    // Read again after the sleep, so that the measured frame includes the wait.
    const DebriefTime at = now();
    if (measured()) {
        const double seconds = std::chrono::duration<double>(at - last_tick_).count();
        frame_time_ = static_cast<float>(seconds < 0.0 ? 0.0 : seconds);
        // The total before this frame is kept so that run can derive the frame's pad ticks from
        // the two totals.
        last_measured_total_ = measured_total_;
        measured_total_ += frame_time_;
    } else {
        frame_time_ = kDebriefFixedFrame;
    }
    last_tick_ = at;
}

// Sets the pacer's refresh: 0.0 while minimised, when pages presents nothing, else the refresh
// given in the options, else the display's own.
void Debrief::lock_pacer(bool minimised) {
    const DebriefPlatform& p = context_.platform;
    if (!context_.options.frame_pacing || !p.lock_pacer) return;
    if (minimised) {
        p.lock_pacer(0.0);
    } else if (context_.options.pacing_refresh) {
        p.lock_pacer(*context_.options.pacing_refresh);
    } else {
        p.lock_pacer(p.display_refresh ? p.display_refresh() : 0.0);
    }
}

// Returns false so that pages can hand the result straight on as its own "session ended".
bool Debrief::end_session(const std::string& line) {
    out_ << line;
    session_ended_ = true;
    return false;
}

// The order matters: window events come first, so a close ends the session before anything is
// drawn; then GUI, brightness and fade are drawn, the capture is taken, and the present follows.
// The clocks and the frame counter advance last, so a frame cut short by a close is not counted.
bool Debrief::pages(bool render, std::int32_t fade_alpha) {
    const DebriefOptions& o = context_.options;
    // A player may sit at the debrief as long as they like; only a run that
    // presses its keys itself (hidden or from an input script) is held to the
    // limit, where a debrief that never ends is a fault of the run.
    if ((o.hidden || o.input_script) && frames_ >= kFrameLimit)
        throw std::runtime_error("00134110: the debrief did not end in 20000 frames");
    const DebriefPlatform& p = context_.platform;
    // Signed 64-bit, to compare with the test options: their default of -1 then matches no frame.
    const auto frame = static_cast<std::int64_t>(frames_);
    const std::string at_frame = std::to_string(frames_);

    // A pair of 100 and 30 minimises at frame 100 and restores at frame 130.
    if (o.test_minimize && p.simulate_minimized) {
        if (frame == o.test_minimize->first) p.simulate_minimized(true);
        if (frame == o.test_minimize->first + o.test_minimize->second) p.simulate_minimized(false);
    }
    if (frame == o.test_close) {
        out_ << "Host window (port-only): --debrief-test-close posts Alt+F4 at debrief frame "
             << frames_ << "\n";
        if (p.post_alt_f4) p.post_alt_f4();
    }
    bool closed = false;
    if (!o.hidden) {
        if (p.pump_messages) closed = p.pump_messages();
        if (p.drop_input_events) p.drop_input_events();
        if (p.focused) {
            const bool focus = p.focused();
            // focused_ starts true, so the first change reported is a loss of focus.
            if (focus != focused_ && p.report_focus_change) p.report_focus_change(focus);
            focused_ = focus;
        }
    }
    if (closed || (p.close_requested && p.close_requested()))
        return end_session(
            "Host window (port-only): the game window's close (Alt+F4 / the close button) during "
            "the debrief at debrief frame " +
            at_frame + ": the session ends\n");
    // Three outcomes: no value means there was no pause, false means the window closed during it,
    // and true means the pause ended and the debrief goes on.
    if (p.application_pause) {
        const std::optional<bool> paused =
            p.application_pause("during the debrief at debrief frame " + at_frame);
        if (paused && !*paused)
            return end_session(
                "Host window (port-only): the game window closed while the application was paused "
                "during the debrief at debrief frame " +
                at_frame + ": the session ends\n");
        if (paused) {
            // The pause's wall time is not the debrief's.
            last_tick_ = now();
            // The deadline restarts too, so the next frame is due one step after the pause.
            due_ = last_tick_;
        }
    }
    if (p.minimized) {
        const bool minimised = p.minimized();
        if (minimised != minimised_) {
            minimised_ = minimised;
            lock_pacer(minimised);
            out_ << "Host window (port-only): " << (minimised ? "minimised" : "restored")
                 << " during the debrief at debrief frame " << frames_ << " (the game keeps running"
                 << (minimised ? ", presents skipped" : "") << ")\n";
        }
    }
    const bool shown = !o.hidden && !minimised_;
    // The size is polled only while the window is shown; lock_pacer then picks the refresh again,
    // as the display may differ.
    if (shown && p.resized && p.resized()) lock_pacer(false);
    if (p.clear_black) p.clear_black();

    gui::GuiRuntime& runtime = *context_.runtime;
    if (render) {
        // The overlay gets the GUI time at the start of this frame in whole milliseconds, 1.5 s
        // being 1500, because gui_time_ grows at the end of pages.
        if (context_.overlay != nullptr)
            context_.overlay->step(static_cast<std::uint64_t>(std::floor(gui_time_ * 1000.0)),
                                   frame_time_, nullptr, play_frame(), out_);
        if (p.draw_gui) p.draw_gui();
        const gui::Widget* top =
            runtime.canvas.children.empty() ? nullptr : runtime.canvas.children.back();
        // page_shown_ makes the first frame report even an empty canvas, whose null top would
        // otherwise equal the initial shown_page_.
        if (!page_shown_ || top != shown_page_) {
            page_shown_ = true;
            shown_page_ = top;
            out_ << "Debrief page at debrief frame " << frames_ << ": ";
            if (top == nullptr)
                out_ << "(canvas empty)";
            else if (top->name.empty())
                out_ << "(unnamed class " << unsigned{top->type} << ")";
            else
                out_ << top->name;
            out_ << ", " << runtime.canvas.children.size() << " canvas screen(s)\n";
            // Forgetting the last line lets a message box that comes back after another page be
            // reported again, even with the same text.
            shown_box_.clear();
        }
        if (top != nullptr && top == runtime.message_box) {
            std::string line = message_box_line(*top);
            if (line != shown_box_) {
                if (!line.empty()) out_ << line;
                shown_box_ = std::move(line);
            }
        }
    }
    if (runtime.brightness != 0 && p.draw_brightness) p.draw_brightness(runtime.brightness);
    if (fade_alpha != 0 && p.draw_fade) p.draw_fade(fade_alpha);
    if (o.capture.count(frames_) != 0 && p.capture)
        p.capture(o.output_folder / debrief_capture_name(frames_));
    if (shown && p.present) {
        const std::uint32_t interval =
            o.frame_pacing && p.present_interval ? p.present_interval() : 1u;
        // A failed present means the device was lost; it is recreated here and the frame still
        // counts.
        if (!p.present(interval) && p.recreate_device)
            p.recreate_device("display device lost at present (the debrief)");
    }
    if (p.end_render_frame) p.end_render_frame(play_frame());
    // The play's own GUI clock moves along with the debrief's, so both advance by the same frame
    // time.
    if (context_.gui_clock != nullptr) *context_.gui_clock += frame_time_;
    gui_time_ += frame_time_;
    ++frames_;
    return true;
}

// What the player reads on the message box a save (or a quit) brought up
// over the debrief: its title, its message and the buttons shown.
std::string Debrief::message_box_line(const gui::Widget& box) {
    // An index below zero or past the layouts means no layout is up, and the empty result prints
    // nothing.
    if (box.popup_index < 0 ||
        static_cast<std::size_t>(box.popup_index) >= box.popup_layouts.size())
        return "";
    const gui::MessageBoxLayout& layout =
        box.popup_layouts[static_cast<std::size_t>(box.popup_index)];
    std::string line = "Debrief message box: \"" + (layout.title ? layout.title->text : "") +
                       "\" \"" + (layout.message ? layout.message->text : "") + "\"";
    for (const gui::Widget* button : {layout.button1, layout.button2})
        if (button != nullptr && button->has(gui::kWidgetShown)) line += " [" + button->text + "]";
    return line + "\n";
}

// Steps the fader before drawing, so the first frame drawn is already one step in. The GUI is not
// drawn, only the black frame with the brightness and fade overlays. The duration reaching zero is
// the fader's sign that it has finished.
bool Debrief::fade(std::uint8_t mode, const std::string& name) {
    ActorFader& fader = context_.fader;
    fader.start(mode, kFadeSeconds);
    std::uint32_t count = 0;
    while (fader.duration != 0.0f) {
        tick();
        fader.step(kFadeStep);
        if (!pages(false, fader.alpha())) return false;
        if (context_.platform.sound_frame) context_.platform.sound_frame(frame_time_);
        ++count;
    }
    out_ << "Debrief (00134110): " << name << " (0025e6e0 mode " << unsigned{mode}
         << ", 1.0 s at 0.05 per frame): " << count << " frames, alpha " << fader.alpha() << "\n";
    return true;
}

// Picks the run's own press for this frame: a decline wins over a chosen button, which wins over
// the periodic Cross. The first two are keyed by frames since the debrief began, fade-in included,
// while the fixed-step Cross counts from the start of the page loop.
std::uint32_t Debrief::scripted_bits(std::uint32_t loop_frame) {
    const DebriefOptions& o = context_.options;
    if (o.test_decline.count(frames_) != 0) {
        out_ << "Debrief (00134110): --debrief-test-decline presses Triangle at debrief frame "
             << frames_ << "\n";
        return gui::kPadTriangle;
    }
    if (const auto press = o.test_press.find(frames_); press != o.test_press.end()) {
        out_ << "Debrief (00134110): --debrief-test-press presses pad button 0x" << std::hex
             << press->second << std::dec << " at debrief frame " << frames_ << "\n";
        return press->second;
    }
    const std::uint32_t interval = o.advance > 0 ? o.advance : 120;
    // At a test rate the presses follow GUI time, not frames: an interval of 120 presses every 120
    // / 60 = 2.0 s whatever the rate. The zero start value marks the first call.
    if (o.hidden && o.test_hz) {
        if (next_press_ == 0.0) next_press_ = interval / 60.0;
        if (gui_time_ + frame_time_ >= next_press_) {
            next_press_ += interval / 60.0;
            return gui::kPadCross;
        }
        return 0;
    }
    // With an interval of 120 the Cross falls on loop frames 119, 239 and so on, leaving each page
    // time to be drawn before it is answered.
    return loop_frame % interval == interval - 1 ? gui::kPadCross : 0;
}

void Debrief::run(std::uint32_t, std::uint32_t a1) {
    gui::GuiRuntime& runtime = *context_.runtime;
    DebriefMark mark(context_.debrief_mark);
    DebriefNetwork& network = context_.network;

    // The steps up to the fade-in go in order: the network's player entries are released before
    // the GUI tables are switched to the front end's, and the housekeeping runs after that. A
    // missing required service throws, and the mark is cleared on the way out.
    runtime.network_game = context_.network_game;
    if (context_.network_game) {
        debrief_service(network.release_player_entries, "the play GUI's network player entries")();
        out_ << "LAN debrief screen: SCORES (local client " << network.local_client << ")\n";
    }
    if (context_.use_front_end_tables) context_.use_front_end_tables();
    if (context_.network_game) {
        debrief_service(network.end_housekeeping,
                        "the LAN core's end-of-level housekeeping "
                        "(LanNetCore::end_level_housekeeping)")();
        if (context_.reset_ni_events) context_.reset_ni_events();
        if (network.clear_pending) network.clear_pending();
    }

    // Removes the screens the level left, topmost first, so that the page loop below waits on the
    // debrief's screens alone.
    std::uint32_t popped = 0;
    while (!runtime.canvas.children.empty() && runtime.canvas.children.back() != nullptr) {
        const std::size_t before = runtime.canvas.children.size();
        runtime.destroy_widget(runtime.canvas.children.back());
        if (runtime.canvas.children.size() >= before) break;  // a screen that will not go
        ++popped;
    }
    std::uint32_t closed = 0;
    while (runtime.close_popup(-1)) ++closed;
    out_ << "Debrief (00134110) at frame " << play_frame() << ": a1 " << a1 << ", " << popped
         << " canvas screen(s) popped, " << closed << " popup(s) closed\n";

    // The clocks start after the clean-up, so its time is not taken for a long first frame.
    frame_time_ = kDebriefFixedFrame;
    start_ = now();
    last_tick_ = start_;
    due_ = start_;
    gui_time_ = 0.0;
    measured_total_ = 0.0;
    last_measured_total_ = 0.0;

    if (!fade(ActorFader::kFadeIn, "fade-in")) return;

    // Values of a1 other than 1 and 2 are passed as 0, so 3 becomes 0.
    runtime.debrief_quit_popup(static_cast<std::uint8_t>(a1 == 1 || a1 == 2 ? a1 : 0),
                               "QuitTitle", network.quit_notice);
    gui::Widget* summary = runtime.load_screen("GuiEndGameObjectives", std::string("SUMMARY"));
    // Without the summary the loop below could find an empty canvas and end at once, so a failed
    // load is an error.
    if (summary == nullptr)
        throw std::runtime_error(
            "00134110: 00418a80 GuiEndGameObjectives \"SUMMARY\" failed");
    runtime.activate_screen(summary, 0);

    const std::uint32_t loop_start = frames_;
    PlayGuiOverlay* overlay = context_.overlay;
    while (!runtime.canvas.children.empty()) {
        const std::uint32_t loop_frame = frames_ - loop_start;
        std::uint32_t bits = 0;
        if (context_.options.input_script || context_.options.hidden) {
            bits = scripted_bits(loop_frame);
        } else if (context_.platform.pad_bits) {
            bits = context_.platform.pad_bits();
        }
        tick();
        if (overlay != nullptr) {
            overlay->update_pad_edges(bits);
            overlay->pad_words = {bits, 0};
            const std::array<std::uint8_t, 2> state =
                context_.level_state ? context_.level_state() : std::array<std::uint8_t, 2>{};
            std::uint32_t step = kPadTicksPerFixedFrame;
            if (measured()) {
                // Rounding the totals rather than each frame keeps fractions from being lost.
                // Frames of 1/70 s are 8228.57 ticks each; the totals round to 8229, 16457 and
                // 24686, giving steps of 8229, 8228 and 8229.
                step = static_cast<std::uint32_t>(
                    std::llround(measured_total_ * kPadTicksPerSecond) -
                    std::llround(last_measured_total_ * kPadTicksPerSecond));
            }
            overlay->advance_overlay(state[0], state[1], step);
        }
        // A false result is a closed window, and the network and sound of that frame are skipped.
        if (!pages(true, 0)) break;
        if (context_.network_game)
            debrief_service(network.summary_update,
                            "the LAN core's summary update (LanNetCore::summary_net_update)")(
                frame_time_ * 1000.0);
        if (context_.platform.sound_frame) context_.platform.sound_frame(frame_time_);
    }
    // A closed window gets no fade-out and no closing report.
    if (session_ended_) return;
    out_ << "Debrief (00134110): the canvas emptied after " << frames_ - loop_start
         << " frames\n";

    const bool faded = fade(ActorFader::kFadeOut, "fade-out");
    mark.clear();
    if (!faded) return;
    if (context_.network_game)
        out_ << "Debrief (00134110): cMachine_NetUpdate 00169390 ran "
             << debrief_service(network.summary_updates,
                                "the LAN core's summary update count")()
             << " times in total on this core\n";
    // Wall time includes pauses, which GUI time leaves out.
    const double wall = std::chrono::duration<double>(now() - start_).count();
    out_ << "Debrief (00134110) ended: " << frames_ << " debrief frames, " << gui_time_
         << " s shared GUI/audio time, pad clock " << (measured() ? measured_total_ : 0.0)
         << " s, wall " << wall << " s";
    if (context_.options.hidden && context_.options.test_hz)
        out_ << " (--debrief-test-hz " << static_cast<long long>(*context_.options.test_hz) << ")";
    out_ << "\n";
}

// False covers both a skipped debrief and one that ran to its end; the caller ends the session on
// true.
bool run_debrief(DebriefContext& context, std::uint32_t a0, std::uint32_t a1, std::ostream& out) {
    if (context.runtime == nullptr || !context.runtime->canvas_live || !context.front_end ||
        !context.agent_record) {
        out << "Debrief (00134110) at frame "
            << (context.play_frame != nullptr ? *context.play_frame : 0)
            << ": skipped (port-only: it needs the front end's agent record and the GUI canvas, "
               "--frontend with --gui-overlay)\n";
        return false;
    }
    Debrief debrief(context, out);
    debrief.run(a0, a1);
    context.frames_played += debrief.frames();
    return debrief.session_ended();
}

}  // namespace tovik::play
