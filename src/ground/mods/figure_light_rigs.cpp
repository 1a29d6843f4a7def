/*
 * Turns the text of a light table into a LightRig, and pairs a character rig with a weapon rig.
 * Each text passes through light_rig_or_default, which parses it or falls back to the built-in
 * values. Both routes end in normalize_light_directions. build_light_rig then mirrors the
 * character's directions only.
 */
#include "figure_light_rigs.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <string>

namespace tovik::mods {

namespace {

// One light line: name, an integer, a skipped word, the type, four triples,
// the colour and the intensity. Blanks match any white space, line ends too.
constexpr const char* kLightFormat =
    "%255s %d, %*s %255s %f %f %f  %f %f %f  %f %f %f  %f %f %f,  %f %f %f, %f";

// Normalizing brings these to unit length: (0, 0.5, -1.5) has length 1.581 and becomes about (0,
// 0.316, -0.949).
LightRig built_in_rig() {
    LightRig rig;
    rig.colours = {{{0.2f, 0.2f, 0.2f, 0}, {0.3f, 0.3f, 0.3f, 0}, {0.9f, 0.9f, 0.9f, 0}, {0, 0, 0, 0}}};
    rig.directions = {{{0, 0.5f, -1.5f}, {1.5f, 0.5f, 0.5f}, {-1.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}}};
    rig.count = 4;
    normalize_light_directions(rig);
    return rig;
}

}  // namespace

void normalize_light_directions(LightRig& rig) {
    for (auto& direction : rig.directions) {
        const float squared = direction[0] * direction[0] + direction[1] * direction[1] +
                              direction[2] * direction[2];
        // A zero direction, as in an unfilled slot, stays zero, since dividing by its length would
        // give NaN.
        if (squared != 0) {
            const float length = std::sqrt(squared);
            for (float& value : direction) {
                value /= length;
            }
        }
    }
}

LightRig parse_light_rig(std::string_view text) {
    // The added line feed means every find below succeeds, so `line` always advances and never
    // passes the end of the input.
    const std::string input = std::string(text) + "\n";
    LightRig rig;
    std::size_t line = 0;
    bool found = false;
    while (line < input.size()) {
        const std::size_t end = input.find('\n', line);
        if (input.compare(line, 5, "LIGHT") == 0) {
            found = true;
            line = end + 1;
            break;
        }
        line = end + 1;
    }
    if (!found) {
        return rig;
    }
    // The header's second line.
    if (line < input.size()) {
        line = input.find('\n', line) + 1;
    }
    std::uint64_t directional = 0;
    while (line < input.size()) {
        char name[256];
        char type[256];
        int number = 0;
        float v[16];
        const int read = std::sscanf(input.c_str() + line, kLightFormat, name, &number, type, &v[0],
                                     &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                                     &v[10], &v[11], &v[12], &v[13], &v[14], &v[15]);
        // The skipped word is not counted: two strings, one integer and 16 floats make 19.
        if (read != 19) {
            break;
        }
        // A number too large for a float (or a written "nan") would shade
        // the whole figure with it: such a line ends the table like one that
        // does not read.
        const float f = v[15] * 128;
        // The intensity times 128 scales the colour: 0.5 at intensity 0.25 becomes 16.
        const float colour[3] = {v[12] * f, v[13] * f, v[14] * f};
        if (!std::all_of(std::begin(v), std::end(v), [](float x) { return std::isfinite(x); }) ||
            !std::all_of(std::begin(colour), std::end(colour), [](float x) { return std::isfinite(x); })) {
            break;
        }
        // Other types, and directional lights after the fourth, are read past without taking a
        // slot.
        if (std::string_view(type).substr(0, 6) == "DIRECT" && directional < 4) {
            rig.directions[directional] = {v[6], v[7], v[8]};
            rig.colours[directional] = {colour[0], colour[1], colour[2], 0};
            rig.count = ++directional;
        }
        line = input.find('\n', line) + 1;
    }
    normalize_light_directions(rig);
    return rig;
}

// A text that is present but has no "LIGHT" line yields an empty rig with count 0, not the
// built-in one.
LightRig light_rig_or_default(std::optional<std::string_view> text) {
    return text ? parse_light_rig(*text) : built_in_rig();
}

FigureLightRigs build_light_rig(std::optional<std::string_view> character_text,
                                std::optional<std::string_view> weapon_text) {
    FigureLightRigs rigs{light_rig_or_default(character_text), light_rig_or_default(weapon_text)};
    for (auto& direction : rigs.character.directions) {
        direction[0] = -direction[0];
        direction[1] = -direction[1];
    }
    return rigs;
}

}  // namespace tovik::mods
