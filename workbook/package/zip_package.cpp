#include "workbook/package/zip_package.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/ascii.h"
#include "platform/file_access.h"
#include "platform/replace_file.h"

namespace qy::workbook {
namespace {

std::string ZipErrorText(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// A zip source that hands libzip a part compressed already; libzip stores
// it as it is. The state belongs to the writer, not to libzip.
struct DeflatedSource {
  const DeflatedPart* part = nullptr;  // the writer's caller's, for the length of the write
  std::size_t offset = 0;
  zip_error_t error{};
};

zip_int64_t ReadDeflatedSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<DeflatedSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: source->offset = 0; return 0;
    case ZIP_SOURCE_READ: {
      const std::size_t count = source->part->CopyOut(source->offset, static_cast<char*>(data), length);
      source->offset += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
      stat->size = source->part->size;
      stat->comp_size = source->part->CompressedSize();
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = source->part->crc;
      stat->mtime = std::time(nullptr);
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// The archive's output: libzip writes straight into our one temporary file
// (left to itself it would write a second temporary file of its own beside
// it). Reading is never asked for, as the archive is made new.
struct OutputFile {
  std::FILE* stream = nullptr;  // borrowed from the file replacement for the length of the write
  zip_error_t error{};
};

zip_int64_t OutputFileCommand(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* out = static_cast<OutputFile*>(state);
  auto fail = [&](int code) -> zip_int64_t {
    zip_error_set(&out->error, code, errno);
    return -1;
  };
  switch (command) {
    case ZIP_SOURCE_COMMIT_WRITE: return std::fflush(out->stream) == 0 ? 0 : fail(ZIP_ER_WRITE);
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE: return 0;
    case ZIP_SOURCE_READ: return 0;
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL: return 0;
    case ZIP_SOURCE_STAT: {
      zip_stat_init(static_cast<zip_stat_t*>(data));
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_BEGIN_WRITE: return platform::EmptyStream(out->stream) ? 0 : fail(ZIP_ER_WRITE);
    case ZIP_SOURCE_WRITE: {
      const std::size_t wrote = std::fwrite(data, 1, static_cast<std::size_t>(length), out->stream);
      if (wrote < length) return fail(ZIP_ER_WRITE);
      return static_cast<zip_int64_t>(wrote);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &out->error);
      if (!seek) return -1;
      if (!platform::SeekStream(out->stream, seek->offset, seek->whence)) return fail(ZIP_ER_SEEK);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
      const std::int64_t at = platform::TellStream(out->stream);
      return at < 0 ? fail(ZIP_ER_TELL) : static_cast<zip_int64_t>(at);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&out->error, data, length);
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default: zip_error_set(&out->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// A zip library error in the user's words: a full disk is said to be one.
std::string WriteErrorText(zip_t* archive) {
  zip_error_t* error = zip_get_error(archive);
  if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) == ENOSPC) return "the disk is full";
#ifdef EDQUOT
  if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) == EDQUOT)
    return "the disk quota is exceeded";
#endif
  return zip_error_strerror(error);
}

std::string Bytes(zip_uint64_t count) { return std::to_string(count) + " bytes"; }

// Checks what the central directory says of one entry: a compression the
// reader supports, no encryption, and a size within the limit (a zip bomb
// declares more, or gives itself away by inflating past what it declared,
// where ReadEntry stops).
Status CheckEntry(const zip_stat_t& stat, const std::string& name) {
  const std::string part = "part '" + name + "'";
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
    return Status::Error(part + " is encrypted", StatusKind::Unsupported);
  if ((stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)
    return Status::Error(part + " is compressed with method " + std::to_string(stat.comp_method) +
                             ", which is not supported (only stored and deflated parts are)",
                         StatusKind::Unsupported);
  if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE))
    return Status::Error(part + " has no recorded size", StatusKind::Damaged);
  if (stat.size > kMaxPartBytes)
    return Status::Error(part + " inflates to " + Bytes(stat.size) + ", more than the limit of " + Bytes(kMaxPartBytes),
                         StatusKind::Unsupported);
  return Status::Ok();
}

// Inflates one entry, checking its CRC and that it holds exactly the size
// it declares; `sink` gets the bytes (it may be empty to only verify).
template <typename Sink>
Status ReadEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat, const std::string& name, Sink&& sink) {
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (!file) return Status::Error("part '" + name + "' cannot be read: " + ZipErrorText(archive), StatusKind::Damaged);
  char buffer[1 << 16];
  zip_uint64_t total = 0;
  while (true) {
    zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
    if (got < 0) {
      zip_error_t* error = zip_file_get_error(file);
      std::string reason = zip_error_code_zip(error) == ZIP_ER_CRC
                               ? "its CRC check fails"
                               : std::string("it cannot be inflated: ") + zip_error_strerror(error);
      zip_fclose(file);
      return Status::Error("part '" + name + "' is damaged: " + reason, StatusKind::Damaged);
    }
    if (got == 0) break;
    total += static_cast<zip_uint64_t>(got);
    if (total > stat.size) {
      zip_fclose(file);
      return Status::Error(
          "part '" + name + "' is damaged: it inflates to more than the " + Bytes(stat.size) + " it declares",
          StatusKind::Damaged);
    }
    sink(buffer, static_cast<std::size_t>(got));
  }
  zip_fclose(file);
  if (total != stat.size)
    return Status::Error("part '" + name + "' is damaged: it inflates to " + Bytes(total) + ", not the " +
                             Bytes(stat.size) + " it declares",
                         StatusKind::Damaged);
  return Status::Ok();
}

// A part read from the package's file after that file could not be opened
// again following a save over it.
Status LostFile(const std::string& path) {
  return Status::Error("the workbook '" + path + "' could not be opened again after it was saved", StatusKind::Io);
}

// Starts replacing the file at `path`; `stream` is where the new file is written.
Status BeginReplacement(const std::string& path, platform::FileReplacement& replacement, std::FILE*& stream) {
  // The application does not save over a read-only file, nor over what is
  // no file; a rename would replace either all the same.
  bool notAFile = false;
  const std::string refused = platform::SaveRefusal(path, notAFile);
  if (!refused.empty())
    return Status::Error("cannot save '" + path + "': " + refused, notAFile ? StatusKind::NotAFile : StatusKind::Other);
  // The finished file gets the permissions the target has, or the usual ones
  // for a new file.
  const std::string begun = replacement.Begin(path, platform::ReplacedFileMode::TargetsOrUsual);
  if (!begun.empty()) return Status::Error("cannot save '" + path + "': " + begun, StatusKind::Io);
  std::string noStream;
  stream = replacement.Stream(noStream);
  if (!stream) return Status::Error("cannot save '" + path + "': " + noStream, StatusKind::Io);
  return Status::Ok();
}

}  // namespace

