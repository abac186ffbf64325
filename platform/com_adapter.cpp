#include "platform/com_adapter.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/utf16_windows.h"

namespace qy::platform {

namespace {

using automation::ArgList;
using automation::DispId;
using automation::InvokeKind;
using automation::Outcome;
using automation::Variant;
using automation::VarType;

// A VARIANT cleared when it goes out of scope.
struct ScopedVariant {
  VARIANT value;
  ScopedVariant() { VariantInit(&value); }
  ~ScopedVariant() { VariantClear(&value); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
};

// The argument array of one call, each VARIANT cleared at the end.
class ArgumentArray {
 public:
  explicit ArgumentArray(std::size_t size) : items_(size) {
    for (VARIANTARG& item : items_) VariantInit(&item);
  }
  ~ArgumentArray() {
    for (VARIANTARG& item : items_) VariantClear(&item);
  }
  ArgumentArray(const ArgumentArray&) = delete;
  ArgumentArray& operator=(const ArgumentArray&) = delete;
  VARIANTARG& operator[](std::size_t i) { return items_[i]; }
  VARIANTARG* data() { return items_.empty() ? nullptr : items_.data(); }

 private:
  std::vector<VARIANTARG> items_;
};

// The server's description of a rejected call, its texts freed at the end.
struct ExceptionInfo {
  EXCEPINFO info{};
  ~ExceptionInfo() {
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
};

std::string FromBstr(BSTR text) {
  return text ? WideToUtf8(std::wstring_view(text, SysStringLen(text))) : std::string();
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string CodeText(HRESULT code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

// The system's text for a failure code, with the code itself.
std::string SystemText(HRESULT code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer) text = Trimmed(WideToUtf8(std::wstring_view(buffer, length)));
  if (buffer) LocalFree(buffer);
  return text.empty() ? "the call failed with code " + CodeText(code) : text + " (" + CodeText(code) + ")";
}

// Why a call failed, in the words the user will see.
std::string FailureReason(HRESULT code, ExceptionInfo& exception, UINT argumentError, std::size_t argumentCount) {
  if (code == DISP_E_EXCEPTION) {
    if (exception.info.pfnDeferredFillIn) exception.info.pfnDeferredFillIn(&exception.info);
    std::string reason = Trimmed(FromBstr(exception.info.bstrDescription));
    if (reason.empty()) {
      const HRESULT inner = exception.info.scode ? exception.info.scode : static_cast<HRESULT>(exception.info.wCode);
      reason = inner ? SystemText(inner) : "the server raised an exception without a description";
    }
    const std::string source = Trimmed(FromBstr(exception.info.bstrSource));
    return source.empty() ? reason : reason + " (" + source + ")";
  }
  std::string reason = SystemText(code);
  // The server counts arguments last first; the user counts from the first.
  if ((code == DISP_E_TYPEMISMATCH || code == DISP_E_PARAMNOTFOUND) && argumentError < argumentCount)
    reason += ", argument " + std::to_string(argumentCount - argumentError);
  return reason;
}

// Our variant as a VARIANT that the caller clears (texts become BSTRs).
Outcome ToComVariant(const Variant& in, VARIANT& out);
// A VARIANT from the server as our variant. An object's reference moves from
// `in` into the result; `in` is still the caller's to clear.
Outcome FromComVariant(VARIANT& in, Variant& out);

// One server object. Every reference of ours holds one of the server's, so the
// server sees exactly the references the program takes and gives back.
class ComDispatch final : public automation::Dispatch {
 public:
  // Takes over one reference to `object`.
  explicit ComDispatch(IDispatch* object) : object_(object) {}
  ComDispatch(const ComDispatch&) = delete;
  ComDispatch& operator=(const ComDispatch&) = delete;

  void AddRef() override {
    object_->AddRef();
    ++count_;
  }
  void Release() override {
    object_->Release();
    if (--count_ == 0) delete this;
  }
  Outcome Invoke(DispId id, InvokeKind kind, ArgList args, Variant& result) override;

  IDispatch* object() const { return object_; }

 private:
  ~ComDispatch() override = default;

  IDispatch* const object_;
  unsigned long count_ = 1;
};

Outcome ComDispatch::Invoke(DispId id, InvokeKind kind, ArgList args, Variant& result) {
  if (kind == InvokeKind::PropertyPut && args.size == 0)
    return Outcome::Fail("a property put needs the value to assign", automation::kBadParamCount);
  ArgumentArray arguments(args.size);
  for (std::size_t i = 0; i < args.size; ++i) {
    // IDispatch::Invoke takes the arguments from the last to the first.
    Outcome converted = ToComVariant(args[i], arguments[args.size - 1 - i]);
    if (converted.failed()) return converted;
  }
  DISPID propertyPut = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = arguments.data();
  params.cArgs = static_cast<UINT>(args.size);
  WORD flags = DISPATCH_METHOD;
  if (kind == InvokeKind::PropertyGet) flags = DISPATCH_PROPERTYGET;
  if (kind == InvokeKind::PropertyPut) {
    // The value to assign, the last argument, travels as the named argument.
    flags = DISPATCH_PROPERTYPUT;
    params.rgdispidNamedArgs = &propertyPut;
    params.cNamedArgs = 1;
  }
  ScopedVariant answer;
  ExceptionInfo exception;
  UINT argumentError = 0;
  const HRESULT hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                     kind == InvokeKind::PropertyPut ? nullptr : &answer.value, &exception.info,
                                     &argumentError);
  if (FAILED(hr)) return Outcome::Fail(FailureReason(hr, exception, argumentError, args.size), hr);
  result = Variant();
  return FromComVariant(answer.value, result);
}

Outcome ToComVariant(const Variant& in, VARIANT& out) {
  VariantInit(&out);
  switch (in.type()) {
    case VarType::Empty: return Outcome::Ok();
    case VarType::Error:
      V_VT(&out) = VT_ERROR;
      V_ERROR(&out) = in.AsError();
      return Outcome::Ok();
    case VarType::Bool:
      V_VT(&out) = VT_BOOL;
      V_BOOL(&out) = in.AsBool() ? VARIANT_TRUE : VARIANT_FALSE;
      return Outcome::Ok();
    case VarType::I2:
      V_VT(&out) = VT_I2;
      V_I2(&out) = in.AsI2();
      return Outcome::Ok();
    case VarType::I4:
      V_VT(&out) = VT_I4;
      V_I4(&out) = in.AsI4();
      return Outcome::Ok();
    case VarType::UI4:
      V_VT(&out) = VT_UI4;
      V_UI4(&out) = in.AsUI4();
      return Outcome::Ok();
    case VarType::R4:
      V_VT(&out) = VT_R4;
      V_R4(&out) = in.AsR4();
      return Outcome::Ok();
    case VarType::R8:
      V_VT(&out) = VT_R8;
      V_R8(&out) = in.AsR8();
      return Outcome::Ok();
    case VarType::Text: {
      const std::wstring wide = Utf8ToWide(in.AsText());
      BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
      if (!text) return Outcome::Fail("out of memory for a text argument", E_OUTOFMEMORY);
      V_VT(&out) = VT_BSTR;
      V_BSTR(&out) = text;
      return Outcome::Ok();
    }
    case VarType::Object: {
      automation::Dispatch* object = in.AsObject().get();
      auto* server = dynamic_cast<ComDispatch*>(object);
      if (object && !server)
        return Outcome::Fail("an object of this program cannot be handed to the server", automation::kTypeMismatch);
      V_VT(&out) = VT_DISPATCH;
      V_DISPATCH(&out) = server ? server->object() : nullptr;
      if (server) server->object()->AddRef();
      return Outcome::Ok();
    }
  }
  return Outcome::Fail("unknown variant type", automation::kTypeMismatch);
}

Outcome FromComVariant(VARIANT& in, Variant& out) {
  if (V_VT(&in) & VT_BYREF) {
    ScopedVariant direct;
    const HRESULT hr = VariantCopyInd(&direct.value, &in);
    if (FAILED(hr)) return Outcome::Fail(SystemText(hr), hr);
    return FromComVariant(direct.value, out);
  }
  switch (V_VT(&in)) {
    case VT_EMPTY:
    case VT_NULL: out = Variant(); return Outcome::Ok();
    case VT_ERROR: out = Variant::Error(V_ERROR(&in)); return Outcome::Ok();
    case VT_BOOL: out = Variant::Bool(V_BOOL(&in) != VARIANT_FALSE); return Outcome::Ok();
    case VT_I2: out = Variant::I2(V_I2(&in)); return Outcome::Ok();
    case VT_I4: out = Variant::I4(V_I4(&in)); return Outcome::Ok();
    case VT_UI4: out = Variant::UI4(V_UI4(&in)); return Outcome::Ok();
    case VT_R4: out = Variant::R4(V_R4(&in)); return Outcome::Ok();
    case VT_R8: out = Variant::R8(V_R8(&in)); return Outcome::Ok();
    case VT_BSTR: out = Variant::Text(FromBstr(V_BSTR(&in))); return Outcome::Ok();
    case VT_DISPATCH: {
      // The reference the server returned moves into the handle.
      ComRef<IDispatch> object(V_DISPATCH(&in));
      V_VT(&in) = VT_EMPTY;
      V_DISPATCH(&in) = nullptr;
      out = object ? Variant::Object(AdoptComDispatch(std::move(object))) : Variant();
      return Outcome::Ok();
    }
    case VT_UNKNOWN: {
      IUnknown* unknown = V_UNKNOWN(&in);
      if (!unknown) {
        out = Variant();
        return Outcome::Ok();
      }
      ComRef<IDispatch> object;
      const HRESULT hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object.Receive()));
      if (FAILED(hr)) return Outcome::Fail("the server returned an object that cannot be called", hr);
      out = Variant::Object(AdoptComDispatch(std::move(object)));
      return Outcome::Ok();
    }
    default: break;
  }
  // Other numbers in the widest form this program uses.
  ScopedVariant number;
  const VARTYPE target = (V_VT(&in) == VT_I1 || V_VT(&in) == VT_UI1 || V_VT(&in) == VT_UI2 || V_VT(&in) == VT_INT)
                             ? VT_I4
                             : VT_R8;
  if (SUCCEEDED(VariantChangeType(&number.value, &in, 0, target))) {
    out = target == VT_I4 ? Variant::I4(V_I4(&number.value)) : Variant::R8(V_R8(&number.value));
    return Outcome::Ok();
  }
  return Outcome::Fail("the server answered with a value of VARIANT type " + std::to_string(V_VT(&in)) +
                           ", which this program cannot use",
                       automation::kTypeMismatch);
}

}  // namespace

automation::DispatchRef AdoptComDispatch(ComRef<IDispatch> object) {
  if (!object) return {};
  return automation::DispatchRef::Adopt(new ComDispatch(object.Detach()));
}

}  // namespace qy::platform
