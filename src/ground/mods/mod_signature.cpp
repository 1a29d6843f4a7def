/*
 * Flattens a mod set into one text: a line for each mod, then one for each listed entry, then one
 * for each wide entry. The helpers append names, normalised paths and file stamps to the same
 * growing string, so order is part of the signature: the same mods in another order give another
 * text.
 */
#include "mod_signature.h"

#include "zip_archive.h"

#include <system_error>

namespace tovik::mods {

std::string path_text(const std::filesystem::path& path) {
    return forward_slashes(utf8_from_path(path));
}

void append_file_stamp(std::string& text, const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        // The dash can't be mistaken for a size, so a file that appears or vanishes changes the
        // text.
        text += " -";
        return;
    }
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(path, error);
    // Signatures are compared only within one run, so the clock's own count
    // serves on every platform.
    const long long time = error ? 0 : static_cast<long long>(written.time_since_epoch().count());
    text += ' ';
    text += std::to_string(size);
    text += '@';
    text += std::to_string(time);
}

void append_entry_path(std::string& text, const std::filesystem::path& path, const Mod* mod) {
    // The bar is written even for an empty path, so optional fields keep their places: a movie
    // with sound alone doesn't read like one with a picture alone.
    text += '|';
    text += path_text(path);
    if (!path.empty() && mod != nullptr && mod->archive.empty()) {
        append_file_stamp(text, path);
    }
}

namespace {

void append_shadowed(std::string& text, const std::vector<std::string>& shadowed) {
    for (const std::string& name : shadowed) {
        text += '|';
        text += name;
    }
}

}  // namespace

std::string mod_set_signature(const ModSet* set) {
    std::string text;
    if (set == nullptr || set->is_empty()) {
        return text;
    }
    for (const Mod& mod : set->mods) {
        text += "mod " + mod.name + "|" + path_text(mod.root) + "|" + path_text(mod.archive) + "|" +
                std::to_string(set->volume_percent(mod));
        // An archive's stamp covers all its members at once. A folder has no such single file, so
        // its manifest is stamped here and its entry files on their own lines.
        append_file_stamp(text, mod.archive.empty() ? mod.root / "manifest.txt" : mod.archive);
        text += '\n';
    }
    for (const EntryRow& row : set->list_entries()) {
        text +=
            row.kind + " " + row.key + "|" + (row.mod != nullptr ? row.mod->name : std::string());
        append_entry_path(text, row.path, row.mod);
        append_shadowed(text, row.shadowed);
        // A movie is made of up to three files, and a change to any of them has to show, not just
        // one to the row's own path.
        if (row.kind == "movies") {
            if (const std::optional<MovieReplacement> movie = set->find_movie(row.key)) {
                append_entry_path(text, movie->picture, movie->mod);
                append_entry_path(text, movie->sound, movie->mod);
                append_entry_path(text, movie->subtitles, movie->mod);
            }
        }
        text += '\n';
    }
    for (const auto& [key, entry] : set->wide_entries) {
        text += "wide " + key + "|" + (entry.mod != nullptr ? entry.mod->name : std::string());
        for (const std::filesystem::path& image : entry.images) {
            append_entry_path(text, image, entry.mod);
        }
        append_shadowed(text, entry.shadowed);
        text += '\n';
    }
    return text;
}

}  // namespace tovik::mods