// The new archive, written into the replacement's stream. Every failure
// names the file being saved. Unless it is closed, its changes are dropped.
class ZipPackage::OutputArchive {
 public:
  explicit OutputArchive(std::string path) : path_(std::move(path)) {}
  ~OutputArchive() {
    if (archive_) zip_discard(archive_);
  }
  OutputArchive(const OutputArchive&) = delete;
  OutputArchive& operator=(const OutputArchive&) = delete;

  const std::string& path() const { return path_; }

  Status Open(std::FILE* stream) {
    output_.stream = stream;
    zip_error_init(&output_.error);
    zip_error_t openError;
    zip_error_init(&openError);
    zip_source_t* target = zip_source_function_create(OutputFileCommand, &output_, &openError);
    archive_ = target ? zip_open_from_source(target, ZIP_TRUNCATE, &openError) : nullptr;
    if (!archive_) {
      if (target) zip_source_free(target);
      std::string reason = zip_error_strerror(&openError);
      zip_error_fini(&openError);
      return Status::Error("cannot save '" + path_ + "': " + reason);
    }
    zip_error_fini(&openError);
    return Status::Ok();
  }

  // Entry `index` of `from`, its stored (compressed) bytes copied as they are.
  Status AddCopy(const std::string& name, zip_t* from, zip_uint64_t index) {
    return Add(name, zip_source_zip(archive_, from, index, 0, 0, -1));
  }

