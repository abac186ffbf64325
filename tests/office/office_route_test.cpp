// The office route with templates nobody vouches for: links in the template
// are not followed, a save over the template keeps the file's permissions,
// links and read-only state, empty and password-protected files are refused
// before the office starts, and an office that is killed (time limit, this
// program interrupted) leaves no process and no file behind.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/process.h"
#include "testkit/selpost_job_writer.h"
#include "tests/e2e/paged_run.h"
#include "tests/office/office_convert.h"

namespace qy::test {
namespace {

using namespace std::chrono_literals;

// Counts the connections made to a port on 127.0.0.1, answering each with 404.
class LocalListener {
 public:
  LocalListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LocalListener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      const char answer[] = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
      if (::write(client, answer, sizeof answer - 1) < 0) {
      }
      ::close(client);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A 1x1 PNG whose text chunk carries `marker`: the bytes to look for.
std::string MarkedPng(const std::string& marker) {
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 0xff);
    out += type + data;
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>((type + data).data()),
                            static_cast<uInt>(type.size() + data.size()));
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xff);
    return out;
  };
  const std::string header("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13);
  const std::string pixel("\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00", 12);  // zlib of 00 ff 00 00
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", pixel) +
         chunk("tEXt", std::string("Comment") + '\0' + marker) + chunk("IEND", "");
}

// The body of a spreadsheet with one cell and a picture for each linked URL.
std::string SpreadsheetBody(const std::vector<std::string>& pictureUrls) {
  std::string body = "<office:body><office:spreadsheet><table:table table:name=\"Sheet1\"><table:shapes>";
  for (const std::string& url : pictureUrls)
    body += "<draw:frame svg:width=\"2cm\" svg:height=\"2cm\" svg:x=\"1cm\" svg:y=\"1cm\"><draw:image xlink:href=\"" +
            url + "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>";
  return body +
         "</table:shapes><table:table-row><table:table-cell office:value-type=\"string\"><text:p>Title</text:p>"
         "</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>";
}

const char* kOdfNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\"";

void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot write " + path.string());
  for (const auto& [name, data] : entries) {
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (name == "mimetype") zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path.string());
}

// An .ods or .fods template whose pictures are linked to `urls`.
void WriteLinkedTemplate(const fs::path& path, const std::vector<std::string>& urls) {
  if (path.extension() == ".fods") {
    std::ofstream(path, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document " << kOdfNamespaces
        << " office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">" << SpreadsheetBody(urls)
        << "</office:document>";
    return;
  }
  WriteZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                  {"content.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content ") +
                                      kOdfNamespaces + ">" + SpreadsheetBody(urls) + "</office:document-content>"},
                  {"META-INF/manifest.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
                   "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
                   "<manifest:file-entry manifest:full-path=\"/\" "
                   "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
                   "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
                   "</manifest:manifest>"}});
}

// True when an entry of the zip archive `path` (inflated), or the file itself
// when it is no archive, holds `bytes`.
bool HoldsBytes(const fs::path& path, const std::string& bytes) {
  if (ReadText(path).find(bytes) != std::string::npos) return true;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return false;
  bool found = false;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0) && !found; ++i) {
    zip_stat_t info;
    zip_file_t* file = zip_stat_index(archive, i, 0, &info) == 0 ? zip_fopen_index(archive, i, 0) : nullptr;
    if (!file) continue;
    std::string data(info.size, '\0');
    const zip_int64_t got = zip_fread(file, data.data(), data.size());
    zip_fclose(file);
    found = got > 0 && data.find(bytes) != std::string::npos;
  }
  zip_discard(archive);
  return found;
}

// The paged job of one record for a template named `name`.
PagedJob OneRecordJob(const std::string& name) {
  PagedJob job;
  job.templatePath = PagedRun::TemplateHostPath(name);
  job.columnLayout = "ae";
  job.firstRow = 5;
  job.lastRow = 30;
  job.records = NumberedRecords(1);
  return job;
}

