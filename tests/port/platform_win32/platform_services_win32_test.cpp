// The Windows services the port layer is built on, exercised directly so that
// a broken cross build, a missing import library or a Wine without audio or
// display shows up here rather than deep inside a later back end.
#include <windows.h>

#include <bcrypt.h>
#include <d3d11.h>
#include <dbghelp.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <wrl/client.h>
#include <xaudio2.h>

#define VK_NO_PROTOTYPES
#define VK_USE_PLATFORM_WIN32_KHR
#include <vulkan/vulkan.h>

#include <gtest/gtest.h>

#include "sha256.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// Writes two lower-case digits a byte, high half first, so 0x0a becomes "0a". The published
// digests are compared as text in this same form.
std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// HRESULT is signed, so the cast keeps a failure readable: E_FAIL prints as 0x80004005. Ten
// characters and the terminator fit the buffer of 16.
std::string hresult_text(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08lx", static_cast<unsigned long>(hr));
  return buffer;
}

// A library loaded at run time, as the port loads XAudio2 and DbgHelp: the
// program must start on a system that lacks them and say which one is missing.
class RuntimeLibrary {
 public:
  // Throws when loading fails. The destructor does not run for an object whose constructor threw,
  // so it frees a module that did load.
  explicit RuntimeLibrary(const wchar_t* file, std::string name) : name_(std::move(name)) {
    module_ = LoadLibraryW(file);
    if (module_ == nullptr) {
      throw std::runtime_error("The library " + name_ + " could not be loaded.");
    }
  }
  // A copy would free the same module a second time.
  RuntimeLibrary(const RuntimeLibrary&) = delete;
  RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;
  ~RuntimeLibrary() { FreeLibrary(module_); }

  // The caller names the full function type, calling convention included, as nothing here can
  // check it. The pointer is good only while this object keeps the module loaded.
  template <class Function>
  Function symbol(const char* symbol_name) const {
    FARPROC address = GetProcAddress(module_, symbol_name);
    if (address == nullptr) {
      throw std::runtime_error("The library " + name_ + " has no entry point " + symbol_name + ".");
    }
    // The step through void* keeps compilers such as GCC from warning about a cast between unlike
    // function types.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  }

 private:
  std::string name_;
  HMODULE module_ = nullptr;
};

// --- Minidump ---------------------------------------------------------------

// Under Wine this takes seconds: its DbgHelp reads the debug information of
// every module in the process, host libraries included, before it writes.

std::wstring temp_file_path(const wchar_t* prefix) {
  // GetTempPathW returns the length without the terminator, or the size it needs if the buffer is
  // too small, hence the check for more than MAX_PATH below.
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    throw std::runtime_error("The temporary folder could not be found.");
  }
  wchar_t path[MAX_PATH + 1];
  // With 0 as the number, Windows picks a free name and creates an empty file under it, so the
  // caller has a file to delete even if it writes nothing.
  if (GetTempFileNameW(folder, prefix, 0, path) == 0) {
    throw std::runtime_error("A temporary file could not be made.");
  }
  return path;
}

// Collects every result first, then closes and deletes the file, and only then checks them, so
// that a failed dump does not leave its file behind.
TEST(PlatformMinidump, WriteDumpOfOwnProcessMakesMinidumpFile) {
  RuntimeLibrary dbghelp(L"dbghelp.dll", "dbghelp.dll");
  using WriteFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                      PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
  const auto write_dump = dbghelp.symbol<WriteFunction>("MiniDumpWriteDump");

  const std::wstring path = temp_file_path(L"tvk");
  // CREATE_ALWAYS replaces the empty file that temp_file_path left. Sharing is 0, so the stream
  // below can open the file only after CloseHandle.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "CreateFileW failed with error " << GetLastError();
  const BOOL written =
      write_dump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, nullptr, nullptr, nullptr);
  // Kept at once, because the calls that follow may change the last error before the message is
  // built.
  const DWORD write_error = GetLastError();
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  CloseHandle(file);

  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  // Four zero bytes to start with: if the read fails, the comparison below fails instead of
  // reading past the end.
  std::vector<char> head(4);
  in.read(head.data(), 4);
  // Windows would refuse to delete the file while this stream still held it open.
  in.close();
  DeleteFileW(path.c_str());

  ASSERT_TRUE(written) << "MiniDumpWriteDump failed with error " << write_error;
  // A dump holds at least the header and the stream directory.
  EXPECT_GT(size.QuadPart, static_cast<LONGLONG>(sizeof(MINIDUMP_HEADER)));
  // A minidump starts with its signature, which reads MDMP in file order.
  EXPECT_EQ(std::string(head.begin(), head.end()), "MDMP");
}

