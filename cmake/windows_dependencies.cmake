# The Windows edition's libraries: static builds in a sysroot made by scripts/windows-deps from
# Debian's source packages (cached by version outside the checkout), zlib from Debian's
# libz-mingw-w64-dev, and the header-only libraries copied from Debian's packages. The targets
# carry the names the Linux build gets from find_package/pkg-config, so the folders' CMakeLists
# stay the same on both systems.
set(VELQUOR_WINDOWS_SYSROOT "" CACHE PATH
  "Sysroot with the Windows libraries (empty: made or found by scripts/windows-deps)")
if(VELQUOR_WINDOWS_SYSROOT STREQUAL "")
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-deps
    OUTPUT_VARIABLE sysroot_output RESULT_VARIABLE sysroot_result)
  if(NOT sysroot_result EQUAL 0)
    message(FATAL_ERROR "scripts/windows-deps could not make the Windows libraries")
  endif()
  string(STRIP "${sysroot_output}" sysroot_output)
  string(REGEX REPLACE ".*\n" "" sysroot_output "${sysroot_output}")
  set(VELQUOR_WINDOWS_SYSROOT "${sysroot_output}" CACHE PATH "" FORCE)
endif()
set(sysroot "${VELQUOR_WINDOWS_SYSROOT}")
if(NOT EXISTS "${sysroot}/.complete")
  message(FATAL_ERROR "Not a complete Windows sysroot: ${sysroot}")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${sysroot}")

# Threads come with the posix-thread compiler; every program links its runtime statically so that
# the .exe needs only the DLLs Windows ships.
set(VELQUOR_WITH_GTK OFF CACHE BOOL "" FORCE)
find_package(Threads REQUIRED)
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)

function(velquor_sysroot_target name)
  cmake_parse_arguments(ARG "" "" "LIBS;SYSTEM_LIBS;DEFINES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(paths)
  foreach(lib IN LISTS ARG_LIBS)
    set(path "${sysroot}/lib/lib${lib}.a")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "The Windows sysroot lacks ${path}")
    endif()
    list(APPEND paths "${path}")
  endforeach()
  target_include_directories(${name} SYSTEM INTERFACE "${sysroot}/include")
  target_link_libraries(${name} INTERFACE ${paths} ${ARG_SYSTEM_LIBS})
  target_compile_definitions(${name} INTERFACE ${ARG_DEFINES})
endfunction()

velquor_sysroot_target(nlohmann_json::nlohmann_json)
velquor_sysroot_target(tl::expected)
velquor_sysroot_target(fmt::fmt-header-only DEFINES FMT_HEADER_ONLY)
velquor_sysroot_target(PkgConfig::SODIUM LIBS sodium SYSTEM_LIBS advapi32 DEFINES SODIUM_STATIC)
velquor_sysroot_target(PkgConfig::IDN2 LIBS idn2 DEFINES IDN2_STATIC)
velquor_sysroot_target(PkgConfig::BROTLI LIBS brotlienc-static brotlidec-static brotlicommon-static)
velquor_sysroot_target(PkgConfig::LIBZIP LIBS zip SYSTEM_LIBS z bcrypt)
velquor_sysroot_target(CURL::libcurl LIBS curl SYSTEM_LIBS z ws2_32 crypt32 secur32 bcrypt advapi32
                       DEFINES CURL_STATICLIB)
set(ASIO_INCLUDE_DIR "${sysroot}/include" CACHE PATH "" FORCE)

if(VELQUOR_BUILD_TESTS)
  velquor_sysroot_target(GTest::gtest LIBS gtest SYSTEM_LIBS Threads::Threads)
  velquor_sysroot_target(GTest::gmock LIBS gmock SYSTEM_LIBS GTest::gtest)
  velquor_sysroot_target(GTest::gtest_main LIBS gtest_main SYSTEM_LIBS GTest::gtest)
  include(GoogleTest)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/webview2_sdk.cmake)

# The executable's resources (icon group, version block, manifest) are compiled with windres.
enable_language(RC)
