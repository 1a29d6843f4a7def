/*
 * Sorts each export-model argument by the shape of its path to a gun, level, character or part
 * exporter. One ModelExportRun carries the options, the streams and the totals through the loop,
 * and those totals give both the closing line and the exit code.
 */
#include "mod_tool_model_export.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "mod_set.h"
#include "mod_tool_character_export.h"
#include "mod_tool_disc_commands.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_disc_source.h"
#include "mod_tool_gun_export.h"
#include "mod_tool_level_export.h"

namespace tovik::mod_tool {

bool is_gun_archive_path(const std::vector<std::string>& components) {
    for (const std::string& component : components) {
        if (component == "WPNHOG.HOG" || component == "WPN.HOG") return true;
    }
    return false;
}

int export_model(const Options& options, std::ostream& out, std::ostream& err) {
    DiscSource disc = open_disc_image(options.iso);
    write_manifest_template(options.out);
    ModelExportRun run{disc.image, options, out, err, std::nullopt, 0};
    for (const std::string& argument : options.paths) {
        // Splits at the first '=' alone, so "A=B=C" is path "A" and texture "B=C". With no '=' the
        // whole argument is the path and texture stays unset.
        const std::size_t cut = argument.find('=');
        const std::string path = argument.substr(0, cut);
        std::optional<std::string> texture;
        if (cut != std::string::npos) texture = argument.substr(cut + 1);
        // Must come before the suffix test: a path ending in WPN.HOG also ends in .HOG and would
        // go to the level exporter.
        if (is_gun_archive_path(split_disc_path(path))) {
            run.count += export_gun_models(disc.image, path, options, out, err, run.skeletons);
            continue;
        }
        const std::string upper = mods::upper_ascii(path);
        if (upper.size() >= 4 && (upper.ends_with(".WXM") || upper.ends_with(".HOG"))) {
            run.count += export_level_models(disc.image, path, options, out, err);
        } else if (upper.ends_with(".SKL")) {
            export_character_model(run, path, argument);
        } else {
            export_part_model(run, path, texture);
        }
    }
    // Folders written with the system's own separator, as the path before them.
    const char slash = std::filesystem::path::preferred_separator == '\\' ? '\\' : '/';
    out << "Exported " << run.count << " model(s)";
    if (run.skeletons != 0) out << " and " << run.skeletons << " gun skeleton(s)";
    out << " to " << std::filesystem::absolute(options.out).string() << " (models" << slash
        << " replaces; reference" << slash << " is for viewing)\n";
    // Gun skeletons alone count as success: 0 models and 1 skeleton return 0.
    return run.count == 0 && run.skeletons == 0 ? 1 : 0;
}

int export_model(const Options& options) { return export_model(options, std::cout, std::cerr); }

}  // namespace tovik::mod_tool
