/*
 * Runs a table of formats through cFormat and compares each result with the expected text,
 * covering formats that change and ones that must come back as they are.
 */
#include "platform/dos_format.h"

#include <gtest/gtest.h>

namespace {

TEST(DosFormat, StringConversionsLoseTheirFarPrefix) {
  const struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"%Fs //G - encrypted", "%s //G - encrypted"},
      {"%Fs %s -> %Fs", "%s %s -> %s"},
      {"[%-12Fs] [%.*Fs]", "[%-12s] [%.*s]"},
      {"100%% Fs %%Fs", "100%% Fs %%Fs"},  // no conversion there
      {"%F degrees, %5.1F", "%F degrees, %5.1F"},  // a floating-point conversion stays one
      {"Files", "Files"},
      {"ends in %F", "ends in %F"},
  };
  for (const auto& c : cases) {
    // A changed result points into this string, so it has to live until the comparison is done.
    std::string storage;
    EXPECT_STREQ(platform::cFormat(c.format, &storage), c.expected) << c.format;
  }
}

}  // namespace
