// Writes the seed corpora of the fuzz targets into a folder, one subfolder a
// target: job files, templates and pictures made by the test writers.
#include <filesystem>
#include <iostream>

#include "tests/fuzz/fuzz_fixtures.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_seeds <folder>\n";
    return 2;
  }
  const fs::path root = argv[1];
  auto write = [&](const std::string& target, const std::vector<std::string>& seeds) {
    fs::create_directories(root / target);
    for (std::size_t i = 0; i < seeds.size(); ++i)
      qy::test::WriteFileBytes((root / target / ("seed" + std::to_string(i))).string(), seeds[i]);
  };
  for (const char* program : {"multitab", "monotab", "selpost"})
    write(std::string(program) + "_job", qy::fuzz::Jobs(program));
  fs::create_directories(root);
  write("package", qy::fuzz::Templates((root / "scratch.xlsx").string()));
  fs::remove(root / "scratch.xlsx");
  write("picture", qy::fuzz::Pictures());
  return 0;
}
