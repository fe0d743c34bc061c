#pragma once
// The WebView2 SDK's interfaces (WebView2.h of the Microsoft.Web.WebView2 package). Only this
// folder includes it.
#include <windows.h>
#include <objbase.h>

#include <WebView2.h>
