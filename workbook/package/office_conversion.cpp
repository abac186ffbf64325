#include "workbook/package/office_conversion.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/replace_file.h"
#include "workbook/package/file_format.h"
#include "workbook/text/xml_text.h"

namespace qy::workbook {
namespace {

constexpr int kDefaultSeconds = 120;

// How the office reads and writes each format; `exportFilter` is empty where
// it cannot write the format (its "extension:filter" form otherwise).
struct FormatFacts {
  OfficeFormat format;
  const char* extension;
  const char* description;
  const char* importFilter;
  const char* exportFilter;
};

// WPS Spreadsheets' .et and .ett are the legacy Excel format under other
// names: the office reads and writes them with its Excel 97 filters.
constexpr FormatFacts kFormats[] = {
    {OfficeFormat::Xls, ".xls", "a legacy Excel workbook (.xls)", "MS Excel 97", "xls:MS Excel 97"},
    {OfficeFormat::Ods, ".ods", "an OpenDocument spreadsheet (.ods)", "calc8", "ods:calc8"},
    {OfficeFormat::FlatOds, ".fods", "a flat OpenDocument spreadsheet (.fods)", "OpenDocument Spreadsheet Flat XML",
     "fods:OpenDocument Spreadsheet Flat XML"},
    {OfficeFormat::Et, ".et", "a WPS Spreadsheets workbook (.et)", "MS Excel 97", "et:MS Excel 97"},
    {OfficeFormat::Ett, ".ett", "a WPS Spreadsheets template (.ett)", "MS Excel 97 Vorlage/Template",
     "ett:MS Excel 97 Vorlage/Template"},
    {OfficeFormat::Xlsb, ".xlsb", "a binary workbook (.xlsb)", "Calc MS Excel 2007 Binary", ""},
};

const FormatFacts* FactsOf(OfficeFormat format) {
  for (const FormatFacts& facts : kFormats)
    if (facts.format == format) return &facts;
  return nullptr;
}

// Seconds a conversion may take: QY_OFFICE_TIMEOUT, else two minutes (an
// office starting with a fresh profile takes several seconds).
int TimeLimitSeconds() {
  const char* text = std::getenv("QY_OFFICE_TIMEOUT");
  if (text && *text) {
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    if (end && *end == '\0' && seconds > 0 && seconds <= 3600) return static_cast<int>(seconds);
  }
  return kDefaultSeconds;
}

std::string FolderUrl(const std::string& folder) { return platform::FileUrl(folder) + "/"; }

// The office's content providers, as the profile's settings replace the
// installed ones: files only inside `privateFolder` and the office's own
// installation, and no network scheme at all (http, https, WebDAV, FTP, CMIS,
// GIO are simply not there). A picture, linked sheet or external reference
// that names anything else is not loaded; the converted workbook keeps at
// most the link.
std::string ContentProviders(const std::string& privateFolder, const std::string& installFolder) {
  struct Provider {
    std::string name, service, urlTemplate;
  };
  std::vector<Provider> providers = {
      {"Provider1", "com.sun.star.ucb.HierarchyContentProvider", "vnd.sun.star.hier"},
      {"Provider2", "com.sun.star.ucb.FileContentProvider", "\"" + FolderUrl(privateFolder) + "\".*"},
      {"Provider8", "com.sun.star.ucb.PackageContentProvider", "vnd.sun.star.pkg"},
      {"Provider9", "com.sun.star.ucb.ExpandContentProvider", "vnd.sun.star.expand"},
      {"Provider10", "com.sun.star.ucb.TransientDocumentsContentProvider", "vnd.sun.star.tdoc"},
      {"Provider11", "com.sun.star.ucb.PackageContentProvider", "vnd.sun.star.zip"},
      {"Provider14", "com.sun.star.ucb.ExtensionContentProvider", "vnd.sun.star.extension"},
      {"Provider16", "com.sun.star.ucb.ImageContentProvider", "vnd.libreoffice.image"},
      {"Provider900", "", "private"},
  };
  // The office reads its own extensions and settings through the file scheme.
  if (!installFolder.empty())
    providers.push_back(
        {"Provider2i", "com.sun.star.ucb.FileContentProvider", "\"" + FolderUrl(installFolder) + "\".*"});
  std::string xml =
      "<item oor:path=\"/org.openoffice.ucb.Configuration/ContentProviders/Local/SecondaryKeys\">"
      "<node oor:name=\"Office\" oor:op=\"replace\"><node oor:name=\"ProviderData\">";
  for (const Provider& p : providers) {
    xml += "<node oor:name=\"" + p.name + "\" oor:op=\"replace\">";
    xml += "<prop oor:name=\"ServiceName\"><value>" + p.service + "</value></prop>";
    xml += "<prop oor:name=\"URLTemplate\"><value>";
    AppendEscapedText(xml, p.urlTemplate);
    xml += "</value></prop>";
    xml += "<prop oor:name=\"Arguments\"><value/></prop></node>";
  }
  return xml + "</node></node></item>\n";
}

// The settings of the conversion's own profile (its registrymodifications.xcu).
std::string ProfileSettings(const std::string& privateFolder, const std::string& installFolder) {
  auto setting = [](const char* path, const char* name, const char* value) {
    return std::string("<item oor:path=\"") + path + "\"><prop oor:name=\"" + name + "\" oor:op=\"fuse\"><value>" +
           value + "</value></prop></item>\n";
  };
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
  // No macro runs, whatever the file asks for.
  xml += setting("/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "3");
  xml += setting("/org.openoffice.Office.Common/Security/Scripting", "DisableMacrosExecution", "true");
  // Links of documents from untrusted places are not followed where the
  // office asks (pictures of documents it knows the place of).
  xml += setting("/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "true");
  // External references and linked sheets are never updated on loading (1 = never).
  xml += setting("/org.openoffice.Office.Calc/Content/Update", "Link", "1");
  // No proxy: the office has nothing to reach anyway.
  xml += setting("/org.openoffice.Inet/Settings", "ooInetProxyType", "0");
  xml += ContentProviders(privateFolder, installFolder);
  return xml + "</oor:items>\n";
}

Status WriteFile(const std::string& path, const std::string& content) {
  const std::string failed = platform::WriteWholeFile(path, content);
  if (!failed.empty()) return Status::Error("cannot write '" + path + "': " + failed, StatusKind::Io);
  return Status::Ok();
}

// The head of a small file (the office's log); empty when it cannot be read.
std::string ReadHead(const std::string& path, std::size_t limit) {
  platform::InputFile file = platform::InputFile::Open(path);
  std::string text(limit, '\0');
  text.resize(file.IsOpen() ? file.Read(text.data(), limit) : 0);
  return text;
}

// The last lines the office printed that say something (its progress line
// "convert ... using filter" and the Java warning say nothing).
std::string OfficeWords(const std::string& logFile) {
  std::istringstream in(ReadHead(logFile, 64 * 1024));
  std::string line, words;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("convert ", 0) == 0 || line.find("javaldx") != std::string::npos) continue;
    if (!words.empty()) words += "; ";
    words += line;
  }
  if (words.size() > 300) words = words.substr(0, 300) + "...";
  return words;
}

bool NonEmptyFile(const std::string& path) { return !ReadHead(path, 1).empty(); }

// The proxy variables are dropped from the office's environment: it is to
// reach no host, not even a proxy.
const std::vector<std::string> kProxyVariables = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
                                                  "FTP_PROXY",  "all_proxy",  "ALL_PROXY",   "no_proxy",    "NO_PROXY"};

// Converts `input` (a file inside the folder) with `inFilter` to `filter`
// ("extension:filter name") into `<folder>/<outName>/`; the result is
// `<that folder>/<input's stem>.<extension>`.
Status Convert(const std::string& input, const char* inFilter, const std::string& filter,
               const ConversionFolder& folder, const std::string& outName, std::string& output) {
  const std::string office = platform::FindOfficeProgram();
  if (office.empty())
    return Status::Error(std::string("this format is read and written through LibreOffice, which is not installed (") +
                         platform::HowToInstallOffice() + ", or save the template as .xlsx)");
  const std::string root = folder.path();
  const std::string outDir = root + "/" + outName;
  const std::string profile = root + "/profile";
  const std::string temporary = root + "/tmp";
  for (const std::string& made : {outDir, profile, profile + "/user", temporary}) {
    const std::string created = platform::MakeFolder(made);
    if (!created.empty()) return Status::Error("cannot make a folder for the conversion: " + created, StatusKind::Io);
  }
  Status settings = WriteFile(profile + "/user/registrymodifications.xcu",
                              ProfileSettings(root, platform::OfficeInstallFolder(office)));
  if (!settings.ok()) return settings;

  platform::ProcessRequest request;
  request.program = office;
  // The import filter is named: a damaged file must fail, not be taken in
  // as text by the office's guess.
  request.arguments = {"-env:UserInstallation=" + platform::FileUrl(profile),
                       "--headless",
                       "--norestore",
                       "--nolockcheck",
                       "--nodefault",
                       std::string("--infilter=") + inFilter,
                       "--convert-to",
                       filter,
                       "--outdir",
                       outDir,
                       input};
  // Its temporary files, and its pipe, in the private folder: they go with it.
  request.environment = {{"TMPDIR", temporary}, {"TMP", temporary}, {"TEMP", temporary}};
  request.removed = kProxyVariables;
  request.logFile = root + "/office.log";
  request.timeLimitSeconds = TimeLimitSeconds();
  request.folderToRemoveOnInterrupt = root;
  const std::string pipe = platform::OfficePipeFile(platform::FileUrl(profile));
  if (!pipe.empty()) request.leftoversOfKill = {pipe};
  const platform::ProcessOutcome ran = platform::RunProcess(request);

  const std::string words = OfficeWords(request.logFile);
  const std::string said = words.empty() ? "" : ": " + words;
  switch (ran.kind) {
    case platform::ProcessOutcome::Kind::NotStarted: return Status::Error("cannot start LibreOffice: " + ran.error);
    case platform::ProcessOutcome::Kind::TimedOut:
      return Status::Error("LibreOffice did not finish within " + std::to_string(request.timeLimitSeconds) +
                           " seconds (QY_OFFICE_TIMEOUT sets the limit)");
    case platform::ProcessOutcome::Kind::Crashed:
      return Status::Error("LibreOffice failed (signal " + std::to_string(ran.code) + ")" + said);
    case platform::ProcessOutcome::Kind::Exited:
      if (ran.code != 0) return Status::Error("LibreOffice failed (exit code " + std::to_string(ran.code) + ")" + said);
      break;
  }
  const std::string name = input.substr(input.find_last_of("/\\") + 1);
  const std::string stem = name.substr(0, name.rfind('.'));
  output = outDir + "/" + stem + "." + filter.substr(0, filter.find(':'));
  if (!NonEmptyFile(output)) return Status::Error("LibreOffice wrote no converted file" + said);
  return Status::Ok();
}

Status CopyInto(const std::string& from, const std::string& to) {
  const std::string failed = platform::CopyFileContent(from, to);
  if (!failed.empty()) return Status::Error("cannot copy '" + from + "': " + failed, StatusKind::Io);
  return Status::Ok();
}

}  // namespace

