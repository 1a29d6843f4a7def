/*
 * Turns the lines a movie subtitle player is showing into one batch of glyph sprites for the GUI
 * draw list. The player's state is first copied into a request, the request is laid out into a
 * packet of register records, and the packet is decoded again into GUI vertices. Positions, texels
 * and colours pass through packed integer fields on the way, which fixes their precision. Both
 * halves rely on the same record order: four header records, then two vertices of three records
 * for each glyph.
 */
#include "subtitle_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <utility>

#include "console_float.h"
#include "gui_font.h"
#include "movie_subtitles.h"
#include "render_float.h"

namespace tovik::render {

namespace {

// Console routines named by the errors.
constexpr std::uint32_t kColourParse = 0x410C20;
constexpr std::uint32_t kColourNarrow = 0x11C928;
constexpr std::uint32_t kGlyphRecord = 0x410F90;
constexpr std::uint32_t kEmitVertex = 0x190E50;
constexpr std::uint32_t kBatchVertices = 0x410E50;

// Console font object fields the layout reads directly.
constexpr std::size_t kHeightByteA = 144;
constexpr std::size_t kHeightByteB = 153;
constexpr std::size_t kKerningEnabled = 3040;
static_assert(kKerningEnabled < GuiFont::kImageSize);

constexpr std::size_t kHeaderRecords = 4;
// A sprite is two opposite corners, each written as a texel, a colour and a position record.
constexpr std::size_t kRecordsPerGlyph = 6;
constexpr std::uint64_t kPacketLimit = 0x7200;
// Bits 5 to 8, which cover every bit that subtitle_filter_bits can set.
constexpr std::uint64_t kFilterMask = 0x1E0;
constexpr std::uint32_t kSpriteKind = 5;
constexpr std::uint32_t kFloatOneBits = 0x3F800000;

const char* const kPastTerminator = "string read past its terminator";
const char* const kBeforeFont = "glyph record before the font object";

// A double narrowed the console's way: toward zero, denormals to zero,
// nothing outside the float range.
float narrow_colour(double value) {
    // strtod also accepts "nan" and "inf", so both can arrive here and are rejected along with
    // finite values of 2^128 or more.
    if (std::isnan(value) || std::fabs(value) >= 0x1p128) {
        throw_subtitle_error(kColourNarrow, "a Color number outside the float range");
    }
    if (std::fabs(value) < 0x1p-126) return std::signbit(value) ? -0.0f : 0.0f;
    constexpr double kLargest = std::numeric_limits<float>::max();
    // Values between the largest float and 2^128 are cut to the largest float, as rounding toward
    // zero demands.
    if (std::fabs(value) > kLargest)
        return value < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    // The cast rounds to nearest by default, so a result that grew in magnitude is moved back one
    // step: 0.1 first becomes about 0.1000000015 and ends as about 0.0999999940.
    float narrowed = static_cast<float>(value);
    if (std::fabs(static_cast<double>(narrowed)) > std::fabs(value))
        narrowed = std::nextafter(narrowed, 0.0f);
    return narrowed;
}

// The layout's view of one DEFAULT-font record and its texture size.
class FontView {
public:
    // Keeps a reference to the font, which must outlive the view. The cell height is the product
    // of two bytes of the font image, so 12 and 2 give 24.
    FontView(const GuiFont& font, std::uint32_t texture_width, std::uint32_t texture_height)
        : font_(font),
          width_(static_cast<float>(texture_width)),
          height_(static_cast<float>(texture_height)),
          kerned_(font.image()[kKerningEnabled] != 0),
          row_(font.glyph_count()),
          cell_(static_cast<float>(font.image()[kHeightByteA] * font.image()[kHeightByteB])) {}

    float cell_height() const { return cell_; }
    float space() const { return font_.space_advance(); }
    float texture_width() const { return width_; }
    float texture_height() const { return height_; }

    // The glyph record of c (>= 23): left, right, top, bottom as fractions.
    std::array<float, 4> glyph(std::uint8_t c) const {
        // Records are 16 bytes each and start at code 23, so 'A' (65) is read at (65 - 23) * 16 =
        // 672. A smaller code would wrap around; walk_line rejects those first.
        const std::size_t at = (static_cast<std::size_t>(c) - 23) * 16;
        return {font_.read_float(at), font_.read_float(at + 4), font_.read_float(at + 8),
                font_.read_float(at + 12)};
    }

