# Writes the dashboard page into a C++ source as a byte array, so the service needs no files
# beside its executable. Usage: cmake -DINPUT=page.html -DOUTPUT=page.cpp -P embed_page.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${INPUT}; do not edit.
#include \"dashboard_page.h\"

namespace velquor::devservice {
namespace {
const unsigned char page_bytes[${size} + 1] = {
${bytes}0x00};
}  // namespace

std::string_view dashboard_page() {
  return {reinterpret_cast<const char*>(page_bytes), ${size}};
}

}  // namespace velquor::devservice
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
