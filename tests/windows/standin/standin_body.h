/* What a page sends in bulk, as the engine hands it to the shell. */
#ifndef VELQUOR_STANDIN_BODY_H
#define VELQUOR_STANDIN_BODY_H

#include "standin.h"

/* The body of request id as the engine gives it: a stream that any thread may read (it is
 * agile), NULL for an empty body. field is the text itself, "@file:<path>" (read from the file
 * as the shell asks) or "@bytes:<count>:<char>" (made as it is read), so that a huge body is
 * never held whole here either; "@pending:" before either makes every other read say "not yet"
 * (E_PENDING), as an asynchronous stream does. When the shell lets go of it, body_read.<id> records how many
 * bytes it took. */
IStream* standin_body_stream(const char* id, const char* field);

/* The text of a message or other script field: field itself, or the whole of the file named by
 * "@file:<path>" (the engine holds a posted message whole). free() it. */
char* standin_field_text(const char* field);

#endif
