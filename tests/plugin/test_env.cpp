// Points the local application-data folder at a fresh temporary folder before any test runs, so that no
// test reads or writes the user's colour-scheme file. The folder and what the tests wrote into it go when the
// test program ends.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
class PrivateDataFolder
{
public:
  PrivateDataFolder()
  {
    char pattern[] = "/tmp/vq-plugin-test-XXXXXX";
    if (const char* folder = ::mkdtemp(pattern))
    {
      path = folder;
      ::setenv("XDG_DATA_HOME", folder, 1);
    }
  }
  ~PrivateDataFolder()
  {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  PrivateDataFolder(const PrivateDataFolder&) = delete;
  PrivateDataFolder& operator=(const PrivateDataFolder&) = delete;

private:
  std::string path;
};

const PrivateDataFolder kPrivateDataFolder;
} // namespace
