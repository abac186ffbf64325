// The zip container of a workbook package: reads parts on demand, keeps the
// parts that were replaced or added, and writes the package back with every
// untouched entry copied through as it was stored (no recompression).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/package/deflate_stream.h"
#include "workbook/status.h"

struct zip;

namespace qy::workbook {

// A part's new content that lives elsewhere for the length of one write.
struct PartView {
  std::string name;
  const std::string* data = nullptr;  // the caller's, kept unchanged until the write returns
};

// What the parts of a package may inflate to, one part and all together: the
// engine fills a sheet part of that size (a dense 512 MiB sheet takes about
// half a minute and 1 GiB of memory), and a zip bomb is refused from the sizes
// it declares, before anything is inflated. How well a part compresses says
// nothing: sheets of formatted empty rows compress a hundred times and more.
constexpr unsigned long long kMaxPartBytes = 512ULL * 1024 * 1024;
constexpr unsigned long long kMaxPackageBytes = 1024ULL * 1024 * 1024;

class ZipPackage {
 public:
  // Opens the archive at `path` for reading and verifies every entry: unique
  // names, supported compression, sizes within the limits above (checked on
  // what the archive declares, before inflating) and intact CRCs. The reason
  // of a refusal names the part and the damage. The file stays open for the
  // package's lifetime, so parts are read only when asked for.
  // `Verify::Listing` leaves out the CRCs of the parts not read: a package
  // opened so is for looking at, not for saving (its parts would be copied
  // through unchecked); each part read is checked all the same.
  enum class Verify { EveryPart, Listing };
  static Status Open(const std::string& path, std::unique_ptr<ZipPackage>& package, Verify verify = Verify::EveryPart);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // Part names are matched without regard to ASCII case, as package part names are.
  bool Has(std::string_view name) const;
  Status Read(std::string_view name, std::string& data) const;

  // Replaces a part's content, or adds a part.
  void Put(const std::string& name, std::string data);
  void Remove(std::string_view name);

  // Writes the package to `path`: first into a temporary file in the same
  // folder, which replaces `path` only once it is complete. `overrides` and
  // `deflated` (parts compressed already) take precedence over stored parts
  // and are added when new. On failure `path` is left as it was. Saved over
  // the package's own file, the package reads from the saved file afterwards.
  Status WriteTo(const std::string& path, const std::vector<PartView>& overrides,
                 const std::vector<DeflatedPart>& deflated = {});

 private:
  struct Entry {
    std::string name;
    long long sourceIndex = -1;  // index in the opened archive, -1 for an added part
    bool removed = false;
    bool replaced = false;
    std::string data;  // content when replaced or added
  };

  class OutputArchive;  // the archive a write makes

  ZipPackage() = default;
  // Opens the zip archive at `path` for reading, without checking its entries.
  static Status OpenArchive(const std::string& path, zip*& archive);
  // Opens the package's file again after a save over it and finds the parts
  // still read from it there.
  Status Reattach();
  // Adds every part to `out`: the stored ones as they are unless `overrides`
  // or `deflated` have them, then the parts those two add.
  Status AddEntries(OutputArchive& out, const std::vector<PartView>& overrides,
                    const std::vector<DeflatedPart>& deflated) const;
  const Entry* Find(std::string_view name) const;
  Entry* Find(std::string_view name);

  std::string path_;
  zip* archive_ = nullptr;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> byName_;  // lower-cased name -> entry
};

}  // namespace qy::workbook
