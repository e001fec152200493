# Settings shared by every Windows target: Unicode Win32, static runtime, hardened image,
# the same bytes from the same sources.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run ${CMAKE_BINARY_DIR})

# Windows 7 SP1 is the oldest Windows the program supports.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# No DLL beyond the system's: the C and C++ runtimes and winpthreads are linked in.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--dynamicbase -Wl,--nxcompat)
# What differs between the two builds, decided here once: the package's platform name, the
# processor that the manifest names, and the image's address-space flag.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(NOTICE_PLATFORM win64)
  set(NOTICE_MANIFEST_ARCH amd64)
  add_link_options(-Wl,--high-entropy-va)
else()
  set(NOTICE_PLATFORM win32)
  set(NOTICE_MANIFEST_ARCH x86)
  # A 32-bit program on 64-bit Windows may use the whole 4 GiB.
  add_link_options(-Wl,--large-address-aware)
endif()
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)

# Reproducible images: no link time stamp, no build folder in any string, and no
# __DATE__ or __TIME__ (an error in the product code, whose warnings are errors).
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(-Wdate-time)
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