OfficeFormat OfficeFormatOf(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return OfficeFormat::None;
  const std::string extension = platform::AsciiLower(path.substr(dot));
  for (const FormatFacts& facts : kFormats)
    if (extension == facts.extension) return facts.format;
  return OfficeFormat::None;
}

const char* DescribeOfficeFormat(OfficeFormat format) {
  const FormatFacts* facts = FactsOf(format);
  return facts ? facts->description : "a workbook";
}

bool CanWriteBack(OfficeFormat format) {
  const FormatFacts* facts = FactsOf(format);
  return facts && *facts->exportFilter;
}

bool SmallerSheets(OfficeFormat format, std::int64_t& rows, std::int64_t& columns) {
  if (format != OfficeFormat::Xls && format != OfficeFormat::Et && format != OfficeFormat::Ett) return false;
  rows = 65536;
  columns = 256;
  return true;
}

Status ConversionFolder::Create() {
  const std::string failed = folder_.Create("qy-office-");
  if (!failed.empty())
    return Status::Error("cannot make a temporary folder for the conversion: " + failed, StatusKind::Io);
  return Status::Ok();
}

Status ConvertToWorkbook(const std::string& source, OfficeFormat format, const ConversionFolder& folder,
                         std::string& converted) {
  const FormatFacts* facts = FactsOf(format);
  if (!facts) return Status::Error("it is no format LibreOffice converts here");
  // A copy under a plain name: the office sees neither the user's odd file
  // names nor a file another program may be changing.
  const std::string input = folder.path() + "/template" + facts->extension;
  Status copied = CopyInto(source, input);
  if (!copied.ok()) return copied;
  return Convert(input, facts->importFilter, "xlsx:Calc MS Excel 2007 XML", folder, "opened", converted);
}

