#pragma once
// The one supported disc: what the launcher checks a disc image against and
// what the derived-data cache compares the boot executable with. The values
// live in disc_identity.cpp, beside the expected size of the whole image.

#include <cstdint>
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

// The expected size in bytes of the supported disc image.
std::uint64_t supported_disc_image_size();

// The identity of the supported disc.
DiscIdentity supported_disc_identity();

// What a whole disc image is checked against: its size and SHA-256.
struct DiscImageCheck {
    std::uint64_t size = 0;
    std::string digest;  // 64 lower-case hex digits
    bool from_test_switch = false;

    friend bool operator==(const DiscImageCheck&, const DiscImageCheck&) = default;
};

// Tests make a disc of their own: "TOVIK_TEST_DISC_IDENTITY" = "<size> <sha256>"
// replaces the supported disc's size and image digest wherever a whole image
// is checked. Without it nothing changes.
inline constexpr const char* test_disc_identity_variable = "TOVIK_TEST_DISC_IDENTITY";

// "<size> <sha256>": a decimal size and 64 hex digits (stored lower-case).
DiscImageCheck parse_test_disc_identity(std::string_view text);

// The test switch's values when the variable is set, else the supported
// disc's size and image digest.
DiscImageCheck disc_image_check();

}  // namespace tovik
