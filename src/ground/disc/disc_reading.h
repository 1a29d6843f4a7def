#pragma once
// Stretches of code that read the disc and decode what they read, so that an
// error leaving one names the file and member it was reading
// (rethrow_naming_disc_read in disc_image.h).

#include <cstdint>

namespace tovik {

// A stretch of code that reads the disc and decodes what it read. An error
// that leaves it after a read inside it keeps what was last read (the
// innermost stretch's), for rethrow_naming_disc_read; an error of anything
// else (an option, a table in memory) keeps nothing.
class DiscReadingScope {
public:
    DiscReadingScope();
    ~DiscReadingScope();
    DiscReadingScope(const DiscReadingScope&) = delete;
    DiscReadingScope& operator=(const DiscReadingScope&) = delete;

    // Forgets what an earlier error kept, which other code handled; a step
    // that names its errors' reads starts with it.
    static void forget();

private:
    int exceptions_;
    std::uint64_t reads_;
};

}  // namespace tovik
