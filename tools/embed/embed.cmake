# velquor_embed(OUTPUT_NAME name NAMESPACE ns FILES file... [BASE_DIR dir] [BROTLI])
#
# Generates ${PROJECT_BINARY_DIR}/generated/embedded/<name>.{h,cpp}: one std::string_view per file
# in namespace <ns> (named after the file's path relative to BASE_DIR, default the calling
# folder, with every character outside [A-Za-z0-9] turned into '_') plus the table `files`.
# BROTLI stores every file Brotli-compressed (quality 11). Include it as "embedded/<name>.h";
# the generated source is returned in <name>_EMBED_SOURCES for the library that owns it.
set(VELQUOR_EMBED_EXECUTABLE "" CACHE FILEPATH
  "A host-built velquor_embed to use instead of building one (for cross-compiling)")

function(velquor_embed)
  cmake_parse_arguments(ARG "BROTLI" "OUTPUT_NAME;NAMESPACE;BASE_DIR" "FILES" ${ARGN})
  if(NOT ARG_OUTPUT_NAME OR NOT ARG_NAMESPACE OR NOT ARG_FILES)
    message(FATAL_ERROR "velquor_embed needs OUTPUT_NAME, NAMESPACE and FILES")
  endif()
  if(NOT ARG_BASE_DIR)
    set(ARG_BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_filename_component(ARG_BASE_DIR ${ARG_BASE_DIR} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(inputs)
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(absolute ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND inputs ${absolute})
  endforeach()
  set(dir ${PROJECT_BINARY_DIR}/generated/embedded)
  set(header ${dir}/${ARG_OUTPUT_NAME}.h)
  set(source ${dir}/${ARG_OUTPUT_NAME}.cpp)
  set(flags)
  if(ARG_BROTLI)
    set(flags --brotli)
  endif()
  if(VELQUOR_EMBED_EXECUTABLE)
    set(tool ${VELQUOR_EMBED_EXECUTABLE})
  else()
    set(tool velquor_embed)
  endif()
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${tool} --namespace ${ARG_NAMESPACE} --header ${header} --source ${source}
            --include embedded/${ARG_OUTPUT_NAME}.h --base ${ARG_BASE_DIR} ${flags} ${inputs}
    DEPENDS ${inputs} ${tool}
    COMMENT "Embedding ${ARG_OUTPUT_NAME}"
    VERBATIM)
  set(${ARG_OUTPUT_NAME}_EMBED_SOURCES ${source} ${header} PARENT_SCOPE)
endfunction()
