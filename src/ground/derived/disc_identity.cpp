#include "disc_identity.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace tovik {

namespace {

// Data-check values of the supported disc, kept together. The digests and
// sizes are filled in from the disc itself; until then they are empty, which
// no image or executable can match, so nothing is accepted by mistake.
constexpr std::uint64_t image_size = 0;
constexpr const char* image_digest = "";
constexpr const char* boot_executable = "QRVM_518.30";
constexpr const char* executable_digest = "";
constexpr std::uint64_t executable_size = 0;

}  // namespace

std::uint64_t supported_disc_image_size() {
    return image_size;
}

DiscIdentity supported_disc_identity() {
    return DiscIdentity{image_digest, boot_executable, executable_digest, executable_size};
}

DiscImageCheck parse_test_disc_identity(std::string_view text) {
    const auto bad = [] {
        return std::runtime_error(std::string(test_disc_identity_variable) +
                                  " must be a size in bytes and a SHA-256 of 64 hex digits, "
                                  "separated by one space.");
    };
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) throw bad();
    const std::string_view size_text = text.substr(0, space);
    const std::string_view digest_text = text.substr(space + 1);
    DiscImageCheck check;
    const auto [end, error] =
        std::from_chars(size_text.data(), size_text.data() + size_text.size(), check.size);
    if (size_text.empty() || error != std::errc{} || end != size_text.data() + size_text.size()) {
        throw bad();
    }
    if (digest_text.size() != 64) throw bad();
    for (char c : digest_text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) throw bad();
        check.digest += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    check.from_test_switch = true;
    return check;
}

DiscImageCheck disc_image_check() {
    if (const char* value = std::getenv(test_disc_identity_variable)) {
        return parse_test_disc_identity(value);
    }
    return DiscImageCheck{image_size, image_digest, false};
}

}  // namespace tovik
