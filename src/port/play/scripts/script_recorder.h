#pragma once
// --record: the pad states a run used, written as a play script that the
// input script reader reads back. Equal consecutive states make one line
// with their count.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace tovik::play {

// A frame's pad values in the order of an input script line (left stick,
// R2, L2, right stick, Cross, Triangle, Square, R1, L1, Circle, D-pad Up,
// Down, Left, Right), then Select and R3.
using RecordedPadState = std::array<float, 18>;

class ScriptRecorder {
public:
    ScriptRecorder() = default;
    // Opens `path` for writing, replacing it; "Cannot write --record" when
    // it cannot be opened.
    explicit ScriptRecorder(const std::filesystem::path& path);
    // The pending run is written: a run that ends by an error keeps every
    // frame it recorded.
    ~ScriptRecorder() { flush_run(); }
    ScriptRecorder(const ScriptRecorder&) = delete;
    ScriptRecorder& operator=(const ScriptRecorder&) = delete;

    bool is_open() const { return out_.is_open(); }
    void record_frame(const RecordedPadState& pad);
    void write_teleport(float x, float y, float z, float yaw);
    void flush_run();

    // The values part of a script line for `pad`.
    static std::string values_text(const RecordedPadState& pad);

private:
    std::ofstream out_;
    std::string pending_;
    std::uint32_t count_ = 0;
};

}  // namespace tovik::play
