#pragma once
// Runs a command line (without the program name) through one option table's
// parser, as the parse loop offers each argument; an argument the table does
// not take raises "not an option of this table".

#include <string>
#include <vector>

#include "play_options.h"

namespace tovik::play::test {

using OptionParser = bool (*)(std::wstring_view, ArgumentCursor&, PlayOptions&);

PlayOptions run_option_table(OptionParser parser, std::vector<std::wstring> args);

}  // namespace tovik::play::test
