// qyjob: shows, makes and checks the job files of multitab, monotab and
// selpost, and makes a plain template to try them on.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "qyjob/blank_template.h"
#include "qyjob/csv.h"
#include "qyjob/job_check.h"
#include "qyjob/job_json.h"
#include "qyjob/json_reader.h"
#include "qyjob/read_input.h"
#include "qyjob/write_file.h"

namespace {

using namespace qy::jobtool;

const char* kUsage =
    "Usage: qyjob show JOB [--program NAME] [--records N]\n"
    "       qyjob make SPEC.json [--records FILE.csv [--encoding gbk]] -o JOB\n"
    "       qyjob check JOB [--program NAME]\n"
    "       qyjob template SPEC.json -o TEMPLATE.xlsx\n"
    "       qyjob --help | --version\n";

const char* kHelp =
    "\n"
    "  show      prints the job file as JSON (UTF-8): the header's fields by name,\n"
    "            the records' fields by column code (selpost: by field name). A text\n"
    "            that is no code page 936 text is shown as {\"hex\": \"...\"}, a double\n"
    "            that JSON cannot hold as {\"bits\": \"...\"}, bytes that do not fill a\n"
    "            header or record as \"truncated\". --records N shows the first N.\n"
    "  make      writes the job file that the JSON describes; with --records the\n"
    "            records come from a CSV file (UTF-8, RFC 4180) whose header row names\n"
    "            the fields; --encoding gbk reads a CSV saved in GBK (code page 936),\n"
    "            as a spreadsheet application on a Chinese system saves it: a CSV that\n"
    "            is not UTF-8 is refused without it, never guessed at.\n"
    "            recordCount, when not given, is the number of records.\n"
    "            Nothing is written when any value does not fit.\n"
    "  check     tells what would go wrong when the program runs the job: exit 0\n"
    "            when nothing, 1 when something.\n"
    "  template  writes a plain .xlsx with named sheets and texts in cells:\n"
    "            {\"sheets\": [{\"name\": \"Sheet1\", \"cells\": {\"A1\": \"title\"}}]}\n\n"
    "The program (multitab, monotab or selpost) is read from the JSON's \"program\";\n"
    "show and check take it from --program or from the job file's name\n"
    "(multitab_temp.dat, monotab_temp.dat, selpost.dat, or any name holding it).\n"
    "Inputs are regular files of at most 256 MiB; a folder, a pipe or a device is\n"
    "refused.\n"
    "Exit codes: 0 done, 1 the job was refused or has problems, 2 usage error.\n"
    "The job file format is described in docs/job-format.md.\n"
    "Messages explained: share/doc/qy-tables/messages.md (sources: docs/messages.md)\n";

// Usage mistakes exit with 2 and repeat the usage text, as the help promises.
int UsageError(const std::string& why) {
  std::cerr << "qyjob: " << why << "\n" << kUsage << "Try 'qyjob --help'.\n";
  return 2;
}

// A refused job, an unreadable input or found problems exit with 1 and only the message.
int Failure(const std::string& why) {
  std::cerr << "qyjob: " << why << "\n";
  return 1;
}

// An output that is one of the inputs (by any spelling or link, or a hard
// link to it) would be overwritten while, or before, it is read.
std::string InputNamedAsOutput(const std::string& output, const std::vector<std::string>& inputs) {
  // With an error_code, equivalent reports false instead of throwing when a path does not exist,
  // so an output that has not been made yet never counts as an input.
  std::error_code error;
  for (const std::string& input : inputs)
    if (std::filesystem::equivalent(input, output, error))
      return "-o " + output + " is also an input (" + input + "); nothing was written";
  return "";
}

// The program of a job file: named, or read from the file's name.
const JobLayout* ProgramOf(const std::string& named, const std::string& path) {
  if (!named.empty()) return LayoutOf(named);
  // Only the part after the last '/' is searched, so a folder name holding a program's name does
  // not decide; "jobs/monotab_temp.dat" gives "monotab_temp.dat".
  const std::string file = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  const JobLayout* found = nullptr;
  for (const char* program : {"multitab", "monotab", "selpost"})
    if (file.find(program) != std::string::npos) {
      // A name holding two program names, such as "multitab_selpost.dat", is ambiguous and gives
      // nullptr, which the callers report as a usage error asking for --program.
      if (found) return nullptr;
      found = LayoutOf(program);
    }
  return found;
}

struct Arguments {
  std::vector<std::string> positional;
  std::string program, records, output, encoding;
  bool recordsGiven = false;
};

// Options may come before or after the positional arguments; each takes the next argument as its
// value, and a repeated option keeps its last value. A lone "-" counts as positional, not as an
// option.
bool ParseArguments(const std::vector<std::string>& args, Arguments& out, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* target = a == "--program"               ? &out.program
                          : a == "--records"             ? &out.records
                          : a == "-o" || a == "--output" ? &out.output
                          : a == "--encoding"            ? &out.encoding
                                                         : nullptr;
    if (target) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = a + " needs a value";
        return false;
      }
      // recordsGiven tells a given --records apart from an absent one, since show, make and check
      // each treat its presence differently.
      if (a == "--records") out.recordsGiven = true;
      *target = args[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option '" + a + "'";
      return false;
    } else {
      out.positional.push_back(a);
    }
  }
  return true;
}

