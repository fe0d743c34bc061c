/* The engine's side of a download for the scripted page. */
#ifndef VELQUOR_STANDIN_DOWNLOAD_H
#define VELQUOR_STANDIN_DOWNLOAD_H

#include "standin.h"

/* Raises DownloadStarting with the engine's proposed path; once the shell has decided (at once,
 * or when it completes the deferral it took) writes content to the path the shell set, or
 * nothing when it cancelled, and tells the operation's state-change handler. Logged as
 * download.handled, then download.cancelled or download.written with the path. */
void standin_raise_download(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventHandler* handler,
                            const char* proposed_path, const char* content);
/* The same, but the download is still under way once its content is written (logged as
 * download.running): it ends only when the shell cancels it (download.cancelled_by_shell). */
void standin_raise_running_download(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventHandler* handler,
                                    const char* proposed_path, const char* content);

#endif