// --- Window and message loop ------------------------------------------------

struct WindowLog {
  bool created = false;
  bool app_message = false;
  WPARAM app_payload = 0;
  bool destroyed = false;
};

// Messages from WM_APP up to 0xBFFF are left to applications, so the system sends none of its own
// with this number.
constexpr UINT kSmokeMessage = WM_APP + 7;

// The test's WindowLog travels as the last argument of CreateWindowExW, is stored with the window
// at WM_NCCREATE and is looked up again for each message. Windows may send a message before
// WM_NCCREATE; the pointer is still null then, and the default branch does not use it.
LRESULT CALLBACK smoke_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE comes before WM_CREATE, so the log is in place when WM_CREATE writes to it. The
  // message then goes on to DefWindowProcW, since returning 0 for it would end the window's
  // creation.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* log = reinterpret_cast<WindowLog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_CREATE:
      log->created = true;
      return 0;
    case kSmokeMessage:
      log->app_message = true;
      log->app_payload = wparam;
      // DestroyWindow sends WM_DESTROY straight to this function, so the log is marked and the
      // quit message posted before the call returns.
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      log->destroyed = true;
      // The exit code comes back as the wParam of WM_QUIT, where the test looks for 42.
      PostQuitMessage(42);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// Follows one window from creation to its end: the posted message makes the window destroy itself,
// that posts WM_QUIT, and WM_QUIT ends the loop.
TEST(PlatformWindow, MessageLoopDeliversPostedMessageAndEndsOnQuit) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = smoke_window_proc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = L"TovikPlatformSmokeWindow";
  const ATOM atom = RegisterClassExW(&window_class);
  ASSERT_NE(atom, 0) << "RegisterClassExW failed with error " << GetLastError();

  // The window keeps a pointer to this log, so the log must outlive it.
  WindowLog log;
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"TovikBrenth smoke", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, nullptr, nullptr, instance, &log);
  ASSERT_NE(window, nullptr) << "CreateWindowExW failed with error " << GetLastError();
  // WM_CREATE is sent from inside CreateWindowExW, so the flag is set before any message loop
  // runs.
  EXPECT_TRUE(log.created);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);

  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_GT(client.right - client.left, 0);
  EXPECT_GT(client.bottom - client.top, 0);

  // Posted rather than sent, so the message has to pass through the queue and the loop below.
  ASSERT_TRUE(PostMessageW(window, kSmokeMessage, 0x5eed, 0));
  MSG message{};
  BOOL got = 0;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error. Both end the loop, and the check after it
  // tells them apart. The window filter is null because a handle to the destroyed window would
  // make the call fail.
  while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  EXPECT_EQ(got, 0) << "GetMessageW failed instead of returning WM_QUIT";
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 42u);
  EXPECT_TRUE(log.app_message);
  EXPECT_EQ(log.app_payload, 0x5eedu);
  EXPECT_TRUE(log.destroyed);
  EXPECT_FALSE(IsWindow(window));
  // A class can be unregistered only when no window of it is left, so this also shows that the
  // window is gone.
  EXPECT_TRUE(UnregisterClassW(window_class.lpszClassName, instance));
}

// --- Direct3D 11 ------------------------------------------------------------

