// WebView2.h includes the Windows SDK's "EventToken.h"; mingw-w64 ships the same header in lower
// case, which matters on a case-sensitive build machine.
#include <eventtoken.h>
