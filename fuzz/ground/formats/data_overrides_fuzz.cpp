// Overrides text through the parser; what parses must apply to a small
// weapon database without failing.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "data_overrides_apply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<tovik::DataOverride> parsed;
    try {
        parsed = tovik::parse_data_overrides(tovik::ByteSpan(data, size), "fuzz.ini");
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::vector<tovik::DataOverrideEntry> list;
    for (auto& d : parsed) {
        if (!tovik::find_data_override_field(d.table, d.field)) std::abort();
        list.push_back({d, "fuzz"});
    }
    std::vector<std::uint8_t> wdb(16 + 2 * 320, 0);
    wdb[0] = 4;
    wdb[4] = 2;
    const auto result = tovik::apply_data_overrides(list, "GAMEDATA/COMMON/WEAPONS.WDB", wdb);
    if (result.replaced != !list.empty() || (result.replaced && result.bytes.size() != wdb.size()))
        std::abort();
    // The scripts' to-hit takes the [tohit] pairs: each names a field of the
    // table.
    for (const auto& [field, value] : tovik::tohit_overrides(list)) {
        (void)value;
        if (!tovik::find_data_override_field("tohit", field)) std::abort();
    }
    return 0;
}