    // The advance after glyph c when `next` follows it.
    float gap(std::uint8_t c, std::uint8_t next) const {
        if (!kerned_ || next == '!' || next == ' ') return 2.0f;
        // The table is indexed from '!' (33) on both axes: with rows of 100, 'A' before 'V' reads
        // 32 * 100 + 53 = 3253. The arithmetic is signed because codes below 33 occur, such as the
        // terminator after the last glyph, which gives column -33.
        const std::int64_t index =
            (static_cast<std::int64_t>(c) - 33) * row_ + (static_cast<std::int64_t>(next) - 33);
        // The byte is taken as signed and subtracted: 3 gives an advance of -1, and 0xFE, which is
        // -2, gives 4.
        const auto kerning = static_cast<std::int8_t>(font_.kerning_byte(index));
        return sub(2.0f, static_cast<float>(kerning));
    }

private:
    const GuiFont& font_;
    float width_;
    float height_;
    bool kerned_;
    std::int64_t row_;
    float cell_;
};

// A cue line as the console holds it: its bytes and a terminating zero.
using LineBuffer = std::vector<std::uint8_t>;

// The console routines that report a read past a line's terminator in the
// measuring and in the drawing walk.
struct LineRoutines {
    std::uint32_t start;
    std::uint32_t after_glyph;
    std::uint32_t end_of_step;
};
constexpr LineRoutines kMeasureRoutines = {0x411600, 0x4116A0, 0x411700};
constexpr LineRoutines kDrawRoutines = {0x410EC0, 0x41141C, 0x411480};

// Walks the line's characters up to its terminator or `limit`, advancing x
// over spaces and gaps; `glyph` places one glyph (its record) at x and
// returns the x after it.
template <class PlaceGlyph>
float walk_line(const LineBuffer& line, std::uint64_t limit, const FontView& font,
                const LineRoutines& routines, float x, PlaceGlyph glyph) {
    if (line.empty()) throw_subtitle_error(routines.start, kPastTerminator);
    // The limit counts characters, spaces included: 3 walks indexes 0 to 2 and 0 walks none.
    for (std::size_t k = 0; line[k] != 0 && k != limit; ++k) {
        const std::uint8_t c = line[k];
        if (c == ' ') {
            x = add(x, font.space());
        } else if (c < 23) {
            // Control characters such as a newline or tab have no glyph record, so a line
            // containing one raises instead of skipping it.
            throw_subtitle_error(kGlyphRecord, kBeforeFont);
        } else {
            x = glyph(x, font.glyph(c));
            if (k + 1 >= line.size()) throw_subtitle_error(routines.after_glyph, kPastTerminator);
            // The gap looks at the following character even when the limit hides it, and it is
            // added after the last glyph too, so a measured width includes that trailing gap.
            x = add(x, font.gap(c, line[k + 1]));
        }
        if (k + 1 >= line.size()) throw_subtitle_error(routines.end_of_step, kPastTerminator);
    }
    return x;
}

// The line's width and the font's cell height; (0, 0) for an empty line.
std::pair<float, float> measure_line(const LineBuffer& line, std::uint64_t limit,
                                     const FontView& font) {
    if (!line.empty() && line[0] == 0) return {0.0f, 0.0f};
    const float tw = font.texture_width();
    const float width = walk_line(line, limit, font, kMeasureRoutines, 0.0f,
                                  [tw](float x, const std::array<float, 4>& g) {
                                      // Scales both edges before subtracting, just as draw_line
                                      // does, so that measured and drawn widths round alike.
                                      return add(x, sub(mul(g[1], tw), mul(g[0], tw)));
                                  });
    return {width, font.cell_height()};
}

// Emits each glyph that lies wholly inside the area as a sprite from (x, y)
// down to the cell's bottom; a glyph that does not fit is skipped without
// advancing by its width.
void draw_line(const LineBuffer& line, std::uint64_t limit, float x, float y,
               const SubtitleRequest& request, const FontView& font, SubtitlePacket& packet,
               const SubtitleTransform& transform) {
    // The area is centred on the origin with y pointing up, so its edges lie at plus and minus
    // half its size.
    const float half_width = mul(request.area[2], 0.5f);
    const float half_height = mul(request.area[3], 0.5f);
    const float bottom = sub(y, font.cell_height());
    walk_line(line, limit, font, kDrawRoutines, x, [&](float at, const std::array<float, 4>& g) {
        const float left = mul(g[0], font.texture_width());
        const float right = mul(g[1], font.texture_width());
        const float top = mul(g[2], font.texture_height());
        const float low = mul(g[3], font.texture_height());
        const float after = add(at, sub(right, left));
        const bool fits =
            at >= -half_width && after <= half_width && bottom >= -half_height && y <= half_height;
        // Returning the old x drops the glyph's width, but walk_line still adds the gap, so a
        // narrower glyph later in the line may yet fit.
        if (!fits) return at;
        append_subtitle_vertex(packet, transform, request.colour, at, y, left, top);
        append_subtitle_vertex(packet, transform, request.colour, after, bottom, right, low);
        return after;
    });
}

}  // namespace

// Projects one corner and packs it as three records. The transform's scales and offsets have to
// yield sixteenths of a pixel around 2048, because subtitle_packet_to_batch divides by 16 and
// removes that offset.
void append_subtitle_vertex(SubtitlePacket& packet, const SubtitleTransform& transform,
                            const SubtitleColour& colour, float x, float y, float u, float v) {
    // Going through unsigned cuts off the sign extension: -1 becomes 0xFFFF and cannot spill into
    // the neighbouring field.
    const auto low16 = [](std::int32_t value) -> std::uint64_t {
        return static_cast<std::uint32_t>(value) & 0xFFFFu;
    };
    const Vector4 p = render::transform(transform.matrix, {x, y, 0.0f, 1.0f});
    const float k = div_flush_denormal(1.0f, p[3]);
    const float screen_x = add(transform.x_offset, mul(mul(transform.x_scale, k), p[0]));
    const float screen_y = add(transform.y_offset, mul(mul(transform.y_scale, k), p[1]));
    const std::uint64_t px = low16(movie_cvt_w_s(screen_x, kEmitVertex));
    const std::uint64_t py = low16(movie_cvt_w_s(screen_y, kEmitVertex));
    // The upper half holds the bits of 1.0f; the lower half collects one byte per channel, red
    // lowest.
    std::uint64_t colour_word = static_cast<std::uint64_t>(kFloatOneBits) << 32;
    for (int channel = 0; channel < 4; ++channel) {
        // A channel of 1.0 is stored as 128 and 0.5 as 64. Just the low byte is kept, so 2.0 gives
        // 256 and wraps to 0.
        const auto value =
            static_cast<std::uint32_t>(movie_cvt_w_s(mul(colour[channel], 128.0f), kEmitVertex));
        colour_word |= static_cast<std::uint64_t>(value & 0xFF) << (8 * channel);
    }
    const std::uint64_t tu = low16(movie_cvt_w_s(mul(u, 16.0f), kEmitVertex));
    const std::uint64_t tv = low16(movie_cvt_w_s(mul(v, 16.0f), kEmitVertex));
    // subtitle_packet_to_batch reads the records in this order, texel, colour, position, and
    // raises on another one.
    packet.records.push_back({tu | tv << 16, kRegTexel});
    packet.records.push_back({colour_word, kRegColour});
    packet.records.push_back({px | py << 16, kRegPosition});
}

// A file without the setting gets white at alpha 0.5. Otherwise four numbers separated by white
// space are needed: a comma stops strtod and raises, while text after the fourth number is
// ignored.
SubtitleColour subtitle_color(const movie::SubtitleFile& file) {
    const std::optional<std::string> value = file.init_value("Color");
    if (!value) return {1.0f, 1.0f, 1.0f, 0.5f};
    SubtitleColour colour{};
    const char* at = value->c_str();
    for (float& channel : colour) {
        char* end = nullptr;
        const double number = std::strtod(at, &end);
        if (end == at) {
            throw_subtitle_error(kColourParse,
                                 "Color \"" + *value + "\" has fewer than four numbers");
        }
        channel = narrow_colour(number);
        at = end;
    }
    return colour;
}

// Copies what the layout needs out of the player; active and area are not set here and keep the
// request's defaults.
SubtitleRequest make_subtitle_request(const movie::SubtitlePlayer& player,
                                      const SubtitleColour& colour) {
    SubtitleRequest request;
    request.visible = player.visible();
    request.flags = player.flags();
    request.lines = player.lines();
    const bool typewriter = (player.flags() & movie::kSubtitleTypewriter) != 0;
    for (std::size_t i = 0; i < request.lines.size(); ++i) {
        const bool started = i < player.line_started().size() && player.line_started()[i];
        // In typewriter mode a limit also marks a line as started, and build_subtitle_packet
        // counts those marks; a line not yet started gets kNoLineLimit and is left out there.
        request.line_limits.push_back(typewriter && started ? player.revealed()[i] : kNoLineLimit);
    }
    if (player.cue_loaded()) request.colour = colour;
    return request;
}

SubtitlePacket build_subtitle_packet(const SubtitleRequest& request, const GuiFont& font,
                                     std::uint32_t texture_width, std::uint32_t texture_height,
                                     const SubtitleTransform& transform,
                                     std::uint64_t filter_bits) {
    SubtitlePacket packet;
    // The header is written even when nothing is shown, so a packet of exactly four records means
    // there is nothing to draw.
    packet.records = {
        {0, kRegTexture}, {filter_bits, kRegFilter}, {0x44, kRegBlend}, {0x1D6, kRegPrimitive}};
    if (request.active != 0 && request.visible) {
        if (request.lines.size() > 3) {
            throw_subtitle_error(kSubtitleDraw,
                                 "a cue with more than three lines (the object holds three)");
        }
        if (request.line_limits.size() != request.lines.size()) {
            throw_subtitle_error(kSubtitleDraw, "line ends disagree with the lines");
        }
        std::vector<LineBuffer> lines;
        for (const std::string& text : request.lines) {
            LineBuffer& line = lines.emplace_back(text.begin(), text.end());
            line.push_back(0);
        }
        std::size_t count = lines.size();
        if ((request.flags & movie::kSubtitleTypewriter) != 0) {
            count = 0;
            // This yields a number of lines, and the first that many are drawn, so lines have to
            // start in order from the top.
            for (std::uint64_t limit : request.line_limits) count += limit != kNoLineLimit ? 1 : 0;
        }
        const FontView view(font, texture_width, texture_height);
        const float width = request.area[2];
        const float left_edge = -mul(width, 0.5f);
        const float bottom_edge = -mul(request.area[3], 0.5f);
        for (std::size_t i = 0; i < count; ++i) {
            const auto [line_width, cell] = measure_line(lines[i], request.line_limits[i], view);
            // Lines stack upward from the bottom edge, cell plus 4 apart. With height 100, cell 20
            // and two lines, the tops are 48 - 50 = -2 and 24 - 50 = -26. In typewriter mode each
            // newly started line pushes the earlier ones up.
            const float rows = static_cast<float>(static_cast<std::int32_t>(count - i));
            const float y = add(mul(rows, add(cell, 4.0f)), bottom_edge);
            float x = left_edge;
            if ((request.flags & movie::kSubtitleCenter) != 0) {
                const float spare = std::max(sub(width, line_width), 0.0f);
                x = add(mul(spare, 0.5f), left_edge);
            }
            draw_line(lines[i], request.line_limits[i], x, y, request, view, packet, transform);
        }
    }
    const std::uint64_t n = packet.records.size();
    // At 16 bytes a record and with three more records allowed for, 302 glyphs (1816 records)
    // still fit and 303 raise.
    if ((n + 3) * 16 > kPacketLimit) {
        throw_subtitle_error(kSubtitleDraw, "packet past the 0x7280-byte buffer");
    }
    packet.count_plus_one = static_cast<std::uint32_t>(n + 1);
    packet.count = static_cast<std::uint32_t>(n);
    return packet;
}

std::uint64_t subtitle_filter_bits(std::uint32_t mode) {
    const bool linear = (mode & 4) != 0;
    const bool mipmapped = (mode & 8) != 0;
    // Bit 4 of the mode wins over bit 8: the results are 0x120 for the first, 0x160 for the second
    // alone and 0 for neither.
    const std::uint64_t choice = linear ? 4 : mipmapped ? 5 : 0;
    return choice << 6 | (linear || mipmapped ? 32 : 0);
}

GuiBatch subtitle_packet_to_batch(const SubtitlePacket& packet, std::uint32_t texture_id,
                                  std::uint32_t texture_width, std::uint32_t texture_height) {
    const std::size_t n = packet.records.size();
    // Four records are an empty packet, 10 hold one sprite and 16 hold two; other remainders would
    // leave a corner without its partner.
    if (n < kHeaderRecords || (n - kHeaderRecords) % kRecordsPerGlyph != 0) {
        throw_subtitle_error(kSubtitleDraw, "packet is not whole sprites");
    }
    const float width = static_cast<float>(texture_width);
    const float height = static_cast<float>(texture_height);
    GuiBatch batch = default_gui_batch();
    batch.flags = kSpriteKind;
    batch.slot = texture_id;
    batch.flush = kSubtitleDraw;
    batch.texture_flags = static_cast<std::uint32_t>(packet.records[1].data & kFilterMask);
    batch.vertices.reserve((n - kHeaderRecords) / 3);
    for (std::size_t at = kHeaderRecords; at < n; at += 3) {
        const PacketRecord& texel = packet.records[at];
        const PacketRecord& colour = packet.records[at + 1];
        const PacketRecord& position = packet.records[at + 2];
        if (texel.reg != kRegTexel || colour.reg != kRegColour || position.reg != kRegPosition) {
            throw_subtitle_error(kBatchVertices, "vertex pairs out of order");
        }
        GuiVertex vertex;
        // Undoes the packing: 33768 / 16 - 2048 = 62.5. The y line subtracts the other way round,
        // which flips the axis.
        vertex.x = static_cast<float>(position.data & 0xFFFF) / 16.0f - 2048.0f;
        vertex.y = 2048.0f - static_cast<float>((position.data >> 16) & 0xFFFF) / 16.0f;
        vertex.z = 0.0f;
        vertex.w = 1.0f;
        vertex.r = static_cast<std::int32_t>(colour.data & 0xFF);
        vertex.g = static_cast<std::int32_t>((colour.data >> 8) & 0xFF);
        vertex.b = static_cast<std::int32_t>((colour.data >> 16) & 0xFF);
        vertex.a = static_cast<std::int32_t>((colour.data >> 24) & 0xFF);
        // Fourteen bits in sixteenths reach just under 1024 texels. The value is then divided by
        // the texture size and offset by 2048.
        vertex.s =
            div_flush_denormal(static_cast<float>(texel.data & 0x3FFF) / 16.0f, width) + 2048.0f;
        vertex.t =
            div_flush_denormal(static_cast<float>((texel.data >> 16) & 0x3FFF) / 16.0f, height) +
            2048.0f;
        vertex.extra_word = kFloatOneBits;
        vertex.extra_float = 0.0f;
        batch.vertices.push_back(vertex);
    }
    batch.strips = {static_cast<std::int32_t>(batch.vertices.size())};
    return batch;
}

void draw_movie_subtitles(const SubtitleDrawHost& host, const movie::SubtitlePlayer& player,
                          const SubtitleColour& colour, std::uint32_t draw_mode,
                          GuiDrawList& list) {
    std::optional<SubtitleFont> font;
    if (host.default_font) font = host.default_font();
    // The font is required even when no subtitle is visible, because this test runs before the
    // request is built.
    if (!font || font->font == nullptr) {
        throw std::runtime_error("unhosted(0x4118e0): the DEFAULT font is not loaded");
    }
    const SubtitleTransform& transform = subtitle_transform();
    const SubtitleRequest request = make_subtitle_request(player, colour);
    const std::uint32_t texture_width = font->font->texture_width();
    const SubtitlePacket packet =
        build_subtitle_packet(request, *font->font, texture_width, font->texture_height, transform,
                              subtitle_filter_bits(draw_mode));
    // A header-only packet adds no batch, so the list stays untouched when no glyph was placed.
    if (packet.records.size() <= kHeaderRecords) return;
    list.batches.push_back(
        subtitle_packet_to_batch(packet, font->texture_id, texture_width, font->texture_height));
}

}  // namespace tovik::render