TEST(PlatformDirect3D11, ClearedTargetReadsBackOnHardwareAndWarp) {
  struct Case {
    const char* name;
    D3D_DRIVER_TYPE driver;
  };
  // WARP is the software rasteriser of Direct3D, so the second case needs no graphics card.
  const Case cases[] = {{"hardware", D3D_DRIVER_TYPE_HARDWARE}, {"WARP", D3D_DRIVER_TYPE_WARP}};
  // Exactly representable in 8-bit UNORM: 51, 102, 153, 255.
  const float clear_color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  // Each is the clear value times 255, for example 0.4 * 255 = 102, in the R, G, B, A order of the
  // texture format.
  const std::array<std::uint8_t, 4> expected = {51, 102, 153, 255};
  constexpr UINT kSize = 8;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With 11_0 as the sole level asked for, a device able to do more still reports 11_0, and a
    // lesser one fails to be created.
    const D3D_FEATURE_LEVEL wanted[] = {D3D_FEATURE_LEVEL_11_0};
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    D3D_FEATURE_LEVEL level{};
    HRESULT hr = D3D11CreateDevice(nullptr, c.driver, nullptr, 0, wanted, 1, D3D11_SDK_VERSION, &device, &level,
                                   &context);
    ASSERT_TRUE(SUCCEEDED(hr)) << "D3D11CreateDevice failed with " << hresult_text(hr);
    EXPECT_EQ(level, D3D_FEATURE_LEVEL_11_0);

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = kSize;
    desc.Height = kSize;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    ComPtr<ID3D11Texture2D> target;
    hr = device->CreateTexture2D(&desc, nullptr, &target);
    ASSERT_TRUE(SUCCEEDED(hr)) << "CreateTexture2D (target) failed with " << hresult_text(hr);
    ComPtr<ID3D11RenderTargetView> view;
    hr = device->CreateRenderTargetView(target.Get(), nullptr, &view);
    ASSERT_TRUE(SUCCEEDED(hr)) << "CreateRenderTargetView failed with " << hresult_text(hr);

    // The processor cannot map the render target, so a staging texture takes a copy. Size and
    // format stay as they were because CopyResource needs them to match, and a staging texture may
    // have no bind flags.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    hr = device->CreateTexture2D(&desc, nullptr, &staging);
    ASSERT_TRUE(SUCCEEDED(hr)) << "CreateTexture2D (staging) failed with " << hresult_text(hr);

    context->ClearRenderTargetView(view.Get(), clear_color);
    context->CopyResource(staging.Get(), target.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Without the do-not-wait flag, Map blocks until the clear and the copy are done, so no flush
    // or query is needed.
    hr = context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped);
    ASSERT_TRUE(SUCCEEDED(hr)) << "Map failed with " << hresult_text(hr);
    // Counting gives one failure a driver instead of up to 8 * 8 * 4 = 256.
    int wrong = 0;
    for (UINT y = 0; y < kSize; ++y) {
      // A row holds 8 * 4 = 32 bytes of pixels, but the driver may pad it, so rows are found by
      // RowPitch.
      const auto* row = static_cast<const std::uint8_t*>(mapped.pData) + std::size_t{y} * mapped.RowPitch;
      for (UINT x = 0; x < kSize; ++x) {
        for (int channel = 0; channel < 4; ++channel) {
          if (row[x * 4 + channel] != expected[channel]) {
            ++wrong;
          }
        }
      }
    }
    context->Unmap(staging.Get(), 0);
    EXPECT_EQ(wrong, 0) << "channels that differ from the clear colour";
  }
}

// --- XAudio2 2.9 ------------------------------------------------------------

TEST(PlatformXAudio2, LoadedAtRunTimeOpensMasteringVoice) {
  // S_FALSE, for a thread that already has COM, counts as success too and also needs its
  // CoUninitialize.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ASSERT_TRUE(SUCCEEDED(com)) << "CoInitializeEx failed with " << hresult_text(com);
  {
    // Declared before the engine so that it is destroyed after it: releasing the engine runs code
    // inside this library. The block ends both before CoUninitialize.
    RuntimeLibrary library(L"xaudio2_9.dll", "xaudio2_9.dll");
    using CreateFunction = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);
    const auto create = library.symbol<CreateFunction>("XAudio2Create");

    ComPtr<IXAudio2> engine;
    HRESULT hr = create(&engine, 0, XAUDIO2_DEFAULT_PROCESSOR);
    ASSERT_TRUE(SUCCEEDED(hr)) << "XAudio2Create failed with " << hresult_text(hr);
    // A voice is not a COM object and has no Release, so it is a plain pointer ended by
    // DestroyVoice.
    IXAudio2MasteringVoice* master = nullptr;
    hr = engine->CreateMasteringVoice(&master, XAUDIO2_DEFAULT_CHANNELS, XAUDIO2_DEFAULT_SAMPLERATE, 0, nullptr,
                                      nullptr, AudioCategory_GameEffects);
    ASSERT_TRUE(SUCCEEDED(hr)) << "CreateMasteringVoice failed with " << hresult_text(hr);
    XAUDIO2_VOICE_DETAILS details{};
    master->GetVoiceDetails(&details);
    // The defaults leave channels and rate to XAudio2, so the test can hold them to the allowed
    // range but not to exact values.
    EXPECT_GT(details.InputChannels, 0u);
    EXPECT_GE(details.InputSampleRate, XAUDIO2_MIN_SAMPLE_RATE);
    EXPECT_LE(details.InputSampleRate, XAUDIO2_MAX_SAMPLE_RATE);
    EXPECT_TRUE(SUCCEEDED(engine->StartEngine()));
    engine->StopEngine();
    // The voice belongs to the engine and has to go while the engine still exists.
    master->DestroyVoice();
    engine.Reset();
  }
  CoUninitialize();
}

