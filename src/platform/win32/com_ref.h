#pragma once
// COM plumbing for the WebView2 seam: an owning interface pointer and callback objects that wrap
// a std::function in one of the SDK's handler interfaces. The IIDs come from WebView2.h.
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <functional>
#include <new>
#include <utility>

namespace velquor::platform::win32 {

// Holds one reference to a COM object.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already owns.
  static ComRef adopt(T* raw) {
    ComRef ref;
    ref.raw_ = raw;
    return ref;
  }
  // Adds a reference of its own.
  static ComRef share(T* raw) {
    if (raw) raw->AddRef();
    return adopt(raw);
  }
  ComRef(const ComRef& other) : raw_(other.raw_) {
    if (raw_) raw_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~ComRef() { reset(); }

  void reset() {
    if (T* raw = std::exchange(raw_, nullptr)) raw->Release();
  }
  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  // For out-parameters: releases what is held and gives the slot.
  T** put() {
    reset();
    return &raw_;
  }
  // The same object under another of its interfaces, or empty.
  template <typename U>
  ComRef<U> query(const IID& iid) const {
    ComRef<U> out;
    if (raw_) raw_->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
    return out;
  }

 private:
  T* raw_ = nullptr;
};

// The IUnknown part of an object of ours that implements interface I (whose IID is iid): counted
// references, deleted with the last one.
template <typename I, const IID& iid>
class ComObject : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

// A handler object of interface I that calls fn from its Invoke. The engine holds its own
// references; the handler lives as long as the last of them.
template <typename I, const IID& iid, typename... Args>
class ComHandler final : public ComObject<I, iid> {
 public:
  using Function = std::function<HRESULT(Args...)>;

  static ComRef<I> make(Function fn) { return ComRef<I>::adopt(new ComHandler(std::move(fn))); }

  // No exception crosses into the engine's code (it has no idea of them): it is told of a failure.
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return fn_ ? fn_(args...) : S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  explicit ComHandler(Function fn) : fn_(std::move(fn)) {}
  ~ComHandler() override = default;

  Function fn_;
};

// Text the engine allocated with CoTaskMemAlloc, freed on scope exit.
class CoText {
 public:
  CoText() = default;
  CoText(const CoText&) = delete;
  CoText& operator=(const CoText&) = delete;
  ~CoText() { CoTaskMemFree(raw_); }
  LPWSTR* put() { return &raw_; }
  const wchar_t* get() const { return raw_ ? raw_ : L""; }

 private:
  LPWSTR raw_ = nullptr;
};

}  // namespace velquor::platform::win32
