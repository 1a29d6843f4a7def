/*
 * Works out which keys a mod folder supplies and stores them in its manifest. For each operand
 * declare_overrides reads the manifest text, mod_declarations resolves a set holding only that mod
 * and shortens its keys with declaration_of_key, and the resulting names are joined with commas.
 * The same text that was read is then edited and written back, so the resolving and the rewriting
 * work from one state of the manifest.
 */
#include "mod_tool_declare.h"

#include <iostream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "mod_manifest.h"
#include "mod_priority_move.h"
#include "mod_resolve.h"
#include "mod_scan.h"
#include "zip_archive.h"
#include "zip_writer.h"

namespace tovik::mod_tool {

namespace {

namespace fs = std::filesystem;

// Only a view: `text` must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The folder's own name, also for "Foo/" and ".".
std::string folder_name(const fs::path& folder) {
    // "mods/Foo/" and a "." inside Foo both normalise to a path ending in a separator, whose
    // filename is empty; the parent path then ends in "Foo".
    fs::path normal = fs::absolute(folder).lexically_normal();
    if (normal.filename().empty()) normal = normal.parent_path();
    return mods::utf8_from_path(normal.filename());
}

}  // namespace

std::string declaration_of_key(const std::string& key) {
    std::size_t start = 0;
    // The last component sets `end` to the key's size and `start` one past it, which ends the
    // loop. A key ending in "/" gives one empty component at start == size, which substr still
    // accepts.
    while (start <= key.size()) {
        std::size_t end = key.find('/', start);
        if (end == std::string::npos) end = key.size();
        const std::string_view component = std::string_view(key).substr(start, end - start);
        // Cuts at the outermost archive: "A/B.HOG/C.HOG/D" gives "A/B.HOG". The match is
        // case-sensitive.
        if (component.size() >= 4 && component.ends_with(".HOG")) return key.substr(0, end);
        start = end + 1;
    }
    return key;
}

std::set<std::string> mod_declarations(const fs::path& folder, const std::string& manifest_text,
                                       std::size_t& entries) {
    mods::Manifest manifest = mods::parse_manifest(bytes_of(manifest_text));
    // Keeps an earlier declaration, or a mod that is switched off, from influencing the result.
    manifest.overrides.clear();
    manifest.enabled = true;
    std::vector<mods::Mod> one;
    one.push_back({folder_name(folder), folder, std::move(manifest), {}});
    std::vector<std::string> notes;  // the game's log lines play no part here
    const std::unique_ptr<mods::ModSet> set = mods::build_mod_set(std::move(one), notes);

    std::set<std::string> declarations;
    const std::vector<mods::EntryRow> rows = set->list_entries();
    // Counted before the filter below, so the number printed can be larger than the number of
    // declarations.
    entries = rows.size();
    for (const mods::EntryRow& row : rows) {
        // Sound, movie and data overrides are declared by their own keys.
        if (row.kind == "audio" || row.kind == "movies" || row.kind == "data") continue;
        // The set merges repeats: all by-hash rows give one "BY-HASH", and all keys inside one
        // archive give that archive once.
        declarations.insert(row.kind == "by-hash" ? std::string("BY-HASH")
                                                  : declaration_of_key(row.key));
    }
    return declarations;
}

int declare_overrides(const Options& options, std::ostream& out) {
    for (const std::string& operand : options.paths) {
        const fs::path folder(operand);  // as the command line paths are
        const fs::path manifest_path = folder / "manifest.txt";
        const std::vector<std::uint8_t> bytes = mods::read_mod_file(manifest_path, mods::kModManifestCap);
        const std::string text(bytes.begin(), bytes.end());
        std::size_t entries = 0;
        const std::set<std::string> declarations = mod_declarations(folder, text, entries);
        // Also reached when the mod has only sound, movie or data overrides. The manifest has not
        // been touched at this point.
        if (declarations.empty()) {
            throw std::runtime_error(operand +
                                     ": nothing to declare (no files, textures or models)");
        }
        std::string list;
        // The set iterates in byte order, so the same declarations give the same line whatever
        // order the entries came in.
        for (const std::string& declaration : declarations) {
            list += (list.empty() ? "" : ",") + declaration;
        }
        const std::string new_text = mods::set_manifest_key(text, "overrides", list);
        try {
            mods::write_file_replacing(manifest_path, bytes_of(new_text));
        } catch (const std::runtime_error&) {
            throw std::runtime_error("Cannot write " + manifest_path.string());
        }
        out << manifest_path.string() << ": overrides=" << list << " (" << entries
            << (entries == 1 ? " entry" : " entries") << ")\n";
    }
    return 0;
}

int declare_overrides(const Options& options) {
    return declare_overrides(options, std::cout);
}

}  // namespace tovik::mod_tool
