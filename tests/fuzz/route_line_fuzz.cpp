// Route rewrites on arbitrary route texts, systems and times.
//
// Input: own net, own node, destination net, destination node (16 bits each, little-endian), a
// byte for the moment (weekday and hour), a byte for the length of the message name, the name,
// then the route text as the scanner hands it over.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/dos_drive.h"
#include "platform/dos_file.h"
#include "route/route_line.h"
#include "run/run_records.h"

namespace {

int16_t take16(const uint8_t*& data, size_t& size) {
  uint16_t v = 0;
  if (size >= 2) {
    v = static_cast<uint16_t>(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
  }
  return static_cast<int16_t>(v);
}

std::string pairText(int16_t net, int16_t node) {
  return std::to_string(net) + "/" + std::to_string(node);
}

platform::DosFile& output() {
  static platform::DosFile* out = [] {
    char root[] = "/tmp/qf_route_fuzz_XXXXXX";
    if (!mkdtemp(root)) abort();
    platform::mountDrive(root);
    setenv("TZ", "UTC", 1);
    auto* file = new platform::DosFile;
    if (!file->open("OUT.TXT", "w")) abort();
    return file;
  }();
  return *out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::DosFile& out = output();
  runState.ownNet = take16(data, size);
  runState.ownNode = take16(data, size);
  runState.destinationNet = take16(data, size);
  runState.destinationNode = take16(data, size);
  int moment = size ? data[0] % (7 * 24) : 0;
  if (size) ++data, --size;
  // 1970-01-04 was a Sunday.
  platform::setFixedTime(3 * 86400 + (moment / 24) * 86400 + (moment % 24) * 3600);
  size_t nameLength = size ? data[0] % 13 : 0;
  if (size) ++data, --size;
  nameLength = nameLength < size ? nameLength : size;
  std::string name(reinterpret_cast<const char*>(data), nameLength);
  std::string route(reinterpret_cast<const char*>(data) + nameLength, size - nameLength);

  std::string cut = route.substr(0, route.find_first_of(std::string("\n\0", 2)));
  while (cut.size() > 1 && cut.back() == ' ') cut.pop_back();

  out.seek(0, SEEK_SET);
  RouteOutcome outcome = updateRoute(out, name, route);
  if (outcome < ROUTE_STARTED || outcome > ROUTE_LOOPING) abort();
  if (route.find('\n') != std::string::npos) abort();
  if ((outcome == ROUTE_STARTED) != cut.empty()) abort();
  const std::string own = pairText(runState.ownNet, runState.ownNode);
  const std::string destination = pairText(runState.destinationNet, runState.destinationNode);
  switch (outcome) {
    case ROUTE_LEAVING:
    case ROUTE_LOOPING:
      if (route != cut) abort();
      break;
    case ROUTE_STARTED:
    case ROUTE_CHANGED:
    case ROUTE_UPDATED:
    case ROUTE_UPDATED_GAPS:
      // A rewrite keeps the route's start and always ends with the destination.
      if (!cut.empty() && route[0] != cut[0]) abort();
      if (route.size() < destination.size() + 1 ||
          route.compare(route.size() - destination.size() - 1, std::string::npos,
                        " " + destination) != 0)
        abort();
      if (outcome != ROUTE_CHANGED && route.find(own) == std::string::npos) abort();
      break;
  }
  return 0;
}
