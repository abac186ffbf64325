// What the stand-in server saw: every call with its argument types, the
// objects it handed out and took back, and events of the server's life. The
// report file is rewritten whenever it may be the last word: once the
// application object is gone, on every later release, when COM asks whether
// the server can be unloaded, and when the DLL is unloaded.
//
// With QY_STANDIN_CALLS=count (the benchmark's long runs) the calls are only
// counted per member, and the report leaves out the calls and the cells: a
// million calls listed would cost the server more than the program.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace standin {

struct CallRecord {
  std::string member;           // "Range.Item", or "?" for an unknown DISPID
  long dispid = 0;
  std::string kind;             // get, put, method, or the flags in hex
  std::string named;            // named argument DISPIDs, comma-separated
  std::vector<std::string> args;  // "VT_I4:5", in declaration order
  long result = 0;              // the HRESULT returned
};

class Object;

class Report {
 public:
  static Report& Get();

  // Adds a call; returns its index, for SetResult when the call returns.
  std::size_t AddCall(CallRecord call);
  void SetResult(std::size_t call, long result) {
    if (call < entries_.size()) entries_[call].call.result = result;
  }
  void AddEvent(std::string event);

  void ObjectCreated(Object* object);
  void ObjectDestroyed(Object* object);
  int LiveObjects() const { return static_cast<int>(live_.size()); }

  void ApplicationGone() { applicationGone_ = true; }
  bool applicationGone() const { return applicationGone_; }
  void ApplicationCreated() { applicationCreated_ = true; }
  bool applicationCreated() const { return applicationCreated_; }

  // Writes the whole report to the file named by QY_STANDIN_REPORT.
  void Write() const;

 private:
  // Calls and events in the order they happened; an event has no member.
  struct Entry {
    CallRecord call;
    std::string event;
  };
  Report();
  std::vector<Entry> entries_;
  bool countOnly_ = false;
  std::map<std::string, long> counts_;  // "member\tkind" → calls
  std::vector<Object*> live_;
  long created_ = 0, destroyed_ = 0;
  bool applicationCreated_ = false, applicationGone_ = false;
};

}  // namespace standin
