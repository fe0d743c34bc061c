# The WebView2 SDK's headers (WebView2.h). Either an unpacked Microsoft.Web.WebView2 package named
# by VELQUOR_WEBVIEW2_SDK_DIR, or the pinned package that scripts/webview2-sdk restores through the
# machine's NuGet source. The headers are compiled in; the package's x64 WebView2Loader.dll, checked
# against its pinned SHA-256 (in scripts/webview2-sdk), is laid beside the program, which loads it
# at run time when it is there.
set(VELQUOR_WEBVIEW2_SDK_DIR "" CACHE PATH
  "An unpacked Microsoft.Web.WebView2 package (empty: restored by scripts/webview2-sdk)")
if(VELQUOR_WEBVIEW2_SDK_DIR STREQUAL "")
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/webview2-sdk
    OUTPUT_VARIABLE sdk_output ERROR_VARIABLE sdk_error RESULT_VARIABLE sdk_result)
  if(NOT sdk_result EQUAL 0)
    message(FATAL_ERROR "The Windows program needs the WebView2 SDK and it could not be had:\n"
                        "${sdk_error}\nGive an unpacked package with -DVELQUOR_WEBVIEW2_SDK_DIR=...")
  endif()
  string(STRIP "${sdk_output}" sdk_output)
  set(VELQUOR_WEBVIEW2_SDK_DIR "${sdk_output}" CACHE PATH "" FORCE)
endif()
find_path(VELQUOR_WEBVIEW2_INCLUDE_DIR WebView2.h
  PATHS "${VELQUOR_WEBVIEW2_SDK_DIR}/build/native/include" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELQUOR_WEBVIEW2_INCLUDE_DIR)
  message(FATAL_ERROR "No build/native/include/WebView2.h in ${VELQUOR_WEBVIEW2_SDK_DIR}")
endif()
add_library(velquor_webview2_sdk INTERFACE IMPORTED GLOBAL)
target_include_directories(velquor_webview2_sdk SYSTEM INTERFACE "${VELQUOR_WEBVIEW2_INCLUDE_DIR}")
# The SDK's version as the runtime compares it ("131.0.2903.40"): written in the options header,
# which itself needs WRL and so is read here rather than included.
file(STRINGS "${VELQUOR_WEBVIEW2_INCLUDE_DIR}/WebView2EnvironmentOptions.h" target_version_line
  REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
string(REGEX MATCH "L\"[0-9.]+\"" target_version "${target_version_line}")
if(target_version STREQUAL "")
  message(FATAL_ERROR "No CORE_WEBVIEW_TARGET_PRODUCT_VERSION in the WebView2 SDK")
endif()
target_compile_definitions(velquor_webview2_sdk INTERFACE
  "VELQUOR_WEBVIEW2_TARGET_VERSION=${target_version}")

# Microsoft's loader, beside velquor.exe: only a file whose SHA-256 is the pinned one is copied.
set(VELQUOR_WEBVIEW2_LOADER "${VELQUOR_WEBVIEW2_SDK_DIR}/runtimes/win-x64/native/WebView2Loader.dll")
file(STRINGS "${PROJECT_SOURCE_DIR}/scripts/webview2-sdk" loader_pin_line REGEX "^loader_sha256=")
string(REGEX REPLACE "^loader_sha256=" "" VELQUOR_WEBVIEW2_LOADER_SHA256 "${loader_pin_line}")
if(NOT EXISTS "${VELQUOR_WEBVIEW2_LOADER}")
  message(FATAL_ERROR "No runtimes/win-x64/native/WebView2Loader.dll in ${VELQUOR_WEBVIEW2_SDK_DIR}")
endif()
file(SHA256 "${VELQUOR_WEBVIEW2_LOADER}" loader_sha256)
if(NOT loader_sha256 STREQUAL VELQUOR_WEBVIEW2_LOADER_SHA256)
  message(FATAL_ERROR "${VELQUOR_WEBVIEW2_LOADER} does not match its pinned SHA-256 ${VELQUOR_WEBVIEW2_LOADER_SHA256}")
endif()