// The message must name what is missing, since it is all a user gets to see. FAIL records the
// error and leaves the test if nothing was thrown.
TEST(PlatformRuntimeLibrary, MissingLibraryAndEntryPointAreNamed) {
  try {
    RuntimeLibrary missing(L"tovik_no_such_library.dll", "tovik_no_such_library.dll");
    FAIL() << "loading a library that does not exist succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The library tovik_no_such_library.dll could not be loaded.");
  }
  // Every Windows process has kernel32 loaded, so this load works and only the lookup below can
  // fail.
  RuntimeLibrary kernel(L"kernel32.dll", "kernel32.dll");
  try {
    // Any function type will do, because the lookup throws before there is a pointer to cast.
    kernel.symbol<void (*)()>("TovikNoSuchEntryPoint");
    FAIL() << "resolving an entry point that does not exist succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The library kernel32.dll has no entry point TovikNoSuchEntryPoint.");
  }
}

// --- Vulkan loader -----------------------------------------------------------

TEST(PlatformVulkan, LoaderLoadedAtRunTimeMakesInstanceAndFindsDevice) {
  RuntimeLibrary library(L"vulkan-1.dll", "vulkan-1.dll");
  // The one entry point taken from the library itself; every other Vulkan function is asked for
  // through it.
  const auto get_instance_proc = library.symbol<PFN_vkGetInstanceProcAddr>("vkGetInstanceProcAddr");
  // A null instance is right for the few functions that work before an instance exists. A Vulkan
  // 1.0 loader has no vkEnumerateInstanceVersion and gives null.
  const auto enumerate_version = reinterpret_cast<PFN_vkEnumerateInstanceVersion>(
      get_instance_proc(nullptr, "vkEnumerateInstanceVersion"));
  ASSERT_NE(enumerate_version, nullptr);
  std::uint32_t version = 0;
  ASSERT_EQ(enumerate_version(&version), VK_SUCCESS);
  // The version is packed with the major number above the minor, so plain comparison orders
  // versions: 1.1 is (1 << 22) + (1 << 12) = 4198400.
  EXPECT_GE(version, VK_API_VERSION_1_1);

  const auto create_instance =
      reinterpret_cast<PFN_vkCreateInstance>(get_instance_proc(nullptr, "vkCreateInstance"));
  ASSERT_NE(create_instance, nullptr);
  // The Win32 surface extension builds on the general one, so both are listed. Creating the
  // instance fails if either is unsupported.
  const char* extensions[] = {VK_KHR_SURFACE_EXTENSION_NAME, VK_KHR_WIN32_SURFACE_EXTENSION_NAME};
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "TovikBrenth smoke";
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &app;
  info.enabledExtensionCount = 2;
  info.ppEnabledExtensionNames = extensions;
  VkInstance instance = VK_NULL_HANDLE;
  ASSERT_EQ(create_instance(&info, nullptr, &instance), VK_SUCCESS);
  // From here on the functions are asked for with the instance they will act on.
  const auto destroy_instance =
      reinterpret_cast<PFN_vkDestroyInstance>(get_instance_proc(instance, "vkDestroyInstance"));
  const auto create_surface =
      reinterpret_cast<PFN_vkCreateWin32SurfaceKHR>(get_instance_proc(instance, "vkCreateWin32SurfaceKHR"));
  // The entry point exists only with the surface extensions enabled. No surface is made here.
  EXPECT_NE(create_surface, nullptr);
  const auto enumerate_devices =
      reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(get_instance_proc(instance, "vkEnumeratePhysicalDevices"));
  ASSERT_NE(enumerate_devices, nullptr);
  std::uint32_t devices = 0;
  // With no array to fill, the call just counts the devices.
  EXPECT_EQ(enumerate_devices(instance, &devices, nullptr), VK_SUCCESS);
  EXPECT_GT(devices, 0u) << "no Vulkan device (a software one is enough)";
  destroy_instance(instance, nullptr);
}

