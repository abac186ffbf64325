// A plain .xlsx template: named sheets with a few texts in them, for trying the
// programs without a template of one's own.
#pragma once

#include <string>

#include "qyjob/job_json.h"

namespace qy::jobtool {

// `spec`: {"sheets": [{"name": "Sheet1", "cells": {"A1": "text", ...}}, ...],
// "activeSheet": 1} (sheets counted from 1). Writes `path` through a
// temporary file; throws MakeError when the description or the write fails.
void WriteBlankTemplate(const Json& spec, const std::string& path);

}  // namespace qy::jobtool