int Show(const Arguments& a) {
  if (a.positional.size() != 1 || !a.output.empty() || !a.encoding.empty())
    return UsageError("show takes one job file");
  std::optional<std::size_t> limit;
  if (a.recordsGiven) {
    char* end = nullptr;
    // Base 10 only; the rest of the text must be empty, so "12x" is refused.
    const unsigned long long n = std::strtoull(a.records.c_str(), &end, 10);
    // The sign test is needed because strtoull accepts a leading '-' and would turn "-1" into a
    // huge count.
    if (*end || a.records[0] == '-') return UsageError("--records takes a count of records");
    limit = static_cast<std::size_t>(n);
  }
  const JobLayout* layout = ProgramOf(a.program, a.positional[0]);
  if (!layout) return UsageError("which program's job is it? Name it with --program multitab|monotab|selpost");
  std::string data;
  if (const std::string unread = ReadInputFile(a.positional[0], data); !unread.empty()) return Failure(unread);
  const Json job = ShowJob(*layout, Bytes(data.begin(), data.end()), limit);
  std::cout << job.dump(2, ' ', false) << "\n";
  return 0;
}

int Make(const Arguments& a) {
  // The program is not taken from --program here, since make reads it from the JSON's "program".
  if (a.positional.size() != 1 || a.output.empty() || !a.program.empty())
    return UsageError("make takes one JSON file and -o JOB");
  if (!a.encoding.empty() && !a.recordsGiven) return UsageError("--encoding is the encoding of the --records CSV");
  if (!a.encoding.empty() && a.encoding != "gbk" && a.encoding != "utf-8")
    return UsageError("--encoding takes gbk or utf-8, not '" + a.encoding + "'");
  // No --encoding, or "utf-8", reads the CSV as UTF-8.
  const CsvEncoding encoding = a.encoding == "gbk" ? CsvEncoding::Gbk : CsvEncoding::Utf8;
  std::vector<std::string> inputs = {a.positional[0]};
  if (a.recordsGiven) inputs.push_back(a.records);
  // Checked before anything is read, so an output that names an input is refused as a usage error
  // and the input is never touched.
  if (const std::string same = InputNamedAsOutput(a.output, inputs); !same.empty()) return UsageError(same);
  std::string text;
  if (const std::string unread = ReadInputFile(a.positional[0], text); !unread.empty()) return Failure(unread);
  try {
    const Json spec = ParseJobSpec(text);
    std::optional<CsvRecords> csv;
    if (a.recordsGiven) {
      std::string csvText;
      if (const std::string unread = ReadInputFile(a.records, csvText); !unread.empty()) return Failure(unread);
      // The CSV is turned into UTF-8 before it is parsed; a CsvError from either step is reported
      // against the CSV's path.
      csv = ParseCsv(CsvTextAsUtf8(csvText, encoding));
    }
    // MakeJob builds the whole file before WriteBytesSafely is called, so a value that does not
    // fit throws before any byte is written.
    WriteBytesSafely(a.output, MakeJob(spec, csv ? &*csv : nullptr));
  } catch (const Json::exception& error) {
    return Failure(a.positional[0] + ": " + error.what() + "; nothing was written");
  } catch (const CsvError& error) {
    return Failure(a.records + ": " + error.what());
  } catch (const MakeError& error) {
    return Failure(error.what() + std::string("; nothing was written"));
  }
  return 0;
}

