// A coverage-guided fuzz target that runs one whole program in process: the
// input is either the job file (with a fixed template) or the template (with
// a fixed job of a few records across page breaks). Every run opens, fills
// and writes a workbook through the engine, as the program itself does.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/paged_fill.h"
#include "monotab/monotab_job.h"
#include "multitab/multitab_job.h"
#include "selpost/selpost_fill.h"
#include "tests/fuzz/fuzz_fixtures.h"

namespace fs = std::filesystem;
using namespace qy;

namespace {

fs::path Drives() {
  static const fs::path drives = [] {
    const char* shm = std::getenv("QY_FUZZ_DIR");
    fs::path base = shm ? shm : (fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path());
    fs::path dir = base / ("qy-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(dir / "d" / "qy_conf" / "temp");
    fs::create_directories(dir / "d" / "tpl");
    ::setenv("QY_DRIVES", dir.c_str(), 1);
    return dir;
  }();
  return drives;
}

int RunProgram() {
  // The programs' own entries, started without arguments as the host does.
  const std::string program = QY_FUZZ_PROGRAM;
  std::string name = program;
  char* argv[] = {name.data(), nullptr};
  if (program == "selpost") return RunProgramFrame(selpost::SelpostFrame(), selpost::FillSelpostTable, 1, argv);
  PagedFillOptions options;
  platform::ProgramInfo info;
  info.name = program;
  if (program == "multitab") {
    options.codes = &multitab::Codes();
    info.jobFilePath = multitab::kJobFilePath;
  } else {
    options.codes = &monotab::Codes();
    options.borderNonCodes = true;
    options.subtotalsOnceAPageIsFilled = true;
    info.jobFilePath = monotab::kJobFilePath;
  }
  return RunPagedTableProgram(info, options, 1, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path temp = Drives() / "d" / "qy_conf" / "temp";
  const fs::path templateFile = Drives() / "d" / "tpl" / "t.xlsx";
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string program = QY_FUZZ_PROGRAM;
  if (std::string(QY_FUZZ_INPUT) == "template") {
    test::WriteFileBytes(templateFile.string(), input);
    test::WriteFileBytes((temp / fuzz::JobFileName(program)).string(), fuzz::FixedJob(program));
  } else {
    test::WritePackage(templateFile.string(), test::TemplateParts({}));
    test::WriteFileBytes((temp / fuzz::JobFileName(program)).string(), input);
  }
  RunProgram();
  for (const auto& entry : fs::directory_iterator(temp)) fs::remove(entry.path());
  return 0;
}
