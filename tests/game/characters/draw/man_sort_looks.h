#pragma once
// A Man sort table of four records, one per category (a pair's sorted slot is
// its record's index), and two looks of the same four pairs that it sorts
// apart.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "appearance_fixtures.h"

namespace tovik::test {

inline std::vector<std::uint8_t> man_sort_table_bytes() {
    static const char table[] =
        "// part classes\r\n"
        "2HAIR_BOB___000 5 0 0 0 0 0 0 0\r\n"
        "2TORS_COAT__000 3 0 0 0 0 0 0 0\r\n"
        "2MOUT_LIPS__000 7 0 0 0 0 0 0 0\r\n"
        "2STRA_BELT__000 2 0 0 0 0 0 0 0\r\n";
    return std::vector<std::uint8_t>(table, table + sizeof table - 1);
}

inline const std::pair<std::string, std::string> kSortTorso{"2TORS_COAT__000", "2TORS_KHAKI_000"};
inline const std::pair<std::string, std::string> kSortMouth{"2MOUT_LIPS__000", "2MOUT_PINK__000"};
inline const std::pair<std::string, std::string> kSortHair{"2HAIR_BOB___000", "2HAIR_BROWN_000"};
inline const std::pair<std::string, std::string> kSortStrap{"2STRA_BELT__000", "2STRA_BLACK_000"};

// Pairs torso, mouth, hair, strap: positions 1, 2, 0, 3 and classes 3, 7, 5, 2.
inline const AppearancePacking& first_look() {
    static const AppearancePacking packing =
        pack_text(look_description({kSortTorso, kSortMouth, kSortHair, kSortStrap}));
    return packing;
}
// Pairs hair, strap, mouth, torso: positions 0, 3, 2, 1 and classes 5, 2, 7, 3.
inline const AppearancePacking& second_look() {
    static const AppearancePacking packing =
        pack_text(look_description({kSortHair, kSortStrap, kSortMouth, kSortTorso}));
    return packing;
}

}  // namespace tovik::test
