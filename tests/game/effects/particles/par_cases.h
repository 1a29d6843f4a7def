#pragma once
// PAR texts with the records they must parse into and one-line mutants with
// their errors, made by make_par_cases.py at build time.

#include <cstddef>

namespace tovik::test {

struct ParCase {
    const char* name;
    const unsigned char* text;
    std::size_t length;
    const unsigned char* record;  // 2,672 bytes, unwritten bytes 0xA5
    const char* texture;
};
extern const ParCase kParCases[];
extern const std::size_t kParCaseCount;

struct ParMutant {
    const char* name;
    const unsigned char* text;
    std::size_t length;
    const char* error;
};
extern const ParMutant kParMutants[];
extern const std::size_t kParMutantCount;

}  // namespace tovik::test
