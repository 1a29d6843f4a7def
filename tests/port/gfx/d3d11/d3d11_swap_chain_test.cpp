/*
 * Tests the swap-chain wrapper from two sides. D3D11Present puts a scripted COM object under it,
 * to check how present results, sync intervals and failures are translated. D3D11Window puts a
 * real WARP swap chain under it, to check back buffers and resizing. Device loss is recorded
 * outside the objects under test, so the scripted fixture clears that record before and after each
 * test.
 */
#include <vector>

#include "command_recording.h"
#include "d3d11_test_support.h"
#include "device_lost.h"
#include "error_text.h"

namespace tovik::gfx::d3d11::testing_support {
namespace {

using tovik::test::error_of;

// COM interfaces are released through Release, never deleted through a
// base pointer.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A swap chain that answers present with a chosen result and keeps the sync
// intervals it was given: results a real window cannot be made to give.
class ScriptedSwapChain final : public IDXGISwapChain {
public:
    // Stays in force for later Present calls until a test changes it.
    HRESULT next_present = S_OK;
    std::vector<UINT> intervals;

    // Follows the COM rules: a pointer handed out carries a new reference, and an unknown
    // interface gives a null pointer with E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == __uuidof(IUnknown) || id == __uuidof(IDXGISwapChain)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Reaching zero deletes nothing, because the object is a member of the fixture; the count
    // exists to be checked in TearDown.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Present(UINT interval, UINT) override {
        intervals.push_back(interval);
        return next_present;
    }
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL, IDXGIOutput*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL*, IDXGIOutput**) override {
        return E_NOTIMPL;
    }
    // Fails with a device-loss code, 0x887a0006, which DescriptionFailuresCarryTheLabel expects to
    // find in the message.
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC*) override {
        return DXGI_ERROR_DEVICE_HUNG;
    }
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT, UINT, UINT, DXGI_FORMAT, UINT) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT*) override { return E_NOTIMPL; }

    // Starts at one for the fixture itself, so SetUp raises it to two and releasing the wrapper
    // brings it back to one.
    ULONG references = 1;
};

class D3D11Present : public ::testing::Test {
protected:
    void SetUp() override {
        disarm_device_loss_injection();
        clear_device_loss();
        device = make_test_device(D3D_DRIVER_TYPE_WARP, "D3D11 WARP");
        if (!device) GTEST_SKIP() << "no WARP device";
        scripted.AddRef();  // the swap chain takes over one reference
        chain = make_swap_chain(device, &scripted);
    }
    // The wrapper must go first, since its release is what the count checks. After a skipped SetUp
    // the chain is null and the count is still one, so the check holds there too.
    void TearDown() override {
        chain.reset();
        EXPECT_EQ(scripted.references, 1u);
        clear_device_loss();
    }

    // Declared before the chain so that it is destroyed after it; the wrapper keeps a raw COM
    // pointer to this object.
    ScriptedSwapChain scripted;
    std::shared_ptr<Device> device;
    std::shared_ptr<SwapChain> chain;
};

TEST_F(D3D11Present, ResultsAndIntervals) {
    struct Case {
        HRESULT result;
        std::uint32_t interval;
        std::uint8_t expected;
        UINT presented_interval;
    };
    // DXGI takes sync intervals from 0 to 4, so a request for 9 must arrive as 4 while 4 itself
    // passes unchanged. DXGI_STATUS_OCCLUDED is a success code and has to be told apart from S_OK,
    // without being treated as an error.
    const Case cases[] = {
        {S_OK, 0, present_shown, 0},
        {S_OK, 9, present_shown, 4},
        {S_OK, 4, present_shown, 4},
        {DXGI_STATUS_OCCLUDED, 1, present_occluded, 1},
    };
    for (const Case& c : cases) {
        scripted.next_present = c.result;
        EXPECT_EQ(chain->present(c.interval, "Present"), c.expected);
        EXPECT_EQ(scripted.intervals.back(), c.presented_interval);
    }
    EXPECT_FALSE(device_loss_marked());

    // An ordinary failure is thrown with the label and the HRESULT, and must not mark the device
    // as lost.
    scripted.next_present = E_INVALIDARG;
    EXPECT_EQ(error_of([&] { chain->present(1, "Present"); }),
              "Present failed (HRESULT 0x80070057)");
    EXPECT_FALSE(device_loss_marked());

    // A removed device is reported by return value instead of an exception, and the label of the
    // call is kept as the place of the loss. This case comes last because the mark stays set until
    // it is cleared.
    scripted.next_present = DXGI_ERROR_DEVICE_REMOVED;
    EXPECT_EQ(chain->present(1, "Present"), present_lost);
    EXPECT_TRUE(device_loss_marked());
    EXPECT_STREQ(device_lost_at(), "Present");
}

