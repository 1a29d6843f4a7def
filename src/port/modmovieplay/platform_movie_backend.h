#pragma once
// The process's platform movie decoder, chosen in this one place: Media
// Foundation on Windows, none on other platforms.

#include <optional>

#include "platform_movie.h"

namespace tovik::movie {

// The backend, made on the first call and kept for the life of the process;
// null on a platform without one. Safe to call from any thread.
const PlatformMovieBackend* platform_movie_backend();

// Puts another backend in the process's place (none: no backend), for tests
// that play platform movies through a decoder of their own. Pointers from
// earlier calls must no longer be in use.
void replace_platform_movie_backend(std::optional<PlatformMovieBackend> backend);

}  // namespace tovik::movie
