/*
 * Rejects a store whose byte range leaves the output, using the reader's wrap-proof range test.
 */
#include "binary_writer.h"

#include "binary_reader.h"

#include <stdexcept>

namespace tovik {

void require_inside_output(std::uint64_t size, std::uint64_t offset, std::uint64_t count) {
    if (!fits_in_input(size, offset, count)) throw std::runtime_error(kBinaryFieldOutsideOutput);
}

}  // namespace tovik
