#include "disc_identity.h"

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

}  // namespace tovik
