/*
 * Converts the remembered image record to and from one semicolon-separated line and decides
 * whether it still describes a candidate file. Parsing checks the form of every field before
 * converting any number, and matching compares digest, size and write time before it turns to the
 * paths.
 */
#include "verified_image.h"

#include <cwctype>
#include <filesystem>

namespace tovik {
namespace {

// An empty text passes, so callers test for emptiness themselves.
bool all_digits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool lower_hex(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::wstring folded_wide(const std::string& utf8) {
    // Going through u8string makes the path constructor read the bytes as UTF-8 rather than in the
    // native narrow encoding. The conversion can throw, which matches() catches.
    std::wstring wide = std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
    for (wchar_t& c : wide) {
        c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    }
    return wide;
}

}  // namespace

bool VerifiedImage::matches(const std::optional<VerifiedImage>& stored,
                            const VerifiedImage& candidate, std::string_view expected_digest) {
    if (!stored) {
        return false;
    }
    if (stored->digest != expected_digest || stored->size != candidate.size ||
        stored->write_time != candidate.write_time) {
        return false;
    }
    if (stored->path == candidate.path) {
        return true;
    }
    try {
        return folded_wide(stored->path) == folded_wide(candidate.path);
    } catch (const std::exception&) {
        return false;  // a path that is not UTF-8 matches only itself
    }
}

std::optional<VerifiedImage> parse_iso_verified(std::string_view value) {
    const std::size_t first = value.find(';');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t second = value.find(';', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    // Only the first three semicolons separate fields, so the path may hold more:
    // "700;-5;<digest>;a;b.iso" gives 700, -5, the digest and "a;b.iso". An empty path is
    // rejected.
    const std::size_t third = value.find(';', second + 1);
    if (third == std::string_view::npos || third + 1 >= value.size()) {
        return std::nullopt;
    }
    const std::string_view size = value.substr(0, first);
    const std::string_view time = value.substr(first + 1, second - first - 1);
    const std::string_view digest = value.substr(second + 1, third - second - 1);
    // Nineteen digits reach at most 9999999999999999999, which fits 64 unsigned bits, so stoull
    // below cannot overflow.
    if (size.empty() || size.size() > 19 || !all_digits(size)) {
        return std::nullopt;
    }
    const std::string_view time_digits = !time.empty() && time[0] == '-' ? time.substr(1) : time;
    if (time_digits.empty() || time_digits.size() > 19 || !all_digits(time_digits)) {
        return std::nullopt;
    }
    if (digest.size() != 64 || !lower_hex(digest)) {
        return std::nullopt;
    }
    VerifiedImage record;
    record.size = std::stoull(std::string(size));
    // Nineteen digits can exceed the signed range: 9223372036854775808 passes the checks above and
    // makes stoll throw std::out_of_range.
    record.write_time = std::stoll(std::string(time));
    record.digest = std::string(digest);
    record.path = std::string(value.substr(third + 1));
    return record;
}

// The path must stay last, since it is the one field that may itself contain semicolons.
std::string format_iso_verified(const VerifiedImage& record) {
    return std::to_string(record.size) + ";" + std::to_string(record.write_time) + ";" +
           record.digest + ";" + record.path;
}

}  // namespace tovik
