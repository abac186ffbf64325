// The worked examples of docs/job-format.md, run as the document shows them:
// qyjob template, make (JSON, or JSON and CSV) and check, then the program with
// --job and --output; the cells the document names hold what it says.
#include <gtest/gtest.h>

#include "tests/support/program_runner.h"
#include "tests/support/workbook_reader.h"

namespace qy::test {
namespace {

const fs::path kExamples = fs::path(QY_DOCS_DIR) / "examples";

class DocExamples : public ::testing::Test {
 protected:
  // Every program gets QY_DRIVES set to the scratch drives folder and runs inside the scratch
  // folder. The template that Publish writes under Drives() is therefore inside the folder the run
  // is told about.
  RunResult Run(const std::string& binary, const std::vector<std::string>& args) {
    return RunProgram(binary, args, {{"QY_DRIVES", Drives().string()}}, work_.path());
  }
  fs::path Drives() const { return work_.path() / "drives"; }
  fs::path File(const std::string& name) const { return work_.path() / name; }

  // The steps every example takes; returns the filled workbook.
  ReadWorkbook Publish(const std::string& program, const std::string& binary, const std::string& templateSpec,
                       const std::string& templateName, const std::vector<std::string>& makeArgs) {
    // qyjob template is told to write into drives/d/templates, so that folder has to exist before
    // the run.
    fs::create_directories(Drives() / "d" / "templates");
    const fs::path templateFile = Drives() / "d" / "templates" / templateName;
    RunResult r = Run(QY_QYJOB_BIN, {"template", (kExamples / templateSpec).string(), "-o", templateFile.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // These bytes are kept so the last check can show that the publishing run left the template as
    // it was.
    const std::string templateBytes = ReadText(templateFile);
    // The names come from the program name: "multitab" gives multitab.dat and multitab_out.xlsx in
    // the scratch folder.
    const fs::path job = File(program + ".dat"), out = File(program + "_out.xlsx");
    std::vector<std::string> make = {"make"};
    make.insert(make.end(), makeArgs.begin(), makeArgs.end());
    // For monotab this builds: make monotab.json --records monotab.csv -o monotab.dat.
    make.insert(make.end(), {"-o", job.string()});
    r = Run(QY_QYJOB_BIN, make);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // check reports on stdout, so a failure prints r.out rather than r.err.
    r = Run(QY_QYJOB_BIN, {"check", job.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, job.string() + ": " + program + " job, no problem found\n");
    // A clean run prints nothing on stderr and only the output path, with a newline, on stdout.
    r = Run(binary, {"--job", job.string(), "--output", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, out.string() + "\n");
    EXPECT_EQ(ReadText(templateFile), templateBytes) << "the template was written";
    // The workbook is read back through the QY_READ_XLSX tool, and the examples check its cells by
    // sheet and reference.
    return ReadWorkbookFile(QY_READ_XLSX, out.string());
  }

  ScratchDir work_{"doc-examples"};
};

struct Cell {
  const char* sheet;
  const char* ref;
  const char* value;
};

// Each mismatch is reported as Sheet!Ref.
void ExpectCells(const ReadWorkbook& book, const std::vector<Cell>& cells) {
  for (const Cell& c : cells) EXPECT_EQ(book.Value(c.sheet, c.ref), c.value) << c.sheet << "!" << c.ref;
}

TEST_F(DocExamples, MultitabMaterialListOverTwoPages) {
  const ReadWorkbook book = Publish("multitab", QY_MULTITAB_BIN, "material_list.template.json", "material_list.xlsx",
                                    {(kExamples / "multitab.json").string()});
  // Page 1 ends with a subtotal row (23 and 70), and page 2 with its own subtotal (17 and 90)
  // followed by the grand total: 23+17=40 and 70+90=160.
  ExpectCells(book, {{"第1页", "A2", "示例工程"}, {"第1页", "A5", "1"},      {"第1页", "B5", "QY-1000"},
                     {"第1页", "C5", "球阀"},     {"第1页", "D5", "1"},      {"第1页", "E5", "2.5"},
                     {"第1页", "A14", "10"},      {"第1页", "C15", "小计:"}, {"第1页", "D15", "23"},
                     {"第1页", "E15", "70"},      {"第2页", "A2", "示例工程"}, {"第2页", "A5", "11"},
                     {"第2页", "A10", "16"},      {"第2页", "D11", "17"},    {"第2页", "E11", "90"},
                     {"第2页", "C12", "总计:"},   {"第2页", "D12", "40"},    {"第2页", "E12", "160"}});
}

TEST_F(DocExamples, MonotabRecordsFromCsv) {
  const ReadWorkbook book =
      Publish("monotab", QY_MONOTAB_BIN, "material_list.template.json", "material_list.xlsx",
              {(kExamples / "monotab.json").string(), "--records", (kExamples / "monotab.csv").string()});
  // Quotes, a comma and a literal backslash-n from the CSV come through as text. The totals add
  // the two subtotals: 12+3=15 and 35.5+28=63.5.
  ExpectCells(book, {{"第1页", "C7", "弯头 \"90°\""}, {"第1页", "D5", "铸钢, 法兰连接 DN50"}, {"第1页", "D8", "小计:"},
                     {"第1页", "E8", "12"},           {"第1页", "F8", "35.5"},                {"第2页", "A5", "4"},
                     {"第2页", "D6", "石墨复合\\n两层"}, {"第2页", "E7", "3"},                 {"第2页", "F7", "28"},
                     {"第2页", "D8", "总计:"},        {"第2页", "E8", "15"},                  {"第2页", "F8", "63.5"}});
}

TEST_F(DocExamples, SelpostGroupTotals) {
  const ReadWorkbook book = Publish("selpost", QY_SELPOST_BIN, "post_list.template.json", "post_list.xlsx",
                                    {(kExamples / "selpost.json").string()});
  // The second G1 row has an empty B cell, and each group ends with its own total row: G1 reaches
  // 5 and G2, a single row, gives 1.
  ExpectCells(book, {{"管口表", "A1", "管口方位表"}, {"管口表", "A4", "1"},  {"管口表", "B4", "G1"},
                     {"管口表", "D4", "1250.5"},    {"管口表", "E4", "2"},  {"管口表", "B5", ""},
                     {"管口表", "D5", "1300.125"},  {"管口表", "D6", "总计:"}, {"管口表", "E6", "5"},
                     {"管口表", "B7", "G2"},        {"管口表", "D7", "-20"}, {"管口表", "E7", "1"},
                     {"管口表", "D8", "总计:"},     {"管口表", "E8", "1"}});
}

}  // namespace
}  // namespace qy::test