  // A part compressed already, stored as it is.
  Status AddDeflated(const std::string& name, const DeflatedPart& part) {
    deflatedSources_.push_back(std::make_unique<DeflatedSource>());
    deflatedSources_.back()->part = &part;
    zip_error_init(&deflatedSources_.back()->error);
    return Add(name, zip_source_function(archive_, ReadDeflatedSource, deflatedSources_.back().get()));
  }

  // Bytes the caller keeps until Close, compressed as the archive is written.
  Status AddBuffer(const std::string& name, const std::string& data) {
    zip_int64_t index = -1;
    Status added = Add(name, zip_source_buffer(archive_, data.data(), data.size(), 0), &index);
    if (added.ok())
      zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                               CompressionLevelFor(data.size()));
    return added;
  }

  // Writes the archive out.
  Status Close() {
    if (zip_close(archive_) != 0)
      return Status::Error("cannot save '" + path_ + "': " + WriteErrorText(archive_), StatusKind::Io);
    archive_ = nullptr;
    return Status::Ok();
  }

 private:
  Status Add(const std::string& name, zip_source_t* source, zip_int64_t* index = nullptr) {
    if (!source) return Failed();
    const zip_int64_t added = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (added < 0) {
      zip_source_free(source);
      return Failed();
    }
    if (index) *index = added;
    return Status::Ok();
  }
  Status Failed() const { return Status::Error("cannot save '" + path_ + "': " + ZipErrorText(archive_)); }

  std::string path_;
  // The output and the parts' sources outlive the archive, which uses them until it is closed or discarded.
  OutputFile output_;
  std::vector<std::unique_ptr<DeflatedSource>> deflatedSources_;
  zip_t* archive_ = nullptr;
};

Status ZipPackage::OpenArchive(const std::string& path, zip_t*& archive) {
  // Opened as a stream from a UTF-8 name (wide-character calls on Windows);
  // libzip reads it through its stdio source and closes it with the archive.
  std::string refusal;
  platform::StreamPtr file = platform::OpenRegularFile(path, refusal);
  if (!file) return Status::Error(refusal, StatusKind::Io);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(file.get(), 0, -1, &error);
  if (source) file.release();  // the source's now
  archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  const int code = zip_error_code_zip(&error);
  zip_error_fini(&error);
  if (!archive) {
    if (source) zip_source_free(source);
    return Status::Error("it is a damaged zip archive (" + ZipErrorText(code) + ")", StatusKind::Damaged);
  }
  return Status::Ok();
}

