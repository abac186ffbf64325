// qyjob make refusing what does not fit (message naming record, field and
// limit; no file left, an old file kept whole), CSV records, and check finding
// each problem a run would meet.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/codepage.h"
#include "testkit/paged_job_writer.h"
#include "tests/support/program_runner.h"
#include "testkit/selpost_job_writer.h"
#include "qyjob/csv.h"
#include "qyjob/job_check.h"
#include "qyjob/job_json.h"
#include "qyjob/json_reader.h"

namespace qy::jobtool {
namespace {

namespace fs = std::filesystem;

// Every test in the file runs under this fixture, so the code page is set up once for the suite,
// before any text is converted to or from code page 936.
class QyjobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::InitCodePage()); }
};

// A multitab or monotab job with the given records (JSON text).
std::string PagedSpec(const std::string& program, const std::string& records) {
  // Every paged spec gets the same template path and the column layout "abe", so the cases differ
  // only in program and records; `records` is pasted in as raw JSON text and is not checked here.
  return R"({"program": ")" + program +
         R"(", "header": {"templatePath": "D:\\tpl\\t.xlsx", "columnLayout": "abe"}, "records": )" + records + "}";
}

// A selpost job whose second record (or header) holds `fields`.
std::string SelpostRecord(const std::string& fields) {
  // The first record is left empty, so the fields under test land in the second record; that is
  // why the expected messages say "record 2".
  return R"({"program": "selpost", "header": {"firstRow": 3}, "records": [{}, {)" + fields + "}]}";
}
// Used for the header-field cases; this spec holds no records at all.
std::string SelpostHeader(const std::string& fields) {
  return R"({"program": "selpost", "header": {)" + fields + "}}";
}

TEST_F(QyjobTest, MakeRefusesWhatDoesNotFitNamingRecordFieldAndLimit) {
  // One byte more than the 50 the field holds, so the message must report 51 against 50.
  const std::string long51(51, 'x');
  struct Case {
    const char* name;
    std::string spec;
    std::string message;
  };
  // Each message is searched for as a part of the error text, so a case may give only the start of
  // a long message.
  const std::vector<Case> cases = {
      {"text too long", PagedSpec("multitab", R"([{"a": "1"}, {"b": ")" + long51 + R"("}])"),
       "record 2, field 'b': the text takes 51 bytes in code page 936, the field holds at most 50"},
      {"Chinese text two bytes a character", PagedSpec("monotab", R"([{"c": "球阀球阀球阀球阀球阀球阀球阀 "}])"),
       "record 1, field 'c': the text takes 29 bytes"},
      {"not in code page 936", PagedSpec("multitab", R"([{"a": "😀"}])"),
       "record 1, field 'a': the text cannot be written in code page 936: character 1, U+1F600, is not in it"},
      {"not in code page 936, later", PagedSpec("multitab", R"([{"a": "ab球\u0e01c"}])"),
       "record 1, field 'a': the text cannot be written in code page 936: character 4, U+0E01, is not in it"},
      {"NUL in a text", PagedSpec("multitab", R"([{"a": "a\u0000b"}])"), "record 1, field 'a': a text holds no NUL"},
      {"int out of range", SelpostRecord(R"("intD": 2147483648)"),
       "record 2, field 'intD': 2147483648 is out of range: the field takes a whole number from -2147483648 to 2147483647"},
      {"negative int out of range", SelpostHeader(R"("firstRow": -2147483649)"),
       "header, field 'firstRow': -2147483649 is out of range"},
      {"fraction for an int", SelpostRecord(R"("intZ": 1.5)"), "record 2, field 'intZ': the field takes a whole number"},
      {"number for a text", SelpostRecord(R"("textC": 5)"), "record 2, field 'textC': the field takes a text"},
      {"unknown code", PagedSpec("multitab", R"([{"f": "x"}])"), "'f' is no field of a multitab job"},
      {"unknown header field", R"({"program": "multitab", "header": {"firstrow": 5}})", "'firstrow' is no field of a multitab job"},
      {"no such cell", R"({"program": "multitab", "header": {"cells": [{"cell": 6, "text": "x"}]}})",
       "cell 6 is no cell: a multitab header has cells 1 to 5"},
      {"bad hex", SelpostRecord(R"("textC": {"hex": "4g"})"), "no hex digit"},
      {"unknown program", R"({"program": "multi"})", "\"program\" is multitab, monotab or selpost"},
      {"long value shown short", SelpostRecord(R"("numK": [)" + [] {
                                                 // Builds "1,1,...,1" with 100001 ones; the expected
                                                 // message shows only 30 of them followed by "...",
                                                 // so a value quoted in a message is cut short.
                                                 std::string many = "1";
                                                 for (int i = 0; i < 100000; ++i) many += ",1";
                                                 return many;
                                               }() + "]"),
       "record 2, field 'numK': the field takes a number, not [1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1..."},
  };
  for (const Case& c : cases) {
    const Json spec = Json::parse(c.spec);
    // This one case must be accepted; it sits in the table only to show the two-bytes-a-character
    // count, and its message is not checked.
    if (std::string(c.name) == "Chinese text two bytes a character") {
      // 14 characters of two bytes and a space: 29 bytes fit the 50 of the field.
      EXPECT_NO_THROW(MakeJob(spec));
      continue;
    }
    // Only MakeError is caught: any other exception leaves the loop and fails the test, and a spec
    // that makes a job without error is reported by its case name.
    try {
      MakeJob(spec);
      ADD_FAILURE() << c.name << ": not refused";
    } catch (const MakeError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
    }
  }
  // A number beyond a double is refused while the JSON is read, named the same way.
  const std::vector<std::pair<std::string, std::string>> overflows = {
      {SelpostHeader(R"("borderWeight": 2, "refValue": 1e400)"), "header, field 'refValue': the number is out of range of a double"},
      {SelpostRecord(R"("textC": "x", "numK": -1e999)"), "record 2, field 'numK': the number is out of range of a double"},
  };
  // These go through ParseJobSpec, not Json::parse, because the overflow must be found while the
  // text is read; the record and field are still named in the message.
  for (const auto& [text, message] : overflows) {
    try {
      ParseJobSpec(text);
      ADD_FAILURE() << text;
    } catch (const MakeError& error) {
      // Equality, not a search: the whole message is fixed, with the range note appended at the
      // end.
      EXPECT_EQ(error.what(), message + " (about ±1.8e308)");
    }
  }
  // 1e300 is within a double's range, so ParseJobSpec gives the same value as a plain parse.
  EXPECT_EQ(ParseJobSpec(SelpostHeader(R"("refValue": 1e300)")), Json::parse(SelpostHeader(R"("refValue": 1e300)")));
  // A text exactly as wide as its field fits (the field then has no terminator).
  EXPECT_NO_THROW(MakeJob(Json::parse(PagedSpec("multitab", R"([{"a": ")" + std::string(50, 'x') + R"("}])"))));
}

