#pragma once
// What the front end shows in its window: one clear, one draw of the GUI
// draw list and one present a loop iteration, with the frame-time overlay and
// the connection notices on top; the main GUI renderer rebuilt on a new
// device; forced device losses and the device-loss sweep; screen captures
// drawn again offscreen at 640 x 448 and window captures of the back buffer;
// the minimised and restored lines; and the loop profile of
// --frontend-profile. Front-end thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "frame_overlay.h"
#include "frame_timer.h"
#include "gui_draw_list.h"
#include "tdx_texture.h"

namespace tovik {

class GuiRenderer;
class HostWindow;
class LoopPacing;
namespace movie {
struct MovieFrame;
}

// The texture slot of the movie picture in both renderers.
inline constexpr std::uint32_t kPresentMovieSlot = 0xFFFF;
inline constexpr std::uint32_t kCaptureWidth = 640;
inline constexpr std::uint32_t kCaptureHeight = 448;

// The loop profile: step times of one frame and of a pass.
struct FrontendProfile {
    double threshold_ms = 0.0;  // 0 or less: off
    std::map<std::string, double> frame;
    std::map<std::string, double> totals;
    std::map<std::string, std::uint64_t> calls;
    std::chrono::steady_clock::time_point frame_start{};
    std::uint64_t iterations = 0;
    std::uint64_t over = 0;
    double worst_ms = 0.0;
    // The disc's read statistics and their values at the frame's start.
    struct DiscReads {
        std::uint64_t reads = 0;
        std::uint64_t bytes = 0;
        double seconds = 0.0;
    };
    std::function<DiscReads()> disc_reads;
    DiscReads baseline;
    // The clock; the steady clock when empty (tests drive a made-up one).
    std::function<std::chrono::steady_clock::time_point()> clock;

    bool on() const { return threshold_ms > 0.0; }
    std::chrono::steady_clock::time_point now() const;
    // The loop's start of an iteration: clears the frame's map, takes the
    // disc baseline, notes the start time.
    void begin_frame();
    void end_frame(std::int64_t n, const std::string& screen);
    void report_pass(std::uint32_t pass);
};

// A scope that adds its time to one profile step; nothing with a null
// profile or one that is off.
class ProfileStep {
public:
    ProfileStep(FrontendProfile* profile, const char* name);
    ~ProfileStep();
    ProfileStep(const ProfileStep&) = delete;
    ProfileStep& operator=(const ProfileStep&) = delete;

private:
    FrontendProfile* profile_;
    const char* name_;
    std::chrono::steady_clock::time_point start_;
};

// A connection notice shown until its last front-end frame.
struct ConnectionNotice {
    std::string text;
    std::int64_t last_frame = 0;
};

// Queues a notice for 480 front-end frames from frame n; the queue keeps the
// three newest.
void queue_connection_notice(std::deque<ConnectionNotice>& queue, const std::string& text, std::int64_t n);

// The notices a lobby gives up this frame: each is printed and queued for
// 480 frames; the queue keeps the three newest.
void show_connection_notices(std::deque<ConnectionNotice>& queue, const std::vector<std::string>& texts,
                             std::int64_t n, std::ostream& out);

// What the screen tells a player whose choice of a command centre slot was
// refused in LAN or online play (slots 0-16 the levels, 23 training), where
// the game shows no panel of the locked level's needs.
std::string refused_slot_notice(std::int32_t slot);

// "%.2f" in fixed notation.
std::string format_ms(double value);
// The notices broken into lines of at most `limit` characters, at the last
// space within the limit (or at the limit).
std::vector<std::string> wrap_notice_lines(const std::deque<ConnectionNotice>& notices, std::size_t limit);
// "00_TITLESCR_f00045.bmp": the capture count, the name and the frame.
std::string capture_file_name(std::size_t count, const std::string& name, std::int64_t frame);
std::string window_capture_file_name(std::int64_t frame);

// What one present needs of the front end's state.
struct PresentFrame {
    std::int64_t n = 0;  // the front-end frame number
    const GuiDrawList* list = nullptr;
    bool movie_playing = false;
    const movie::MovieFrame* movie_picture = nullptr;  // null when the movie has none yet
    std::uint64_t movie_generation = 0;
    bool gui_loaded = false;
    std::optional<std::uint32_t> top_screen_type;  // none: the screen stack is empty
    LoopPacing* pacer = nullptr;
};

class FrontendPresenter {
public:
    // Installs every texture the front end holds into a new renderer: its
    // fonts, the uploaded decorator textures and the decoded slots.
    using Reinstall = std::function<void(GuiRenderer& renderer)>;