Status ZipPackage::Open(const std::string& path, std::unique_ptr<ZipPackage>& package, Verify verify) {
  zip_t* archive = nullptr;
  Status openedArchive = OpenArchive(path, archive);
  if (!openedArchive.ok()) return openedArchive;
  std::unique_ptr<ZipPackage> opened(new ZipPackage());
  opened->path_ = path;
  opened->archive_ = archive;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  // What the entries declare is checked first, so that a bomb is refused
  // before anything is inflated.
  std::vector<zip_stat_t> stats;
  zip_uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    if (!name)
      return Status::Error("entry " + std::to_string(i + 1) + " of the zip archive has no readable name",
                           StatusKind::Damaged);
    Entry entry;
    entry.name = name;
    entry.sourceIndex = i;
    // Two entries of one name (part names ignore case) leave it open which
    // one is the part; the package cannot be read or written back soundly.
    if (!opened->byName_.emplace(platform::AsciiLower(entry.name), opened->entries_.size()).second)
      return Status::Error("the zip archive holds part '" + entry.name + "' twice (duplicate entries)",
                           StatusKind::Damaged);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0)
      return Status::Error("part '" + entry.name + "' cannot be read: " + ZipErrorText(archive), StatusKind::Damaged);
    Status checked = CheckEntry(stat, entry.name);
    if (!checked.ok()) return checked;
    total += stat.size;  // each at most kMaxPartBytes: the sum cannot wrap before it is checked
    if (total > kMaxPackageBytes)
      return Status::Error("its parts inflate to more than the limit of " + Bytes(kMaxPackageBytes) +
                               " for a whole package (the first " + std::to_string(i + 1) + " to " + Bytes(total) + ")",
                           StatusKind::Unsupported);
    stats.push_back(stat);
    opened->entries_.push_back(std::move(entry));
  }
  // Every part is verified now, so that no damaged bytes are copied through
  // into a saved workbook later.
  for (std::size_t i = 0; verify == Verify::EveryPart && i < stats.size(); ++i) {
    Status verified = ReadEntry(archive, static_cast<zip_uint64_t>(i), stats[i], opened->entries_[i].name,
                                [](const char*, std::size_t) {});
    if (!verified.ok()) return verified;
  }
  package = std::move(opened);
  return Status::Ok();
}

ZipPackage::~ZipPackage() {
  if (archive_) zip_discard(archive_);
}

const ZipPackage::Entry* ZipPackage::Find(std::string_view name) const {
  auto found = byName_.find(platform::AsciiLower(name));
  if (found == byName_.end()) return nullptr;
  const Entry& entry = entries_[found->second];
  return entry.removed ? nullptr : &entry;
}

ZipPackage::Entry* ZipPackage::Find(std::string_view name) {
  return const_cast<Entry*>(static_cast<const ZipPackage*>(this)->Find(name));
}

bool ZipPackage::Has(std::string_view name) const { return Find(name) != nullptr; }

Status ZipPackage::Read(std::string_view name, std::string& data) const {
  const Entry* entry = Find(name);
  if (!entry) return Status::Error("the package has no part '" + std::string(name) + "'");
  if (entry->replaced || entry->sourceIndex < 0) {
    data = entry->data;
    return Status::Ok();
  }
  if (!archive_) return LostFile(path_);
  const auto index = static_cast<zip_uint64_t>(entry->sourceIndex);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, index, 0, &stat) != 0)
    return Status::Error("cannot read part '" + entry->name + "': " + ZipErrorText(archive_));
  Status checked = CheckEntry(stat, entry->name);
  if (!checked.ok()) return checked;
  data.clear();
  data.reserve(static_cast<std::size_t>(stat.size));
  return ReadEntry(archive_, index, stat, entry->name,
                   [&](const char* bytes, std::size_t size) { data.append(bytes, size); });
}

void ZipPackage::Put(const std::string& name, std::string data) {
  auto found = byName_.find(platform::AsciiLower(name));
  if (found != byName_.end()) {
    Entry& entry = entries_[found->second];
    entry.removed = false;
    entry.replaced = true;
    entry.data = std::move(data);
    return;
  }
  Entry entry;
  entry.name = name;
  entry.replaced = true;
  entry.data = std::move(data);
  byName_.emplace(platform::AsciiLower(name), entries_.size());
  entries_.push_back(std::move(entry));
}

void ZipPackage::Remove(std::string_view name) {
  if (Entry* entry = Find(name)) {
    entry->removed = true;
    entry->data.clear();
  }
}

