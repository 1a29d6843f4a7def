/*
 * Matches one command-line word against the options that choose a level's content and stores the
 * outcome in PlayOptions. Options with a value take it through the cursor, while plain switches
 * just set a flag. An unknown word returns false before the cursor is used, so the caller can
 * offer the same word to another parser. Bad values raise an exception here, but most rules
 * between options are left to the checks on the filled PlayOptions.
 */
#include <stdexcept>
#include <string_view>

#include "play_argument_rules.h"
#include "play_options.h"

namespace tovik::play {
namespace {

// Accepts 0 to 65536 with both ends included, so 65536 is returned and 65537 is refused. A
// runtime_error from the number parser is replaced by this option's own message, so unreadable
// text and a number too large are reported alike.
std::uint32_t mods_texture_cap(std::wstring_view text) {
    constexpr std::uint32_t kMaxMegabytes = 65536;
    const char* const message = "--mods-texture-cap needs 0..65536 (MB)";
    std::uint32_t value = 0;
    try {
        value = parse_unsigned_argument(text);
    } catch (const std::runtime_error&) {
        throw std::runtime_error(message);
    }
    if (value > kMaxMegabytes) {
        throw std::runtime_error(message);
    }
    return value;
}

}  // namespace

bool parse_level_content_option(std::wstring_view argument, ArgumentCursor& cursor,
                                PlayOptions& o) {
    const auto next = [&] { return next_sandbox_argument(cursor); };
    if (argument == L"--iso") {
        o.iso = next();
    } else if (argument == L"--mission") {
        o.mission = to_upper_ascii(asset_name(next()));
    } else if (argument == L"--graph") {
        o.graph = next();
    } else if (argument == L"--female-graph") {
        o.female_graph = next();
    } else if (argument == L"--tuning") {
        o.tuning = next();
    } else if (argument == L"--skeleton") {
        o.skeleton = asset_name(next());
    } else if (argument == L"--motion") {
        o.motion = asset_name(next());
    } else if (argument == L"--part") {
        o.parts.push_back({"MANSKM.HOG", asset_name(next())});
    } else if (argument == L"--morph-part") {
        o.parts.push_back({"MORPH.HOG", asset_name(next())});
    } else if (argument == L"--tex") {
        std::string name = to_upper_ascii(asset_name(next()));
        if (o.parts.empty()) {
            throw std::runtime_error("--tex follows a part");
        }
        // The name belongs to the last part given so far, so position matters on the command line.
        // With three parts and only the first textured, textures grows from 1 to 3 entries, index
        // 1 stays empty and index 2 gets the name. A second --tex for the same part replaces the
        // first.
        o.textures.resize(o.parts.size());
        o.textures.back() = std::move(name);
    } else if (argument == L"--hard-mesh") {
        o.hard_mesh = asset_name(next());
    } else if (argument == L"--navigation-tuning") {
        o.navigation_tuning = next();
    } else if (argument == L"--port-settings") {
        o.port_settings = next();
    } else if (argument == L"--objects") {
        o.objects = true;
    } else if (argument == L"--textured") {
        o.textured = true;
    } else if (argument == L"--first-pass") {
        o.first_pass = true;
    } else if (argument == L"--draw-lod0") {
        o.draw_lod0 = true;
    } else if (argument == L"--no-coronas") {
        o.no_coronas = true;
    } else if (argument == L"--no-shadows") {
        o.shadows = false;
    } else if (argument == L"--no-fog") {
        o.fog = false;
    } else if (argument == L"--no-heat-haze") {
        o.no_heat_haze = true;
    } else if (argument == L"--shadow-debug") {
        o.shadow_debug = true;
    } else if (argument == L"--start") {
        // Takes four values in a row. They are gathered in a local array, so o.start stays unset
        // if one of them fails to parse.
        std::array<float, 4> pose{};
        for (float& value : pose) {
            value = parse_float_argument(next());
        }
        o.start = pose;
    } else if (argument == L"--npc-serial") {
        o.npc_serial = parse_number_argument(next());
    } else if (argument == L"--mods") {
        o.mods = next();
    } else if (argument == L"--no-mods") {
        o.no_mods = true;
    } else if (argument == L"--mods-cpu-skinning") {
        o.mods_cpu_skinning = true;
    } else if (argument == L"--mods-lod") {
        const std::string word = narrow_argument(next());
        if (word == "auto") {
            o.mods_lod = ModsLod::kAuto;
        } else if (word == "off") {
            o.mods_lod = ModsLod::kOff;
        } else {
            throw std::runtime_error("--mods-lod needs auto or off");
        }
    } else if (argument == L"--mods-texture-cap") {
        o.mods_texture_cap = mods_texture_cap(next());
    } else {
        return false;
    }
    return true;
}

}  // namespace tovik::play
