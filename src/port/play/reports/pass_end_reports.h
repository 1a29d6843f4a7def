#pragma once
// The end-of-pass lines that sum what a level pass's frames counted: the
// sound output, the presents a minimised window skipped, the present probe,
// the frame profile, the window run's timing, the shadow frames and the
// characters drawn at the lower level of detail. Each prints only on its
// condition; the frame loop's end calls them in their fixed order.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tovik {
class FrameTimer;
struct WeaponModelStats;
class MissionScriptHost;
namespace audio {
struct DeviceStats;
}
}  // namespace tovik

namespace tovik::play {

// --present-probe: presented frames with their present and GPU idle times
// (ms), and how many of each took over 100 ms.
struct PresentProbeTotals {
    std::uint64_t frames = 0;
    std::uint64_t slow_presents = 0;
    std::uint64_t slow_waits = 0;
    double present_sum = 0.0, wait_sum = 0.0;
    double present_max = 0.0, wait_max = 0.0;
    std::uint32_t lines = 0;  // at most 200 per-frame lines printed
};

// "Mission scripts: N native calls (D deferred), P scheduled callbacks
// pending" over the pass, the port aids' counts when not 0, and with the CPU
// partner's aid each game::IsMultiplayer call site it answered.
void report_mission_scripts_pass_end(MissionScriptHost& host, std::ostream& out);

// "Sound output: ..." naming the output the frames went to and, once the
// device was lost, the losses line.
void report_sound_output(const audio::DeviceStats& stats, double latency_seconds, const std::string& output,
                         std::ostream& out);

// "Host window (port-only): N presents skipped ..." when N is not 0.
void report_minimised_presents(std::uint64_t skipped, std::ostream& out);

// "Present probe (port-only diagnostic): ..." over the pass; `presentation`
// is the window's swap chain description.
void report_present_probe(const PresentProbeTotals& probe, const std::string& presentation, std::ostream& out);

// Writes the timer's samples to --profile's path (with "_passN" from the
// second pass on) and prints the summary and where the file went.
void report_frame_profile(const FrameTimer& timer, const std::filesystem::path& profile, std::uint32_t pass,
                          std::ostream& out);

struct WindowRunTotals {
    std::uint32_t frames = 0;         // the frame counter
    double simulation_seconds = 0.0;  // of the world steps
    double render_seconds = 0.0;
    double present_seconds = 0.0;
    std::uint64_t renders = 0;
};
// "Window run timing: ..." when frames were stepped and rendered.
void report_window_run_timing(const WindowRunTotals& totals, std::ostream& out);

// "Shadow frames: F, slots drawn: S".
void report_shadow_frames(std::uint64_t frames, std::uint64_t slots, std::ostream& out);

// "Weapon models freed (00145630 -> 00146460): ..." once the weapon model
// library freed a model in the pass.
void report_weapon_models_freed(const WeaponModelStats& stats, std::ostream& out);

// With the weapon models, the level's spent shells: "Ejected shells
// (00384a70 / 0038a3a8): D shell draws (00385c00), at most L live (+2c12),
// N not drawn, H hand histories without a written attach point".
struct EjectedShellCounts {
    std::uint64_t draws = 0;
    std::int64_t most_live = 0;
    std::uint64_t not_drawn = 0;
    std::uint64_t hands_without_attach_point = 0;
};
void report_ejected_shells(const EjectedShellCounts& shells, std::ostream& out);

// "Draw LOD (003870c0): L of D drawn actor frames at LOD 1" (" (--draw-lod0)").
void report_draw_lod(std::uint64_t lod1, std::uint64_t drawn, bool draw_lod0, std::ostream& out);

class GobFilingGate;
// "GOB filing gate (0013e250): A model frame(s) not filed in absent zones
// (+2d), D disabled (+2c)" once the gate filed a level's GOB models.
void report_gob_filing_gate(const GobFilingGate& gate, std::ostream& out);

// The HUD's state as the pass ends.
struct HudPassState {
    std::optional<std::uint32_t> location;  // the single player's location id
    std::optional<std::string> location_text;  // its text, from the level's string table
    // The HUD object's callouts when it draws them, else the scripts' list.
    bool callouts_drawn = false;
    struct Callout {
        std::uint32_t key = 0;
        std::uint32_t slot = 0;
        std::string text;
        float timer = 0.0f;             // drawn
        float distance_squared = 0.0f;  // drawn
        float value = 0.0f;             // the scripts'
    };
    std::vector<Callout> callouts;
    bool gui_overlay = false;  // --gui-overlay draws the ticker
    struct Ticker {
        std::size_t slot = 0;
        unsigned priority = 0;
        std::string text;
    };
    std::vector<Ticker> ticker;  // the active slots
    std::vector<std::pair<std::string, std::string>> pda_quips;  // sender, text
    // The player's hotboxes that hold an interact message: id, message.
    std::vector<std::pair<std::int32_t, std::string>> interact_messages;
};
// "HUD location ...", the callouts, the ticker's active slots, the PDA
// quips and the player's hotboxes' interact messages.
void report_hud_pass_end(const HudPassState& hud, std::ostream& out);

struct LevelHud;
// What the level's HUD and its mission scripts hold now.
HudPassState hud_pass_state(LevelHud& hud);

}  // namespace tovik::play
