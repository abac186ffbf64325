#include "platform/replace_file.h"

#include <cctype>
#include <string_view>

namespace qy::platform {

bool IsReplacementTemporaryName(const std::string& name) {
  // ".NAME.saving-" and six letters or digits.
  constexpr std::string_view kMark = kReplacementMark;
  if (name.size() < 1 + kMark.size() + 6 || name[0] != '.') return false;
  const std::size_t mark = name.size() - 6 - kMark.size();
  if (name.compare(mark, kMark.size(), kMark) != 0) return false;
  for (std::size_t i = name.size() - 6; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace qy::platform