// --- BCrypt SHA-256 ---------------------------------------------------------

// Hashes `data` with BCrypt, feeding it in pieces of at most `piece` bytes so
// that the incremental path is what the disc check will use on a large image.
std::vector<std::uint8_t> bcrypt_sha256(std::string_view data, std::size_t piece) {
  // A failed step makes the later ones skip, so every path after the provider has opened reaches
  // the same clean-up, and the error is thrown last. The piece size must be above zero, or the
  // loop would not move on.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (!BCRYPT_SUCCESS(status)) {
    throw std::runtime_error("BCryptOpenAlgorithmProvider failed.");
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  // SHA-256 gives 32 bytes, and BCryptFinishHash wants a buffer of exactly that size.
  std::vector<std::uint8_t> digest(32);
  // With no buffer given for the hash object, BCrypt allocates its own and frees it in
  // BCryptDestroyHash.
  status = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
  while (BCRYPT_SUCCESS(status) && !data.empty()) {
    // The last piece may be short: 100003 bytes in pieces of 61 are 1639 full ones and one of 24.
    // Empty data skips the loop and gives the digest of nothing.
    const std::size_t n = data.size() < piece ? data.size() : piece;
    // BCrypt takes a non-const pointer but only reads the data.
    status = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), static_cast<ULONG>(n), 0);
    data.remove_prefix(n);
  }
  if (BCRYPT_SUCCESS(status)) {
    status = BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  }
  // The handle is still null if creating the hash failed. It goes before the provider it came
  // from.
  if (hash != nullptr) {
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!BCRYPT_SUCCESS(status)) {
    throw std::runtime_error("BCrypt SHA-256 hashing failed.");
  }
  return digest;
}

// Our own SHA-256, fed the same pieces, with every engine this processor runs.
std::vector<std::pair<std::string, std::string>> own_sha256(std::string_view data, std::size_t piece) {
  std::vector<std::pair<std::string, std::string>> digests;
  for (const auto& [engine, name] : {std::pair{tovik::Sha256Engine::portable, "portable"},
                                     std::pair{tovik::Sha256Engine::x86_sha, "x86 SHA"}}) {
    // A processor without the SHA instructions gives a shorter list, and the test compares what
    // there is.
    if (!tovik::sha256_engine_available(engine)) {
      continue;
    }
    tovik::Sha256 hash(engine);
    for (std::string_view rest = data; !rest.empty();) {
      const std::size_t n = rest.size() < piece ? rest.size() : piece;
      hash.update({reinterpret_cast<const std::uint8_t*>(rest.data()), n});
      rest.remove_prefix(n);
    }
    digests.emplace_back(name, tovik::sha256_digest_hex(hash.finish()));
  }
  return digests;
}

// BCrypt is held to the published digests and our engines are held to BCrypt, so the bytes without
// a published digest are covered as well.
TEST(PlatformBCrypt, Sha256MatchesStandardVectorsAndOurOwn) {
  // Bytes without a published digest: every byte value, uneven length.
  std::string mixed(100003, '\0');
  std::uint32_t state = 12345;
  for (char& ch : mixed) {
    // The state wraps at 32 bits from a fixed seed, so the bytes are the same on every run. The
    // top byte is used because the low bits of such a generator repeat after short cycles.
    state = state * 1664525u + 1013904223u;
    ch = static_cast<char>(state >> 24);
  }
  struct Case {
    const char* name;
    std::string message;
    const char* digest;  // null where only BCrypt and ours are compared
  };
  // The 448-bit message is 56 bytes long. Padding adds at least a marker byte and 8 length bytes,
  // and 56 + 9 = 65 does not fit a 64-byte block, so a second block is needed.
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"448-bit", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"896-bit",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"one million a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"mixed bytes", mixed, nullptr},
  };
  // Size plus one feeds the message whole and keeps the piece above zero for the empty one. With
  // pieces of 61 the second fills a block with its first 3 bytes and leaves 58 waiting.
  for (const Case& c : cases) {
    // Whole, and in pieces that do not line up with the 64-byte block.
    for (const std::size_t piece : {c.message.size() + 1, std::size_t{61}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const std::string platform = hex_bytes(bcrypt_sha256(c.message, piece));
      if (c.digest != nullptr) {
        EXPECT_EQ(platform, c.digest);
      }
      for (const auto& [engine, digest] : own_sha256(c.message, piece)) {
        EXPECT_EQ(digest, platform) << "our " << engine << " engine";
      }
    }
  }
}