Status ConvertBackOver(const std::string& workbook, OfficeFormat format, const ConversionFolder& folder,
                       const std::string& requestedTarget) {
  const FormatFacts* facts = FactsOf(format);
  if (!facts || !*facts->exportFilter)
    return Status::Error(std::string(DescribeOfficeFormat(format)) + " cannot be written back");
  // As for a workbook package: through a link into the file it names, never
  // over a read-only file. Asked before the office is started.
  std::string target;
  Status writable = ResolveSaveTarget(requestedTarget, target);
  if (!writable.ok()) return writable;
  std::string output;
  Status converted = Convert(workbook, "Calc MS Excel 2007 XML", facts->exportFilter, folder, "saved", output);
  if (!converted.ok()) return converted;
  // Into the target's folder first, then put in its place in one step. The
  // temporary file already has the target's permissions; writing into it
  // keeps them.
  platform::FileReplacement replacement;
  const std::string begun = replacement.Begin(target, platform::ReplacedFileMode::TargetsOrPrivate);
  if (!begun.empty()) return Status::Error(begun, StatusKind::Io);
  Status copied = CopyInto(output, replacement.temporaryPath());
  if (!copied.ok()) return copied;
  const std::string replaced = replacement.Commit();
  if (!replaced.empty()) return Status::Error("cannot replace the file: " + replaced, StatusKind::Io);
  return Status::Ok();
}

}  // namespace qy::workbook
