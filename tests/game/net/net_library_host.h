#pragma once
// A recording host for the translated network library's container tests: a
// game heap that refuses frees of blocks it did not hand out, and the
// container routines that the routines under test reach by console address.

#include "stub_host.h"

#include <cstdint>
#include <map>

namespace tovik::lan::test {

class LibraryHost : public tovik::test::StubHost {
public:
    LibraryHost();
    // Live blocks: address -> size.
    std::map<std::uint32_t, std::uint32_t> live;
    std::uint32_t frees = 0;
    // The frame handed to routines that keep temporaries below the caller's
    // stack pointer.
    static constexpr std::uint32_t kFrame = 0x00F00000;
};

}  // namespace tovik::lan::test