int Check(const Arguments& a) {
  if (a.positional.size() != 1 || !a.output.empty() || a.recordsGiven || !a.encoding.empty())
    return UsageError("check takes one job file");
  const JobLayout* layout = ProgramOf(a.program, a.positional[0]);
  if (!layout) return UsageError("which program's job is it? Name it with --program multitab|monotab|selpost");
  std::string data;
  if (const std::string unread = ReadInputFile(a.positional[0], data); !unread.empty()) return Failure(unread);
  // check reports problems rather than refusing, so its exit is 1 exactly when at least one
  // problem was found.
  const std::vector<std::string> problems = CheckJob(*layout, Bytes(data.begin(), data.end()));
  for (const std::string& problem : problems) std::cout << "problem: " << problem << "\n";
  std::cout << a.positional[0] << ": " << layout->program << " job, "
            << (problems.empty() ? "no problem found" : std::to_string(problems.size()) + " problem(s)") << "\n";
  return problems.empty() ? 0 : 1;
}

int Template(const Arguments& a) {
  if (a.positional.size() != 1 || a.output.empty() || a.recordsGiven || !a.program.empty() || !a.encoding.empty())
    return UsageError("template takes one JSON file and -o TEMPLATE.xlsx");
  // The JSON input is the only input that the template output could overwrite.
  if (const std::string same = InputNamedAsOutput(a.output, a.positional); !same.empty()) return UsageError(same);
  std::string text;
  if (const std::string unread = ReadInputFile(a.positional[0], text); !unread.empty()) return Failure(unread);
  try {
    // ParseBoundedJson refuses JSON nested deeper than kMaxJsonDepth with a MakeError, caught
    // below.
    WriteBlankTemplate(ParseBoundedJson(text), a.output);
  } catch (const Json::exception& error) {
    return Failure(a.positional[0] + ": " + error.what());
  } catch (const MakeError& error) {
    return Failure(error.what() + std::string("; nothing was written"));
  }
  // On success the path of the written template is printed.
  std::cout << a.output << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // --help and --version count only when they are the sole argument; after a command they are
  // unknown options.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << "qyjob " << QY_VERSION << ": the job files of multitab, monotab and selpost\n\n" << kUsage << kHelp;
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "qyjob " << QY_VERSION << "\n";
    return 0;
  }
  if (args.empty()) return UsageError("a command is needed");
  const std::string command = args[0];
  Arguments a;
  std::string error;
  // Options are parsed before the command is checked, so a bad option is reported even when the
  // command is unknown too.
  if (!ParseArguments({args.begin() + 1, args.end()}, a, error)) return UsageError(error);
  if (command != "show" && command != "make" && command != "check" && command != "template")
    return UsageError("unknown command '" + command + "'");
  if (command == "show" && a.recordsGiven && a.records.empty()) return UsageError("--records takes a count");
  // Job texts are code page 936; qyjob shows and takes them as UTF-8.
  if (!qy::platform::InitCodePage()) return Failure("this system cannot convert code page 936");
  if (command == "show") return Show(a);
  if (command == "make") return Make(a);
  if (command == "check") return Check(a);
  // The command was checked against the four names above, so anything left here is template.
  return Template(a);
}
