// A captured GUI frame read back by the outside tools a capture run's user
// opens it with: ImageMagick's identify and PIL (host builds only).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui_renderer.h"
#include "temp_dir.h"
#include "vulkan_test_support.h"

namespace gui_capture_tools_test {

// A status of -1 means the command could not be started; otherwise it is what pclose returned,
// where 0 is a successful exit.
struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs the command through the shell and reads its standard output to the end before closing.
// Error output is captured where the command itself redirects it.
CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

// Keeps a path with spaces as one shell word; the path itself must hold no single quote.
std::string quoted(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

// The first python3 on the PATH that has PIL (a virtual environment's may
// not); empty when none has.
std::string python_with_pil() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // Walks the colon-separated entries, the last one ending at the string's length: for "/a:/b"
    // the start goes 0, 3, 6 and the loop stops, as 6 is past the length 5.
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(start, end - start)) / "python3";
        start = end + 1;
        // The file check comes first, so no shell is started for directories without a python3.
        if (std::filesystem::exists(candidate) &&
            run(quoted(candidate) + " -c 'import PIL' 2>/dev/null").status == 0)
            return quoted(candidate);
    }
    return "";
}

class GuiCaptureTools : public tovik::gfx::vulkan::testing_support::VulkanDeviceTest {};

TEST_F(GuiCaptureTools, IdentifyAndPilReadTheDrawnPixels) {
    // The GUI's 640 x 448 units fall on 40 x 28 pixels, 16 units to a pixel, so the quad's right
    // edge at x 0 lies exactly between pixels 19 and 20.
    tovik::GuiRenderer renderer(device, 40, 28);
    tovik::GuiDrawList list;
    tovik::GuiBatch b = tovik::default_gui_batch();
    b.flush = tovik::kGuiTriangleFlush;
    b.flags = tovik::kGuiOpaqueFlag;
    auto v = [](float x, float y) {
        tovik::GuiVertex g;
        g.x = x;
        g.y = y;
        g.w = 1;
        g.r = 256;  // over-bright: 255 after the 128/255 texel
        g.g = 128;
        g.b = 0;
        g.a = 128;
        return g;
    };
    // The left half of the target: pixels 0..19 of every row.
    b.vertices = {v(-320, 224), v(0, 224), v(-320, -224), v(-320, -224), v(0, 224), v(0, -224)};
    // All six vertices form a single run, matching the list above.
    b.strips = {6};
    list.batches = {b};
    renderer.clear({0, 0, 1, 1});
    renderer.draw(list);
    tovik::test::TempDir dir;
    const auto path = dir.path() / "gui_f00000.bmp";
    renderer.capture(path);

    // Error output is merged in so that the shell's "not found" message can be recognised below
    // and turned into a skip.
    const auto id = run("identify -format '%w %h' " + quoted(path) + " 2>&1");
    if (id.status != 0 && id.output.find("not found") != std::string::npos)
        GTEST_SKIP() << "no ImageMagick here";
    EXPECT_EQ(id.status, 0) << id.output;
    EXPECT_EQ(id.output, "40 28");

    const std::string python = python_with_pil();
    ASSERT_FALSE(python.empty()) << "no python3 with PIL on the PATH";
    // The script flushes the size line before writing to the underlying byte buffer; without that
    // the pixels could come out ahead of it.
    const auto pil = run(python +
                         " -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]); "
                         "sys.stdout.write('%d %d\\n' % im.size); sys.stdout.flush(); "
                         "sys.stdout.buffer.write(im.convert('RGB').tobytes())\" " +
                         quoted(path));
    ASSERT_EQ(pil.status, 0) << pil.output;
    const std::string head = "40 28\n";
    ASSERT_EQ(pil.output.substr(0, head.size()), head);
    // 28 equal rows of 20 orange and 20 blue pixels, three bytes each, 3360 bytes in all.
    std::string want;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 40; ++x)
            want += x < 20 ? std::string{char(255), char(128), char(0)}
                           : std::string{char(0), char(0), char(255)};
    // Comparing inside EXPECT_TRUE keeps the raw bytes out of a failure message.
    EXPECT_TRUE(pil.output.compare(head.size(), std::string::npos, want) == 0);
}

}  // namespace gui_capture_tools_test
