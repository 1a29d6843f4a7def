#pragma once
// The remembered disc image behind "iso_verified=": the file that was hashed
// and found to be the supported disc, by path, size and last write time, so
// that a later start finding the same unchanged file skips the hashing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

struct VerifiedImage {
    std::string path;             // absolute, lexically normal, UTF-8
    std::uint64_t size = 0;       // bytes
    std::int64_t write_time = 0;  // the file system's last write time count
    std::string digest;           // 64 lower-case hex digits

    // True when `stored` names the same unchanged file as `candidate` and was
    // written for `expected_digest`; the paths compare without regard to
    // letter case, as the player's file system does.
    static bool matches(const std::optional<VerifiedImage>& stored, const VerifiedImage& candidate,
                        std::string_view expected_digest);

    friend bool operator==(const VerifiedImage&, const VerifiedImage&) = default;
};

// "<size>;<write time>;<digest>;<path>", or nothing when the value breaks a
// rule of that form. A field of digits that does not fit its type raises
// the conversion's error.
std::optional<VerifiedImage> parse_iso_verified(std::string_view value);
std::string format_iso_verified(const VerifiedImage& record);

}  // namespace tovik
