/* Request bodies as streams and large script fields read from files. */
#include "standin_body.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Serves request bodies as COM streams and loads script text. standin_body_stream picks a source
   from the field's prefix; body_read then hands out a file's bytes, a copied string or one
   repeated character, and adds the amount to taken, which body_destroy logs when the stream goes.
   The struct is itself the IStream the caller holds, so base has to stay its first member.
   standin_field_text uses none of this and returns its text whole. */
typedef struct Body {
  StandinObject base;
  IUnknown* marshaler; /* the free-threaded marshaler: the stream is agile, as the engine's */
  char id[32];
  HANDLE file;         /* @file: */
  char* text;          /* plain text */
  char fill;           /* @bytes: */
  unsigned long long offset, size;
  unsigned long long taken;
  int pending;         /* @pending: every other read answers E_PENDING, as an asynchronous stream */
  int waited;
} Body;

static void body_destroy(StandinObject* object) {
  Body* body = (Body*)object;
  char key[64], count[32];
  snprintf(key, sizeof key, "body_read.%s", body->id);
  snprintf(count, sizeof count, "%llu", body->taken);
  standin_log_utf8(key, count);
  if (body->file != INVALID_HANDLE_VALUE) CloseHandle(body->file);
  free(body->text);
  if (body->marshaler) IUnknown_Release(body->marshaler);
}

static HRESULT STDMETHODCALLTYPE body_query(IUnknown* self, REFIID riid, void** out) {
  Body* body = (Body*)self;
  if (out == NULL) return E_POINTER;
  if (IsEqualIID(riid, &IID_IUnknown) || IsEqualIID(riid, &IID_IStream) || IsEqualIID(riid, &IID_ISequentialStream) ||
      IsEqualIID(riid, &IID_IAgileObject)) {
    standin_add_ref(self);
    *out = self;
    return S_OK;
  }
  /* The marshaler was created with this object as its outer, so the IMarshal it hands back counts
     its references on the stream. */
  if (IsEqualIID(riid, &IID_IMarshal) && body->marshaler) return IUnknown_QueryInterface(body->marshaler, riid, out);
  *out = NULL;
  return E_NOINTERFACE;
}

static HRESULT STDMETHODCALLTYPE body_read(IStream* self, void* into, ULONG wanted, ULONG* got) {
  Body* body = (Body*)self;
  ULONG count = 0;
  /* waited flips with each call: the first read answers E_PENDING, the second delivers, the third
     answers E_PENDING again. A refused read consumes nothing. */
  if (body->pending && !body->waited) {
    body->waited = 1;
    if (got) *got = 0;
    return E_PENDING;
  }
  body->waited = 0;
  if (body->file != INVALID_HANDLE_VALUE) {
    if (!ReadFile(body->file, into, wanted, &count, NULL)) count = 0;
  } else {
    unsigned long long left = body->size - body->offset;
    /* The smaller value is chosen in 64 bits before narrowing, so a huge remainder is not cut.
       With size 10 and wanted 4, the reads give 4, 4, 2 and then 0; only the 0 turns into S_FALSE. */
    count = left < wanted ? (ULONG)left : wanted;
    if (body->text) {
      memcpy(into, body->text + body->offset, count);
    } else {
      memset(into, body->fill, count);
    }
    body->offset += count;
  }
  body->taken += count;
  if (got) *got = count;
  return count == 0 ? S_FALSE : S_OK;
}

IStream* standin_body_stream(const char* id, const char* field) {
  static void* table[sizeof(IStreamVtbl) / sizeof(void*)];
  static const IID* const iids[] = {&IID_IStream, NULL};
  static int filled = 0;
  if (field[0] == '\0') return NULL;
  if (!filled) {
    standin_vtable(table, sizeof table);
    table[0] = (void*)body_query;
    ((IStreamVtbl*)table)->Read = body_read;
    filled = 1;
  }
  Body* body = (Body*)standin_new(sizeof(Body), table, iids, body_destroy);
  snprintf(body->id, sizeof body->id, "%s", id);
  body->file = INVALID_HANDLE_VALUE;
  if (strncmp(field, "@pending:", 9) == 0) {
    body->pending = 1;
    field += 9;
  }
  if (strncmp(field, "@file:", 6) == 0) {
    wchar_t* path = standin_wide(field + 6);
    /* A path that cannot be opened leaves INVALID_HANDLE_VALUE with size 0, so the stream reads as
       empty. */
    body->file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    free(path);
  } else if (strncmp(field, "@bytes:", 7) == 0) {
    char* end = NULL;
    body->size = strtoull(field + 7, &end, 10);
    /* "@bytes:5:x" gives size 5 filled with x; "@bytes:5" has no second colon and is filled with
       spaces. */
    body->fill = (end && *end == ':') ? end[1] : ' ';
  } else {
    body->text = _strdup(field);
    body->size = strlen(field);
  }
  CoCreateFreeThreadedMarshaler((IUnknown*)body, &body->marshaler);
  return (IStream*)body;
}

char* standin_field_text(const char* field) {
  if (strncmp(field, "@file:", 6) != 0) return _strdup(field);
  wchar_t* path = standin_wide(field + 6);
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  free(path);
  LARGE_INTEGER size = {0};
  if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return _strdup("");
  }
  char* text = (char*)malloc((size_t)size.QuadPart + 1);
  DWORD got = 0;
  size_t at = 0;
  /* One ReadFile may return less than asked, so the loop goes on until the size is reached, a read
     fails or nothing more comes; at then marks where the terminator goes. */
  while (at < (size_t)size.QuadPart && ReadFile(file, text + at, (DWORD)((size_t)size.QuadPart - at), &got, NULL) && got) {
    at += got;
  }
  text[at] = '\0';
  CloseHandle(file);
  return text;
}
