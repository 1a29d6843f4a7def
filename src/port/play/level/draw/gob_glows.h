#pragma once
// The GOB glows of a frame: a level's kind-4 and kind-6 objects (its lit
// objects, filed into the lists 20f0 and 3100) glow where the frame files
// them inside the wide view. After the draw order, each glow record of a
// filed, visible object becomes a glow entry; the pass-0 builder (kind 4,
// every vision mode) and the pass-1 builder (kind 6, the goggle views only)
// turn the entries into glow draws, which the corona passes file as corona
// records and the scene draw's glow hooks draw.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console_matrix.h"
#include "corona_passes.h"
#include "scene_filing.h"
#include "view_box_index.h"
#include "vision_glow.h"

namespace tovik::play {

struct LitObject;
struct LevelTextures;

// A glow record of the level: one per lit object.
struct GobGlowRecord {
    std::uint64_t scene_object = 0;
    std::int32_t texture_reference = -1;  // into the model's textures; -1: the default texture
    std::uint32_t pass_kind = 4;          // 4: pass 0, any other kind: pass 1
    std::uint64_t texture_count = 0;
    // The glow's two extents (float bits); a glow without them is 2.5 wide
    // each way.
    std::array<std::uint32_t, 2> parameters{};
    // The texture the reference names: its id in the GOB texture list (the
    // model's first texture) and whether its image was read.
    std::int32_t texture_id = -1;
    bool texture_read = false;
};

// The level's glow records: each lit object's, its first texture taken from
// the texture binding when the level is textured (`textures`), else the
// default texture, which is not read.
std::vector<GobGlowRecord> level_gob_glow_records(std::span<const LitObject> lit,
                                                  const LevelTextures* textures);

// The GOB texture list the corona passes draw glows with: each group's first
// texture, with its decoded image and its TDX header word as its flags.
std::vector<CoronaGobTexture> level_gob_textures(const LevelTextures& textures);

struct GobGlowFrame {
    std::uint64_t pass0_entries = 0;
    std::uint64_t pass1_entries = 0;
    std::uint64_t unread = 0;  // entries whose texture was not read
    // Pass-0 records on a model without textures, left out.
    std::uint64_t without_textures = 0;
    std::vector<GlowItem> pass0;
    std::vector<GlowItem> pass1;
};

// The frame's glow draws: every record whose scene object is filed and inside
// `wide` (the frame's wide view) becomes an entry; the builders make the
// draws in `vision_mode`, with `flare` (the level's first flare handle) as
// the texture of a draw that has no texture of its own. A pass-0 record on a
// model without textures (the console read texman slot -1 there) is left out
// and counted. With `index` (filed from these records' scene objects) only
// the records it does not rule out inside `wide` take the clip test, kept in
// `seen` between frames.
GobGlowFrame build_gob_glows(std::span<const GobGlowRecord> records, std::span<const SceneObjectRecord> objects,
                             const ConsoleMatrix& wide, std::int32_t vision_mode, std::int32_t flare,
                             const ViewBoxIndex* index = nullptr, std::vector<std::uint32_t>* seen = nullptr);

// A glow draw as the corona passes file it: its centre, its colour as the
// element's data, its texture (a GOB texture when it has one of its own),
// the goggle flag as the glare flag and its half size as the value word.
CoronaGlow corona_glow(const GlowItem& draw);
std::vector<CoronaGlow> corona_glows(std::span<const GlowItem> draws);

// "mode 0, list 20f0 1 filed -> 1 00378170 calls (1 with the model's PSMCT32
// texture, 0 PSM unread without --textured), list 3100 0 filed -> 0 calls
// (0025f230), glare 0"
std::string gob_glow_report_text(const GobGlowFrame& frame, std::int32_t vision_mode);

// The frame draw's glows of a level: its records, the flare handle, the
// index of the records' scene objects (filed once the level is built) and
// the report's last text.
struct LevelGobGlows {
    std::vector<GobGlowRecord> records;
    std::int32_t flare = 0;
    std::optional<ViewBoxIndex> index;
    std::vector<std::uint32_t> seen;
    std::string last_text;  // the last printed
    bool warned_without_textures = false;
    GobGlowFrame frame;
    // The report's bound: the first changes print as they come; then at most
    // one line every kGobGlowQuietFrames frames, saying how many changes it
    // stands for, so a level whose glows come into and out of view every few
    // frames does not fill the log; after kGobGlowSpanLines of those the
    // changes are only counted, and the level's end says how many there were,
    // so however long a level runs its report stays a few dozen lines.
    std::string previous_text;  // the last frame's, printed or not
    std::uint64_t lines = 0;
    std::uint64_t unprinted = 0;  // changes since the last printed line
    std::uint32_t line_frame = 0;
    bool bounded = false;  // the bound's note was printed
    bool silent = false;   // the span lines ran out: changes are counted only
};
inline constexpr std::uint64_t kGobGlowFreeLines = 32;
inline constexpr std::uint32_t kGobGlowQuietFrames = 600;
inline constexpr std::uint64_t kGobGlowSpanLines = 32;

// Files the glows' scene objects in `glows.index`; the records marked in
// `moving` (their placement changes during the level) are tested every frame.
void index_gob_glows(LevelGobGlows& glows, std::span<const SceneObjectRecord> objects,
                     const std::vector<bool>& moving);

// Builds the frame's glows into `glows.frame` and prints "GOB glow 0025f270
// at frame F: ..." when the report's text changed (within the bound above);
// `corona_draw`: the frame draw has a corona renderer to draw them.
void step_gob_glows(LevelGobGlows& glows, std::span<const SceneObjectRecord> objects, const ConsoleMatrix& wide,
                    std::int32_t vision_mode, std::uint32_t frame, bool corona_draw, std::ostream& out);

// At the level's end, when the report went silent: one line with the changes
// it counted and did not print. Nothing otherwise.
void report_gob_glow_changes(const LevelGobGlows& glows, std::ostream& out);

}  // namespace tovik::play