std::vector<std::uint8_t> SelpostJob(const std::string& name) {
  SelpostHeaderFields h;
  h.templatePath = PagedRun::TemplateHostPath(name);
  h.columnLayout = "bl";
  h.firstRow = 5;
  SelpostRecordFields p;
  p.groupKey = "P";
  p.numL = 2;
  return SelpostJobBytes(h, {p});
}

// A template's pictures linked to a host and to a local file: the office of
// the route contacts no host and reads no file the template names, whether it
// opens the template (multitab) or also saves over it (selpost).
TEST(OfficeRoute, LinksInTheTemplateAreNotFollowed) {
  const std::string marker = "QY-SECRET-PICTURE-7f3a";
  struct Case {
    std::string name, format;
    bool saveOver;
  };
  const std::vector<Case> cases = {
      {"ods opened", "ods", false},
      {"fods opened", "fods", false},
      {"xls opened", "xls", false},
      {"ods saved over", "ods", true},
  };
  for (const Case& c : cases) {
    PagedRun run(c.saveOver ? Selpost() : Multitab());
    const fs::path secret = run.TempDir() / "secret.png";
    std::ofstream(secret, std::ios::binary) << MarkedPng(marker);
    const std::string name = "t." + c.format;
    LocalListener listener;
    const std::vector<std::string> urls = {"http://127.0.0.1:" + std::to_string(listener.port()) + "/x.png",
                                           "file://" + secret.string()};
    if (c.format == "xls") {
      // The legacy format keeps a link to a file by its path (the test's own
      // office makes it, from an .ods without the host link).
      const fs::path ods = run.TempDir() / "linked.ods";
      WriteLinkedTemplate(ods, {urls[1]});
      fs::rename(ConvertWithPlainOffice(ods, "xls", run.TempDir() / "made", run.TempDir()), run.TemplateFile(name));
      ASSERT_FALSE(HoldsBytes(run.TemplateFile(name), marker)) << "the fixture holds a link, not the picture";
    } else {
      WriteLinkedTemplate(run.TemplateFile(name), urls);
    }
    if (c.saveOver) run.WriteJobBytes(SelpostJob(name));
    else run.WriteJob(OneRecordJob(name));

    RunResult r = run.Run();
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(listener.connections(), 0) << c.name << ": the office contacted the host the template names";
    const fs::path written = c.saveOver ? run.TemplateFile(name) : run.OutputPath(".xlsx");
    ASSERT_TRUE(fs::exists(written)) << c.name;
    EXPECT_FALSE(HoldsBytes(written, marker)) << c.name << ": the linked file was read into the workbook";
  }
}

