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
set(VELQUOR_UPDATER_PUBKEY "" CACHE STRING "base64 of the minisign public key file that signs updates")
set(VELQUOR_UPDATE_PERIOD_SECONDS "21600" CACHE STRING "Wait between two automatic update checks")
set(VELQUOR_EXTRA_CA_FILE "" CACHE FILEPATH
  "PEM certificate authority trusted in addition to the system's (dev builds only)")

if(VELQUOR_RELEASE)
  if(NOT VELQUOR_SERVICE_ORIGIN MATCHES "^https://" OR VELQUOR_UPDATER_PUBKEY STREQUAL "")
    message(FATAL_ERROR "The release preset needs VELQUOR_SERVICE_ORIGIN (an https origin) and "
                        "VELQUOR_UPDATER_PUBKEY (base64 of the minisign public key file).")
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

configure_file(${PROJECT_SOURCE_DIR}/src/context/build_settings.h.in
               ${PROJECT_BINARY_DIR}/generated/context/build_settings.h @ONLY)
