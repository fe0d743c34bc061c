#pragma once
// The WebView2 handler interfaces the backend implements, as ComHandler instances.
#include "platform/win32/com_ref.h"
#include "platform/win32/webview2_sdk.h"

namespace velquor::platform::win32 {

using EnvironmentCreated = ComHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                      HRESULT, ICoreWebView2Environment*>;
using ControllerCreated = ComHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                     IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                     HRESULT, ICoreWebView2Controller*>;
using ScriptAdded = ComHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                               IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                               HRESULT, LPCWSTR>;
using ScriptExecuted = ComHandler<ICoreWebView2ExecuteScriptCompletedHandler,
                                  IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using WebResourceRequested = ComHandler<ICoreWebView2WebResourceRequestedEventHandler,
                                        IID_ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                        ICoreWebView2WebResourceRequestedEventArgs*>;
using WebMessageReceived = ComHandler<ICoreWebView2WebMessageReceivedEventHandler,
                                      IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                      ICoreWebView2WebMessageReceivedEventArgs*>;
using NavigationStarting = ComHandler<ICoreWebView2NavigationStartingEventHandler,
                                      IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                      ICoreWebView2NavigationStartingEventArgs*>;
using DownloadStarting = ComHandler<ICoreWebView2DownloadStartingEventHandler,
                                    IID_ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                    ICoreWebView2DownloadStartingEventArgs*>;
using ContentLoading = ComHandler<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler,
                                  ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>;
using NavigationCompleted = ComHandler<ICoreWebView2NavigationCompletedEventHandler,
                                       IID_ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                       ICoreWebView2NavigationCompletedEventArgs*>;
using NewWindowRequested = ComHandler<ICoreWebView2NewWindowRequestedEventHandler,
                                      IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                      ICoreWebView2NewWindowRequestedEventArgs*>;
using AcceleratorKeyPressed = ComHandler<ICoreWebView2AcceleratorKeyPressedEventHandler,
                                         IID_ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller*,
                                         ICoreWebView2AcceleratorKeyPressedEventArgs*>;

}  // namespace velquor::platform::win32
