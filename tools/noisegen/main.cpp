// vq-noisegen: writes the seven built-in noise recordings into a folder, or checks that a folder
// holds exactly what this generator produces.
//   vq-noisegen OUTDIR          write OUTDIR/<label>.wav for every noise type
//   vq-noisegen --check DIR     exit 0 when every DIR/<label>.wav matches byte for byte, else 1
#include "noise_recording_gen.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

std::string path_for(const std::string& dir, size_t type)
{
  return dir + "/" + noisegen::recording_info(type).label + ".wav";
}

bool write_all(const std::string& dir)
{
  for (size_t type = 0; type < noisegen::kNumRecordings; ++type)
  {
    const std::vector<uint8_t> image = noisegen::generate_noise_recording(type);
    const std::string path = path_for(dir, type);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    file.close();
    if (!file)
    {
      std::fprintf(stderr, "vq-noisegen: cannot write %s\n", path.c_str());
      return false;
    }
    std::printf("%s: %zu bytes\n", path.c_str(), image.size());
  }
  return true;
}

bool check_all(const std::string& dir)
{
  bool all_equal = true;
  for (size_t type = 0; type < noisegen::kNumRecordings; ++type)
  {
    const std::string path = path_for(dir, type);
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
      std::fprintf(stderr, "vq-noisegen: %s is missing\n", path.c_str());
      all_equal = false;
      continue;
    }
    const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
    if (stored != noisegen::generate_noise_recording(type))
    {
      std::fprintf(stderr, "vq-noisegen: %s differs from what the generator produces\n", path.c_str());
      all_equal = false;
    }
  }
  return all_equal;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return check_all(argv[2]) ? 0 : 1;
  if (argc == 2 && argv[1][0] != '-') return write_all(argv[1]) ? 0 : 1;
  std::fprintf(stderr, "usage: vq-noisegen OUTDIR | vq-noisegen --check DIR\n");
  return 2;
}
