// tovik_mod_tool: the console program for mod makers. The commands are wired
// in here as their libraries arrive; until then each names itself as not
// built yet.

#include <iostream>
#include <string_view>
#include <vector>

#include "mod_tool_dispatch.h"

int main(int argc, char** argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const tovik::mod_tool::ModToolCommands commands;
    return tovik::mod_tool::run_mod_tool(args, commands, std::cerr);
}
