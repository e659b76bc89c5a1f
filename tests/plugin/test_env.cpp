// Points the local application-data folder at a fresh temporary folder before any test runs, so that no
// test reads or writes the user's colour-scheme file.
#include <cstdlib>
#include <string>

namespace
{
const bool kPrivateDataFolder = []
{
  char pattern[] = "/tmp/vq-plugin-test-XXXXXX";
  if (const char* folder = ::mkdtemp(pattern)) ::setenv("XDG_DATA_HOME", folder, 1);
  return true;
}();
} // namespace
