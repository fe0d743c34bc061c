# One static library per subsystem folder: every .cpp of the folder belongs to it, so adding a
# file needs no edit here.
set(VELQUOR_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

function(velquor_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(TRANSFORM ARG_EXCLUDE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(REMOVE_ITEM sources ${ARG_EXCLUDE})
  add_library(${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${VELQUOR_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# One GoogleTest program per test folder; each case is its own CTest entry.
# CROSS_SOURCES: the only sources a cross build takes, where the others need the build machine's
# own servers or shell.
function(velquor_test name)
  cmake_parse_arguments(ARG "SERIAL" "LABEL;TIMEOUT" "DEPS;CROSS_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(CMAKE_CROSSCOMPILING AND ARG_CROSS_SOURCES)
    list(TRANSFORM ARG_CROSS_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${VELQUOR_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VELQUOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELQUOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Cross-built, the cases are listed by the emulator (Wine) when CTest starts, in the
    # environment the Windows test script gives it, not while building: a Wine start with its
    # server running costs about 80 ms, so a program per case is affordable.
    # The cases of a program with windows share one display, where only one window has the
    # keyboard: they run one at a time.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")  # under Wine
    set(lock "")
    if(ARG_LABEL STREQUAL "gui")
      set(lock RESOURCE_LOCK windows_display)
    endif()
    # SERIAL: cases that change what every program of the Wine prefix sees (the current user's
    # settings) run while nothing else does.
    if(ARG_SERIAL)
      list(APPEND lock RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ${lock})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt (tests, benchmarks, tools).
function(velquor_add_subfolders)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# Test and bench programs live apart from the program: on Linux they run the update transport
# (velquor-fetch) this build made, named in code (tests/support/built_fetcher.cpp).
function(velquor_use_built_fetcher target)
  if(NOT WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/built_fetcher.cpp)
    target_compile_definitions(${target} PRIVATE VELQUOR_FETCH_PROGRAM="$<TARGET_FILE:velquor-fetch>")
    add_dependencies(${target} velquor-fetch)
  endif()
endfunction()
