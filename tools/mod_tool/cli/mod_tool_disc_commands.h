#pragma once
// The commands that read the disc without decoding anything: members, which
// lists a disc path's HOG members, and export-files, which copies disc files
// and members into a mod folder's files/ layout; and the manifest template
// every exporter writes into a new mod folder.

#include <filesystem>
#include <iosfwd>

#include "mod_tool_options.h"

namespace tovik::mod_tool {

// Writes manifest.txt into `folder` (created with its parents) unless a
// manifest.txt is there already, as anything: a template of nine lines, the
// exported mod switched off.
void write_manifest_template(const std::filesystem::path& folder);

// The members command: each path's name and size, then its HOG members as a
// tree of up to five levels (TDX members are never opened). Returns 0.
int list_members(const Options& options, std::ostream& out);
int list_members(const Options& options);

// The export-files command: each path's bytes into <out>/files/<disc path>,
// the manifest template first. Returns 0.
int export_files(const Options& options, std::ostream& out);
int export_files(const Options& options);

}  // namespace tovik::mod_tool
