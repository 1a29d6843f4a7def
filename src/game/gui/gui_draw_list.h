#pragma once
// The GUI draw list: an ordered list of batches, each what one console draw
// routine (its flush) would have sent to the rasterizer in one go. Producers
// (text, widgets, subtitles) fill batches; the GUI renderer turns them into
// device vertices. Positions are GUI units (x from -320 to 320, y from -224
// at the bottom to 224), colours are console colours (128 = full intensity)
// and texture coordinates carry an offset of 2048.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tovik {

struct GuiVertex {
    float x = 0, y = 0, z = 0, w = 0;
    std::int32_t r = 0, g = 0, b = 0, a = 0;
    float s = 0, t = 0;  // texture coordinates plus 2048
    std::uint32_t extra_word = 0;
    float extra_float = 0;
    bool operator==(const GuiVertex&) const = default;
};

// Flushes whose batches are sprite strips: consecutive vertex pairs are
// rectangles. A batch's flush is the console routine that drew it; the
// subtitle drawing routine is also the one its errors name.
inline constexpr std::uint32_t kGuiSpriteFlush = 0x370550;
inline constexpr std::uint32_t kSubtitleDraw = 0x4118E0;

inline constexpr std::array<float, 16> kGuiIdentity = {1, 0, 0, 0, 0, 1, 0, 0,
                                                       0, 0, 1, 0, 0, 0, 0, 1};

struct GuiBatch {
    std::uint32_t flags = 0;  // bit 0 textured, bit 9 opaque
    std::uint32_t slot = 0;   // texture slot a textured batch samples
    std::array<std::uint32_t, 4> primitive{};
    std::vector<std::int32_t> strips;  // vertex counts of the strips
    std::vector<GuiVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::uint32_t flush = 0;  // the console routine that flushed the batch
    std::array<float, 16> matrix{};
    std::uint32_t reserved = 0;
    std::vector<GuiVertex> extra_vertices;
    std::uint32_t texture_flags = 0;  // bit 5: linear filtering
    bool perspective = false;
    std::array<float, 16> clip_matrix{};
    bool own_clip = false;
    std::uint32_t shape = 0;
    std::shared_ptr<const std::vector<GuiVertex>> shared_vertices;
    std::uint32_t anchor = 0;
    bool picture = false;
    float picture_aspect = 0;
    bool picture_follows_movies = false;
    bool picture_bars = false;
    bool layout_element = false;
    std::uint32_t group = 0;
    bool not_plain = false;
    float band_low = 0, band_high = 0;
    bool operator==(const GuiBatch&) const = default;
};

// The batch every producer starts from: the sprite flush, the identity
// matrix, every other field zero, false or empty.
GuiBatch default_gui_batch();

struct GuiDrawList {
    std::vector<GuiBatch> batches;  // drawn in order
    std::vector<GuiBatch> spare;    // kept for the storage of their arrays

    // Moves every batch to the end of `spare`.
    void commit_batches();
    // A default batch (sprite flush, identity matrix, everything else empty),
    // reusing the arrays of the last spare batch when there is one.
    GuiBatch pop_batch();
    void clear() { batches.clear(); }
};

}  // namespace tovik
