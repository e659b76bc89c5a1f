// Plays one speed subject for a given number of seconds and exits, so that callgrind can count what it
// costs: `vq-speed-driver <subject> <seconds>`; `vq-speed-driver --list` prints the subjects.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "speed_workload.h"

int main(int argc, char** argv)
{
  const auto subjects = vqspeed::TableSubjects();
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
  {
    for (const auto& s : subjects)
      std::printf("%s\n", s.name.c_str());
    return 0;
  }
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: %s <subject> <seconds> | --list\n", argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  char* rest = nullptr;
  const double seconds = std::strtod(argv[2], &rest);
  if (rest == argv[2] || *rest != '\0' || !(seconds >= 0.0))
  {
    std::fprintf(stderr, "seconds must be a number at or above 0: %s\n", argv[2]);
    return 2;
  }
  for (const auto& s : subjects)
  {
    if (s.name != name) continue;
    Engine* engine = engine_create(vqspeed::kBlock);
    vqspeed::Player player(engine, s);
    player.Play(static_cast<long>(seconds * vqspeed::kRate));
    engine_destroy(engine);
    return 0;
  }
  std::fprintf(stderr, "unknown subject: %s (see --list)\n", name.c_str());
  return 2;
}
