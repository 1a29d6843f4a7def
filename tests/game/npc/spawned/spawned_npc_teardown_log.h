#pragma once
// The child calls the spawned NPC destructor makes over its teardown image, in
// the parts its teardown tests put together: the NPC AI's own tests and the
// play session's release of a spawned NPC compare the same lines.

#include <initializer_list>
#include <string>
#include <vector>

namespace tovik::test {

// The inventory, its two hands and its buffer, then the controller release.
inline const std::vector<std::string> kTeardownHead = {
    "144c70(1100000,ffffffff)", "144ba0(1100000,0)", "144ba0(1100000,1)",
    "36b130(0,1100000,49edb8,3e9)", "3ccf30(1000000)"};
// The controller release handed to the spawned actor services: the AI
// record's destructor with its route release and its two objects.
inline const std::vector<std::string> kTeardownControllerRelease = {"158550(1200000,ffffffff)",
                                                                    "3caa50(4ffb50,4ed9b0)",
                                                                    "163c50(4ed9b0,1000000)",
                                                                    "184cd0(1000000)",
                                                                    "42df20(100000c)",
                                                                    "161680(1410000,ffffffff)",
                                                                    "36b130(0,1410000,49b670,7e3)",
                                                                    "16dfd0(1400000,ffffffff)",
                                                                    "36b130(0,1400000,49b670,7e8)",
                                                                    "16f550(1200000,0)",
                                                                    "36b130(0,1200000,4bd228,291)"};
inline const std::vector<std::string> kTeardownSlots = {
    "185d40(1000000,0,0,3f800000)", "185d40(1000000,1,0,3f800000)", "185d40(1000000,2,0,3f800000)"};
inline const std::vector<std::string> kTeardownItems = {"1be780(1300000)",
                                                        "36b130(0,1300000,49edb8,412)"};
// Only for a stunned NPC (a stun float that is not negative).
inline const std::vector<std::string> kTeardownStun = {
    "20eba0(1effe00,4f12d0,1000000)", "3c9420(1effe00,4ffb50,1)", "36e220(1effe00)",
    "36e220(1effe00)", "3c9d60(1effe00)"};
// The unlink and the member destructors.
inline const std::vector<std::string> kTeardownUnlink = {
    "1a02c0(1000000)", "1a08d0(1002ec0)", "1a07f0(1002fc0)", "22eba0(10033f0)", "136300(10032e0)",
    "136350(10032a0)", "1b5f90(1003258)", "1b5f90(1003250)", "1b5f90(1003248)", "1b5f40(1003234)",
    "1b5f40(1003220)", "1b5f40(100320c)", "17ed20(10030f0)", "1b5ed0(1003088)", "1b5e70(1003050)",
    "1b5e20(1003030)", "392c10(1000000)"};

inline std::vector<std::string> teardown_log(
    std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace tovik::test
