/*
 * Prepares the disc for a session with the quick checks first: the working folder and the tuning
 * are tested, and only then is the whole image verified and wrapped for reading.
 */
#include "play_disc.h"

#include <stdexcept>

#include "disc_verify.h"

namespace tovik::play {

std::unique_ptr<PlayDisc> open_play_disc(const PlayOptions& options, bool read_tuning,
                                         const DiscImageCheck& check, std::ostream& out,
                                         const std::filesystem::path& working_folder) {
    if (!std::filesystem::is_regular_file(working_folder / disc_description_file)) {
        throw std::runtime_error("Run the sandbox from the repository root");
    }
    // The holder lives on the heap so that the stream keeps its address when the pointer is
    // returned; the disc image made below reads through that stream.
    auto disc = std::make_unique<PlayDisc>();
    if (read_tuning) {
        std::ifstream tuning(std::filesystem::path(options.tuning), std::ios::binary);
        if (!tuning) throw std::runtime_error("Cannot read tuning");
        disc->tuning = read_actor_animation_tuning(tuning);
    }
    if (check.from_test_switch) {
        out << "Disc image (port-only test): " << test_disc_identity_variable
            << " replaces the supported size and SHA-256 with " << check.size << " "
            << check.digest << "\n";
    } else if (check.from_install_file) {
        out << "Disc image (port-only): the supported disc's size and SHA-256 from "
            << disc_identity_file << "\n";
    }
    out << "Verifying the complete ISO...\n";
    // Flushed so the message is visible before the check of the whole image begins.
    out.flush();
    verify_disc_image(disc->stream, std::filesystem::path(options.iso), check.size, check.digest);
    disc->image = std::make_unique<DiscImage>(disc->stream, check.size);
    return disc;
}

}  // namespace tovik::play
