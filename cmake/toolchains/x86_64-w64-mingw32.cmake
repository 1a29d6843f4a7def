# Windows x86-64 cross build with Debian's MinGW-w64 (posix thread model, so
# std::thread and std::mutex work). The executables are linked statically (see
# TovikTargets.cmake) and the tests run under Wine (see TovikTesting.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVIK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVIK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TOVIK_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TOVIK_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# Look for libraries and headers only in the MinGW sysroot, never in the host's
# /usr; programs (code generators, tools) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TOVIK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# MinGW ships no Vulkan headers; the cross build uses the host's Khronos
# headers (libvulkan-dev) through the tovik_vulkan_headers target.
set(TOVIK_VULKAN_HEADERS_DIR /usr/include CACHE PATH "Folder holding the Khronos vulkan/ and vk_video/ header folders")
