#pragma once
// The byte cursor of the GUI's three file readers (.GUI, .FNT, .IE). Every
// read checks its bound first; every fault is one error text: the label, the
// message and the offset where it was found.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovik {

struct AssetReader {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::string label;

    // Characters up to a zero byte; the offset ends after the zero.
    std::string read_string();
    std::uint8_t read_u8();
    std::uint16_t read_u16();
    std::uint32_t read_u32();
    float read_f32();
    void align4();
    void require(std::uint64_t bytes);
    std::uint32_t check_count(std::uint32_t count);
    void check_name(const std::string& name);
    [[noreturn]] void fail(std::string_view message) const;
};

}  // namespace tovik
