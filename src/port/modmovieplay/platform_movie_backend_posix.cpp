#include "platform_movie_backend_choice.h"

namespace tovik::movie {

// No platform decoder for common video files here: mods use MPEG-2 or MVX.
std::optional<PlatformMovieBackend> make_platform_movie_backend() {
    return std::nullopt;
}

}  // namespace tovik::movie
