#pragma once
// The arithmetic of the game window's sizes and placement: the back-buffer
// size a client area asks for, the first window size for a DPI and a work
// area, the fit of a saved rectangle to the monitors, the scaling of a
// rectangle saved in 96-DPI units, and the side bars of the 4:3 mode.
// Plain functions with no state; callable from any thread.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host_window_options.h"

namespace tovik {

struct PortSettings;

// Screen coordinates: left, top, right, bottom.
struct WindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int64_t width() const { return std::int64_t{right} - left; }
    std::int64_t height() const { return std::int64_t{bottom} - top; }
    bool operator==(const WindowRect&) const = default;
};

// What the frame of an overlapped window adds to a client area.
struct FrameExtent {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// a * b / c rounded half away from zero with a 64-bit product; -1 when c is 0
// or the result does not fit 32 bits (the system's MulDiv).
std::int32_t mul_div(std::int32_t a, std::int32_t b, std::int32_t c);

// The back-buffer size for a client area: 448 lines (or 597 columns for a
// tall area) with `native_resolution`, else each side times `render_scale`,
// rounded, clamped to 1..16384; a side of 0 (or a negative one) stays 0.
std::pair<std::uint32_t, std::uint32_t> client_size(std::int32_t width, std::int32_t height,
                                                    float render_scale, bool native_resolution);

struct InitialWindowSize {
    std::int32_t client_width = 0;
    std::int32_t client_height = 0;
    std::int32_t outer_width = 0;
    std::int32_t outer_height = 0;
    bool shrunk = false;
};

// The window's first size. `frame_at_96` and `frame_at_dpi` are the frame
// extents at 96 DPI and at `dpi`; the platform overload measures them.
InitialWindowSize initial_window_size(const HostWindowOptions& options, std::uint32_t dpi,
                                      const std::optional<WindowRect>& work_area,
                                      FrameExtent frame_at_96, FrameExtent frame_at_dpi);

struct FittedRect {
    WindowRect rect;
    bool valid = false;
};

// Fits a saved windowed rectangle to the monitors' work areas: the rectangle
// must be 160..16384 by 120..16384 and its 32-pixel title strip must lie on
// a work area (at least 64 by 16 of overlap); the area with the largest
// overlap wins. A rectangle that fits that area is returned as it is; a
// larger one is shrunk to it and moved inside.
FittedRect fit_rect_to_monitors(const WindowRect& rect, const std::vector<WindowRect>& work_areas);

// What the saved window placement is read from; the port settings implement
// it through `PortSettingsWindowSource`.
class SavedWindowSource {
public:
    virtual ~SavedWindowSource() = default;
    // The saved windowed rectangle, if the settings have one.
    virtual std::optional<WindowRect> saved_windowed_rect() const = 0;
    // True when the rectangle is in pixels; raises on a bad units value.
    virtual bool window_units_are_pixels() const = 0;
};

class PortSettingsWindowSource final : public SavedWindowSource {
public:
    explicit PortSettingsWindowSource(const PortSettings& settings) : settings_(settings) {}
    std::optional<WindowRect> saved_windowed_rect() const override;
    bool window_units_are_pixels() const override;

private:
    const PortSettings& settings_;
};

struct ScaledRect {
    WindowRect rect;
    bool valid = false;
    bool scaled = false;
};

// The saved rectangle in pixels for `dpi`: unchanged when in pixels or at 96
// DPI, else each value scaled by dpi / 96.
ScaledRect scale_saved_rect(const SavedWindowSource& settings, std::uint32_t dpi);

// Stores a windowed rectangle as the settings' window= line, in pixels.
void store_window_placement(PortSettings& settings, const WindowRect& rect);

// The black bars around a centred 4:3 picture on a width x height surface:
// at most two, each as x, y, width, height.
struct AspectBar {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const AspectBar&) const = default;
};
std::vector<AspectBar> aspect_bars(std::uint32_t width, std::uint32_t height);

}  // namespace tovik
