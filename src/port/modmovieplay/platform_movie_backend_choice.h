#pragma once
// Which backend this platform offers; made once by the registry.

#include <optional>

#include "platform_movie.h"

namespace tovik::movie {

std::optional<PlatformMovieBackend> make_platform_movie_backend();

}  // namespace tovik::movie
