/*
 * Turns the counters and state left by a level pass into text lines on the caller's stream. The
 * functions keep nothing between calls, and several return without printing when their count is
 * zero, so a missing line means nothing happened. The HUD works in two stages: hud_pass_state
 * reads the live level objects into a plain structure, and report_hud_pass_end prints from that
 * structure alone. The first must therefore run while those objects still exist.
 */
#include "pass_end_reports.h"

#include <cstdio>
#include <ostream>

#include "audio_device.h"
#include "frame_timer.h"
#include "hotbox_registry.h"
#include "level_hud.h"
#include "mission_script_host.h"
#include "scene_filing.h"
#include "solo_actor_simulation.h"
#include "weapon_model_library.h"

namespace tovik::play {

void report_mission_scripts_pass_end(MissionScriptHost& host, std::ostream& out) {
    const std::size_t deferred = host.unserved_call_count();
    out << "Mission scripts: " << host.mission_calls.size() << " native calls (" << deferred << " deferred), "
        << host.context.scheduler().pending().size() << " scheduled callbacks pending\n";
    // The two aid counts are independent, and each adds its line only when it is not zero.
    if (host.skipped_resends != 0) out << host.freed_ai_resend_skip_line() << "\n";
    if (host.suppressed_node_answers != 0) out << host.overlay_node_line() << "\n";
    // Everything below belongs to the co-op aid; without it the report ends here. A site with no
    // module name is printed as having no call site, but its answer is still shown.
    if (!host.co_op_aid) return;
    for (const MissionScriptHost::CoOpCallSite& site : host.co_op_call_sites) {
        out << "CPU partner (port-only): game::IsMultiplayer at ";
        if (site.module.empty()) {
            out << "(no call site)";
        } else {
            out << site.module << " " << site.function << " word " << site.position;
        }
        out << " = " << (site.matched ? 1 : 0) << "\n";
    }
}

// The silence is multiplied by 1000 before the division, so short gaps survive the rounding: 24000
// frames give 500 ms, while dividing first would give 0. Latency arrives in seconds and is scaled
// to milliseconds.
void report_sound_output(const audio::DeviceStats& stats, double latency_seconds, const std::string& output,
                         std::ostream& out) {
    // The silence is counted in 48 kHz frames; whole milliseconds of it.
    out << "Sound output: " << stats.frames_queued << " frames queued to " << output << " (" << latency_seconds * 1000.0
        << " ms latency), " << stats.underruns << " underruns (" << stats.silence_frames * 1000 / 48000
        << " ms of silence while the simulation was behind real time), " << stats.frames_dropped
        << " frames dropped\n";
    // Re-opens and frames dropped while lost are reported only together with at least one device
    // loss.
    if (stats.losses == 0) return;
    out << "Sound output (port-only): " << stats.losses << " device losses, " << stats.reopens << " re-opens ("
        << stats.failed_reopens << " failed), " << stats.frames_dropped_without_output
        << " frames dropped while lost" << (stats.output_lost ? "; lost at exit" : "") << "\n";
}

void report_minimised_presents(std::uint64_t skipped, std::ostream& out) {
    if (skipped == 0) return;
    out << "Host window (port-only): " << skipped
        << " presents skipped while the window was minimised (the frames were stepped and drawn)\n";
}

// The sums are already in milliseconds, so the mean needs no scaling: 10 ms over 4 frames prints
// 2.500. With no frames the means are set to 0 to avoid dividing by zero, and the line is still
// printed.
void report_present_probe(const PresentProbeTotals& probe, const std::string& presentation, std::ostream& out) {
    const double frames = static_cast<double>(probe.frames);
    const double mean_present = probe.frames != 0 ? probe.present_sum / frames : 0.0;
    const double mean_wait = probe.frames != 0 ? probe.wait_sum / frames : 0.0;
    // Formatting in a buffer fixes three decimals without altering the caller's stream settings.
    char times[200];
    std::snprintf(times, sizeof times,
                  "; mean present %.3f ms, mean GPU wait %.3f ms; max present %.3f ms, max GPU wait %.3f ms\n",
                  mean_present, mean_wait, probe.present_max, probe.wait_max);
    out << "Present probe (port-only diagnostic): " << probe.frames << " frames (" << presentation
        << "): presents over 100 ms " << probe.slow_presents << ", GPU idle waits over 100 ms "
        << probe.slow_waits << times;
}

// The samples are written before the line that names their path is printed. Both the writer and
// the message use the pass-specific path, so they agree on later passes.
void report_frame_profile(const FrameTimer& timer, const std::filesystem::path& profile, std::uint32_t pass,
                          std::ostream& out) {
    const std::filesystem::path path = pass_file_path(profile, pass);
    write_profile_csv(timer, path);
    out << "Frame profile (port-only): " << print_frame_time_summary(timer, 0) << "\n"
        << "Frame profile (port-only): per-frame CPU split -> " << path.string() << "\n";
}

// Both counts are divisors, so either being zero ends the report. Steps and renders are averaged
// separately because their numbers can differ: 1.2 s of simulation over 60 frames is 20.00 ms per
// step, while 0.6 s of rendering over 120 renders is 5.00 ms per pass.
void report_window_run_timing(const WindowRunTotals& t, std::ostream& out) {
    if (t.frames == 0 || t.renders == 0) return;
    const double renders = static_cast<double>(t.renders);
    char text[200];
    std::snprintf(text, sizeof text,
                  "Window run timing: %.2f ms per game step, %.2f ms per render pass, %.2f ms per present (%llu "
                  "renders)\n",
                  t.simulation_seconds * 1000.0 / t.frames, t.render_seconds * 1000.0 / renders,
                  t.present_seconds * 1000.0 / renders, static_cast<unsigned long long>(t.renders));
    out << text;
}

void report_weapon_models_freed(const WeaponModelStats& stats, std::ostream& out) {
    if (stats.slots_unloaded == 0) return;
    out << "Weapon models freed (00145630 -> 00146460): " << stats.slots_unloaded << " models (0036b130), "
        << stats.texture_releases << " texture releases (0038cc70 -> 003813a0), " << stats.textures_freed
        << " texture records destroyed (count 0: 00380280)\n";
}

void report_ejected_shells(const EjectedShellCounts& shells, std::ostream& out) {
    out << "Ejected shells (00384a70 / 0038a3a8): " << shells.draws << " shell draws (00385c00), at most "
        << shells.most_live << " live (+2c12), " << shells.not_drawn << " not drawn, "
        << shells.hands_without_attach_point << " hand histories without a written attach point\n";
}

void report_shadow_frames(std::uint64_t frames, std::uint64_t slots, std::ostream& out) {
    out << "Shadow frames: " << frames << ", slots drawn: " << slots << "\n";
}

void report_draw_lod(std::uint64_t lod1, std::uint64_t drawn, bool draw_lod0, std::ostream& out) {
    out << "Draw LOD (003870c0): " << lod1 << " of " << drawn << " drawn actor frames at LOD 1"
        << (draw_lod0 ? " (--draw-lod0)" : "") << "\n";
}

// The test asks whether models were filed at all, so a level whose gate held nothing back still
// prints its zeros.
void report_gob_filing_gate(const GobFilingGate& gate, std::ostream& out) {
    if (!gate.filed_models()) return;
    out << "GOB filing gate (0013e250): " << gate.absent_frames
        << " model frame(s) not filed in absent zones (+2d), " << gate.disabled_frames
        << " disabled (+2c)\n";
}

// The callouts_drawn flag applies to the whole list and selects the fields that carry meaning:
// timer and squared distance for drawn callouts, value for the scripts' own. The location text is
// printed only beside a location id.
void report_hud_pass_end(const HudPassState& hud, std::ostream& out) {
    if (hud.location) {
        out << "HUD location (004ffb50 +130): id " << *hud.location;
        if (hud.location_text) out << " \"" << *hud.location_text << "\"";
        out << "\n";
    }
    for (const HudPassState::Callout& c : hud.callouts) {
        if (hud.callouts_drawn) {
            out << "HUD callout (hud +6e8, drawn): key " << c.key << " slot " << c.slot << " \"" << c.text
                << "\" timer " << c.timer << " distance^2 " << c.distance_squared << "\n";
        } else {
            out << "HUD callout (hud +6e8, not drawn): key " << c.key << " slot " << c.slot << " \"" << c.text
                << "\" value " << c.value << "\n";
        }
    }
    // The overlay flag changes only the wording; active slots are listed either way.
    for (const HudPassState::Ticker& t : hud.ticker) {
        out << "HUD ticker slot " << t.slot
            << (hud.gui_overlay ? " (hud +100, drawn by 003e7670): priority "
                                : " (hud +100, not drawn without --gui-overlay): priority ")
            << t.priority << " \"" << t.text << "\"\n";
    }
    for (const auto& [sender, text] : hud.pda_quips) {
        out << "HUD PDA quip (hud +0, 00241da0): \"" << sender << "\" \"" << text << "\"\n";
    }
    for (const auto& [id, message] : hud.interact_messages) {
        out << "Hotbox " << id << " interact message (+0xa0): \"" << message << "\"\n";
    }
}

// Host, HUD and player may each be absent, and their part of the result then stays empty. Texts
// are held as strings of the result's own, so it can be printed after the level has changed. The
// location text is not filled here.
HudPassState hud_pass_state(LevelHud& level) {
    HudPassState state;
    state.gui_overlay = level.gui_overlay;
    if (level.host != nullptr) {
        const MissionScriptHost::HudState& scripts = level.host->hud_state;
        // Only the first client's location is read, and only once it has been set; otherwise the
        // optional stays empty and no location line appears.
        if (scripts.client_locations[0].set) state.location = scripts.client_locations[0].location;
    }
    HudObject* hud = level.hud ? &*level.hud : nullptr;
    // The HUD draws its callouts once the overlay lends it the text layout;
    // until then only the scripts' list holds them.
    state.callouts_drawn = hud != nullptr && hud->text_layout_bound;
    // The two callout sources never mix. Once the layout is bound, the HUD's list is used even if
    // it is empty, and the scripts' list is ignored.
    if (state.callouts_drawn) {
        for (const HudCallout& c : hud->callouts) {
            HudPassState::Callout line{c.object_key, c.kind, {}, c.timer, c.distance_squared, 0.0f};
            // The text is reached in two steps, from the callout's element to that element's text
            // object. A negative index at either step, or no screen, leaves the text empty, but
            // the callout is still listed.
            if (hud->screen && c.element >= 0) {
                const std::int32_t text = hud->screen->element(c.element).text_object;
                if (text >= 0) line.text = hud->screen->text_object(text).text.value_or("");
            }
            state.callouts.push_back(std::move(line));
        }
    } else if (level.host != nullptr) {
        for (const auto& c : level.host->hud_state.callouts) {
            state.callouts.push_back({c.target, c.slot, c.text, 0.0f, 0.0f, c.number});
        }
    }
    if (hud != nullptr) {
        for (std::size_t i = 0; i < hud->ticker_slots.size(); ++i) {
            const HudObject::TickerSlot& slot = hud->ticker_slots[i];
            // The array index is stored with the entry because idle slots are skipped: with slots
            // 0 and 2 in use, the report names 0 and 2, not 0 and 1.
            if (slot.in_use) state.ticker.push_back({i, slot.priority, slot.text});
        }
        for (const HudObject::PdaRecord& quip : hud->pda_messages) state.pda_quips.emplace_back(quip.name, quip.text);
    }
    if (level.player != nullptr) {
        for (const Hotbox& box : level.player->hotboxes().boxes) {
            // A box must be live and hold a text; the order follows the player's registry.
            if (box.live() && box.text_value) state.interact_messages.emplace_back(box.id, *box.text_value);
        }
    }
    return state;
}

}  // namespace tovik::play
