// The log line for a file the platform could not write; the platform's file code supplies the reason.
#include <string>

#include "backend_support.h"
#include "kit.h"

namespace kit {

void LogFileNotWritten(std::string_view path_utf8, std::string_view reason_utf8) {
  const std::string line = "file not written: " + std::string(path_utf8) + " (" + std::string(reason_utf8) + ")";
  LogLineNow(ShiftJis(line).c_str());
}

}  // namespace kit
