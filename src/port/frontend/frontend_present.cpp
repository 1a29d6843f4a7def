/*
 * Draws the front end's frames into the host window, measures them, and writes pictures of them to
 * disk. A frame enters through present, which waits for the swap chain, has draw_frame lay the
 * GUI, movie and overlays over a cleared back buffer, captures the window when asked, and then
 * presents. A second, offscreen renderer receives the same textures, so that screens can be
 * captured without a window. Device generations tie the window's renderer to its display device:
 * when they differ, the renderer is rebuilt before anything is drawn. The profile and the
 * device-loss sweep work across iterations and need their calls made once in each.
 */
#include "frontend_present.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "command_list.h"
#include "command_recording.h"
#include "device_lost.h"
#include "display_aspect.h"
#include "frame_pacer.h"
#include "frontend_app.h"
#include "gui_offscreen.h"
#include "gui_renderer.h"
#include "host_window.h"
#include "movie_frame.h"

namespace tovik {

namespace {

constexpr std::uint8_t kZiriShellType = 22;
// Both delays count front-end frames from the moment a screen's name first appears.
constexpr std::int64_t kScreenCaptureDelay = 45;
constexpr std::int64_t kMovieCaptureDelay = 180;

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

double ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

// ---- profile

std::chrono::steady_clock::time_point FrontendProfile::now() const {
    // A clock set by the caller replaces the steady clock, so times can be made repeatable.
    return clock ? clock() : std::chrono::steady_clock::now();
}

// Clears only the per-frame figures; totals run on until report_pass. The disc baseline is read
// before the start time, so that reading it is not charged to the frame.
void FrontendProfile::begin_frame() {
    if (!on()) return;
    frame.clear();
    if (disc_reads) baseline = disc_reads();
    frame_start = now();
}

// Adds the disc activity since begin_frame, then prints a line if the frame's work reached the
// threshold.
void FrontendProfile::end_frame(std::int64_t n, const std::string& screen) {
    if (!on()) return;
    if (disc_reads) {
        const DiscReads reads = disc_reads();
        // Two reads of 8192 bytes together in 0.003 s give disc_read 3.00 ms, disc_reads 2 and
        // disc_KiB 8. The last two are counts rather than times, so they stay out of the totals.
        if (reads.reads != baseline.reads) {
            const double ms = (reads.seconds - baseline.seconds) * 1000.0;
            frame["disc_read"] += ms;
            totals["disc_read"] += ms;
            ++calls["disc_read"];
            frame["disc_reads"] += static_cast<double>(reads.reads - baseline.reads);
            frame["disc_KiB"] += static_cast<double>(reads.bytes - baseline.bytes) / 1024.0;
        }
    }
    // The time under "present" is mostly waiting for the display, so it is taken off: an 18 ms
    // frame with 15 ms of present did 3 ms of work.
    const auto found = frame.find("present");
    const double present = found == frame.end() ? 0.0 : found->second;
    ++iterations;
    const double work = ms_between(frame_start, now()) - present;
    totals["(work)"] += work;
    // Frames below the threshold still count in iterations and in the work total, but not in over
    // or worst_ms; a pass without a slow frame therefore reports a worst of 0.0.
    if (work < threshold_ms) return;
    ++over;
    std::ostringstream line;
    line << "Front end profile (port-only): frame " << n << " " << screen << " work " << fixed(work, 2) << " ms:";
    for (const auto& [name, ms] : frame)
        if (ms >= 0.05) line << " " << name << " " << fixed(ms, 2);
    std::cout << line.str() << "\n";
    worst_ms = std::max(worst_ms, work);
}

void FrontendProfile::report_pass(std::uint32_t pass) {
    if (!on()) return;
    std::ostringstream line;
    line << "Front end profile (port-only) pass " << pass << ": " << iterations << " iterations, " << over
         << " over " << fixed(threshold_ms, 1) << " ms, worst " << fixed(worst_ms, 1)
         << " ms; totals (ms / calls):";
    for (const auto& [name, total] : totals) {
        // "(work)" is never counted in calls, so it prints with 0 calls.
        const auto count = calls.find(name);
        line << " " << name << " " << fixed(total, 1) << "/" << (count == calls.end() ? 0 : count->second);
    }
    std::cout << line.str() << "\n";
    // Everything starts again from zero, so that each pass reports its own figures.
    frame.clear();
    totals.clear();
    calls.clear();
    iterations = 0;
    over = 0;
    worst_ms = 0.0;
}

// Times the scope it lives in. With no profile, or one that is off, profile_ is null and both ends
// do nothing; otherwise the profile must outlive the step. Nested steps each count their full
// time, so the inner one is also contained in the outer one.
ProfileStep::ProfileStep(FrontendProfile* profile, const char* name)
    : profile_(profile && profile->on() ? profile : nullptr), name_(name) {
    if (profile_) start_ = profile_->now();
}

ProfileStep::~ProfileStep() {
    if (!profile_) return;
    const double ms = ms_between(start_, profile_->now());
    profile_->frame[name_] += ms;
    profile_->totals[name_] += ms;
    ++profile_->calls[name_];
}

// ---- plain rules

std::string format_ms(double value) { return fixed(value, 2); }

// Frame n + 480 is the first one without the notice: queued at frame 100, it shows through 579.
// When a fourth arrives the oldest goes, however long it had left.
void queue_connection_notice(std::deque<ConnectionNotice>& queue, const std::string& text, std::int64_t n) {
    constexpr std::int64_t kShownFrames = 480;
    constexpr std::size_t kMostNotices = 3;
    queue.push_back({text, n + kShownFrames});
    while (queue.size() > kMostNotices) queue.pop_front();
}

// Each text is logged, even those the queue drops at once: five texts in one call give five lines,
// and the last three stay on screen.
void show_connection_notices(std::deque<ConnectionNotice>& queue, const std::vector<std::string>& texts,
                             std::int64_t n, std::ostream& out) {
    for (const std::string& text : texts) {
        out << "Front end: connection notice shown (port-only, 132on2f) at front-end frame " << n << ": " << text
            << "\n";
        queue_connection_notice(queue, text, n);
    }
}

std::string refused_slot_notice(std::int32_t slot) {
    // The overlay's font has no comma: the sentences stand apart.
    if (slot == 23) return "TRAINING IS PLAYED ALONE: IT HOSTS NO LAN OR ONLINE GAME.";
    // Slots 0 to 16 get the hint about the option; 17 to 22, those above 23 and negative ones get
    // the short sentence.
    if (slot >= 0 && slot <= 16)
        return "THIS LEVEL IS NOT OPEN TO THE AGENT YET: NO LAN OR ONLINE GAME CAN BE HOSTED OR JOINED ON IT. "
               "START THE GAME WITH --UNLOCK-ALL-LEVELS TO OPEN EVERY LEVEL.";
    return "THIS SLOT IS NOT OPEN TO THE AGENT YET.";
}

// Breaks each notice into lines of at most limit characters, at spaces where possible. limit must
// be at least 1, or the loop would not shorten the text; the caller here keeps it within 20 to 96.
std::vector<std::string> wrap_notice_lines(const std::deque<ConnectionNotice>& notices, std::size_t limit) {
    std::vector<std::string> lines;
    for (const ConnectionNotice& notice : notices) {
        std::string rest = notice.text;
        while (rest.size() > limit) {
            // The last space among positions 1 .. limit.
            std::size_t cut = limit;
            // Searching from position limit itself lets a word that exactly fills the line stay
            // whole. With limit 10, "HELLO WORLD AGAIN" has its last usable space at 5 and becomes
            // HELLO, WORLD, AGAIN. A space at position 0 is not used, since it would give an empty
            // line, and a word longer than the limit is cut.
            const std::size_t space = rest.rfind(' ', limit);
            if (space != std::string::npos && space >= 1) cut = space;
            lines.push_back(rest.substr(0, cut));
            rest.erase(0, cut);
            // Drops the one space the line was broken at, so the next line does not start
            // indented.
            if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        }
        lines.push_back(rest);
    }
    return lines;
}

// Count 3, name MAIN and frame 120 give 03_MAIN_f00120.bmp; the leading count makes the files sort
// in the order they were taken.
std::string capture_file_name(std::size_t count, const std::string& name, std::int64_t frame) {
    char text[96];
    std::snprintf(text, sizeof text, "%02zu_%s_f%05lld.bmp", count, name.c_str(), static_cast<long long>(frame));
    return text;
}

std::string window_capture_file_name(std::int64_t frame) {
    char text[64];
    std::snprintf(text, sizeof text, "window_f%05lld.bmp", static_cast<long long>(frame));
    return text;
}

// ---- presenter

FrontendPresenter::FrontendPresenter(HostWindow* window, std::filesystem::path capture_folder)
    : window_(window), capture_folder_(std::move(capture_folder)) {
    // The offscreen renderer depends on the folder alone, so captures also work in a run without a
    // window.
    if (!capture_folder_.empty()) {
        std::filesystem::create_directories(capture_folder_);
        capture_renderer_ = create_offscreen(kCaptureWidth, kCaptureHeight);
    }
    if (window_) timer.emplace(false);
}

FrontendPresenter::~FrontendPresenter() = default;

// Until start_renderer is called again, present returns early and the window keeps its last
// picture.
void FrontendPresenter::release_renderer() { renderer_.reset(); }

// Taking over the window's present generation keeps the first draw from rebuilding the renderer at
// once, and movie generation 0 makes the next movie picture install again.
void FrontendPresenter::start_renderer() {
    if (!window_) return;
    auto fresh = std::make_unique<GuiRenderer>(window_->device);
    renderer_ = std::move(fresh);
    renderer_->wide_layout = true;
    renderer_generation_ = window_->device_generation;
    installed_movie_generation_ = 0;
}

void FrontendPresenter::recreate_gui_renderer() {
    // The old renderer goes only once the new one exists.
    auto fresh = std::make_unique<GuiRenderer>(window_->device);
    renderer_ = std::move(fresh);
    // The overlays draw through the window's device, so what they hold from the old one is dropped
    // with the old renderer.
    times_overlay_.reset();
    notice_overlay_.reset();
    pause_overlay_.reset();
    renderer_->wide_layout = true;
    renderer_->keep_image_copies = false;
    renderer_->image_copies.clear();
    renderer_generation_ = window_->device_generation;
    installed_movie_generation_ = 0;
    // The new renderer starts without textures. Those given through install_texture come back only
    // by this callback; the movie picture returns by itself, because its generation was just set
    // to 0.
    if (reinstall) reinstall(*renderer_);
    std::cout << "Front end: renderer re-created on the new display device\n";
}

// Both renderers must hold the same slots, or a capture would differ from the window. Either may
// be absent.
void FrontendPresenter::install_texture(std::uint32_t slot, const Texture& image) {
    if (renderer_) renderer_->set_texture(slot, image);
    if (capture_renderer_) capture_renderer_->set_texture(slot, image);
}

void FrontendPresenter::remove_texture(std::uint32_t slot) {
    if (renderer_) renderer_->remove_texture(slot);
    if (capture_renderer_) capture_renderer_->remove_texture(slot);
}

const Texture& FrontendPresenter::movie_picture_image(const movie::MovieFrame& picture, std::uint64_t generation) {
    // Converts a picture once per generation, however many renderers use it. The test for empty
    // pixels forces the first conversion even if the generation happens to match. The returned
    // reference shows new contents after the next conversion.
    if (generation != movie_image_generation_ || movie_image_.rgba.empty()) {
        movie_image_.width = static_cast<std::uint32_t>(std::max(picture.width, 0));
        movie_image_.height = static_cast<std::uint32_t>(std::max(picture.height, 0));
        movie_image_.alpha = false;
        frame_to_rgba(picture, movie_image_.rgba);
        movie_image_generation_ = generation;
    }
    return movie_image_;
}

// Returns whether the frame was fully drawn; false means it was dropped. window_ and renderer_
// must be set, which present checks.
bool FrontendPresenter::draw_frame(const PresentFrame& frame) {
    try {
        // Comes before the movie test, so that a rebuilt renderer gets the current movie picture
        // within the same frame.
        if (window_->device_generation != renderer_generation_) recreate_gui_renderer();
        if (frame.movie_playing && frame.movie_picture && frame.movie_generation != installed_movie_generation_) {
            installed_movie_generation_ = frame.movie_generation;
            const Texture& image = movie_picture_image(*frame.movie_picture, frame.movie_generation);
            renderer_->set_texture(kPresentMovieSlot, image);
            if (capture_renderer_) capture_renderer_->set_texture(kPresentMovieSlot, image);
        }
        // Resized before the target and its size are read, since resizing can replace the back
        // buffer.
        window_->resize_back_buffer();
        const std::shared_ptr<gfx::Texture> target = window_->back_buffer();
        if (!target) return false;
        const std::uint32_t width = window_->back_buffer_width();
        const std::uint32_t height = window_->back_buffer_height();
        {
            // The whole target is cleared to black first, so areas the GUI does not cover keep
            // nothing of an earlier frame.
            gfx::CommandList clear;
            gfx::record_clear_color(clear, *target, 0, {0.0f, 0.0f, 0.0f, 1.0f});
            window_->device->execute(clear);
        }
        const bool screen_on_top = frame.gui_loaded && frame.top_screen_type.has_value();
        bool wide_background = false;
        // True only for a picture wider than 4:3, compared in 64 bits so the products cannot
        // overflow: 1920 x 1080 gives 4320 < 5760, while 1024 x 768 gives 3072 on both sides and
        // gets no wide background.
        if (!frame.movie_playing && *display_aspect_mode() == aspect_wide && width != 0 && height != 0 &&
            std::uint64_t{height} * 4 < std::uint64_t{width} * 3 && screen_on_top)
            wide_background = renderer_->draw_wide_background(
                std::string("frontend.") + screen_type_name(*frame.top_screen_type), target, width, height);
        const bool ziri = screen_on_top && (*frame.top_screen_type & 0xFF) == kZiriShellType;
        // Set anew for each frame because the renderer keeps these switches; a value left by the
        // previous screen would otherwise apply to this one.
        renderer_->side_mirroring = !wide_background && !ziri && !frame.movie_playing;
        renderer_->groups_enabled = !ziri;
        static const GuiDrawList empty;
        const GuiDrawList& list = frame.list ? *frame.list : empty;
        draw_list(*renderer_, list, target, width, height, nullptr);
        // Follows the list because it works on the picture just drawn, and is left out when the
        // list has no batches.
        if (ziri && !wide_background && !frame.movie_playing && !list.batches.empty())
            renderer_->draw_wide_fill(target, width, height);
        if (overlay_on && timer) draw_frame_times_overlay(frame_times_lines(frame.n));
        draw_connection_notices(frame.n);
        // The application pause holds the picture: it says so over it.
        if (window_->paused.load())
            pause_overlay_.draw_centred(*window_->device, target, width, height, application_pause_notice(),
                                        4 * static_cast<std::int32_t>(overlay_scale(height)));
        // A loss can also be marked without an exception, so a frame that reached the end may
        // still count as dropped.
        return !device_loss_marked();
    } catch (const DeviceLost&) {
        return false;
    }
}

void FrontendPresenter::present(const PresentFrame& frame) {
    if (window_ && window_->minimized.load()) ++skipped_presents;
    if (!window_ || !renderer_ || window_->minimized.load()) return;
    const std::int64_t n = frame.n;
    // The earliest frame not yet used is taken once n reaches it, one per presented frame. With 10
    // and 12 waiting and the window minimised until 20, they fire at 20 and 21.
    if (!device_lost_frames.empty() && *device_lost_frames.begin() <= n) {
        device_lost_frames.erase(device_lost_frames.begin());
        window_->recreate_device("--frontend-test-device-lost (port-only diagnostic) at front-end frame " +
                                 std::to_string(n));
    }
    // A waitable swap chain (Windows, --waitable-swap with a flip effect)
    // holds the frame until the chain takes another, so the menu drawn is
    // the one shown next; the wait is the present's share of the frame.
    if (const double waited = window_->wait_for_frame_latency(1000); waited > 0.0) {
        ++latency_waits;
        if (timer) accumulate_phase_ms(*timer, frame_stage_present, waited / 1000.0);
    }
    const auto draw_start = std::chrono::steady_clock::now();
    bool drawn = false;
    {
        const ProfileStep step(&profile, "draw");
        drawn = draw_frame(frame);
    }
    // Taken before the present, because a flip swap chain does not promise the back buffer's
    // contents afterwards. The capture's time falls into the timer's render phase.
    window_capture(n, drawn);
    const auto draw_end = std::chrono::steady_clock::now();
    {
        // The name matters: FrontendProfile::end_frame looks up "present" to take this time off
        // the frame's work.
        const ProfileStep step(&profile, "present");
        // Also runs when the drawing was dropped; without a pacer the interval is 1.
        window_->present(frame.pacer ? static_cast<std::uint32_t>(frame.pacer->present_interval()) : 1u);
    }
    const auto present_end = std::chrono::steady_clock::now();
    if (timer) {
        // The amount is handed over in seconds although the function's name says ms: 4 ms of
        // drawing goes in as 0.004.
        accumulate_phase_ms(*timer, frame_stage_render, ms_between(draw_start, draw_end) / 1000.0);
        accumulate_phase_ms(*timer, frame_stage_present, ms_between(draw_end, present_end) / 1000.0);
    }
}

void FrontendPresenter::add_step_time(double seconds) {
    if (timer) accumulate_phase_ms(*timer, frame_stage_sim, seconds);
}

void FrontendPresenter::close_timer_frame(std::int64_t n) {
    if (!timer) return;
    timer->end_frame(static_cast<std::uint64_t>(n));
    // A frame count back at 0 after end_frame is read as a finished averaging window;
    // frame_times_lines shows no figures before the first one.
    if (timer->window_frames == 0) ++timer_windows_;
    timer->begin_frame();
}

std::vector<std::string> FrontendPresenter::frame_times_lines(std::int64_t n) {
    std::vector<std::string> lines;
    if (!timer || timer_windows_ == 0) {
        lines.push_back("FRONT END FRAME TIMES (MEASURING)");
    } else {
        const FrameTimer& t = *timer;
        lines.push_back("FRAME " + format_ms(t.avg_total_ms) + " MS  " + format_ms(t.frames_per_second) +
                        " FPS  MAX " + format_ms(t.max_total_ms));
        lines.push_back("FRONT END STEP " + format_ms(t.avg_ms[frame_stage_sim]));
        lines.push_back("DRAW " + format_ms(t.avg_ms[frame_stage_render]) + "  PRESENT " +
                        format_ms(t.avg_ms[frame_stage_present]));
    }
    // Logs the overlay's text only on frames picked for a window capture, and at most once per
    // averaging window, so that the figures in a picture can be found in the log.
    if (timer_windows_ != logged_windows_ && window_capture_frames.count(n)) {
        logged_windows_ = timer_windows_;
        std::cout << "Front end: frame overlay (port-only) at front-end frame " << n << ":";
        for (const std::string& line : lines) std::cout << " [" << line << "]";
        std::cout << "\n";
    }
    return lines;
}

void FrontendPresenter::draw_frame_times_overlay(const std::vector<std::string>& lines) {
    const std::uint32_t width = window_->back_buffer_width();
    const std::uint32_t height = window_->back_buffer_height();
    const auto s = static_cast<std::int32_t>(overlay_scale(height));
    const AspectViewport viewport = aspect_viewport(width, height);
    times_overlay_.draw(*window_->device, window_->back_buffer(), width, height, lines,
                        static_cast<std::int32_t>(viewport.x) + 4 * s, static_cast<std::int32_t>(viewport.y) + 4 * s,
                        s);
}

// Removes expired notices, then draws the rest at the bottom of the picture. Checking the front is
// enough, because notices are queued in frame order with equal lifetimes.
void FrontendPresenter::draw_connection_notices(std::int64_t n) {
    while (!notices.empty() && n >= notices.front().last_frame) notices.pop_front();
    if (notices.empty()) return;
    const std::uint32_t width = window_->back_buffer_width();
    const std::uint32_t height = window_->back_buffer_height();
    const auto s = static_cast<std::int32_t>(overlay_scale(height));
    const AspectViewport viewport = aspect_viewport(width, height);
    const auto wide = static_cast<std::int64_t>(rasterize_overlay_text({"MM"}, s).width);
    const auto narrow = static_cast<std::int64_t>(rasterize_overlay_text({"M"}, s).width);
    // The difference between two letters and one leaves out the margins around the text: widths of
    // 18 and 10 give an advance of 8. A difference of 0 becomes 1, which keeps the division below
    // defined.
    const std::int64_t difference = wide - narrow;
    const std::int64_t advance = (difference == 0 || difference == 1) ? 1 : difference;
    const std::int64_t room = std::max<std::int64_t>(static_cast<std::int64_t>(viewport.width) - 8 * s, 0);
    // A viewport 640 wide at scale 1 leaves 632 pixels, so an advance of 8 gives 79 characters. A
    // very narrow picture still gets 20, and a wide one stops at 96.
    const auto limit = static_cast<std::size_t>(std::clamp<std::int64_t>(room / advance, 20, 96));
    const std::vector<std::string> lines = wrap_notice_lines(notices, limit);
    const auto text_height = static_cast<std::int64_t>(rasterize_overlay_text(lines, s).height);
    const std::int64_t bottom = static_cast<std::int64_t>(viewport.y) + viewport.height;
    // The block ends 4 * s above the viewport's lower edge: 30 pixels of text at scale 1 in a
    // 480-pixel picture start at 446. Text too tall for that starts at the top instead.
    const std::int64_t y = text_height + 4 * s < bottom ? bottom - 4 * s - text_height : 0;
    notice_overlay_.draw(*window_->device, window_->back_buffer(), width, height, lines,
                         static_cast<std::int32_t>(viewport.x) + 4 * s, static_cast<std::int32_t>(y), s);
}

void FrontendPresenter::window_capture(std::int64_t n, bool drawn) {
    if (capture_folder_.empty() || !window_capture_frames.count(n) || last_window_capture_plus_one_ == n + 1)
        return;
    // A dropped frame, like a failed capture below, is not marked as taken, so presenting the same
    // frame number again can still produce the file.
    if (!drawn) {
        std::cout << "Front end: window capture at frame " << n << " skipped: the frame was dropped (device lost)\n";
        return;
    }
    const std::filesystem::path path = capture_folder_ / window_capture_file_name(n);
    if (!window_->capture(path)) return;
    // Stored as n + 1 so that frame 0 also leaves a nonzero mark.
    last_window_capture_plus_one_ = n + 1;
    std::cout << "Front end: window capture (port-only diagnostic) " << path.string() << " ("
              << window_->back_buffer_width() << " x " << window_->back_buffer_height() << ")\n";
}

void FrontendPresenter::capture(const std::string& name, std::int64_t n, const GuiDrawList& list) {
    if (!capture_renderer_) return;
    // The files are numbered by the captures already made, starting at 00, so the path must be
    // added to the list only after its own name is built.
    const std::filesystem::path path = capture_folder_ / capture_file_name(captures.size(), name, n);
    capture_renderer_->clear({0.0f, 0.0f, 0.0f, 1.0f});
    capture_renderer_->draw(list);
    capture_renderer_->capture(path);
    captures.push_back(path.string());
    std::cout << "Front end: capture " << path.string() << "\n";
}

// Schedules one capture per change of screen; repeating the same name does not restart the delay.
// A new name replaces a pending one, so a screen left too early is not captured, and a name
// starting with STATE just cancels.
void FrontendPresenter::note_screen_name(const std::string& name, std::int64_t n) {
    if (name == last_screen_) return;
    last_screen_ = name;
    if (name.rfind("STATE", 0) == 0) {
        pending_screen_.clear();
        pending_screen_frame_ = -1;
        return;
    }
    pending_screen_ = name;
    // Noted at frame 100, a MOVIE_ name falls due at 280 and another at 145.
    pending_screen_frame_ = n + (name.rfind("MOVIE_", 0) == 0 ? kMovieCaptureDelay : kScreenCaptureDelay);
}

// Compares for equality, so it has to be asked on every frame: a skipped frame number would lose
// the capture. The answer is given once, after which -1 means nothing is pending.
std::optional<std::string> FrontendPresenter::due_screen_capture(std::int64_t n) {
    if (pending_screen_frame_ < 0 || n != pending_screen_frame_) return std::nullopt;
    pending_screen_frame_ = -1;
    return pending_screen_;
}

// Loses the device at the first checked call of one iteration, at the second of the next, and so
// on, until an iteration ends before its turn comes. It must run once between iterations. With
// three checked calls each, positions 0, 1 and 2 fire, position 3 does not, and the sweep ends
// with a count of 3.
void FrontendPresenter::device_lost_sweep(std::int64_t n) {
    if (sweep_running_) {
        // A negative countdown means the armed loss happened, so its call is recorded and the next
        // position is tried.
        if (device_loss_injection_countdown() < 0) {
            sweep_calls_.push_back(device_lost_at());
            ++sweep_count_;
        } else {
            // The unused injection is disarmed first, or it would fire in a later iteration
            // outside the sweep.
            arm_device_loss_injection(-1, "device_lost_inject");
            std::map<std::string, std::uint64_t> counts;
            for (const std::string& call : sweep_calls_) ++counts[call];
            std::cout << "Device-lost sweep (port-only diagnostic) complete at front-end frame " << n
                      << ": the device was lost at each of the " << sweep_count_
                      << " checked D3D calls of the iterations from frame " << sweep_first_
                      << " in turn and recovered every time; calls:";
            for (const auto& [call, count] : counts) std::cout << " [" << call << "] x" << count;
            std::cout << "\n";
            sweep_running_ = false;
            sweep_calls_.clear();
        }
    }
    if (!sweep_running_) {
        // Compared with n + 1 because the sweep acts on the iteration that follows this call. A
        // waiting sweep can start in the same call that finished another.
        if (window_ && !device_lost_sweep_frames.empty() && *device_lost_sweep_frames.begin() <= n + 1) {
            device_lost_sweep_frames.erase(device_lost_sweep_frames.begin());
            sweep_running_ = true;
            sweep_count_ = 0;
            sweep_first_ = n + 1;
            std::cout << "Device-lost sweep (port-only diagnostic) from front-end frame " << (n + 1) << "\n";
        }
        if (!sweep_running_) return;
    }
    arm_device_loss_injection(static_cast<std::int64_t>(sweep_count_), "--frontend-test-device-lost-sweep");
}

// A sweep does not carry over into the next pass: its armed loss is withdrawn and the recorded
// calls are dropped.
void FrontendPresenter::end_pass(std::int64_t n) {
    if (!sweep_running_) return;
    arm_device_loss_injection(-1, "device_lost_inject");
    std::cout << "Device-lost sweep (port-only diagnostic) cut short at front-end frame " << n
              << " (the pass ended) after " << sweep_count_ << " calls\n";
    sweep_running_ = false;
    sweep_calls_.clear();
}

// Acts only when the state changes, so the log gets one line per minimise or restore.
void FrontendPresenter::report_window_minimised(std::int64_t n, LoopPacing* pacer) {
    const bool minimised = window_ && window_->minimized.load();
    if (minimised == minimised_) return;
    minimised_ = minimised;
    // A minimised or hidden window has no refresh to follow, so the pacer gets 0.0; on restore the
    // display's rate is read again. The window pointer is used only after a change, which cannot
    // occur without a window.
    if (pacer)
        pacer->lock_to_refresh(minimised || window_->hidden.load() ? 0.0
                                                                   : display_refresh_hz(window_->native_handle()));
    std::cout << "Front end: window " << (minimised ? "minimised" : "restored") << " at front-end frame " << n
              << " (port-only: the steps go on" << (minimised ? ", nothing presented" : "");
    if (pacer) std::cout << ", " << pacer->describe();
    std::cout << ")\n";
}

}  // namespace tovik
