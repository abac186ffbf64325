// The outcome of an engine step: success, or the reason it failed in words a
// user understands (the reason travels up to the message the user sees), and
// what kind of failure it is, for callers that act on the difference.
#pragma once

#include <string>
#include <utility>

namespace qy::workbook {

enum class StatusKind {
  Other,
  NotAFile,     // a folder, pipe, empty file or some other format than the one asked for
  Damaged,      // the bytes contradict themselves (bad CRC, broken archive, zip bomb)
  Unsupported,  // sound, but uses what the engine does not read or write
  Io,           // the system refused a read or write
};

class Status {
 public:
  Status() = default;
  static Status Ok() { return {}; }
  static Status Error(std::string reason, StatusKind kind = StatusKind::Other) {
    Status s;
    s.failed_ = true;
    s.kind_ = kind;
    s.reason_ = std::move(reason);
    return s;
  }

  bool ok() const { return !failed_; }
  StatusKind kind() const { return kind_; }
  const std::string& reason() const { return reason_; }
  // The same failure with the reason told after `context` ("cannot open 'F': ").
  Status After(const std::string& context) const { return ok() ? *this : Error(context + reason_, kind_); }

 private:
  bool failed_ = false;
  StatusKind kind_ = StatusKind::Other;
  std::string reason_;
};

}  // namespace qy::workbook
