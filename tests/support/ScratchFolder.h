// A folder of the test's own for the files it writes: made fresh with mkdtemp under the system's temporary
// folder (TMPDIR, else /tmp), so that two test runs on one machine never share a file, and removed with all
// it holds when the object goes.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace vqtest
{

class ScratchFolder
{
public:
  // prefix: a readable start for the folder's name, e.g. "vq-presets".
  explicit ScratchFolder(const std::string& prefix = "vq-test")
  {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("cannot make a scratch folder " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
  }
  ~ScratchFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

} // namespace vqtest
