// Writing a file whole or not at all (platform::FileReplacement): the content
// goes to a temporary file in the target's folder, put in the target's place
// only when complete. The file is rw-r--r-- whatever the target's were.
#pragma once

#include <functional>
#include <string>

#include "qyjob/job_json.h"

namespace qy::jobtool {

// `write` fills the temporary file named to it; anything it throws removes
// that file and passes on. Throws MakeError when the file cannot be made.
void WriteFileSafely(const std::string& path, const std::function<void(const std::string& temporary)>& write);

void WriteBytesSafely(const std::string& path, const Bytes& bytes);

}  // namespace qy::jobtool