TEST_F(D3D11Present, InjectedLossTurnsAPresentIntoALoss) {
    // A count of 1 lets one present through and turns the next into a loss. The scripted chain
    // answers S_OK both times, so the loss comes from the injection alone.
    arm_device_loss_injection(1, "present test");
    EXPECT_EQ(chain->present(1, "First present"), present_shown);
    EXPECT_EQ(chain->present(1, "Second present"), present_lost);
    EXPECT_STREQ(device_lost_at(), "Second present");
    EXPECT_STREQ(device_loss_forced_label(), "present test");
}

TEST_F(D3D11Present, DescriptionFailuresCarryTheLabel) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Unlike present, size has no return value for a loss, so it raises DeviceLost; a call that
    // returns normally is recorded as a failure.
    try {
        chain->size(width, height, "GetDesc");
        ADD_FAILURE() << "no loss raised";
    } catch (const DeviceLost& loss) {
        EXPECT_EQ(std::string(loss.what()), "GetDesc failed (HRESULT 0x887a0006)");
    }
}

// A real swap chain on a hidden window.
class D3D11Window : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TovikD3D11Test";
        RegisterClassW(&wc);
        // The window is created without WS_VISIBLE and is not shown. Its 64 x 48 size differs from
        // the 32 x 16 buffers, so the sizes checked later can't come from the window.
        window = CreateWindowW(L"TovikD3D11Test", L"d3d11 test", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48,
                               nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        DXGI_SWAP_CHAIN_DESC desc{};
        desc.BufferDesc = {32,
                           16,
                           {0, 1},
                           DXGI_FORMAT_B8G8R8A8_UNORM,
                           DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                           DXGI_MODE_SCALING_UNSPECIFIED};
        desc.SampleDesc = {1, 0};
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 2;
        desc.OutputWindow = window;
        desc.Windowed = TRUE;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        ID3D11Device* d = nullptr;
        ID3D11DeviceContext* c = nullptr;
        IDXGISwapChain* s = nullptr;
        const HRESULT result = D3D11CreateDeviceAndSwapChain(
            nullptr, D3D_DRIVER_TYPE_WARP, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0,
            D3D11_SDK_VERSION, &desc, &s, &d, nullptr, &c);
        if (FAILED(result)) GTEST_SKIP() << "no swap chain here";
        // The raw pointers come with a reference each and are not released here; make_device and
        // make_swap_chain take them over. The device is wrapped first because the chain's wrapper
        // needs it.
        device = make_device(d, c, "window device");
        chain = make_swap_chain(device, s);
    }
    // Releases in reverse order of creation, so the window outlives the swap chain that presents
    // to it.
    void TearDown() override {
        chain.reset();
        device.reset();
        if (window) DestroyWindow(window);
    }

    HWND window = nullptr;
    std::shared_ptr<Device> device;
    std::shared_ptr<SwapChain> chain;
};

TEST_F(D3D11Window, BackBufferClearsPresentsAndResizes) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    chain->size(width, height, "GetDesc");
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 16u);
    {
        // This block must end before the resize: ResizeBuffers fails while references to the back
        // buffers are still held. A null label gives the texture the default name checked next.
        auto back = chain->back_buffer(true, nullptr, "Create back-buffer view");
        EXPECT_EQ(detail::own_texture(*back).name, "swap-chain buffer");
        EXPECT_EQ(back->desc().format, format_bgra8);
        EXPECT_EQ(back->desc().width, 32u);
        EXPECT_NE(back->desc().bind & bind_render_target, 0u);
        CommandList list;
        record_clear_color(list, *back, 0, {0.0f, 1.0f, 0.0f, 1.0f});
        device->execute(list);
        EXPECT_EQ(chain->present(9, "Present"), present_shown);
        // Passing false asks for no target view, hence the empty list of targets, and a label that
        // is given becomes the texture's name.
        auto named = chain->back_buffer(false, "GetBuffer", nullptr);
        EXPECT_EQ(detail::own_texture(*named).name, "GetBuffer");
        EXPECT_TRUE(detail::own_texture(*named).targets.empty());
    }
    chain->resize(48, 24, "ResizeBuffers");
    chain->size(width, height, "GetDesc");
    EXPECT_EQ(width, 48u);
    EXPECT_EQ(height, 24u);
    // The format survives the resize, although resize is given just the new width and height.
    EXPECT_EQ(chain->back_buffer(false, nullptr, nullptr)->desc().format, format_bgra8);
}

}  // namespace
}  // namespace tovik::gfx::d3d11::testing_support
