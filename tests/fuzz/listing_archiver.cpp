// Stands in for PKUNZIP and PKXARC under the fuzz targets of the listing readers: prints the file
// $QF_FUZZ_LISTINGS/<program name> (pkunzip or pkxarc, as it was started), whatever the
// arguments, so that the reader gets the listing the fuzzer made.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int, char** argv) {
  const char* folder = std::getenv("QF_FUZZ_LISTINGS");
  if (!folder) return 2;
  std::string name = argv[0];
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  FILE* in = std::fopen((std::string(folder) + "/" + name).c_str(), "rb");
  if (!in) return 1;
  char buffer[1 << 14];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) std::fwrite(buffer, 1, n, stdout);
  std::fclose(in);
  return 0;
}
