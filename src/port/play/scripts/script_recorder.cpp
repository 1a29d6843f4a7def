/*
 * Run-length encodes pad states into script lines of a count followed by the values. record_frame
 * only extends or replaces the pending run; flush_run writes it, so a finished run reaches the
 * file when a different state, a teleport or the destructor follows.
 */
#include "script_recorder.h"

#include <cstdio>
#include <stdexcept>

namespace tovik::play {
namespace {

// Unequal to 0, or not a number.
bool recorded_nonzero(float value) {
    return value != 0.0f;
}

void append_value(std::string& text, float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, text.empty() ? "%.2f" : " %.2f", static_cast<double>(value));
    text += buffer;
}

}  // namespace

ScriptRecorder::ScriptRecorder(const std::filesystem::path& path)
    : out_(path, std::ios::out | std::ios::trunc | std::ios::binary) {
    if (!out_) throw std::runtime_error("Cannot write --record");
}

std::string ScriptRecorder::values_text(const RecordedPadState& pad) {
    std::string text;
    for (std::size_t i = 0; i < 11; ++i) append_value(text, pad[i]);
    bool dpad = false;
    for (std::size_t i = 12; i < 16; ++i) dpad = dpad || recorded_nonzero(pad[i]);
    const bool extra = recorded_nonzero(pad[16]) || recorded_nonzero(pad[17]);
    // Fields are positional, so a later one forces out those before it: Select alone writes all 16
    // values and then 0x100.
    if (recorded_nonzero(pad[11]) || dpad || extra) append_value(text, pad[11]);
    if (dpad || extra) {
        for (std::size_t i = 12; i < 16; ++i) append_value(text, pad[i]);
    }
    if (extra) {
        const unsigned mask = (recorded_nonzero(pad[16]) ? 0x100u : 0u) | (recorded_nonzero(pad[17]) ? 0x400u : 0u);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, " 0x%x", mask);
        text += buffer;
    }
    return text;
}

void ScriptRecorder::record_frame(const RecordedPadState& pad) {
    std::string text = values_text(pad);
    // Runs are compared as text, so 0.501 and 0.502 both read 0.50 and count as equal.
    if (count_ != 0 && text == pending_) {
        ++count_;
        return;
    }
    flush_run();
    pending_ = std::move(text);
    count_ = 1;
}

void ScriptRecorder::flush_run() {
    if (count_ != 0 && out_.is_open()) {
        out_ << count_ << ' ' << pending_ << '\n';
        out_.flush();
    }
    pending_.clear();
    count_ = 0;
}

void ScriptRecorder::write_teleport(float x, float y, float z, float yaw) {
    // The frames before the teleport must precede its line.
    flush_run();
    if (!out_.is_open()) return;
    out_ << "teleport " << x << ' ' << y << ' ' << z << ' ' << yaw << '\n';
    out_.flush();
}

}  // namespace tovik::play
