// The handler objects the engine calls: what their function throws never reaches the engine.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/win32/webview2_handlers.h"

namespace velquor::platform::win32 {
namespace {

TEST(ComHandler, AnExceptionBecomesAFailureOfTheCall) {
  auto out_of_memory = ScriptExecuted::make([](HRESULT, LPCWSTR) -> HRESULT { throw std::bad_alloc(); });
  EXPECT_EQ(out_of_memory->Invoke(S_OK, L""), E_OUTOFMEMORY);
  auto failing = ScriptExecuted::make([](HRESULT, LPCWSTR) -> HRESULT { throw std::runtime_error("no"); });
  EXPECT_EQ(failing->Invoke(S_OK, L""), E_FAIL);
  auto answering = ScriptExecuted::make([](HRESULT result, LPCWSTR) { return result; });
  EXPECT_EQ(answering->Invoke(S_FALSE, L""), S_FALSE);
}

}  // namespace
}  // namespace velquor::platform::win32
