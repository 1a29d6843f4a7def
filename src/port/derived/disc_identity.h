#pragma once
// The one supported disc: what the launcher checks a disc image against and
// what the derived-data cache compares the boot executable with. The values
// live in disc_identity.cpp, beside the expected size of the whole image.

#include <cstdint>
#include <string>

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

}  // namespace tovik
