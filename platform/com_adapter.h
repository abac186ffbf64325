// A server's IDispatch seen through the portable automation interface: our
// variants become VARIANTs and back, arguments reach IDispatch::Invoke last
// first, and each reference of ours is one reference of the server's object.
#pragma once

#include <oaidl.h>

#include <utility>

#include "automation/dispatch.h"

namespace qy::platform {

// Owns one COM reference and releases it when destroyed.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(Interface* owned) : object_(owned) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      Reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~ComRef() { Reset(); }

  Interface* get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For calls that hand out a reference through an out parameter.
  Interface** Receive() {
    Reset();
    return &object_;
  }
  Interface* Detach() { return std::exchange(object_, nullptr); }
  void Reset() {
    if (Interface* old = std::exchange(object_, nullptr)) old->Release();
  }

 private:
  Interface* object_ = nullptr;
};

// Wraps the server object in `object`, taking over its reference.
automation::DispatchRef AdoptComDispatch(ComRef<IDispatch> object);

}  // namespace qy::platform
