#include "platform/dos_format.h"

#include <cstring>

namespace platform {

namespace {

// Flags, width and precision of a conversion, which may stand between "%" and the size prefix.
bool isConversionDetail(char c) { return c != '\0' && std::strchr("-+ #0123456789.*", c) != nullptr; }

}  // namespace

const char* cFormat(const char* format, std::string* storage) {
  if (std::strstr(format, "Fs") == nullptr) return format;  // the common case: nothing to do
  storage->clear();
  for (const char* p = format; *p;) {
    if (*p != '%') {
      *storage += *p++;
      continue;
    }
    *storage += *p++;
    if (*p == '%') {  // "%%" is a percent sign, not a conversion
      *storage += *p++;
      continue;
    }
    while (isConversionDetail(*p)) *storage += *p++;
    if (p[0] == 'F' && p[1] == 's') ++p;
  }
  return storage->c_str();
}

}  // namespace platform