// Saving over an .ods template treats the file as a save over an .xlsx does:
// read-only is refused, the permissions stay, a link stays a link and its
// target gets the content, and a killed save's leftover is swept.
TEST(OfficeRoute, SavingOverTheTemplateKeepsTheFile) {
  struct Case {
    std::string name;
    std::function<void(PagedRun&, const fs::path&)> setUp;
    std::string says;  // "" when the save succeeds
    std::function<void(PagedRun&, const fs::path&, const std::string&)> check;
  };
  const std::vector<Case> cases = {
      {"read-only", [](PagedRun&, const fs::path& t) { fs::permissions(t, fs::perms::owner_read); },
       "the file is read-only",
       [](PagedRun&, const fs::path& t, const std::string& before) {
         EXPECT_TRUE(ReadText(t) == before) << "the read-only template was written";
       }},
      {"private",
       [](PagedRun&, const fs::path& t) { fs::permissions(t, fs::perms::owner_read | fs::perms::owner_write); }, "",
       [](PagedRun&, const fs::path& t, const std::string&) {
         EXPECT_EQ(fs::status(t).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"symbolic link",
       [](PagedRun& run, const fs::path& t) {
         const fs::path real = run.TempDir() / "real.ods";
         fs::rename(t, real);
         fs::create_symlink(real, t);
       },
       "",
       [](PagedRun& run, const fs::path& t, const std::string& before) {
         EXPECT_TRUE(fs::is_symlink(t)) << "the link was replaced by a file";
         EXPECT_FALSE(ReadText(run.TempDir() / "real.ods") == before) << "the link's target was not written";
       }},
      {"leftover of a killed save",
       [](PagedRun&, const fs::path& t) { std::ofstream(t.parent_path() / ".t.ods.saving-Ab12Cd") << "half"; }, "",
       [](PagedRun&, const fs::path& t, const std::string&) {
         EXPECT_FALSE(fs::exists(t.parent_path() / ".t.ods.saving-Ab12Cd")) << "the leftover was not swept";
       }},
  };
  for (const Case& c : cases) {
    PagedRun run(Selpost());
    const fs::path t = run.TemplateFile("t.ods");
    WriteLinkedTemplate(t, {});
    run.WriteJobBytes(SelpostJob("t.ods"));
    c.setUp(run, t);
    const std::string before = ReadText(t);

    RunResult r = run.Run();
    if (c.says.empty()) {
      EXPECT_EQ(r.err, "") << c.name;
      EXPECT_FALSE(ReadText(t) == before) << c.name << ": the template was not saved over";
    } else {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    }
    c.check(run, t, before);
    fs::permissions(t, fs::perms::owner_all, fs::perm_options::add);
  }
}

// A minimal OLE2 compound file (512-byte sectors) with a workbook stream of
// `workbookSize` bytes starting BOF [FILEPASS] EOF, and optionally an
// "EncryptionInfo" stream; a workbook below 4096 bytes lives in the mini stream.
std::string CompoundFile(std::size_t workbookSize, bool filePass, bool encryptionInfo) {
  auto le16 = [](std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xff), s[at + 1] = static_cast<char>(v >> 8);
  };
  auto le32 = [&](std::string& s, std::size_t at, std::uint32_t v) {
    le16(s, at, v & 0xffff), le16(s, at + 2, v >> 16);
  };
  std::string workbook;
  workbook += std::string("\x09\x08\x10\x00", 4) + std::string("\x00\x06\x05\x00", 4) + std::string(12, '\0');
  if (filePass) workbook += std::string("\x2F\x00\x06\x00\x01\x00\x01\x00\x01\x00", 10);
  workbook += std::string("\x0A\x00\x00\x00", 4);
  workbook.resize(std::max(workbook.size(), workbookSize), '\0');
  const bool mini = workbook.size() < 4096;
  const std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF;
  // Sectors: 0 FAT, 1 directory, 2 mini FAT, 3.. the workbook (or the mini stream).
  const std::size_t dataSectors = (workbook.size() + 511) / 512;
  std::string header(512, '\0'), fat(512, '\xff'), directory(512, '\0'), miniFat(512, '\xff');
  header.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  le16(header, 0x18, 0x3E), le16(header, 0x1A, 3), le16(header, 0x1C, 0xFFFE), le16(header, 0x1E, 9),
      le16(header, 0x20, 6);
  le32(header, 0x2C, 1), le32(header, 0x30, 1), le32(header, 0x38, 4096), le32(header, 0x3C, mini ? 2 : kEnd),
      le32(header, 0x40, mini ? 1 : 0), le32(header, 0x44, kEnd), le32(header, 0x48, 0);
  for (int i = 0; i < 109; ++i) le32(header, 0x4C + 4 * i, i == 0 ? 0 : kFree);
  le32(fat, 0, 0xFFFFFFFD), le32(fat, 4, kEnd), le32(fat, 8, kEnd);
  for (std::size_t s = 0; s < dataSectors; ++s)
    le32(fat, 4 * (3 + s), s + 1 < dataSectors ? static_cast<std::uint32_t>(4 + s) : kEnd);
  if (mini) {
    const std::size_t miniSectors = (workbook.size() + 63) / 64;
    for (std::size_t s = 0; s < miniSectors; ++s)
      le32(miniFat, 4 * s, s + 1 < miniSectors ? static_cast<std::uint32_t>(s + 1) : kEnd);
  }
  auto entry = [&](int index, const std::string& name, int type, std::uint32_t start, std::uint32_t size,
                   std::uint32_t child, std::uint32_t right) {
    const std::size_t at = 128 * index;
    for (std::size_t i = 0; i < name.size(); ++i) directory[at + 2 * i] = name[i];
    le16(directory, at + 0x40, static_cast<std::uint16_t>(2 * (name.size() + 1)));
    directory[at + 0x42] = static_cast<char>(type);
    directory[at + 0x43] = 1;
    le32(directory, at + 0x44, kFree), le32(directory, at + 0x48, right), le32(directory, at + 0x4C, child);
    le32(directory, at + 0x74, start), le32(directory, at + 0x78, size);
  };
  const std::uint32_t size = static_cast<std::uint32_t>(workbook.size());
  entry(0, "Root Entry", 5, mini ? 3 : kEnd, mini ? static_cast<std::uint32_t>(dataSectors * 512) : 0, 1, kFree);
  entry(1, "Workbook", 2, mini ? 0 : 3, size, kFree, encryptionInfo ? 2 : kFree);
  if (encryptionInfo) entry(2, "EncryptionInfo", 2, 0, 0, kFree, kFree);
  for (int i = encryptionInfo ? 3 : 2; i < 4; ++i) le32(directory, 128 * i + 0x44, kFree);
  workbook.resize(dataSectors * 512, '\0');
  return header + fat + directory + miniFat + workbook;
}

// Files refused before any office starts: empty ones (as an empty .xlsx is)
// and password-protected ones, each with one message saying so.
TEST(OfficeRoute, EmptyAndProtectedFilesAreRefused) {
  struct Case {
    std::string name, bytes, says;
  };
  const std::string empty = "': the file is empty";
  const std::string password = "': it is a password-protected workbook";
  const std::vector<Case> cases = {
      {"t.xls", "", empty},
      {"t.ods", "", empty},
      {"t.fods", "", empty},
      {"t.et", "", empty},
      {"t.ett", "", empty},
      {"t.xlsb", "", empty},
      {"t.xls", CompoundFile(8192, true, false), password},
      {"t.xls", CompoundFile(600, true, false), password},
      {"t.et", CompoundFile(8192, true, false), password},
      {"t.xlsx", CompoundFile(600, false, true), password},
  };
  for (const Case& c : cases) {
    PagedRun run(Multitab());
    std::ofstream(run.TemplateFile(c.name), std::ios::binary) << c.bytes;
    run.WriteJob(OneRecordJob(c.name));
    const auto started = std::chrono::steady_clock::now();
    RunResult r = run.Run({{"PATH", "/nonexistent"}});  // no office to be found: it must not be needed
    EXPECT_NE(r.err.find("cannot open '" + run.TemplateFile(c.name).string() + c.says), std::string::npos)
        << c.name << " (" << c.bytes.size() << " bytes): " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": one message";
    EXPECT_FALSE(fs::exists(run.OutputPath(".xlsx"))) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << c.name;
  }
}

// The office's processes: those whose command line names `folder`.
std::vector<int> ProcessesNaming(const fs::path& folder) {
  std::vector<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string command = ReadText(entry.path() / "cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    if (command.find(folder.string()) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// The office ends with the run, whatever ends the run: its time limit, or
// this program being interrupted or terminated while the office converts.
// No office process, no private folder and no office socket remains.
TEST(OfficeRoute, TheOfficeEndsWithTheRun) {
  struct Case {
    std::string name;
    int signal;  // 0: the time limit ends the conversion
  };
  const std::vector<Case> cases = {{"time limit", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
  for (const Case& c : cases) {
    PagedRun run(Multitab());
    const fs::path temporary = run.TempDir() / "tmp";
    fs::create_directories(temporary);
    WriteLinkedTemplate(run.TemplateFile("t.ods"), {});
    run.WriteJob(OneRecordJob("t.ods"));
    const fs::path errors = run.Drives() / "stderr.txt";
    // The time limit is met by an office that never finishes.
    const std::string hangingPath = HangingOfficeFolder(run.TempDir()).string() + ":/usr/bin:/bin";

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("QY_DRIVES", run.Drives().c_str(), 1);
      ::setenv("TMPDIR", temporary.c_str(), 1);
      if (c.signal == 0) {
        ::setenv("QY_OFFICE_TIMEOUT", "1", 1);
        ::setenv("PATH", hangingPath.c_str(), 1);
      }
      if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(errors.c_str(), "w", stderr)) _exit(126);
      ::execl(QY_MULTITAB_BIN, QY_MULTITAB_BIN, static_cast<char*>(nullptr));
      _exit(127);
    }
    // The run's private folder, and the socket its office makes in /tmp
    // (named after the folder's profile); signalled once the office runs: its
    // temporary files and its socket are there.
    fs::path privateFolder, socket;
    bool officeRuns = false;
    for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
      std::error_code ec;
      for (const auto& folder : fs::directory_iterator(temporary, ec)) {
        privateFolder = folder.path();
        socket = platform::OfficePipeFile(platform::FileUrl((privateFolder / "profile").string()));
        for (const auto& file : fs::directory_iterator(privateFolder / "tmp", ec))
          officeRuns = officeRuns || (file.path().filename().string().rfind("lu", 0) == 0 && fs::exists(socket));
      }
      if (officeRuns || (c.signal == 0 && !privateFolder.empty())) break;
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(privateFolder.empty()) << c.name << ": no conversion was seen";
    if (c.signal != 0) {
      ASSERT_TRUE(officeRuns) << c.name;
      ::kill(pid, c.signal);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (c.signal != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << ": ends as the signal asks";
    } else {
      EXPECT_TRUE(WIFEXITED(status)) << c.name;
      EXPECT_NE(ReadText(errors).find("LibreOffice did not finish within 1 seconds"), std::string::npos)
          << c.name << ": " << ReadText(errors);
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ProcessesNaming(temporary), std::vector<int>{}) << c.name << ": office processes left running";
    EXPECT_TRUE(fs::is_empty(temporary)) << c.name << ": the private folder was left behind";
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket))) << c.name << ": the office's socket was left behind";
  }
}

// More records than a legacy-format sheet holds: the office's export would
// drop the rows past 65,536 without a word; the save fails saying where the
// table reaches, and the template stays as it was.
TEST(OfficeRoute, SavingOverALegacyTemplateRefusesWhatItCannotHold) {
  PagedRun run(Selpost());
  const fs::path ods = run.TempDir() / "t.ods";
  WriteLinkedTemplate(ods, {});
  fs::rename(ConvertWithPlainOffice(ods, "xls", run.TempDir() / "made", run.TempDir()), run.TemplateFile("t.xls"));
  SelpostHeaderFields h;
  h.templatePath = PagedRun::TemplateHostPath("t.xls");
  h.columnLayout = "bl";
  h.firstRow = 5;
  std::vector<SelpostRecordFields> records(65600);
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].groupKey = "P";
    records[i].numL = static_cast<double>(i);
  }
  run.WriteJobBytes(SelpostJobBytes(h, records));
  const std::string before = ReadText(run.TemplateFile("t.xls"));

  RunResult r = run.Run();
  EXPECT_NE(r.err.find("cannot save '" + run.TemplateFile("t.xls").string() +
                       "': it is a legacy Excel workbook (.xls), whose sheets hold 65536 rows and 256 columns, but "
                       "sheet '"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("' reaches row 656"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadText(run.TemplateFile("t.xls")) == before) << "the template was changed";
}

}  // namespace
}  // namespace qy::test
