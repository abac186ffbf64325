// Reading a whole input file (a job, its JSON, a CSV) as the programs open
// theirs: only a regular file, never blocking on a pipe or reading a device
// without end, and no more than a bounded size.
#pragma once

#include <cstddef>
#include <string>

namespace qy::jobtool {

// The most qyjob reads of one file; a larger one is refused.
constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;

// Reads the file at `path` into `out`. Returns "" or the message for the user:
// "cannot read F: " and why (the system's words, what the path is instead of a
// file, or the limit it exceeds).
std::string ReadInputFile(const std::string& path, std::string& out, std::size_t limit = kMaxInputBytes);

}  // namespace qy::jobtool
