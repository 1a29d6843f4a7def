#include "replaced_files.h"

#include <stdexcept>

namespace tovik {

ReplacedFileRegistry& replaced_file_registry() {
    static ReplacedFileRegistry registry;
    return registry;
}

Extent overlay_replaced_file(DiscImage&, const DiscPath& components, Extent, const mods::ModSet&) {
    // Mods that replace disc files arrive with the mods folder scan; no set can
    // be installed before then, so reaching this is a fault of the caller.
    std::string path;
    for (const auto& c : components) {
        path += (path.empty() ? "" : "/") + c;
    }
    throw std::runtime_error("Replaced disc files are not available in this build: cannot overlay " +
                             path + ".");
}

}  // namespace tovik
