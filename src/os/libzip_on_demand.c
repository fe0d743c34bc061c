// libzip loaded at its first call instead of with the program: only an update package in a ZIP
// needs it, and it brings OpenSSL's libcrypto, the largest object start-up would otherwise map
// and relocate (about 2.5 ms before main). A libzip that cannot be loaded opens no archive, and
// its errors say why.
#include "os/on_demand.h"

// The library's declarations must not make the functions below visible outside the program.
#define ZIP_EXTERN ON_DEMAND
#include <zip.h>

static struct on_demand_library libzip = ON_DEMAND_LIBRARY("libzip.so.4");

#define FORWARD(type, failure, ...) ON_DEMAND_FORWARD(libzip, type, failure, __VA_ARGS__)
#define FORWARD_VOID(...) ON_DEMAND_FORWARD_VOID(libzip, __VA_ARGS__)

static const char* const unloaded = "libzip could not be loaded";

ON_DEMAND zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t size, int free_data,
                                                 zip_error_t* error) {
  FORWARD(zip_source_t*, 0, const void*, zip_uint64_t, int, zip_error_t*);
  return forward(data, size, free_data, error);
}

ON_DEMAND zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
  FORWARD(zip_t*, 0, zip_source_t*, int, zip_error_t*);
  return forward(source, flags, error);
}

ON_DEMAND void zip_source_free(zip_source_t* source) {
  FORWARD_VOID(zip_source_t*);
  forward(source);
}

ON_DEMAND void zip_discard(zip_t* archive) {
  FORWARD_VOID(zip_t*);
  forward(archive);
}

ON_DEMAND zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) {
  FORWARD(zip_int64_t, -1, zip_t*, zip_flags_t);
  return forward(archive, flags);
}

ON_DEMAND const char* zip_get_name(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
  FORWARD(const char*, 0, zip_t*, zip_uint64_t, zip_flags_t);
  return forward(archive, index, flags);
}

ON_DEMAND void zip_stat_init(zip_stat_t* stat) {
  FORWARD_VOID(zip_stat_t*);
  forward(stat);
}

ON_DEMAND int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat) {
  FORWARD(int, -1, zip_t*, zip_uint64_t, zip_flags_t, zip_stat_t*);
  return forward(archive, index, flags, stat);
}

ON_DEMAND int zip_file_get_external_attributes(zip_t* archive, zip_uint64_t index, zip_flags_t flags,
                                               zip_uint8_t* system, zip_uint32_t* attributes) {
  FORWARD(int, -1, zip_t*, zip_uint64_t, zip_flags_t, zip_uint8_t*, zip_uint32_t*);
  return forward(archive, index, flags, system, attributes);
}

ON_DEMAND zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
  FORWARD(zip_file_t*, 0, zip_t*, zip_uint64_t, zip_flags_t);
  return forward(archive, index, flags);
}

ON_DEMAND zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t size) {
  FORWARD(zip_int64_t, -1, zip_file_t*, void*, zip_uint64_t);
  return forward(file, buffer, size);
}

ON_DEMAND int zip_fclose(zip_file_t* file) {
  FORWARD(int, -1, zip_file_t*);
  return forward(file);
}

ON_DEMAND zip_error_t* zip_get_error(zip_t* archive) {
  FORWARD(zip_error_t*, 0, zip_t*);
  return forward(archive);
}

ON_DEMAND void zip_error_init(zip_error_t* error) {
  FORWARD_VOID(zip_error_t*);
  forward(error);
}

ON_DEMAND void zip_error_fini(zip_error_t* error) {
  FORWARD_VOID(zip_error_t*);
  forward(error);
}

ON_DEMAND const char* zip_error_strerror(zip_error_t* error) {
  FORWARD(const char*, unloaded, zip_error_t*);
  return forward(error);
}

ON_DEMAND const char* zip_file_strerror(zip_file_t* file) {
  FORWARD(const char*, unloaded, zip_file_t*);
  return forward(file);
}
