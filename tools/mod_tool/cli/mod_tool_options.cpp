#include "mod_tool_options.h"

#include <stdexcept>

namespace tovik::mod_tool {

namespace {

constexpr std::string_view kUsageLines[] = {
    "usage: tovik_mod_tool export-textures|export-files [--iso <file>] --out <mod folder> "
    "[--match <text>] [--by-hash] <disc path>...",
    "tovik_mod_tool export-model [--iso <file>] --out <mod folder> [--skeleton <SKEL>] "
    "<character .SKL | part .SKM[=<.TDX>] | level .WXM | .HOG | gun archive [/<X>.HOG]> "
    "[--match <text>]...",
    "tovik_mod_tool members [--iso <file>] <disc path>",
    "tovik_mod_tool list|conflicts [--mods <folder>] [--settings <file>] [--strict]",
    "tovik_mod_tool enable|disable [--mods <folder>] [--settings <file>] <mod folder name>...",
    "tovik_mod_tool volume [--mods <folder>] [--settings <file>] <mod folder> <percent>",
    "tovik_mod_tool move [--mods <folder>] [--settings <file>] <mod folder> up|down",
    "tovik_mod_tool declare <mod folder>...",
    "tovik_mod_tool check-models [--iso <file>] [--mods <folder>] [--skeleton <SKEL>] "
    "[--match <text>]",
    "tovik_mod_tool export-sounds [--iso <file>] --out <mod folder> [--match <text>] <disc "
    "path>...",
    "tovik_mod_tool check-sounds [--iso <file>] [--mods <folder>] [--settings <file>] "
    "[--match <text>]",
    "tovik_mod_tool decode-audio --out <folder> <.wav | .ogg>...",
    "tovik_mod_tool report [--mods <folder>] [--settings <file>]",
    "tovik_mod_tool validate [--iso <file>] [--mods <folder>] [--settings <file>] "
    "[--match <text>] [--skeleton <SKEL>] [--strict] [<mod folder name>...]",
    "tovik_mod_tool pack [--iso <file>] [--out <file.zip>] [--platform pc|tesk] "
    "[--max-size <px>] <mod folder>...",
};

constexpr std::string_view kIndent = "       ";

// The number of pixels in the manner of strtoul with base 10: leading
// blanks, an optional sign, digits up to the first non-digit; the rest is
// ignored. No digits, or more than 32 bits, is a usage error.
std::int32_t pixel_count(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::uint64_t value = 0;
    const std::size_t first_digit = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
        if (value > 0xFFFFFFFFu) usage_error("--max-size needs a number of pixels");
    }
    if (at == first_digit) usage_error("--max-size needs a number of pixels");
    auto result = static_cast<std::uint32_t>(value);
    if (negative) result = 0u - result;  // strtoul negates in unsigned arithmetic
    return static_cast<std::int32_t>(result);
}

}  // namespace

const std::string& usage_text() {
    static const std::string text = [] {
        std::string joined;
        for (std::size_t i = 0; i < std::size(kUsageLines); ++i) {
            joined += '\n';
            if (i > 0) joined += kIndent;
            joined += kUsageLines[i];
        }
        return joined;
    }();
    return text;
}

void usage_error(std::string_view message) {
    throw std::runtime_error(std::string(message) + usage_text());
}

Options parse_options(std::span<const std::string_view> args) {
    if (args.empty()) usage_error("no command");
    Options options;
    options.command = std::string(args[0]);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const auto value = [&]() -> std::string_view {
            if (i + 1 >= args.size()) usage_error(std::string(arg) + " needs a value");
            return args[++i];
        };
        if (arg == "--iso") {
            options.iso = std::filesystem::path(std::string(value()));
        } else if (arg == "--out") {
            options.out = std::filesystem::path(std::string(value()));
        } else if (arg == "--mods") {
            options.mods = std::filesystem::path(std::string(value()));
        } else if (arg == "--settings") {
            options.settings = std::filesystem::path(std::string(value()));
        } else if (arg == "--match") {
            options.match = std::string(value());
        } else if (arg == "--skeleton") {
            options.skeleton = std::string(value());
        } else if (arg == "--platform") {
            options.platform = std::string(value());
        } else if (arg == "--by-hash") {
            options.by_hash = true;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--max-size") {
            const std::int32_t pixels = pixel_count(value());
            if (pixels < 4 || pixels > 4096)
                usage_error("--max-size is 4..4096 (YXR's texture side)");
            options.max_size = pixels;
        } else if (arg.size() >= 2 && arg.starts_with("--")) {
            usage_error("unknown option " + std::string(arg));
        } else {
            options.paths.emplace_back(arg);
        }
    }
    return options;
}

}  // namespace tovik::mod_tool
