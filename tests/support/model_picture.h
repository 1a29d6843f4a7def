#pragma once
// A GUI capture (a 54-byte BMP header, then BGRA rows from the top) against
// what a Python reference model wrote for it: the expected BGRA target, then
// one byte per pixel, 1 where the pixel is compared.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tovik::test {

struct ModelPictureMatch {
    int wrong = 0;                  // compared pixels off by more than 1 in a channel
    std::size_t compared_lit = 0;   // compared pixels the model does not expect black
};

// Adds a failure for each of the first eight wrong pixels.
inline ModelPictureMatch match_model_picture(const std::vector<std::uint8_t>& picture,
                                             const std::vector<std::uint8_t>& expected, std::uint32_t width,
                                             std::uint32_t height) {
    ModelPictureMatch match;
    const std::size_t pixels = std::size_t(width) * height;
    if (picture.size() != 54 + pixels * 4 || expected.size() != pixels * 5) {
        ADD_FAILURE() << "a capture of " << picture.size() << " bytes against a model of " << expected.size();
        match.wrong = 1;
        return match;
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        if (expected[pixels * 4 + i] == 0) continue;
        const std::uint8_t* want = &expected[i * 4];
        const std::uint8_t* got = &picture[54 + i * 4];
        if (want[0] != 0 || want[1] != 0 || want[2] != 0) ++match.compared_lit;
        for (int k = 0; k < 4; ++k)
            if (std::abs(int(want[k]) - int(got[k])) > 1) {
                if (match.wrong++ < 8)
                    ADD_FAILURE() << "pixel " << i % width << ", " << i / width << " channel " << k << ": "
                                  << int(got[k]) << " instead of " << int(want[k]);
                break;
            }
    }
    return match;
}

}  // namespace tovik::test