    FrontendPresenter(HostWindow* window, std::filesystem::path capture_folder);
    ~FrontendPresenter();
    FrontendPresenter(const FrontendPresenter&) = delete;
    FrontendPresenter& operator=(const FrontendPresenter&) = delete;

    HostWindow* window() const { return window_; }
    GuiRenderer* renderer() const { return renderer_.get(); }
    GuiRenderer* capture_renderer() const { return capture_renderer_.get(); }

    // A new main renderer on the window's device with the front-end switch
    // on (the pass start); the installed movie picture is forgotten.
    void start_renderer();
    // The level hand-off: the play builds its own renderer on the window.
    void release_renderer();
    void recreate_gui_renderer();
    void present(const PresentFrame& frame);
    void device_lost_sweep(std::int64_t n);
    // The loop's end of a pass: a running sweep is cut short.
    void end_pass(std::int64_t n);
    void report_window_minimised(std::int64_t n, LoopPacing* pacer);

    // Captures the list offscreen under the capture folder.
    void capture(const std::string& name, std::int64_t n, const GuiDrawList& list);
    // Screen captures: a name change schedules one 45 frames later (180 for
    // movies, none for "STATE" names); true with the name when one is due.
    void note_screen_name(const std::string& name, std::int64_t n);
    std::optional<std::string> due_screen_capture(std::int64_t n);

    std::vector<std::string> frame_times_lines(std::int64_t n);
    void draw_frame_times_overlay(const std::vector<std::string>& lines);
    void draw_connection_notices(std::int64_t n);

    // Texture installs for both renderers (the capture one when present).
    void install_texture(std::uint32_t slot, const Texture& image);
    void remove_texture(std::uint32_t slot);
    const Texture& movie_picture_image(const movie::MovieFrame& picture, std::uint64_t generation);

    // Settings read at construction and by the app.
    Reinstall reinstall;
    bool overlay_on = false;
    std::set<std::int64_t> device_lost_frames;
    std::set<std::int64_t> device_lost_sweep_frames;
    std::set<std::int64_t> window_capture_frames;
    std::deque<ConnectionNotice> notices;
    FrontendProfile profile;
    std::optional<FrameTimer> timer;
    std::vector<std::string> captures;
    std::uint64_t skipped_presents = 0;
    // Frames that waited on the swap chain's frame latency object before
    // their draws.
    std::uint64_t latency_waits = 0;

    // The frame timer's parts: the loop's steps, then draw and present here.
    void add_step_time(double seconds);
    void close_timer_frame(std::int64_t n);

private:
    // The frame's draws; false when the device was lost during them.
    bool draw_frame(const PresentFrame& frame);
    void window_capture(std::int64_t n, bool drawn);

    HostWindow* window_ = nullptr;
    std::filesystem::path capture_folder_;
    std::unique_ptr<GuiRenderer> renderer_;
    std::unique_ptr<GuiRenderer> capture_renderer_;
    std::uint64_t renderer_generation_ = 0;
    FrameOverlay times_overlay_;
    FrameOverlay notice_overlay_;
    FrameOverlay pause_overlay_;
    std::uint64_t installed_movie_generation_ = 0;
    Texture movie_image_;
    std::uint64_t movie_image_generation_ = 0;
    bool minimised_ = false;
    std::int64_t last_window_capture_plus_one_ = 0;
    std::uint64_t timer_windows_ = 0;
    std::uint64_t logged_windows_ = 0;
    bool sweep_running_ = false;
    std::uint64_t sweep_count_ = 0;
    std::int64_t sweep_first_ = 0;
    std::vector<std::string> sweep_calls_;
    std::string pending_screen_;
    std::int64_t pending_screen_frame_ = -1;
    std::string last_screen_;
};

}  // namespace tovik
