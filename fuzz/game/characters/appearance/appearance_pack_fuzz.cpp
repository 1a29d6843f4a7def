// The appearance packer over a description the fuzzer writes whole, then the
// readers over whatever it packed.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "appearance_manifest.h"
#include "man_sort.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovik::AppearancePacking packing;
    try {
        packing = tovik::pack_appearance(data, size);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        (void)tovik::make_custom_manifest(packing);
    } catch (const std::exception&) {
    }
    try {
        (void)tovik::manifest_sex(packing);
        (void)tovik::find_manifest_slot(packing, "HAIR_");
    } catch (const std::exception&) {
    }
    try {
        tovik::AppearancePacking sorted = packing;
        (void)tovik::sort_packing_pairs(sorted, {});
    } catch (const std::exception&) {
    }
    return 0;
}
