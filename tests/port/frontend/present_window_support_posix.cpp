// The presentation tests' window on Linux: the SDL2 window under the test
// run's own X server; captures read with PIL, apart from the program's
// own BMP code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "present_window_support.h"
#include "private_x_server_posix.h"

namespace tovik::test {

namespace {

const auto* const x_server = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

}  // namespace

std::string present_window_unavailable() {
    return XServerEnvironment::reason;
}

std::string capture_pixels(const std::filesystem::path& bmp, const std::string& points,
                           const std::filesystem::path& scratch) {
    const std::filesystem::path script = scratch / "read.py";
    std::ofstream(script)
        << "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
           "out = [str(im.size[0]), str(im.size[1])]\n"
           "for p in sys.argv[2:]:\n"
           "    x, y = map(int, p.split(','))\n"
           "    out.append(str(im.getpixel((x, y))))\n"
           "print(' '.join(out))\n";
    const std::string python =
        std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::filesystem::path out = scratch / "pil.txt";
    const std::string command = python + " " + script.string() + " " + bmp.string() + " " + points +
                                " > " + out.string() + " 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace tovik::test
