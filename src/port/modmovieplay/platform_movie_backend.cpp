/*
 * Keeps one backend for the process behind a mutex, made on first use or put in place by a
 * replacement. Callers get a pointer into the registry's own storage.
 */
#include "platform_movie_backend.h"

#include <mutex>
#include <utility>

#include "platform_movie_backend_choice.h"

namespace tovik::movie {

namespace {

struct Registry {
    std::mutex mutex;
    // Kept apart from backend because an empty backend is a valid answer that must not be asked
    // for again.
    bool made = false;
    std::optional<PlatformMovieBackend> backend;
};

Registry& registry() {
    static Registry the_registry;
    return the_registry;
}

}  // namespace

const PlatformMovieBackend* platform_movie_backend() {
    Registry& r = registry();
    const std::lock_guard hold(r.mutex);
    if (!r.made) {
        r.backend = make_platform_movie_backend();
        r.made = true;
    }
    return r.backend ? &*r.backend : nullptr;
}

void replace_platform_movie_backend(std::optional<PlatformMovieBackend> backend) {
    Registry& r = registry();
    const std::lock_guard hold(r.mutex);
    r.backend = std::move(backend);
    r.made = true;
}

}  // namespace tovik::movie
