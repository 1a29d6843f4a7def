#pragma once
// The small rules the play session applies to its wide arguments, to asset
// and archive names, to the sandbox files it reads and writes (all under the
// folder "local") and to binary fields of the members it reads.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovik::play {

// A command line the session refuses: a wrong, missing or clashing option or
// a path outside the sandbox. It is the caller's mistake, not the program's,
// so it ends the session with its one sentence and exit code 2, and no crash
// report is written for it.
class OptionRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each character as one byte; "Non-ASCII argument" for any at 128 or above.
std::string narrow_argument(std::wstring_view text);

// A member or asset name: 1 to 255 printable ASCII characters, not "." or
// "..", no "/", ":" or "\".
std::string asset_name(std::wstring_view text);

// The letters a to z turned into A to Z, in place.
std::string to_upper_ascii(std::string text);

// Refuses (an OptionRefusal), with "Sandbox data and output must stay under
// local", a path that is not strictly inside the folder "local" of the
// current folder. Both paths are made absolute and lexically normal first,
// so "local/x/../../out" is seen as "out".
void require_under_local(const std::filesystem::path& path);

// Equal length and equal bytes once A to Z are read as a to z.
bool equal_ascii_nocase(std::string_view a, std::string_view b);

// The float read back from its "%.2f" text.
float round_to_hundredths(float value);

}  // namespace tovik::play
