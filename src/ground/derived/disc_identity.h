#pragma once
// The one supported disc: what the launcher checks a disc image against and
// what the derived-data cache compares the boot executable with. The build's
// own values live in disc_identity.cpp, beside the expected size of the
// whole image; a player who holds a verified image gives them once in the
// install folder's config/disc_identity.txt instead, read once per process.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

struct DiscIdentity {
    std::string image_digest;           // SHA-256 of the whole image, 64 lower-case hex digits
    std::string boot_executable;        // file name in the image's root directory
    std::string executable_digest;      // SHA-256 of the boot executable, 64 lower-case hex digits
    std::uint64_t executable_size = 0;  // size of the boot executable in bytes

    friend bool operator==(const DiscIdentity&, const DiscIdentity&) = default;
};

// The supported disc's values: the install folder's identity file when it
// has one, else the build's own.
struct SupportedDiscValues {
    DiscIdentity identity;
    std::uint64_t image_size = 0;
    bool from_install_file = false;  // config/disc_identity.txt gave them

    friend bool operator==(const SupportedDiscValues&, const SupportedDiscValues&) = default;
};

// The identity file, relative to the install folder, and the most it may
// hold: four short lines, so anything larger is not one.
inline constexpr const char* disc_identity_file = "config/disc_identity.txt";
inline constexpr std::size_t disc_identity_file_limit = 512;

// The file's text: exactly the lines "image_size=<bytes>",
// "image_sha256=<64 hex digits>", "executable_size=<bytes>" and
// "executable_sha256=<64 hex digits>" in this order, each ended by "\n" or
// "\r\n" (the last one's end may be left out). The digits are stored
// lower-case; the boot executable keeps the build's name. Anything else
// throws one sentence naming the file and the line at fault.
SupportedDiscValues parse_disc_identity_file(std::string_view text);

// The folder's identity file when it has one (a missing file gives the
// build's own values); a file that cannot be read or is not an identity
// throws one sentence naming it.
SupportedDiscValues load_supported_disc(const std::filesystem::path& install_folder);

// load_supported_disc of the current folder, read at the first call and kept
// for the process (the launcher moves into the install folder before it
// asks, and the play session runs there); a bad file's sentence is thrown
// again at every call without reading it again.
const SupportedDiscValues& supported_disc_values();

// The identity of the supported disc.
DiscIdentity supported_disc_identity();

// What a whole disc image is checked against: its size and SHA-256.
struct DiscImageCheck {
    std::uint64_t size = 0;
    std::string digest;  // 64 lower-case hex digits
    bool from_test_switch = false;
    bool from_install_file = false;  // the identity file gave the size and digest

    friend bool operator==(const DiscImageCheck&, const DiscImageCheck&) = default;
};

// Tests make a disc of their own: "TOVIK_TEST_DISC_IDENTITY" = "<size> <sha256>"
// replaces the supported disc's size and image digest wherever a whole image
// is checked. Without it nothing changes.
inline constexpr const char* test_disc_identity_variable = "TOVIK_TEST_DISC_IDENTITY";

// "<size> <sha256>": a decimal size and 64 hex digits (stored lower-case).
DiscImageCheck parse_test_disc_identity(std::string_view text);

// The test switch's values when the variable is set, else the supported
// disc's size and image digest (supported_disc_values).
DiscImageCheck disc_image_check();

}  // namespace tovik
