#pragma once
// Holders of one GObject reference each: the release happens with the holder, once, and for
// objects of the engine on the loop thread.
#include <utility>

#include <glib-object.h>

#include "platform/loop_access.h"

namespace velquor::platform::gtk {

template <class T>
class ObjectRef {
 public:
  ObjectRef() = default;
  // Takes over a reference the caller owns (what a *_new call or g_object_ref_sink gave).
  static ObjectRef adopt(T* object) { return ObjectRef(object); }
  // Takes a reference of its own to an object someone else holds.
  static ObjectRef share(T* object) { return ObjectRef(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

  ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ObjectRef& operator=(ObjectRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  ~ObjectRef() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (T* object = std::exchange(object_, nullptr)) g_object_unref(object);
  }
  // Gives the reference up to the caller.
  T* release() { return std::exchange(object_, nullptr); }

 private:
  explicit ObjectRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// A reference kept by something that may be dropped on any thread (a responder that a worker
// answers through). The engine's objects are only touched on the loop thread, so a release made
// elsewhere is handed to the loop; once the loop has stopped the process is ending and the
// reference is left to it.
template <class T>
class LoopObjectRef {
 public:
  LoopObjectRef(ObjectRef<T> object, LoopAccess loop) : object_(std::move(object)), loop_(std::move(loop)) {}
  LoopObjectRef(const LoopObjectRef&) = delete;
  LoopObjectRef& operator=(const LoopObjectRef&) = delete;
  ~LoopObjectRef() {
    if (!object_ || loop_.on_loop_thread()) return;  // object_ lets go here
    T* object = object_.release();
    loop_.post([object] { g_object_unref(object); });
  }

  // Loop thread only.
  T* get() const { return object_.get(); }
  const LoopAccess& loop() const { return loop_; }

 private:
  ObjectRef<T> object_;
  LoopAccess loop_;
};

}  // namespace velquor::platform::gtk
