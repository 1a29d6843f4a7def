#pragma once
// Runs the Python reference model (animation_reference.py) with the first
// python3 that has numpy, in a scratch folder of its own.

#include <filesystem>
#include <string>

namespace tovik::test {

// A fresh scratch folder, removed when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs the model with `arguments`; returns "" on success or what went wrong.
std::string run_animation_reference(const std::string& arguments);

}  // namespace tovik::test