// The bounded reader gives what nlohmann's parser gives: key order, the last
// of a repeated key, every kind of value; nesting up to its limit is taken.
TEST_F(QyjobTest, BoundedJsonReaderReadsAsNlohmannDoes) {
  // 63 brackets around an object make 64 levels of nesting, which the reader accepts; wrapped once
  // more, at 65 levels, the text is refused with MakeError.
  const std::string nested64 = std::string(63, '[') + "{}" + std::string(63, ']');
  // The texts cover a key repeated at top level and inside an array element, the largest unsigned
  // 64-bit number, a text holding NUL, a bare number and the deepest accepted nesting.
  for (const std::string text :
       {std::string(R"({"z": 1, "a": [true, null, -5, 18446744073709551615, 2.5e-3, "球\u0000"], "z": {"k": []}})"),
        std::string(R"([{"a": 1, "b": 2, "a": 3}, {}, [[]], "x"])"), std::string("7"), nested64}) {
    const Json read = ParseBoundedJson(text);
    EXPECT_EQ(read, Json::parse(text)) << text;
    // Comparing the dumped text as well checks the form in which each value is written, not only
    // that the values compare equal.
    EXPECT_EQ(read.dump(), Json::parse(text).dump()) << text;
  }
  EXPECT_THROW(ParseBoundedJson("[" + nested64 + "]"), MakeError);
  // A cut-off text fails with nlohmann's own parse_error; MakeError is used only for the nesting
  // limit.
  EXPECT_THROW(ParseBoundedJson(R"({"a": )"), Json::parse_error);
}