// --- Winsock UDP ------------------------------------------------------------

class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data{};
    // WSAStartup returns its error directly; WSAGetLastError cannot be relied on before it has
    // succeeded.
    result_ = WSAStartup(MAKEWORD(2, 2), &data);
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  ~WinsockSession() {
    // Only a successful WSAStartup may be matched by a WSACleanup.
    if (result_ == 0) {
      WSACleanup();
    }
  }
  int result() const { return result_; }

 private:
  int result_ = -1;
};

class UdpSocket {
 public:
  // Needs a running WinsockSession. A failure is not thrown but kept as INVALID_SOCKET, which the
  // test checks through get().
  UdpSocket() : socket_(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  ~UdpSocket() {
    if (socket_ != INVALID_SOCKET) {
      closesocket(socket_);
    }
  }
  SOCKET get() const { return socket_; }

  // Binds to an ephemeral port on loopback and returns the bound address.
  sockaddr_in bind_loopback() const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("A UDP socket could not be bound to loopback.");
    }
    int length = sizeof address;
    // Until this call the address still holds port 0; afterwards it holds the port the system
    // chose.
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("The bound UDP address could not be read.");
    }
    return address;
  }

  // Waits up to five seconds for one datagram; an empty result means none came.
  std::string receive(sockaddr_in& from) const {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval wait{5, 0};
    // Windows ignores the first argument. The result is 1 when the socket is readable, 0 after the
    // five seconds and -1 on an error, and the last two both give an empty text.
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) {
      return {};
    }
    char buffer[512];
    int from_length = sizeof from;
    // Winsock reports a datagram longer than the buffer as an error, so it too comes back empty,
    // not cut short.
    const int n = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
    // The text is built from the received length, so zero bytes inside it survive.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  SOCKET socket_;
};

TEST(PlatformWinsock, UdpDatagramsCrossLoopbackBothWays) {
  // Declared before the sockets so that it is destroyed after them: they must be closed before
  // WSACleanup.
  WinsockSession session;
  ASSERT_EQ(session.result(), 0) << "WSAStartup failed";
  UdpSocket a;
  UdpSocket b;
  ASSERT_NE(a.get(), INVALID_SOCKET);
  ASSERT_NE(b.get(), INVALID_SOCKET);
  const sockaddr_in a_address = a.bind_loopback();
  const sockaddr_in b_address = b.bind_loopback();
  ASSERT_NE(a_address.sin_port, 0);
  ASSERT_NE(a_address.sin_port, b_address.sin_port);

  // The length is given because a plain literal would end at its zero byte: 11 characters, then
  // 0x00 and 0xff, make 13.
  const std::string ping("tovik ping \x00\xff", 13);
  ASSERT_EQ(sendto(a.get(), ping.data(), static_cast<int>(ping.size()), 0,
                   reinterpret_cast<const sockaddr*>(&b_address), sizeof b_address),
            static_cast<int>(ping.size()));
  sockaddr_in from{};
  EXPECT_EQ(b.receive(from), ping);
  // Both ports are in network byte order, so they compare without conversion.
  EXPECT_EQ(from.sin_port, a_address.sin_port);
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

  const std::string pong = "tovik pong";
  // The answer goes to the address that came with the datagram, so the test also shows that a
  // receiver can reply knowing nothing else of the sender.
  ASSERT_EQ(sendto(b.get(), pong.data(), static_cast<int>(pong.size()), 0,
                   reinterpret_cast<const sockaddr*>(&from), sizeof from),
            static_cast<int>(pong.size()));
  sockaddr_in back{};
  EXPECT_EQ(a.receive(back), pong);
  EXPECT_EQ(back.sin_port, b_address.sin_port);
}

}  // namespace