Status ZipPackage::WriteTo(const std::string& requestedPath, const std::vector<PartView>& overrides,
                           const std::vector<DeflatedPart>& deflated) {
  // Through a symbolic link the file it names is replaced, not the link.
  const std::string path = platform::SaveTargetOf(requestedPath);
  platform::FileReplacement replacement;
  std::FILE* stream = nullptr;
  Status begun = BeginReplacement(path, replacement, stream);
  if (!begun.ok()) return begun;
  OutputArchive out(path);
  Status written = out.Open(stream);
  if (written.ok()) written = AddEntries(out, overrides, deflated);
  if (written.ok()) written = out.Close();
  if (!written.ok()) return written;

  // Saving over the package's own file: the file is let go before the new
  // one takes its place, since Windows may refuse a rename over a file that
  // is open (and fall back to a replacement that has a moment without
  // either), then opened again, whichever file is there.
  const bool overOwnFile = archive_ && platform::WouldReplace(path, path_);
  if (overOwnFile) {
    zip_discard(archive_);
    archive_ = nullptr;
  }
  const std::string replaced = replacement.Commit();
  const Status reattached = overOwnFile ? Reattach() : Status::Ok();
  if (!replaced.empty()) return Status::Error("cannot save '" + path + "': " + replaced, StatusKind::Io);
  if (!reattached.ok()) return Status::Error("saved '" + path + "', but " + reattached.reason(), StatusKind::Io);
  return Status::Ok();
}

Status ZipPackage::AddEntries(OutputArchive& out, const std::vector<PartView>& overrides,
                              const std::vector<DeflatedPart>& deflated) const {
  std::unordered_map<std::string, const std::string*> overrideData;
  for (const PartView& view : overrides) overrideData[platform::AsciiLower(view.name)] = view.data;
  std::unordered_map<std::string, const DeflatedPart*> deflatedData;
  for (const DeflatedPart& part : deflated) deflatedData[platform::AsciiLower(part.name)] = &part;

  std::vector<std::string> written;
  for (const Entry& entry : entries_) {
    if (entry.removed) continue;
    std::string key = platform::AsciiLower(entry.name);
    auto over = overrideData.find(key);
    auto compressed = deflatedData.find(key);
    Status added;
    if (compressed != deflatedData.end()) {
      added = out.AddDeflated(entry.name, *compressed->second);
      written.push_back(key);
    } else if (over != overrideData.end()) {
      added = out.AddBuffer(entry.name, *over->second);
      written.push_back(key);
    } else if (entry.replaced || entry.sourceIndex < 0) {
      added = out.AddBuffer(entry.name, entry.data);
    } else {
      if (!archive_) return LostFile(path_).After("cannot save '" + out.path() + "': ");
      added = out.AddCopy(entry.name, archive_, static_cast<zip_uint64_t>(entry.sourceIndex));
    }
    if (!added.ok()) return added;
  }
  // Then the parts the package does not hold yet.
  auto isNew = [&](const std::string& name, const std::string& key) {
    return !Find(name) && std::find(written.begin(), written.end(), key) == written.end();
  };
  for (const PartView& view : overrides) {
    std::string key = platform::AsciiLower(view.name);
    if (!isNew(view.name, key)) continue;
    Status added = out.AddBuffer(view.name, *view.data);
    if (!added.ok()) return added;
    written.push_back(key);
  }
  for (const DeflatedPart& part : deflated) {
    std::string key = platform::AsciiLower(part.name);
    if (!isNew(part.name, key)) continue;
    Status added = out.AddDeflated(part.name, part);
    if (!added.ok()) return added;
    written.push_back(key);
  }
  return Status::Ok();
}

Status ZipPackage::Reattach() {
  zip_t* archive = nullptr;
  Status opened = OpenArchive(path_, archive);
  if (!opened.ok()) return Status::Error("cannot open it again: " + opened.reason(), opened.kind());
  // Parts still read from the file are found by name in the file now there:
  // the saved one after a save, the old one when the replacement failed.
  for (Entry& entry : entries_) {
    if (entry.removed || entry.replaced || entry.sourceIndex < 0) continue;
    const zip_int64_t index = zip_name_locate(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_discard(archive);
      return Status::Error("part '" + entry.name + "' is not in it any more", StatusKind::Damaged);
    }
    entry.sourceIndex = index;
  }
  archive_ = archive;
  return Status::Ok();
}

}  // namespace qy::workbook
