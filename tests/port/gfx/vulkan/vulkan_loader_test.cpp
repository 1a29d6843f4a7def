// The loader, the instance and the device choice, with the loader replaced
// to play what this machine does not have.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "device_lost.h"
#include "test_environment.h"
#include "vulkan_core.h"
#include "vulkan_device.h"
#include "vulkan_device_choice.h"
#include "vulkan_result.h"
#include "vulkan_test_support.h"

namespace tovik::gfx::vulkan {
namespace {

using testing_support::FakeLoader;
using testing_support::LoaderOverride;
using testing_support::system_gipa;

// Turns the outcome of an action into one string, so a test can compare type and message in a
// single EXPECT_EQ. DeviceLost is caught first, so a loss keeps its prefix even if that type also
// derives from std::exception. Anything that is neither leaves this function and fails the test.
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const DeviceLost& lost) {
        return std::string("DeviceLost: ") + lost.what();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

TEST(VulkanResultTest, NamesKnownResultsAndNumbersTheRest) {
    struct Case {
        std::int32_t result;
        const char* name;
    };
    // The first nine codes have names; the last four must fall back to the number, and that
    // includes 0, the success code, and a positive code.
    const Case cases[] = {
        {-1, "VK_ERROR_OUT_OF_HOST_MEMORY"},
        {-2, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
        {-3, "VK_ERROR_INITIALIZATION_FAILED"},
        {-4, "VK_ERROR_DEVICE_LOST"},
        {-7, "VK_ERROR_EXTENSION_NOT_PRESENT"},
        {-8, "VK_ERROR_FEATURE_NOT_PRESENT"},
        {-9, "VK_ERROR_INCOMPATIBLE_DRIVER"},
        {-1000000000, "VK_ERROR_SURFACE_LOST_KHR"},
        {-1000001004, "VK_ERROR_OUT_OF_DATE_KHR"},
        {-5, "VkResult -5"},
        {-13, "VkResult -13"},
        {1000001003, "VkResult 1000001003"},
        {0, "VkResult 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(vk_result_name(c.result), c.name) << c.result;
}

TEST(VulkanResultTest, CheckPassesSuccessAndRaisesFailures) {
    // One flag serves all the calls below, so their order matters: it must still be false after
    // the ordinary failure and turn true only at the loss.
    bool lost = false;
    EXPECT_EQ(error_of([&] { check_vk(VK_SUCCESS, "Create a fence", &lost); }), "no error");
    // VK_INCOMPLETE is positive, which Vulkan counts as a success code, so the check must let it
    // through.
    EXPECT_EQ(error_of([&] { check_vk(VK_INCOMPLETE, "Create a fence", &lost); }), "no error");
    EXPECT_EQ(error_of([&] { check_vk(VK_ERROR_OUT_OF_DEVICE_MEMORY, "Create a fence", &lost); }),
              "Create a fence failed (VK_ERROR_OUT_OF_DEVICE_MEMORY)");
    EXPECT_FALSE(lost);
    // A loss is reported with an HRESULT in place of the VkResult name, unlike the memory failure
    // above.
    EXPECT_EQ(error_of([&] { check_vk(VK_ERROR_DEVICE_LOST, "Submit to the GPU", &lost); }),
              "DeviceLost: Submit to the GPU failed (HRESULT 0x887a0005)");
    EXPECT_TRUE(lost);
    EXPECT_TRUE(device_loss_marked());
    EXPECT_STREQ(device_lost_at(), "Submit to the GPU");
    // The loss mark is read without naming any device, so it outlives this test's local flag;
    // clearing it keeps the next test from starting with a loss marked.
    clear_device_loss();
}

// A loss injected on a checked call is raised as a loss whatever the call
// returned, a real failure included; every loss the Vulkan back end raises
// has the removed-device message.
TEST(VulkanResultTest, InjectedLossIsRaisedEvenOnAFailedCall) {
    const VkResult results[] = {VK_SUCCESS, VK_INCOMPLETE, VK_ERROR_OUT_OF_DEVICE_MEMORY,
                                VK_ERROR_OUT_OF_HOST_MEMORY, VK_ERROR_DEVICE_LOST};
    for (const VkResult result : results) {
        // A new Core for each result, because its lost flag stays set after the first raise and
        // would hide whether this round set it.
        Core core;  // no device: only its checks are used
        // The count is compared with its value before the round, so losses raised by earlier
        // rounds or tests don't matter.
        const std::uint64_t losses = device_loss_count();
        // With 0 the very next checked call is hit; the label is what device_loss_forced_label
        // gives back below.
        arm_device_loss_injection(0, "Test loss");
        EXPECT_EQ(error_of([&] { core.check(result, "Allocate memory"); }),
                  "DeviceLost: Allocate memory failed (HRESULT 0x887a0005)")
            << result;
        EXPECT_TRUE(core.lost) << result;
        EXPECT_TRUE(device_loss_marked()) << result;
        EXPECT_STREQ(device_lost_at(), "Allocate memory");
        EXPECT_STREQ(device_loss_forced_label(), "Test loss");
        EXPECT_EQ(device_loss_count(), losses + 1);
        // Once lost, every entry raises the same kind of loss.
        EXPECT_EQ(error_of([&] { core.enter("Create a buffer"); }),
                  "DeviceLost: Create a buffer failed (HRESULT 0x887a0005)");
        clear_device_loss();
    }
    // From here on the results must speak for themselves, so no injection may remain armed.
    disarm_device_loss_injection();

    Core core;
    EXPECT_EQ(error_of([&] { core.check(VK_ERROR_DEVICE_LOST, "Submit to the GPU"); }),
              "DeviceLost: Submit to the GPU failed (HRESULT 0x887a0005)");
    // A loss that came from the result itself has no forced label, which tells it apart from an
    // injected one.
    EXPECT_EQ(device_loss_forced_label(), nullptr);
    clear_device_loss();
    // The Core above is already lost, so the check that an ordinary failure leaves the flag unset
    // needs another one.
    Core failing;
    EXPECT_EQ(error_of([&] { failing.check(VK_ERROR_OUT_OF_DEVICE_MEMORY, "Allocate memory"); }),
              "Allocate memory failed (VK_ERROR_OUT_OF_DEVICE_MEMORY)");
    EXPECT_FALSE(failing.lost);
    EXPECT_FALSE(device_loss_marked());
}

// A candidate that passes every check, with or without a surface. Tests spoil one field of it, so
// a rejection can only come from that field.
DeviceCandidate usable(const char* name, bool discrete = false) {
    DeviceCandidate c;
    c.name = name;
    c.api_version = VK_API_VERSION_1_3;
    c.discrete = discrete;
    c.dynamic_rendering = c.geometry_shader = c.independent_blend = c.fill_mode_non_solid = true;
    c.push_descriptor = c.swapchain = true;
    // Index 0 is a valid queue family; having none is the empty optional, which the queue case
    // gets with reset().
    c.queue_family = 0;
    return c;
}

TEST(VulkanDeviceChoiceTest, RejectsDevicesThatLackWhatTheBackEndNeeds) {
    struct Case {
        const char* what;
        void (*spoil)(DeviceCandidate&);
        bool surface;
        // An empty reason means the device is accepted.
        const char* reason;
    };
    // The four features share one message, so each needs its own row to show that it is checked. A
    // missing swap chain rejects a device only when there is a surface: the same spoiling gives a
    // reason with true and an empty one with false.
    const Case cases[] = {
        {"Vulkan 1.2",
         [](DeviceCandidate& c) { c.api_version = VK_MAKE_API_VERSION(0, 1, 2, 198); }, false,
         "Old GPU supports Vulkan 1.2 (1.3 needed)"},
        {"dynamic rendering", [](DeviceCandidate& c) { c.dynamic_rendering = false; }, false,
         "Old GPU lacks dynamic rendering, geometry shaders, independent blend or wireframe"},
        {"geometry shaders", [](DeviceCandidate& c) { c.geometry_shader = false; }, false,
         "Old GPU lacks dynamic rendering, geometry shaders, independent blend or wireframe"},
        {"independent blend", [](DeviceCandidate& c) { c.independent_blend = false; }, false,
         "Old GPU lacks dynamic rendering, geometry shaders, independent blend or wireframe"},
        {"wireframe", [](DeviceCandidate& c) { c.fill_mode_non_solid = false; }, false,
         "Old GPU lacks dynamic rendering, geometry shaders, independent blend or wireframe"},
        {"push descriptors", [](DeviceCandidate& c) { c.push_descriptor = false; }, false,
         "Old GPU lacks VK_KHR_push_descriptor or VK_KHR_swapchain"},
        {"swap chain with a surface", [](DeviceCandidate& c) { c.swapchain = false; }, true,
         "Old GPU lacks VK_KHR_push_descriptor or VK_KHR_swapchain"},
        {"swap chain offscreen", [](DeviceCandidate& c) { c.swapchain = false; }, false, ""},
        {"queue", [](DeviceCandidate& c) { c.queue_family.reset(); }, true,
         "Old GPU has no graphics queue that presents to the window"},
    };
    for (const Case& c : cases) {
        // Built anew for each case so that the spoiled fields don't add up.
        DeviceCandidate candidate = usable("Old GPU");
        c.spoil(candidate);
        EXPECT_EQ(rejection_reason(candidate, c.surface), c.reason) << c.what;
        // The choice must agree with the reason: a lone candidate gets an index exactly when its
        // rejection reason is empty.
        const CandidateChoice choice = choose_device({candidate}, c.surface, std::nullopt);
        EXPECT_EQ(choice.index.has_value(), std::string(c.reason).empty()) << c.what;
    }
}

TEST(VulkanDeviceChoiceTest, PrefersTheListedAdapterThenDiscreteThenTheFirst) {
    const Luid first_listed{1, 2, 3, 4, 5, 6, 7, 8};
    const Luid other{9, 9, 9, 9, 9, 9, 9, 9};
    DeviceCandidate integrated = usable("Integrated");
    integrated.luid = first_listed;
    DeviceCandidate discrete = usable("Discrete", true);
    discrete.luid = other;
    DeviceCandidate discrete2 = usable("Discrete 2", true);
    DeviceCandidate broken = usable("Broken");
    broken.geometry_shader = false;

    struct Case {
        const char* what;
        std::vector<DeviceCandidate> devices;
        std::optional<Luid> preferred;
        // Index into devices, or empty when none can be used.
        std::optional<std::size_t> chosen;
        // Checked even when a device is chosen. It stays at "no Vulkan device" until a candidate
        // is rejected, so {broken, integrated} picks index 1 and still carries the text about
        // Broken.
        std::string reason;
    };
    const Case cases[] = {
        {"listed adapter wins 11 to 2",
         {integrated, discrete},
         first_listed,
         0,
         "no Vulkan device"},
        {"discrete wins without a LUID",
         {integrated, discrete},
         std::nullopt,
         1,
         "no Vulkan device"},
        {"tie keeps the first", {discrete, discrete2}, std::nullopt, 0, "no Vulkan device"},
        {"unusable ones are passed over",
         {broken, integrated},
         std::nullopt,
         1,
         "Broken lacks dynamic rendering, geometry shaders, independent blend or wireframe"},
        {"no device", {}, std::nullopt, std::nullopt, "no Vulkan device"},
        {"the last rejection is the reason",
         {broken},
         std::nullopt,
         std::nullopt,
         "Broken lacks dynamic rendering, geometry shaders, independent blend or wireframe"},
    };
    for (const Case& c : cases) {
        const CandidateChoice choice = choose_device(c.devices, false, c.preferred);
        EXPECT_EQ(choice.index, c.chosen) << c.what;
        EXPECT_EQ(choice.reason, c.reason) << c.what;
    }
    // The LUID match outweighs the discrete bonus: the integrated device scores 1 alone and 11
    // when listed, against 2 for a discrete one. Two discrete devices both score 2, and the
    // earlier one is kept.
    EXPECT_EQ(device_score(integrated, first_listed), 11);
    EXPECT_EQ(device_score(discrete, first_listed), 2);
    EXPECT_EQ(device_score(discrete2, std::nullopt), 2);
    EXPECT_EQ(device_score(integrated, std::nullopt), 1);
}

// --- Loaders that are missing, empty or old --------------------------------

void VKAPI_PTR unused_function() {}

// What the fake loader reports. Vulkan entry points have no room for test data, so it is passed
// through this variable; 0 makes the version entry point itself absent.
std::uint32_t fake_loader_version = 0;

VkResult VKAPI_PTR fake_enumerate_version(std::uint32_t* version) {
    *version = fake_loader_version;
    return VK_SUCCESS;
}

// Every name but the version query gets a non-null pointer, so no lookup fails for lack of an
// entry point. That pointer only stands for presence: its signature is not that of the real
// functions, so the version must be refused before one of them is called.
PFN_vkVoidFunction VKAPI_PTR old_loader_gipa(VkInstance, const char* name) {
    if (std::strcmp(name, "vkEnumerateInstanceVersion") == 0) {
        return fake_loader_version ? reinterpret_cast<PFN_vkVoidFunction>(&fake_enumerate_version)
                                   : nullptr;
    }
    return &unused_function;
}

TEST(VulkanLoaderTest, MissingLoaderOrEntryPointIsNamed) {
    const std::string library = platform_vulkan().library_name;
    {
        // The factory yields no loader at all. Each override has its own block, so the first is
        // gone before the second is installed.
        LoaderOverride missing([] { return nullptr; });
        EXPECT_EQ(error_of([] { create_offscreen_device(); }),
                  "no Vulkan loader (" + library + ") on this machine");
    }
    {
        // Here a loader exists, but its vkGetInstanceProcAddr is null, which has to give a
        // different message.
        LoaderOverride empty([] { return std::make_unique<FakeLoader>(nullptr); });
        EXPECT_EQ(error_of([] { create_offscreen_device(); }),
                  library + " has no vkGetInstanceProcAddr");
    }
}

TEST(VulkanLoaderTest, LoaderOlderThan13IsRefused) {
    struct Case {
        // That entry point came with Vulkan 1.1, so its absence is read as 1.0.
        std::uint32_t version;  // 0: the loader has no vkEnumerateInstanceVersion
        const char* message;
    };
    const Case cases[] = {
        {0, "the Vulkan loader is 1.0 (1.3 needed)"},
        {VK_MAKE_API_VERSION(0, 1, 1, 130), "the Vulkan loader is 1.1 (1.3 needed)"},
        {VK_MAKE_API_VERSION(0, 1, 2, 198), "the Vulkan loader is 1.2 (1.3 needed)"},
    };
    // One override is enough for all cases, since the getter looks at fake_loader_version each
    // time it is called.
    LoaderOverride old([] { return std::make_unique<FakeLoader>(&old_loader_gipa); });
    for (const Case& c : cases) {
        fake_loader_version = c.version;
        EXPECT_EQ(error_of([] { load_vulkan(); }), c.message);
    }
}

// --- A real loader with one entry point replaced ---------------------------

PFN_vkGetPhysicalDeviceFeatures2 real_features2 = nullptr;
// The real functions are stored by spoiling_gipa when their names are looked up. The wrappers
// below call through them, so a wrapper works only after that lookup.
PFN_vkGetPhysicalDeviceProperties2 real_properties2 = nullptr;
PFN_vkEnumerateInstanceLayerProperties real_layers = nullptr;
// Null leaves the features as the driver reported them. The second argument is null when the query
// has no Vulkan 1.3 structure in its chain.
void (*spoil_features)(VkPhysicalDeviceFeatures2&, VkPhysicalDeviceVulkan13Features*) = nullptr;
// 0 keeps the version the driver reports.
std::uint32_t fake_device_version = 0;
bool hide_layers = false;

// Lets the driver fill in the features, then changes them. The order matters: a spoiled field
// would be overwritten if the real call came second.
void VKAPI_PTR spoiled_features2(VkPhysicalDevice device, VkPhysicalDeviceFeatures2* features) {
    real_features2(device, features);
    VkPhysicalDeviceVulkan13Features* v13 = nullptr;
    // Structures in a pNext chain all begin with sType and pNext, so the base type can walk them
    // until the tag shows the one that is wanted.
    for (auto* next = static_cast<VkBaseOutStructure*>(features->pNext); next; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES) {
            v13 = reinterpret_cast<VkPhysicalDeviceVulkan13Features*>(next);
        }
    }
    if (spoil_features) spoil_features(*features, v13);
}

void VKAPI_PTR aged_properties2(VkPhysicalDevice device, VkPhysicalDeviceProperties2* properties) {
    real_properties2(device, properties);
    if (fake_device_version) properties->properties.apiVersion = fake_device_version;
}

// Zero layers with VK_SUCCESS is a valid answer both to the call that asks for the count and to
// the one that fetches the list, so layers can stay untouched.
VkResult VKAPI_PTR hidden_layers(std::uint32_t* count, VkLayerProperties* layers) {
    if (hide_layers) {
        *count = 0;
        return VK_SUCCESS;
    }
    return real_layers(count, layers);
}

// Passes lookups to the system loader and swaps in a wrapper for three names, so everything else
// runs on the real driver. A name the loader doesn't know stays null, which keeps a wrapper from
// being handed out with no real function behind it.
PFN_vkVoidFunction VKAPI_PTR spoiling_gipa(VkInstance instance, const char* name) {
    const PFN_vkVoidFunction real = system_gipa()(instance, name);
    if (std::strcmp(name, "vkGetPhysicalDeviceFeatures2") == 0 && real) {
        real_features2 = reinterpret_cast<PFN_vkGetPhysicalDeviceFeatures2>(real);
        return reinterpret_cast<PFN_vkVoidFunction>(&spoiled_features2);
    }
    if (std::strcmp(name, "vkGetPhysicalDeviceProperties2") == 0 && real) {
        real_properties2 = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties2>(real);
        return reinterpret_cast<PFN_vkVoidFunction>(&aged_properties2);
    }
    if (std::strcmp(name, "vkEnumerateInstanceLayerProperties") == 0 && real) {
        real_layers = reinterpret_cast<PFN_vkEnumerateInstanceLayerProperties>(real);
        return reinterpret_cast<PFN_vkVoidFunction>(&hidden_layers);
    }
    return real;
}

// Runs tests on the machine's real device with spoiling_gipa in between. SetUp takes the device's
// name first, for the expected messages, and then installs the override; the tests set the globals
// above and create devices themselves.
class SpoiledDeviceTest : public testing_support::VulkanDeviceTest {
protected:
    void SetUp() override {
        VulkanDeviceTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before the device is used.
        if (IsSkipped()) return;
        // The prefix has 8 characters and the closing bracket 1, hence 8 and size minus 9: "Vulkan
        // (Foo)" has 12 characters, so 3 are taken from position 8, giving "Foo".
        device_name = device->name().substr(8, device->name().size() - 9);  // inside "Vulkan (...)"
        // Must go before the override is installed: a live instance is shared, so a device still
        // holding one would keep the real loader's entry points in use.
        device.reset();
        override_ = std::make_unique<LoaderOverride>(
            [] { return std::make_unique<FakeLoader>(&spoiling_gipa); });
    }
    void TearDown() override {
        // Also runs after a skip, when there is no override and the reset does nothing. The
        // globals return to their neutral values so that no spoiling reaches the next test.
        override_.reset();
        spoil_features = nullptr;
        fake_device_version = 0;
        hide_layers = false;
        VulkanDeviceTest::TearDown();
    }
    std::string device_name;

private:
    std::unique_ptr<LoaderOverride> override_;
};

TEST_F(SpoiledDeviceTest, DeviceWithoutARequiredFeatureIsRefused) {
    struct Case {
        const char* feature;
        void (*spoil)(VkPhysicalDeviceFeatures2&, VkPhysicalDeviceVulkan13Features*);
    };
    const Case cases[] = {
        {"geometryShader",
         [](VkPhysicalDeviceFeatures2& f, VkPhysicalDeviceVulkan13Features*) {
             f.features.geometryShader = VK_FALSE;
         }},
        {"independentBlend",
         [](VkPhysicalDeviceFeatures2& f, VkPhysicalDeviceVulkan13Features*) {
             f.features.independentBlend = VK_FALSE;
         }},
        {"fillModeNonSolid",
         [](VkPhysicalDeviceFeatures2& f, VkPhysicalDeviceVulkan13Features*) {
             f.features.fillModeNonSolid = VK_FALSE;
         }},
        {"dynamicRendering",
         [](VkPhysicalDeviceFeatures2&, VkPhysicalDeviceVulkan13Features* v13) {
             // The structure is missing from the chain when the caller didn't ask for 1.3
             // features.
             if (v13) v13->dynamicRendering = VK_FALSE;
         }},
    };
    for (const Case& c : cases) {
        // The wrapper reads this pointer at each query, so changing it is enough to spoil a
        // different feature on the next creation.
        spoil_features = c.spoil;
        EXPECT_EQ(error_of([] { create_offscreen_device(); }),
                  device_name +
                      " lacks dynamic rendering, geometry shaders, independent blend or wireframe")
            << c.feature;
    }
}

TEST_F(SpoiledDeviceTest, DeviceOfVulkan12IsRefused) {
    fake_device_version = VK_MAKE_API_VERSION(0, 1, 2, 0);
    EXPECT_EQ(error_of([] { create_offscreen_device(); }),
              device_name + " supports Vulkan 1.2 (1.3 needed)");
}

TEST_F(SpoiledDeviceTest, DeviceWithoutBlockCompressionSaysSoAndRefusesBlockTextures) {
    // Unlike the features above, block compression is optional: the device is still created, and
    // the refusal comes only when a block texture is asked for.
    spoil_features = [](VkPhysicalDeviceFeatures2& f, VkPhysicalDeviceVulkan13Features*) {
        f.features.textureCompressionBC = VK_FALSE;
    };
    device = create_offscreen_device();
    const Capabilities caps = device->capabilities();
    EXPECT_TRUE(caps.gpu_skinning);
    EXPECT_FALSE(caps.block_compressed);
    TextureDesc desc;
    // BC1 works in blocks of 4 by 4 pixels, so this is one whole block and the size gives no
    // reason for a refusal.
    desc.width = 4;
    desc.height = 4;
    desc.format = format_bc1;
    desc.bind = bind_sampled;
    EXPECT_EQ(error_of([&] { device->create_texture(desc, nullptr, {"Block texture"}); }),
              "gfx vulkan: block-compressed textures are not supported by this device");
}

TEST_F(SpoiledDeviceTest, ValidationSettingIsReportedOnlyWhenAskedFor) {
    struct Case {
        const char* value;  // null: unset
        bool layer_hidden;
        const char* printed;
    };
    // A hidden layer is reported but is no error, so loading succeeds in every row. "10" turns
    // validation on as "1" does, while "yes" and "0" print nothing.
    const Case cases[] = {
        {nullptr, false, ""},
        {"0", false, ""},
        {"yes", false, ""},
        {"1", true, "Vulkan (port-only): validation layer not installed\n"},
        {"1", false, "Vulkan (port-only): validation layer on\n"},
        {"10", false, "Vulkan (port-only): validation layer on\n"},
    };
    for (const Case& c : cases) {
        if (c.value) {
            testing_support::set_environment("TOVIK_VK_VALIDATION", c.value);
        } else {
            testing_support::unset_environment("TOVIK_VK_VALIDATION");
        }
        hide_layers = c.layer_hidden;
        ::testing::internal::CaptureStdout();
        std::string error;
        // Caught here so that the capture below is ended in every case; an exception leaving the
        // loop would keep stdout captured.
        try {
            // The result is dropped at once, so no instance lives on and the next case loads
            // afresh with its own setting.
            load_vulkan();
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed)
            << (c.value ? c.value : "unset");
        EXPECT_EQ(error, "");
    }
    // The variable is left at 1, not at the value it had before, so later tests in this process
    // run with validation asked for.
    testing_support::set_environment("TOVIK_VK_VALIDATION", "1");
}

TEST_F(SpoiledDeviceTest, LiveInstanceIsSharedAndReloadedAfterTheLastHolder) {
    auto first = load_vulkan();
    auto second = load_vulkan();
    EXPECT_EQ(first.get(), second.get());
    auto device_a = create_offscreen_device();
    auto device_b = create_offscreen_device();
    EXPECT_EQ(core_of(*device_a)->instance.get(), first.get());
    EXPECT_EQ(core_of(*device_b)->instance.get(), first.get());
    // Only the instance is shared; each device has a Vulkan device handle of its own.
    EXPECT_NE(core_of(*device_a)->device, core_of(*device_b)->device);
    // A weak pointer sees the instance without keeping it alive, so the devices are the only
    // holders once both shared pointers are reset.
    std::weak_ptr<Instance> watch = first;
    first.reset();
    second.reset();
    device_a.reset();
    EXPECT_FALSE(watch.expired());  // device b still holds it
    device_b.reset();
    // Device b was the last holder, so the instance must go with it; anything still keeping a
    // reference would show here.
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace tovik::gfx::vulkan