TEST_F(QyjobTest, CsvRecordsAreParsedWithQuotesAndCheckedLikeJson) {
  // The input covers a UTF-8 byte order mark, CRLF and LF row ends, an empty line, a quoted value
  // with a comma and doubled quotes, a quoted line break, an empty value after a final comma, and
  // a last row with no line end.
  const CsvRecords csv = ParseCsv(
      "\xEF\xBB\xBF" "a,b,e\r\n"
      "1,\"QY-1, \"\"A\"\"\",3\r\n"
      "\r\n"
      "2,\"two\nlines\",\n"
      "3,,4");
  EXPECT_EQ(csv.names, (std::vector<std::string>{"a", "b", "e"}));
  // The empty line gives no row, so there are three rows, not four.
  ASSERT_EQ(csv.rows.size(), 3u);
  EXPECT_EQ(csv.rows[0], (std::vector<std::string>{"1", "QY-1, \"A\"", "3"}));
  EXPECT_EQ(csv.rows[1], (std::vector<std::string>{"2", "two\nlines", ""}));
  EXPECT_EQ(csv.lines, (std::vector<std::size_t>{2, 4, 6}));
  const Json spec = Json::parse(R"({"program": "multitab", "header": {"columnLayout": "abe"}})");
  // The spec holds only the header; the records come from the CSV and are checked field by field,
  // as JSON records are.
  const Bytes job = MakeJob(spec, &csv);
  // The header is 952 bytes and each multitab record is 1212 bytes, so three records make 952 + 3
  // × 1212 = 4588 bytes.
  ASSERT_EQ(job.size(), 952u + 3 * 1212u);
  const Json shown = ShowJob(*LayoutOf("multitab"), job);
  EXPECT_EQ(shown["header"]["recordCount"], 3);
  EXPECT_EQ(shown["records"][0]["b"], "QY-1, \"A\"");
  EXPECT_EQ(shown["records"][1]["b"], "two\nlines");
  // The third row's empty b value is written as no text, so show leaves out the key instead of
  // giving "".
  EXPECT_FALSE(shown["records"][2].contains("b"));

  // An unclosed quote, text after a closing quote, and a quote inside an unquoted value are
  // refused by ParseCsv itself, before make sees the records.
  for (const char* bad : {"a\n\"open", "a\n\"x\"y", "a\nx\"y"}) EXPECT_THROW(ParseCsv(bad), CsvError) << bad;
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"a,b\n1\n", "record 1 (CSV line 2): has 1 values, the header row names 2"},
      {"a,zz\n1,2\n", "'zz' is no field of a multitab job"},
  };
  for (const auto& [text, message] : refused) {
    const CsvRecords records = ParseCsv(text);
    try {
      MakeJob(spec, &records);
      ADD_FAILURE() << text;
    } catch (const MakeError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
  }
  const Json selpost = Json::parse(R"({"program": "selpost", "header": {}})");
  // For selpost, CSV texts are converted by field type: trailing letters, 3000000000 (above the
  // int32 maximum of 2147483647), a word, a value beyond a double, and "nan" are each refused.
  const std::vector<std::pair<std::string, std::string>> selpostRefused = {
      {"intD\n12x\n", "record 1 (CSV line 2), field 'intD': '12x' is no whole number"},
      {"intD\n3000000000\n", "'3000000000' is out of range"},
      {"numK\nabc\n", "field 'numK': 'abc' is no number"},
      {"numK\n1e999\n", "out of range of a double"},
      {"numK\nnan\n", "'nan' is no number"},
  };
  for (const auto& [text, message] : selpostRefused) {
    const CsvRecords records = ParseCsv(text);
    try {
      MakeJob(selpost, &records);
      ADD_FAILURE() << text;
    } catch (const MakeError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
  }
  // One record converts each kind of field: a negative number, a negative whole number, "true" as
  // a flag, and a Chinese text, which comes back unchanged after being written in code page 936.
  const CsvRecords numbers = ParseCsv("numK,intD,flag1,textC\n-10000,-5,true,名称\n");
  const Json made = ShowJob(*LayoutOf("selpost"), MakeJob(selpost, &numbers));
  EXPECT_EQ(made["records"][0]["numK"], -10000.0);
  EXPECT_EQ(made["records"][0]["intD"], -5);
  EXPECT_EQ(made["records"][0]["flag1"], true);
  EXPECT_EQ(made["records"][0]["textC"], "名称");
}

// A CSV saved in GBK, as a spreadsheet on a Chinese system saves it, is no
// UTF-8: make says so and reads it with --encoding gbk.
TEST_F(QyjobTest, GbkCsvIsNamedAndReadWithEncodingGbk) {
  test::ScratchDir dir("qyjob-gbk");
  const fs::path spec = dir.path() / "job.json", csv = dir.path() / "records.csv", job = dir.path() / "job.dat";
  // The spec has no records; they come only from the CSV named by --records.
  std::ofstream(spec) << R"({"program": "multitab", "header": {"columnLayout": "ab"}})";
  std::ofstream(csv, std::ios::binary) << "a,b\r\n1,QY\r\n2," + platform::Utf8ToAnsi("球阀 DN50") + "\r\n";
  test::RunResult r = test::RunProgram(QY_QYJOB_BIN, {"make", spec.string(), "--records", csv.string(), "-o", job.string()},
                                       {}, dir.path());
  // Exit 1 is a refusal of the input, as against exit 2 for the wrong command lines at the end of
  // the test.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "qyjob: " + csv.string() +
                       ": line 3: the CSV is not UTF-8; a CSV saved in GBK (code page 936) is read with --encoding gbk\n");
  EXPECT_FALSE(fs::exists(job));

  // The same file with --encoding gbk is accepted, and show turns the text back into the original
  // UTF-8.
  r = test::RunProgram(QY_QYJOB_BIN,
                       {"make", spec.string(), "--records", csv.string(), "--encoding", "gbk", "-o", job.string()}, {},
                       dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = test::RunProgram(QY_QYJOB_BIN, {"show", job.string(), "--program", "multitab"}, {}, dir.path());
  // Record index 1 is the CSV's second data row, the one written in GBK.
  EXPECT_EQ(Json::parse(r.out)["records"][1]["b"], "球阀 DN50");

  // Bytes that are no GBK either are named by their line.
  std::ofstream(csv, std::ios::binary) << "a,b\n1,x\n2,\x81\x20\n";
  r = test::RunProgram(QY_QYJOB_BIN,
                       {"make", spec.string(), "--records", csv.string(), "--encoding", "gbk", "-o", job.string()}, {},
                       dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "qyjob: " + csv.string() + ": line 3: bytes that are no GBK (code page 936) text\n");

  // --encoding without --records, and an unknown encoding name such as latin1, are usage errors
  // with exit 2, not refusals of the data.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"make", spec.string(), "--encoding", "gbk", "-o", job.string()},
        std::vector<std::string>{"make", spec.string(), "--records", csv.string(), "--encoding", "latin1", "-o",
                                 job.string()}}) {
    r = test::RunProgram(QY_QYJOB_BIN, args, {}, dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.err;
  }
}

