#pragma once
// What the presentation tests need of the platform: whether a game window
// can be opened in this test run, and a capture's pixels as text.

#include <filesystem>
#include <string>

namespace tovik::test {

// Why no game window can be opened here; "" when one can.
std::string present_window_unavailable();

// "W H" and then "(r, g, b)" for each "x,y" of the space-separated points of
// a BMP capture; "" when this run cannot read captures (no PIL on Linux).
// `scratch` is a folder for the reader's files.
std::string capture_pixels(const std::filesystem::path& bmp, const std::string& points,
                           const std::filesystem::path& scratch);

}  // namespace tovik::test
