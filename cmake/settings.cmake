# Build settings baked into the generated context. The default build talks to the bundled local
# dev service (tools/devservice) so that the program runs out of the box; the release preset
# must be given the production values.
option(VELQUOR_RELEASE "Production build: every service value must be given" OFF)

set(VELQUOR_DEV_HOME "${PROJECT_BINARY_DIR}/devservice" CACHE PATH
  "Where the dev service keeps its generated certificate authority and signing keys")
set(VELQUOR_VERSION "${PROJECT_VERSION}" CACHE STRING
  "The program's version (Semantic Versioning); scripts/release sets the release's")
set(VELQUOR_SERVICE_ORIGIN "" CACHE STRING "Origin of the Velquor web service (https://host[:port])")
set(VELQUOR_APP_IDENTIFIER "com.velquor.desktop" CACHE STRING "Application identifier (data folder name)")
set(VELQUOR_UPDATER_PUBKEY "" CACHE STRING
  "base64 of the minisign public key file that signs updates (release builds: packaging/release-key.pub)")
set(VELQUOR_UPDATE_PERIOD_SECONDS "21600" CACHE STRING "Wait between two automatic update checks")
set(VELQUOR_UPDATE_MAX_PACKAGE_BYTES "536870912" CACHE STRING
  "Largest update package the updater accepts, in bytes (held in memory while it is verified)")
set(VELQUOR_EXTRA_CA_FILE "" CACHE FILEPATH
  "PEM certificate authority trusted in addition to the system's (dev builds only)")

if(VELQUOR_RELEASE)
  if(NOT VELQUOR_SERVICE_ORIGIN MATCHES "^https://")
    message(FATAL_ERROR "The release preset needs VELQUOR_SERVICE_ORIGIN (an https origin).")
  endif()
  # The product's update key, kept in the repository: scripts/release refuses to sign with any
  # other, so every release build carries this one and installed programs take every later release.
  set(product_key "${PROJECT_SOURCE_DIR}/packaging/release-key.pub")
  if(NOT EXISTS "${product_key}")
    message(FATAL_ERROR "A release build takes its update key from packaging/release-key.pub, which "
                        "does not exist yet: make the product's release key as the README's "
                        "\"Making a release\" says and commit its public half there.")
  endif()
  execute_process(COMMAND base64 -w0 "${product_key}"
    OUTPUT_VARIABLE VELQUOR_UPDATER_PUBKEY_EFFECTIVE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT VELQUOR_UPDATER_PUBKEY STREQUAL "" AND
     NOT VELQUOR_UPDATER_PUBKEY STREQUAL VELQUOR_UPDATER_PUBKEY_EFFECTIVE)
    message(FATAL_ERROR "VELQUOR_UPDATER_PUBKEY differs from packaging/release-key.pub: a release "
                        "build carries the product's update key only (leave VELQUOR_UPDATER_PUBKEY empty).")
  endif()
  if(NOT VELQUOR_EXTRA_CA_FILE STREQUAL "")
    message(FATAL_ERROR "A release build trusts only the system's certificate store: leave VELQUOR_EXTRA_CA_FILE empty.")
  endif()
else()
  if(VELQUOR_SERVICE_ORIGIN STREQUAL "")
    set(VELQUOR_SERVICE_ORIGIN "https://127.0.0.1:47321")
    if(VELQUOR_EXTRA_CA_FILE STREQUAL "")
      set(VELQUOR_EXTRA_CA_FILE "${VELQUOR_DEV_HOME}/ca.pem")
    endif()
  endif()
  if(VELQUOR_UPDATER_PUBKEY STREQUAL "")
    # The dev signing key pair is made on first use and never leaves the build tree.
    file(MAKE_DIRECTORY "${VELQUOR_DEV_HOME}")
    if(NOT EXISTS "${VELQUOR_DEV_HOME}/update.pub")
      find_program(MINISIGN minisign REQUIRED)
      execute_process(
        COMMAND ${MINISIGN} -G -W -f -p "${VELQUOR_DEV_HOME}/update.pub" -s "${VELQUOR_DEV_HOME}/update.key"
        OUTPUT_QUIET ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
    # base64 of the whole key file, the form the updater configuration carries
    execute_process(COMMAND base64 -w0 "${VELQUOR_DEV_HOME}/update.pub"
      OUTPUT_VARIABLE VELQUOR_UPDATER_PUBKEY_EFFECTIVE COMMAND_ERROR_IS_FATAL ANY)
  endif()
endif()
if(NOT DEFINED VELQUOR_UPDATER_PUBKEY_EFFECTIVE)
  set(VELQUOR_UPDATER_PUBKEY_EFFECTIVE "${VELQUOR_UPDATER_PUBKEY}")
endif()

if(NOT VELQUOR_SERVICE_ORIGIN MATCHES "^https://[^/?#]+$")
  message(FATAL_ERROR "VELQUOR_SERVICE_ORIGIN must be an https origin without a path: ${VELQUOR_SERVICE_ORIGIN}")
endif()
if(NOT VELQUOR_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+([-+][0-9A-Za-z.+-]*)?$")
  message(FATAL_ERROR "VELQUOR_VERSION must be a version such as 1.2.0: ${VELQUOR_VERSION}")
endif()
# The Windows version block holds four 16-bit numbers: major, minor, patch and 0.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" version_core "${VELQUOR_VERSION}")
foreach(part ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
  string(LENGTH "${part}" part_length)
  if(part_length GREATER 5 OR part GREATER 65535)
    message(FATAL_ERROR "VELQUOR_VERSION ${VELQUOR_VERSION}: major, minor and patch must be at most 65535")
  endif()
endforeach()
set(VELQUOR_VERSION_NUMBERS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
if(NOT VELQUOR_UPDATE_MAX_PACKAGE_BYTES MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VELQUOR_UPDATE_MAX_PACKAGE_BYTES must be a positive number of bytes")
endif()
if(NOT VELQUOR_UPDATE_PERIOD_SECONDS MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "VELQUOR_UPDATE_PERIOD_SECONDS must be a positive number of seconds")
endif()

# A cross-built Windows dev program runs under Wine, which shows the build machine's root as Z:.
set(VELQUOR_EXTRA_CA_PROGRAM_PATH "${VELQUOR_EXTRA_CA_FILE}")
if(WIN32 AND CMAKE_CROSSCOMPILING AND VELQUOR_EXTRA_CA_FILE MATCHES "^/")
  set(VELQUOR_EXTRA_CA_PROGRAM_PATH "Z:${VELQUOR_EXTRA_CA_FILE}")
endif()
# The system's authorities as one bundle file, which the extra authority joins; Windows keeps them
# in its certificate store, so a Windows dev build trusts the extra authority alone.
set(VELQUOR_SYSTEM_CA_BUNDLE "")
if(NOT VELQUOR_EXTRA_CA_FILE STREQUAL "" AND NOT WIN32)
  set(VELQUOR_SYSTEM_CA_BUNDLE "/etc/ssl/certs/ca-certificates.crt")
endif()

configure_file(${PROJECT_SOURCE_DIR}/resources/windows/version_block.h.in
               ${PROJECT_BINARY_DIR}/generated/resources/version_block.h @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/src/context/build_settings.h.in
               ${PROJECT_BINARY_DIR}/generated/context/build_settings.h @ONLY)