// The tool itself: a refusal leaves no file, not even a temporary one, and an
// older job of the same name stays as it was.
TEST_F(QyjobTest, RefusedMakeLeavesNoFileBehind) {
  test::ScratchDir dir("qyjob");
  const fs::path spec = dir.path() / "job.json", job = dir.path() / "job.dat";
  // The second record's text is 60 bytes against the field's 50, so only the second record fails
  // to fit.
  std::ofstream(spec) << PagedSpec("multitab", R"([{"a": "ok"}, {"a": ")" + std::string(60, 'x') + R"("}])");
  test::RunResult r = test::RunProgram(QY_QYJOB_BIN, {"make", spec.string(), "-o", job.string()}, {}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "qyjob: record 2, field 'a': the text takes 60 bytes in code page 936, the field holds at most 50; "
            "nothing was written\n");
  EXPECT_FALSE(fs::exists(job));

  // A job from an earlier run sits at the output path before the refused make.
  std::ofstream(job) << "old";
  r = test::RunProgram(QY_QYJOB_BIN, {"make", spec.string(), "-o", job.string()}, {}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(test::ReadText(job), "old");
  // Counts what the directory holds apart from stdout.txt and stderr.txt: only job.json and
  // job.dat may remain, so a leftover temporary file makes the count 3.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.path().filename() != "stdout.txt" &&
                                                                         entry.path().filename() != "stderr.txt";
  EXPECT_EQ(files, 2u) << "a temporary file was left";

  // A JSON that does not parse is refused the same way.
  std::ofstream(spec) << "{\"program\": ";
  // The spec is cut off after "program", so it fails to parse; that too gives exit 1 and leaves
  // the old job as it was.
  r = test::RunProgram(QY_QYJOB_BIN, {"make", spec.string(), "-o", job.string()}, {}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("parse error"), std::string::npos) << r.err;
  EXPECT_EQ(test::ReadText(job), "old");
}

TEST_F(QyjobTest, CheckFindsEachProblemARunWouldMeet) {
  test::ScratchDir dir("qyjob-check");
  const fs::path drives = dir.path() / "drives";
  // A directory tree stands in for the drives: with QY_DRIVES pointing at it, D:\tpl\t.xlsx is
  // looked for at drives/d/tpl/t.xlsx, as the missing-template message shows.
  fs::create_directories(drives / "d" / "tpl");
  std::ofstream(drives / "d" / "tpl" / "t.xlsx") << "x";
  // The variable is set for the whole process and is unset again at the end of the test.
  setenv("QY_DRIVES", drives.c_str(), 1);

  // Builds a sound multitab job of two numbered records whose template exists, then lets each case
  // change one thing before the bytes are written.
  auto paged = [](const std::function<void(test::PagedJob&)>& change) {
    test::PagedJob job;
    job.templatePath = "D:\\tpl\\t.xlsx";
    job.columnLayout = "abe";
    job.records = test::NumberedRecords(2);
    change(job);
    return test::PagedJobBytes(job, test::MultitabFields(), test::kMultitabRecordSize);
  };
  // The same for selpost, with two empty records.
  auto selpost = [](const std::function<void(test::SelpostHeaderFields&)>& change) {
    test::SelpostHeaderFields header;
    header.templatePath = "D:\\tpl\\t.xlsx";
    header.columnLayout = "abc";
    change(header);
    return test::SelpostJobBytes(header, {{}, {}});
  };
  // The mapped path that the missing-template message must name.
  const std::string mapped = (drives / "d" / "tpl" / "none.xlsx").string();
  struct Case {
    const char* name;
    std::string program;
    Bytes job;
    std::string problem;  // "" for none
  };
  // Each case expects either no problem at all or exactly one problem, whose text begins with the
  // given words.
  const std::vector<Case> cases = {
      {"sound paged job", "multitab", paged([](auto&) {}), ""},
      {"sound selpost job", "selpost", selpost([](auto&) {}), ""},
      {"short header", "multitab", Bytes(900), "the file has 900 bytes, less than the 952 of the header"},
      {"short records", "multitab", paged([](auto& j) { j.recordCount = 3; }),
       "recordCount is 3 but the file holds 2 whole records of 1212 bytes (it needs 4588 bytes, it has 3376): the run stops at record 3"},
      {"negative count", "multitab", [&] {
         // Starts from a sound job and overwrites the four bytes that the check reads as
         // recordCount.
         Bytes job = paged([](auto&) {});
         test::PutInt(job, 936, -2);  // the writer takes a negative count for "as many as given"
         return job;
       }(), "recordCount is -2: no record is read"},
      {"missing template", "multitab", paged([](auto& j) { j.templatePath = "D:\\tpl\\none.xlsx"; }),
       "the template 'D:\\tpl\\none.xlsx' does not exist on this system (looked for " + mapped + ")"},
      {"no code in multitab", "multitab", paged([](auto& j) { j.columnLayout = "a-e"; }),
       "columnLayout byte 2, '-' (0x2D), is no column code of multitab: it is skipped"},
      {"no code in monotab", "monotab", paged([](auto& j) { j.columnLayout = "a\xB1"; j.records.clear(); }),
       "columnLayout byte 2, 0xB1, is no column code of monotab: its cell gets a border and no text"},
      {"no code in selpost", "selpost", selpost([](auto& h) { h.columnLayout = "a9"; }),
       "columnLayout byte 2, '9' (0x39), is no column code of selpost"},
      {"rows upside down", "multitab", paged([](auto& j) { j.pageBreaks = true; j.firstRow = 10; j.lastRow = 9; }),
       "lastRow 9 is above firstRow 10"},
      {"first row off the sheet", "selpost", selpost([](auto& h) { h.firstRow = 0; }),
       "firstRow 0 is outside the sheet"},
      {"header cell off the sheet", "multitab", paged([](auto& j) { j.cells[2] = {"t", true, 1, 16385}; }),
       "header cell 3 is enabled at row 1, column 16385, outside the sheet"},
      // The weight reaches the application as 16 bits: 65537 draws a hair line.
      {"medium weight runs", "multitab", paged([](auto& j) { j.borderWeight = -4138; }), ""},
      {"wrapped hair weight runs", "selpost", selpost([](auto& h) { h.borderWeight = 65537; }), ""},
      {"border weight left out", "multitab", paged([](auto& j) { j.borderWeight = 0; }),
       "borderWeight 0 is no border weight (1 hair, 2 thin, -4138 medium, 4 thick): the run stops at the first "
       "cell it boxes"},
      {"border weight 3", "monotab", paged([](auto& j) { j.borderWeight = 3; j.records.clear(); }),
       "borderWeight 3 is no border weight"},
      {"border weight -4137", "selpost", selpost([](auto& h) { h.borderWeight = -4137; }),
       "borderWeight -4137 is no border weight"},
      {"picture cell", "selpost", selpost([](auto& h) { h.pictureEnabled = 1; h.pictureCell1 = "B2"; h.pictureCell2 = "K"; }),
       "pictureCell2 'K' is no cell address"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> problems = CheckJob(*LayoutOf(c.program), c.job);
    if (c.problem.empty()) {
      EXPECT_TRUE(problems.empty()) << c.name << ": " << (problems.empty() ? "" : problems[0]);
    } else {
      // ASSERT stops the test on a wrong count; the message then shows the last problem found, or
      // "none".
      ASSERT_EQ(problems.size(), 1u) << c.name << ": " << (problems.empty() ? "none" : problems.back());
      // find must return 0, so the problem has to begin with the expected text; anything after it,
      // such as what the run then does, is not checked.
      EXPECT_EQ(problems[0].find(c.problem), 0u) << c.name << ": " << problems[0];
    }
  }
  unsetenv("QY_DRIVES");
}


// The command line: show with a record limit, and the usage errors.
TEST_F(QyjobTest, ShowLimitsRecordsAndWrongCommandsAreUsageErrors) {
  test::ScratchDir dir("qyjob-cli");
  test::PagedJob paged;
  paged.records = test::NumberedRecords(3);
  // The file name holds "multitab", which show takes as the program when --program is not given;
  // the copy named job.bin below gives no such hint.
  const fs::path job = dir.path() / "multitab_temp.dat";
  test::WriteFile(job.string(), test::PagedJobBytes(paged, test::MultitabFields(), test::kMultitabRecordSize));
  // --records 1 limits the output to the first record, while the header still reports all 3 and no
  // "truncated" key is added.
  test::RunResult r = test::RunProgram(QY_QYJOB_BIN, {"show", job.string(), "--records", "1"}, {}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json shown = Json::parse(r.out);
  EXPECT_EQ(shown["program"], "multitab");
  EXPECT_EQ(shown["header"]["recordCount"], 3);
  ASSERT_EQ(shown["records"].size(), 1u);
  // NumberedRecords(3) gives record 0 the a text "r0".
  EXPECT_EQ(shown["records"][0]["a"], "r0");
  EXPECT_FALSE(shown.contains("truncated"));

  const fs::path unnamed = dir.path() / "job.bin";
  fs::copy_file(job, unnamed);
  // Each of these is a usage error: no command, an unknown command, no program to be found, a
  // negative record limit, make without -o, an unknown option, and an unknown program name.
  const std::vector<std::vector<std::string>> usage = {
      {},
      {"bogus"},
      {"show", unnamed.string()},  // no program in the name, none given
      {"show", job.string(), "--records", "-1"},
      {"make", job.string()},  // no -o
      {"check", job.string(), "--frob"},
      {"show", unnamed.string(), "--program", "other"},
  };
  for (const auto& args : usage) {
    r = test::RunProgram(QY_QYJOB_BIN, args, {}, dir.path());
    // Usage errors exit with 2 and print the usage text on stderr.
    EXPECT_EQ(r.exitCode, 2) << (args.empty() ? "(none)" : args[0]) << " " << r.err;
    EXPECT_NE(r.err.find("Usage: qyjob"), std::string::npos) << r.err;
  }
  // With the program given, the unnamed file can be checked; its PagedJob left templatePath empty,
  // which is reported on stdout as a problem with exit 1.
  r = test::RunProgram(QY_QYJOB_BIN, {"check", unnamed.string(), "--program", "multitab"}, {}, dir.path());
  EXPECT_EQ(r.exitCode, 1) << "an empty templatePath is a problem";
  EXPECT_NE(r.out.find("problem: templatePath is empty"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qy::jobtool
