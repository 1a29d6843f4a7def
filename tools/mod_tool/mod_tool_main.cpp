// tovik_mod_tool: the console program for mod makers. The commands are wired
// in here as their libraries arrive; until then each names what it still
// needs.

#include <iostream>
#include <string_view>
#include <vector>

#include "mod_tool_disc_commands.h"
#include "mod_tool_dispatch.h"

int main(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    tovik::mod_tool::ModToolCommands commands;
    commands.list_members = [](const tovik::mod_tool::Options& o) {
        return tovik::mod_tool::list_members(o);
    };
    commands.export_files = [](const tovik::mod_tool::Options& o) {
        return tovik::mod_tool::export_files(o);
    };
    return tovik::mod_tool::run_mod_tool(args, commands, std::cerr);
}
