#pragma once
// PlayOptions: one field per option of the play session's command line,
// named after the option (dashes dropped, hyphens as underscores). The
// parsers fill it once per session; every later phase reads it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "play_value_parsers.h"

namespace tovik::play {

// One entry of the player's part list: a member of "MANSKM.HOG" (--part) or
// of "MORPH.HOG" (--morph-part).
struct PlayPart {
    std::string archive;
    std::string member;
    friend bool operator==(const PlayPart&, const PlayPart&) = default;
};

enum class ModsLod { kAuto, kOff };

struct PlayOptions {
    // Level content, assets and mods.
    std::wstring iso;
    std::string mission = "TORONTO1";
    std::wstring graph;
    std::wstring female_graph;
    std::wstring tuning;
    std::string skeleton = "MALE.SKEL";
    std::string motion = "CoreMotions";
    std::vector<PlayPart> parts;
    // One entry per part up to the last --tex; empty where a part has none.
    std::vector<std::string> textures;
    std::string hard_mesh;
    std::wstring navigation_tuning;
    std::wstring port_settings;
    bool objects = false;
    bool textured = false;
    bool first_pass = false;
    bool draw_lod0 = false;
    bool no_coronas = false;
    bool shadows = true;
    bool fog = true;
    bool no_heat_haze = false;
    bool shadow_debug = false;
    std::optional<std::array<float, 4>> start;
    std::optional<std::int32_t> npc_serial;
    std::wstring mods;
    bool no_mods = false;
    bool mods_cpu_skinning = false;
    ModsLod mods_lod = ModsLod::kAuto;
    std::optional<std::uint32_t> mods_texture_cap;
};

// The options that name what a level pass loads. Answers whether `argument`
// is one of them; when it is, its values are taken through the cursor and
// stored, or the option's message is raised.
bool parse_level_content_option(std::wstring_view argument, ArgumentCursor& cursor,
                                PlayOptions& options);

}  // namespace tovik::play
