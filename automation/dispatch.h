// Portable automation interface: reference-counted objects called by DISPID as
// property get, property put or method, with a small variant type. The embedded
// workbook engine implements it directly; on Windows an adapter maps a real
// IDispatch onto it, so nothing above this layer knows which server answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace qy::automation {

using DispId = std::int32_t;
using HResult = std::int32_t;

constexpr HResult kOk = 0;
constexpr HResult kParamNotFound = static_cast<HResult>(0x80020004u);   // DISP_E_PARAMNOTFOUND
constexpr HResult kMemberNotFound = static_cast<HResult>(0x80020003u);  // DISP_E_MEMBERNOTFOUND
constexpr HResult kBadParamCount = static_cast<HResult>(0x8002000Eu);   // DISP_E_BADPARAMCOUNT
constexpr HResult kTypeMismatch = static_cast<HResult>(0x80020005u);    // DISP_E_TYPEMISMATCH
constexpr HResult kException = static_cast<HResult>(0x80020009u);       // DISP_E_EXCEPTION

inline bool Failed(HResult hr) { return hr < 0; }

enum class InvokeKind : std::uint8_t { Method, PropertyGet, PropertyPut };

class Dispatch;

// Owning reference to a Dispatch object: a copy adds one reference, destruction
// and reassignment release the one held.
class DispatchRef {
 public:
  DispatchRef() = default;
  // Takes over a reference the caller already owns (no AddRef).
  static DispatchRef Adopt(Dispatch* object) {
    DispatchRef r;
    r.object_ = object;
    return r;
  }

  DispatchRef(const DispatchRef& other);
  DispatchRef(DispatchRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  DispatchRef& operator=(const DispatchRef& other);
  DispatchRef& operator=(DispatchRef&& other) noexcept;
  ~DispatchRef() { Reset(); }

  void Reset();
  Dispatch* get() const { return object_; }
  Dispatch* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Gives up ownership without releasing.
  Dispatch* Detach() { return std::exchange(object_, nullptr); }

 private:
  Dispatch* object_ = nullptr;
};

enum class VarType : std::uint8_t { Empty, Error, Bool, I2, I4, UI4, R4, R8, Text, Object };

// A small VARIANT: texts are UTF-8 (the stand-in for BSTR, which is wide text).
class Variant {
 public:
  Variant() = default;
  static Variant Omitted() {
    Variant v;
    v.type_ = VarType::Error;
    v.scalar_.error = kParamNotFound;
    return v;
  }
  static Variant Error(HResult code) {
    Variant v;
    v.type_ = VarType::Error;
    v.scalar_.error = code;
    return v;
  }
  static Variant Bool(bool b) {
    Variant v;
    v.type_ = VarType::Bool;
    v.scalar_.b = b;
    return v;
  }
  static Variant I2(std::int16_t i) {
    Variant v;
    v.type_ = VarType::I2;
    v.scalar_.i2 = i;
    return v;
  }
  static Variant I4(std::int32_t i) {
    Variant v;
    v.type_ = VarType::I4;
    v.scalar_.i4 = i;
    return v;
  }
  static Variant UI4(std::uint32_t u) {
    Variant v;
    v.type_ = VarType::UI4;
    v.scalar_.ui4 = u;
    return v;
  }
  static Variant R4(float f) {
    Variant v;
    v.type_ = VarType::R4;
    v.scalar_.r4 = f;
    return v;
  }
  static Variant R8(double d) {
    Variant v;
    v.type_ = VarType::R8;
    v.scalar_.r8 = d;
    return v;
  }
  static Variant Text(std::string utf8) {
    Variant v;
    v.type_ = VarType::Text;
    v.text_ = std::move(utf8);
    return v;
  }
  static Variant Object(DispatchRef object) {
    Variant v;
    v.type_ = VarType::Object;
    v.object_ = std::move(object);
    return v;
  }

  VarType type() const { return type_; }
  bool IsEmpty() const { return type_ == VarType::Empty; }
  // True for the omitted-argument marker made by Omitted(); whether an argument
  // was given at all is the server's question (it may also be off the list).
  bool IsOmitted() const { return type_ == VarType::Error && scalar_.error == kParamNotFound; }
  bool AsBool() const { return scalar_.b; }
  std::int16_t AsI2() const { return scalar_.i2; }
  std::int32_t AsI4() const { return scalar_.i4; }
  std::uint32_t AsUI4() const { return scalar_.ui4; }
  float AsR4() const { return scalar_.r4; }
  double AsR8() const { return scalar_.r8; }
  HResult AsError() const { return scalar_.error; }
  const std::string& AsText() const { return text_; }
  const DispatchRef& AsObject() const { return object_; }
  DispatchRef TakeObject() {
    type_ = VarType::Empty;
    return std::move(object_);
  }

  // Integer value of any integral kind (I2, I4, UI4, Bool), for servers that
  // accept whichever integer width the caller chose. False when not integral.
  bool ToInt(std::int64_t& out) const;
  // Numeric value of any numeric kind. False when not numeric.
  bool ToDouble(double& out) const;

 private:
  VarType type_ = VarType::Empty;
  union Scalar {
    bool b;
    std::int16_t i2;
    std::int32_t i4;
    std::uint32_t ui4;
    float r4;
    double r8;
    HResult error;
  } scalar_{};
  std::string text_;
  DispatchRef object_;
};

// Arguments in the order the member declares them (the first argument first).
struct ArgList {
  const Variant* data = nullptr;
  std::size_t size = 0;
  const Variant& operator[](std::size_t i) const { return data[i]; }
};

// The outcome of one call: a failure code with the server's reason (EXCEPINFO's
// description on Windows), or success.
struct Outcome {
  HResult code = kOk;
  std::string reason;
  bool failed() const { return Failed(code); }
  static Outcome Ok() { return {}; }
  static Outcome Fail(std::string why, HResult code = kException) { return {code, std::move(why)}; }
};

class Dispatch {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  // For a property put the value to assign is the last argument.
  virtual Outcome Invoke(DispId id, InvokeKind kind, ArgList args, Variant& result) = 0;

 protected:
  virtual ~Dispatch() = default;
};

// Reference counting for objects that are destroyed when the last reference goes.
class RefCountedDispatch : public Dispatch {
 public:
  void AddRef() override { ++count_; }
  void Release() override {
    if (--count_ == 0) delete this;
  }

 protected:
  RefCountedDispatch() = default;
  RefCountedDispatch(const RefCountedDispatch&) = delete;
  RefCountedDispatch& operator=(const RefCountedDispatch&) = delete;

 private:
  long count_ = 1;  // the creator's reference, handed out through DispatchRef::Adopt
};

// Creates a counted object and hands its first reference to a DispatchRef.
template <typename T, typename... Args>
DispatchRef MakeDispatch(Args&&... args) {
  return DispatchRef::Adopt(new T(std::forward<Args>(args)...));
}

}  // namespace qy::automation
