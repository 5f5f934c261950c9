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
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string pairText(int16_t net, int16_t node) {
  return std::to_string(net) + "/" + std::to_string(node);
}

platform::DosFile& output() {
  static platform::DosFile* out = [] {
    mountScratchDrive("qf_route_fuzz");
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
  FuzzInput in{data, size};
  runState.ownNet = static_cast<int16_t>(in.word());
  runState.ownNode = static_cast<int16_t>(in.word());
  runState.destinationNet = static_cast<int16_t>(in.word());
  runState.destinationNode = static_cast<int16_t>(in.word());
  int moment = in.byte() % (7 * 24);
  // 1970-01-04 was a Sunday.
  platform::setFixedTime(3 * 86400 + (moment / 24) * 86400 + (moment % 24) * 3600);
  std::string name = in.text(in.byte() % 13);
  std::string route = in.rest();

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
