#pragma once
// Verification of the player's disc image against the supported disc: its
// size, then the SHA-256 digest of its whole content. Hashing a disc image
// takes seconds, so each verified file is remembered for the rest of the
// process by its absolute path, size and last write time.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace tovik {

struct VerifiedImageKey {
    std::string expected_digest;        // as the caller passed it
    std::int64_t last_write_time = 0;   // file-time count at the check
    std::uint64_t size = 0;             // expected and actual size
    std::filesystem::path path;         // made absolute, not canonicalised

    // By path (code unit by code unit), then size, write time and digest.
    friend bool operator<(const VerifiedImageKey& a, const VerifiedImageKey& b);
    friend bool operator==(const VerifiedImageKey& a, const VerifiedImageKey& b);
};

// Opens `stream` on the image, checks size and digest unless this file was
// verified before in this process, and returns the stream rewound to offset 0.
// Fails with "Unsupported ISO size; see research/REQUIRED_DISC.md" (without
// opening the file), "Cannot open the supplied ISO",
// "Unsupported ISO SHA-256; see research/REQUIRED_DISC.md" or
// "Cannot rewind the verified ISO"; file system errors pass through.
std::ifstream& verify_disc_image(std::ifstream& stream, const std::filesystem::path& image_path,
                                 std::uint64_t expected_size, const std::string& expected_digest);

// Records the image as verified without reading it (the launcher's settings
// already know it); the size is still checked.
void mark_disc_image_verified(const std::filesystem::path& image_path, std::uint64_t expected_size,
                              const std::string& expected_digest);

VerifiedImageKey verified_image_key(const std::filesystem::path& image_path, std::uint64_t size,
                                    const std::string& digest);

}  // namespace tovik
