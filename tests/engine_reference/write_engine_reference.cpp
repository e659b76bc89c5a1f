// Writes the engine's reference checksums from the engine this tool is built with. Run it only on a
// build whose sound is known to be right:  vq-engine-reference tests/engine_reference/engine_reference.txt
#include <cstdio>

#include "engine_scenarios.h"

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: %s <reference file>\n", argv[0]);
    return 2;
  }
  std::map<std::string, uint64_t> sums;
  for (const auto& s : vqref::Scenarios())
    sums[s.name] = vqref::Render(s);
  if (!vqref::WriteReference(argv[1], sums))
  {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%zu scenarios written to %s\n", sums.size(), argv[1]);
  return 0;
}
