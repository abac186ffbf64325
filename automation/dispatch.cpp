#include "automation/dispatch.h"

namespace qy::automation {

DispatchRef::DispatchRef(const DispatchRef& other) : object_(other.object_) {
  if (object_) object_->AddRef();
}

// AddRef comes before Reset so that assigning a reference to itself never drops the object's last
// reference before taking a new one.
DispatchRef& DispatchRef::operator=(const DispatchRef& other) {
  if (other.object_) other.object_->AddRef();
  Reset();
  object_ = other.object_;
  return *this;
}

DispatchRef& DispatchRef::operator=(DispatchRef&& other) noexcept {
  if (this != &other) {
    Reset();
    object_ = std::exchange(other.object_, nullptr);
  }
  return *this;
}

void DispatchRef::Reset() {
  if (Dispatch* old = std::exchange(object_, nullptr)) old->Release();
}

bool Variant::ToInt(std::int64_t& out) const {
  switch (type_) {
    // True becomes -1, the automation convention of all bits set.
    case VarType::Bool: out = scalar_.b ? -1 : 0; return true;
    case VarType::I2: out = scalar_.i2; return true;
    case VarType::I4: out = scalar_.i4; return true;
    case VarType::UI4: out = scalar_.ui4; return true;
    default: return false;
  }
}

bool Variant::ToDouble(double& out) const {
  std::int64_t i = 0;
  // Integral kinds go through ToInt first, so Bool true yields -1.0.
  if (ToInt(i)) {
    out = static_cast<double>(i);
    return true;
  }
  if (type_ == VarType::R4) {
    out = scalar_.r4;
    return true;
  }
  if (type_ == VarType::R8) {
    out = scalar_.r8;
    return true;
  }
  return false;
}

}  // namespace qy::automation
