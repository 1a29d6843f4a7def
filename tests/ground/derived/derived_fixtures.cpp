#include "derived_fixtures.h"

#include <sstream>
#include <stdexcept>

namespace tovik::derived_test {

bool fixtures_built() {
    return !embedded_files().empty();
}

const std::vector<std::uint8_t>& fixture(const std::string& name) {
    const auto& files = embedded_files();
    const auto found = files.find(name);
    if (found == files.end()) {
        throw std::runtime_error("The test fixture " + name + " was not built.");
    }
    return found->second;
}

namespace {

std::string text_of(const std::string& name) {
    const auto& bytes = fixture(name);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::uint32_t symbol(std::string_view name, const std::string& listing) {
    std::istringstream lines(text_of(listing));
    std::string address, kind, symbol_name;
    while (lines >> address >> kind >> symbol_name) {
        if (symbol_name == name) {
            return static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
        }
    }
    throw std::runtime_error("No symbol " + std::string(name) + " in " + listing + ".");
}

std::vector<ListedSegment> listed_segments(const std::string& listing_name) {
    std::istringstream lines(text_of(listing_name));
    std::vector<ListedSegment> segments;
    std::string line;
    bool in_table = false;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string type, offset, virtual_address, physical_address, file_size;
        fields >> type;
        if (type == "Type") {
            in_table = true;
            continue;
        }
        if (!in_table) {
            continue;
        }
        if (!(fields >> offset >> virtual_address >> physical_address >> file_size) ||
            offset.rfind("0x", 0) != 0) {
            break;
        }
        segments.push_back(
            ListedSegment{type, static_cast<std::uint32_t>(std::stoul(offset, nullptr, 16)),
                          static_cast<std::uint32_t>(std::stoul(virtual_address, nullptr, 16)),
                          static_cast<std::uint32_t>(std::stoul(file_size, nullptr, 16))});
    }
    return segments;
}

}  // namespace tovik::derived_test
