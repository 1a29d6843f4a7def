/*
 * Supplies the Windows side of the loader: opening vulkan-1.dll, naming its surface extension, and
 * asking DXGI which adapter comes first so that the device choice can match it by LUID.
 */
#include <windows.h>
#include <dxgi.h>

#include <cstring>

#include "vulkan_loader.h"

namespace tovik::gfx::vulkan {
namespace {

// Owns the module. Function pointers taken from it dangle once it is destroyed, so it has to
// outlive their use.
class DllLoader final : public LoaderLibrary {
public:
    explicit DllLoader(HMODULE module) : module_(module) {}
    ~DllLoader() override { FreeLibrary(module_); }
    PFN_vkGetInstanceProcAddr instance_proc_addr() override {
        // The step through void* avoids compiler warnings about casting between unrelated function
        // types.
        return reinterpret_cast<PFN_vkGetInstanceProcAddr>(
            reinterpret_cast<void*>(GetProcAddress(module_, "vkGetInstanceProcAddr")));
    }

private:
    HMODULE module_;
};

}  // namespace

const PlatformVulkan& platform_vulkan() {
    static const PlatformVulkan platform{"vulkan-1.dll", "VK_KHR_win32_surface", "Win32"};
    return platform;
}

std::unique_ptr<LoaderLibrary> open_system_loader() {
    HMODULE module = LoadLibraryW(L"vulkan-1.dll");
    if (!module) return nullptr;
    return std::make_unique<DllLoader>(module);
}

// Any failure on the way yields an empty result, which costs the device choice its preference and
// nothing more.
std::optional<std::array<std::uint8_t, VK_LUID_SIZE>> preferred_adapter_luid() {
    // DXGI is loaded by name so that the program needs no link to it.
    HMODULE dxgi = LoadLibraryW(L"dxgi.dll");
    if (!dxgi) return std::nullopt;
    using CreateFactory = HRESULT(WINAPI*)(REFIID, void**);
    auto create = reinterpret_cast<CreateFactory>(
        reinterpret_cast<void*>(GetProcAddress(dxgi, "CreateDXGIFactory1")));
    std::optional<std::array<std::uint8_t, VK_LUID_SIZE>> luid;
    IDXGIFactory1* factory = nullptr;
    if (create && SUCCEEDED(create(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory)))) {
        IDXGIAdapter1* adapter = nullptr;
        if (SUCCEEDED(factory->EnumAdapters1(0, &adapter))) {
            DXGI_ADAPTER_DESC1 desc{};
            if (SUCCEEDED(adapter->GetDesc1(&desc))) {
                std::array<std::uint8_t, VK_LUID_SIZE> bytes{};
                static_assert(sizeof desc.AdapterLuid == VK_LUID_SIZE);
                // Copied as raw bytes, the form in which Vulkan reports deviceLUID, so the two
                // compare byte for byte.
                std::memcpy(bytes.data(), &desc.AdapterLuid, bytes.size());
                luid = bytes;
            }
            adapter->Release();
        }
        factory->Release();
    }
    // Comes after both Release calls, since those run code inside the DLL.
    FreeLibrary(dxgi);
    return luid;
}

}  // namespace tovik::gfx::vulkan
