/*
 * Offers the Media Foundation decoder as the platform's backend.
 */
#include "media_foundation_movie_win32.h"
#include "platform_movie_backend_choice.h"

namespace tovik::movie {

std::optional<PlatformMovieBackend> make_platform_movie_backend() {
    return media_foundation_movie_backend();
}

}  // namespace tovik::movie
