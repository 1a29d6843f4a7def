// The output engine of Windows builds: XAudio2 2.9 from the system folder,
// one mastering voice on the default device and one source voice fed from
// four 480-frame buffers that the engine's callback refills from the ring.
// Core Audio's notifications tell us when the default output changes or a
// device appears.

#include <mmdeviceapi.h>
#include <objbase.h>
#include <windows.h>
#include <xaudio2.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_output_engine.h"
#include "console_address.h"

// COM interfaces are released through their own Release, never deleted
// through a base pointer, so they have no virtual destructor by design.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tovik::audio {

// How the XAudio2 2.9 SDK's own creation function asks for the engine.
constexpr DWORD kXAudio2OsVersion = 0x0A000010;

using XAudio2CreateWithVersionInfoFn = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR,
                                                        DWORD);
using XAudio2CreateFn = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);

// Every entry point of xaudio2_9.dll that we use, listed once.
#define TOVIK_XAUDIO2_ENTRY_POINTS(X)                               \
    X(XAudio2CreateWithVersionInfo, XAudio2CreateWithVersionInfoFn) \
    X(XAudio2Create, XAudio2CreateFn)

namespace {

struct XAudio2Library {
    HMODULE module = nullptr;
    DWORD error = 0;  // the system error of a failed load or look-up
#define TOVIK_XAUDIO2_MEMBER(name, type) type name = nullptr;
    TOVIK_XAUDIO2_ENTRY_POINTS(TOVIK_XAUDIO2_MEMBER)
#undef TOVIK_XAUDIO2_MEMBER
};

// Loaded once per process from the system folder only, and never unloaded:
// XAudio2's threads may outlive any one engine.
const XAudio2Library& xaudio2_library() {
    static const XAudio2Library library = [] {
        XAudio2Library lib;
        lib.module = LoadLibraryExW(L"xaudio2_9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (lib.module == nullptr) {
            lib.error = GetLastError();
            return lib;
        }
#define TOVIK_XAUDIO2_LOOKUP(name, type)                                                           \
    lib.name = reinterpret_cast<type>(reinterpret_cast<void*>(GetProcAddress(lib.module, #name))); \
    if (lib.name == nullptr && lib.error == 0) lib.error = GetLastError();
        TOVIK_XAUDIO2_ENTRY_POINTS(TOVIK_XAUDIO2_LOOKUP)
#undef TOVIK_XAUDIO2_LOOKUP
        return lib;
    }();
    return library;
}

HRESULT from_system_error(DWORD error) {
    // A failure must never read as success, even without a system error.
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

// Creates an XAudio2 2.9 engine: the version-info entry point when the
// library exports it, else the plain one.
HRESULT load_xaudio2(IXAudio2** engine) {
    const XAudio2Library& lib = xaudio2_library();
    if (lib.module == nullptr) return from_system_error(lib.error);
    if (lib.XAudio2CreateWithVersionInfo != nullptr) {
        return lib.XAudio2CreateWithVersionInfo(engine, 0, XAUDIO2_DEFAULT_PROCESSOR,
                                                kXAudio2OsVersion);
    }
    if (lib.XAudio2Create != nullptr)
        return lib.XAudio2Create(engine, 0, XAUDIO2_DEFAULT_PROCESSOR);
    return from_system_error(lib.error);
}

namespace {

std::string hex8(HRESULT value) {
    return tovik::hex8(static_cast<std::uint32_t>(value));
}

void check(HRESULT hr, const char* step) {
    if (FAILED(hr)) {
        throw std::runtime_error(std::string("Audio device: ") + step + " failed (HRESULT " +
                                 hex8(hr) + ")");
    }
}

// Core Audio's notification client: a change of the default console output
// is a loss; any device appearing or becoming active is worth a retry.
class DefaultDeviceWatch final : public IMMNotificationClient {
public:
    explicit DefaultDeviceWatch(EngineSink& sink) : sink_(sink) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IMMNotificationClient)) {
            *out = static_cast<IMMNotificationClient*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD state) override {
        if (state == DEVICE_STATE_ACTIVE) sink_.device_event();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override {
        sink_.device_event();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override {
        if (flow == eRender && role == eConsole) {
            sink_.record_loss(kLossDefaultChanged, 0);
            sink_.device_event();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override {
        return S_OK;
    }

private:
    ~DefaultDeviceWatch() = default;
    std::atomic<ULONG> references_{1};
    EngineSink& sink_;
};

class XAudio2Engine final : public OutputEngine,
                            public IXAudio2VoiceCallback,
                            public IXAudio2EngineCallback {
public:
    explicit XAudio2Engine(EngineSink& sink) : sink_(sink) {
        for (auto& buffer : buffers_) buffer.assign(kEngineBufferFrames * 2, 0);
        com_initialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    }

    ~XAudio2Engine() override {
        release();
        if (enumerator_ != nullptr) {
            if (watch_ != nullptr) enumerator_->UnregisterEndpointNotificationCallback(watch_);
            enumerator_->Release();
        }
        if (watch_ != nullptr) watch_->Release();
        if (com_initialized_) CoUninitialize();
    }

    void open(bool master_muted, bool silenced) override {
        // With no output device at all, XAudio2 is not asked for a mastering
        // voice: some implementations (Wine's) fault inside it instead of
        // failing, and then the game would end where it should play silent.
        require_output_device();
        check(load_xaudio2(&engine_), "XAudio2Create");
        check(engine_->RegisterForCallbacks(this), "IXAudio2::RegisterForCallbacks");
        registered_ = true;
        check(engine_->CreateMasteringVoice(&master_, XAUDIO2_DEFAULT_CHANNELS,
                                            XAUDIO2_DEFAULT_SAMPLERATE, 0, nullptr, nullptr,
                                            AudioCategory_GameEffects),
              "CreateMasteringVoice");
        if (master_muted) check(master_->SetVolume(0.0f), "IXAudio2MasteringVoice::SetVolume");

        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = kOutputRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = kOutputRate * 4;
        check(engine_->CreateSourceVoice(&source_, &format, 0, 2.0f, this, nullptr, nullptr),
              "CreateSourceVoice");
        if (silenced) check(source_->SetVolume(0.0f), "IXAudio2SourceVoice::SetVolume");

        last_error_.store(0);
        for (int i = 0; i < kEngineBuffers; ++i) feed(i);
        check(last_error_.load(), "SubmitSourceBuffer");
        check(source_->Start(0), "IXAudio2SourceVoice::Start");
    }

    void release() override {
        releasing_.store(true);
        if (source_ != nullptr) {
            source_->Stop(0);
            source_->DestroyVoice();  // returns once no callback of it runs
            source_ = nullptr;
        }
        if (master_ != nullptr) {
            master_->DestroyVoice();
            master_ = nullptr;
        }
        if (engine_ != nullptr) {
            if (registered_) engine_->UnregisterForCallbacks(this);
            engine_->StopEngine();
            engine_->Release();
            engine_ = nullptr;
        }
        registered_ = false;
        releasing_.store(false);
    }

    void set_silenced(bool silenced) override {
        if (source_ != nullptr) source_->SetVolume(silenced ? 0.0f : 1.0f);
    }

    void start_device_watch() override {
        if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                    __uuidof(IMMDeviceEnumerator),
                                    reinterpret_cast<void**>(&enumerator_)))) {
            enumerator_ = nullptr;
            return;  // no watch: losses are still seen by the engine and the watchdog
        }
        watch_ = new DefaultDeviceWatch(sink_);
        if (FAILED(enumerator_->RegisterEndpointNotificationCallback(watch_))) {
            watch_->Release();
            watch_ = nullptr;
        }
    }

    std::string name() const override { return "XAudio2"; }

    static void require_output_device() {
        IMMDeviceEnumerator* enumerator = nullptr;
        if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                    __uuidof(IMMDeviceEnumerator),
                                    reinterpret_cast<void**>(&enumerator))))
            return;  // no Core Audio to ask: XAudio2 reports for itself
        IMMDevice* device = nullptr;
        const HRESULT hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
        if (device != nullptr) device->Release();
        enumerator->Release();
        if (FAILED(hr) || device == nullptr)
            throw std::runtime_error("Audio device: no sound output device is present (HRESULT " +
                                     hex8(hr) + ")");
    }

    // IXAudio2VoiceCallback
    void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32) override {}
    void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() override {}
    void STDMETHODCALLTYPE OnStreamEnd() override {}
    void STDMETHODCALLTYPE OnBufferStart(void*) override {}
    void STDMETHODCALLTYPE OnBufferEnd(void* context) override {
        if (releasing_.load()) return;  // teardown: do not resubmit
        feed(static_cast<int>(reinterpret_cast<std::uintptr_t>(context)));
    }
    void STDMETHODCALLTYPE OnLoopEnd(void*) override {}
    void STDMETHODCALLTYPE OnVoiceError(void*, HRESULT error) override {
        last_error_.store(error);
        sink_.record_loss(kLossVoiceError, error);
    }

    // IXAudio2EngineCallback
    void STDMETHODCALLTYPE OnProcessingPassStart() override {}
    void STDMETHODCALLTYPE OnProcessingPassEnd() override {}
    void STDMETHODCALLTYPE OnCriticalError(HRESULT error) override {
        sink_.record_loss(kLossCriticalError, error);
    }

private:
    // Refills buffer `index` from the ring and hands it to the source voice.
    void feed(int index) {
        if (index < 0 || index >= kEngineBuffers) return;
        std::vector<std::int16_t>& buffer = buffers_[static_cast<std::size_t>(index)];
        sink_.refill(buffer.data(), kEngineBufferFrames);
        XAUDIO2_BUFFER submit{};
        submit.AudioBytes = static_cast<UINT32>(buffer.size() * sizeof(std::int16_t));
        submit.pAudioData = reinterpret_cast<const BYTE*>(buffer.data());
        submit.pContext = reinterpret_cast<void*>(static_cast<std::uintptr_t>(index));
        const HRESULT hr = source_->SubmitSourceBuffer(&submit, nullptr);
        if (FAILED(hr)) {
            last_error_.store(hr);
            sink_.record_loss(kLossVoiceError, hr);
        }
    }

    EngineSink& sink_;
    bool com_initialized_ = false;
    IXAudio2* engine_ = nullptr;
    IXAudio2MasteringVoice* master_ = nullptr;
    IXAudio2SourceVoice* source_ = nullptr;
    bool registered_ = false;
    IMMDeviceEnumerator* enumerator_ = nullptr;
    DefaultDeviceWatch* watch_ = nullptr;
    std::array<std::vector<std::int16_t>, kEngineBuffers> buffers_;
    std::atomic<bool> releasing_{false};
    std::atomic<HRESULT> last_error_{0};
};

}  // namespace

std::unique_ptr<OutputEngine> make_xaudio2_engine(EngineSink& sink) {
    return std::make_unique<XAudio2Engine>(sink);
}

}  // namespace tovik::audio
