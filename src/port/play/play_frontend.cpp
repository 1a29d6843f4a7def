#include "play_frontend.h"

#include <stdexcept>

namespace tovik::play {

std::unique_ptr<PlayFrontend> make_play_frontend(const FrontendFactory& factory, DiscImage& disc,
                                                 const FrontendOptions& options) {
    if (!factory) {
        throw std::runtime_error(
            "The front end (tovik::FrontendApp) is not built into this version yet.");
    }
    return factory(disc, options);
}

}  // namespace tovik::play
