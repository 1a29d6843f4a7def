/*
 * Computes sizes and positions for the game window and its picture, from values passed in rather
 * than from the system. scale_saved_rect brings a saved rectangle to pixels, the unit
 * store_window_placement writes, and fit_rect_to_monitors decides whether a rectangle can still be
 * reached on a monitor. mul_div carries the DPI scaling for both the saved rectangle and the first
 * window size. Products and differences of coordinates are taken in 64 bits, so extreme inputs do
 * not wrap.
 */
#include "window_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "port_settings.h"

namespace tovik {

namespace {
// Shared limit in pixels: client_size clamps to it, while fit_rect_to_monitors refuses a rectangle
// beyond it.
constexpr std::int64_t max_side = 16384;
}

// Rounds on magnitudes and puts the sign back last, because adding half the divisor to a negative
// number would round the wrong way. -5 * 1 / 2 becomes (5 + 1) / 2 = 3, then -3. A result of -1
// can also be a true quotient, so it does not prove an error.
std::int32_t mul_div(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return -1;
    const std::int64_t product = std::int64_t{a} * b;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t num = product < 0 ? -product : product;
    // Widened before the negation, since the smallest 32-bit value has no positive 32-bit
    // counterpart.
    const std::int64_t den = c < 0 ? -std::int64_t{c} : c;
    std::int64_t q = (num + den / 2) / den;
    if (negative) q = -q;
    if (q > std::numeric_limits<std::int32_t>::max() ||
        q < std::numeric_limits<std::int32_t>::min()) {
        return -1;
    }
    return static_cast<std::int32_t>(q);
}

std::pair<std::uint32_t, std::uint32_t> client_size(std::int32_t width, std::int32_t height,
                                                    float render_scale, bool native_resolution) {
    const std::int64_t w = std::max<std::int32_t>(width, 0);
    const std::int64_t h = std::max<std::int32_t>(height, 0);
    if (native_resolution) {
        if (w == 0 || h == 0) return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
        // Cross-multiplied test for 4:3 or wider, free of division error. 1920x1080 gives (1920 *
        // 448 + 540) / 1080 = 796, so 796x448. An exact 4:3 area such as 640x480 gives 597x448,
        // which is where the 597 columns of the tall branch take over without a jump.
        if (w * 3 >= h * 4) {
            const std::int64_t out = std::min((w * 448 + h / 2) / h, max_side);
            return {static_cast<std::uint32_t>(out), 448};
        }
        const std::int64_t out = std::min((h * 597 + w / 2) / w, max_side);
        return {597, static_cast<std::uint32_t>(out)};
    }
    auto scale = [&](std::int64_t side) -> std::uint32_t {
        if (side == 0) return 0;
        const double scaled =
            std::floor(static_cast<double>(side) * static_cast<double>(render_scale) + 0.5);
        // Zero, tiny and negative scales also end here, and the min below cuts an infinite one, so
        // the cast only sees 1 to 16384.
        if (!(scaled >= 1.0)) return 1;  // also a NaN scale
        return static_cast<std::uint32_t>(std::min(scaled, static_cast<double>(max_side)));
    };
    return {scale(w), scale(h)};
}

InitialWindowSize initial_window_size(const HostWindowOptions& options, std::uint32_t dpi,
                                      const std::optional<WindowRect>& work_area,
                                      FrameExtent frame_at_96, FrameExtent frame_at_dpi) {
    InitialWindowSize size;
    std::int32_t cw = options.client_width;
    std::int32_t ch = options.client_height;
    // The requested size is in 96-DPI units, so the 96-DPI frame comes off before scaling and the
    // frame at the real DPI is added at the end. With a 16x39 frame, 656x519 leaves 640x480, which
    // becomes 960x720 at 144 DPI.
    if (options.size_includes_frame) {
        cw -= frame_at_96.width;
        ch -= frame_at_96.height;
    }
    // A frame larger than the requested size would leave zero or less.
    cw = std::max(cw, 1);
    ch = std::max(ch, 1);
    if (options.scale_for_dpi && dpi != 96) {
        cw = mul_div(cw, static_cast<std::int32_t>(dpi), 96);
        ch = mul_div(ch, static_cast<std::int32_t>(dpi), 96);
    }
    if (options.scale_for_dpi && work_area) {
        const std::int64_t room_w = work_area->width() - frame_at_dpi.width;
        const std::int64_t room_h = work_area->height() - frame_at_dpi.height;
        // When the frame alone fills the work area, the factor would be zero or negative, so the
        // size is left as it is.
        if (room_w > 0 && room_h > 0 && (cw > room_w || ch > room_h)) {
            size.shrunk = true;
            // One factor for both sides keeps the shape: 1920x1440 in a room of 1600x900 takes
            // min(0.625, 0.833) and becomes 1200x900. The casts truncate, so rounding cannot push
            // a side past the room.
            const double factor =
                std::min(static_cast<double>(room_h) / ch, static_cast<double>(room_w) / cw);
            cw = std::max(static_cast<std::int32_t>(cw * factor), 1);
            ch = std::max(static_cast<std::int32_t>(ch * factor), 1);
        }
    }
    size.client_width = cw;
    size.client_height = ch;
    size.outer_width = cw + frame_at_dpi.width;
    size.outer_height = ch + frame_at_dpi.height;
    return size;
}

FittedRect fit_rect_to_monitors(const WindowRect& rect, const std::vector<WindowRect>& work_areas) {
    const std::int64_t width = rect.width();
    const std::int64_t height = rect.height();
    if (width < 160 || width > max_side || height < 120 || height > max_side) return {rect, false};
    const std::int64_t strip_top = rect.top;
    const std::int64_t strip_bottom = std::int64_t{rect.top} + 32;
    const WindowRect* best = nullptr;
    std::int64_t best_area = 0;
    // Areas apart from the strip give zero or negative overlaps. The minimum tests drop them
    // before the product, where two negatives would look like a large area. On equal products the
    // earlier area stays.
    for (const WindowRect& area : work_areas) {
        const std::int64_t overlap_w = std::min<std::int64_t>(rect.right, area.right) -
                                       std::max<std::int64_t>(rect.left, area.left);
        if (overlap_w < 64) continue;
        const std::int64_t overlap_h = std::min<std::int64_t>(strip_bottom, area.bottom) -
                                       std::max<std::int64_t>(strip_top, area.top);
        if (overlap_h < 16) continue;
        const std::int64_t product = overlap_w * overlap_h;
        if (best == nullptr || product > best_area) {
            best = &area;
            best_area = product;
        }
    }
    if (best == nullptr) return {rect, false};
    // Only the size is compared here, so a window that hangs partly over an edge keeps its
    // position.
    if (best->width() >= width && best->height() >= height) return {rect, true};
    const std::int64_t new_w = std::min(width, best->width());
    const std::int64_t new_h = std::min(height, best->height());
    auto place = [](std::int64_t start, std::int64_t size, std::int64_t area_start,
                    std::int64_t area_end) {
        // The size was already cut to the area, so pulling the far edge in cannot push the near
        // edge out. A start of 100 with size 1920 in 0..1920 moves to 0.
        if (area_end - size < start) return area_end - size;
        return std::max(start, area_start);
    };
    const std::int64_t left = place(rect.left, new_w, best->left, best->right);
    const std::int64_t top = place(rect.top, new_h, best->top, best->bottom);
    WindowRect out{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                   static_cast<std::int32_t>(left + new_w), static_cast<std::int32_t>(top + new_h)};
    return {out, true};
}

std::optional<WindowRect> PortSettingsWindowSource::saved_windowed_rect() const {
    if (!settings_.has_window) return std::nullopt;
    const PortWindowRect& w = settings_.window;
    return WindowRect{w.left, w.top, w.right, w.bottom};
}

bool PortSettingsWindowSource::window_units_are_pixels() const {
    return settings_.window_units();
}

ScaledRect scale_saved_rect(const SavedWindowSource& settings, std::uint32_t dpi) {
    const std::optional<WindowRect> saved = settings.saved_windowed_rect();
    if (!saved) return {};
    // The units are asked for only once a rectangle exists, so a bad units value raises nothing
    // when no placement is saved.
    if (settings.window_units_are_pixels() || dpi == 96) return {*saved, true, false};
    const auto d = static_cast<std::int32_t>(dpi);
    // Edges are scaled rather than sizes, so the position moves too: 100..740 at 144 DPI becomes
    // 150..1110.
    WindowRect out{mul_div(saved->left, d, 96), mul_div(saved->top, d, 96),
                   mul_div(saved->right, d, 96), mul_div(saved->bottom, d, 96)};
    return {out, true, true};
}

void store_window_placement(PortSettings& settings, const WindowRect& rect) {
    settings.window = PortWindowRect{rect.left, rect.top, rect.right, rect.bottom};
    settings.has_window = true;
    // Marked together with the rectangle, or scale_saved_rect could scale pixel values a second
    // time.
    settings.set_window_units_pixels();
}

std::vector<AspectBar> aspect_bars(std::uint32_t width, std::uint32_t height) {
    std::vector<AspectBar> bars;
    const std::uint64_t w = width;
    const std::uint64_t h = height;
    if (w * 3 > h * 4) {
        // Height times 4/3, rounded: 1080 gives 1440, so a 1920-wide surface gets bars of 240 at x
        // 0 and 1680. An odd leftover column goes to the right bar.
        const std::uint64_t picture = (h * 8 + 3) / 6;
        const std::uint64_t left = (w - picture) / 2;
        if (left != 0) bars.push_back({0, 0, static_cast<std::uint32_t>(left), height});
        if (left + picture < w) {
            bars.push_back({static_cast<std::uint32_t>(left + picture), 0,
                            static_cast<std::uint32_t>(w - left - picture), height});
        }
    } else {
        // Width times 3/4, rounded: 1280x1024 gives 960 lines and bars of 32 at y 0 and 992. An
        // exact 4:3 surface also comes here and gets no bars.
        const std::uint64_t picture = (w * 6 + 4) / 8;
        if (picture > h) return bars;
        const std::uint64_t top = (h - picture) / 2;
        if (top != 0) bars.push_back({0, 0, width, static_cast<std::uint32_t>(top)});
        if (top + picture < h) {
            bars.push_back({0, static_cast<std::uint32_t>(top + picture), width,
                            static_cast<std::uint32_t>(h - top - picture)});
        }
    }
    return bars;
}

}  // namespace tovik
