// Plays one speed subject for a given number of seconds and exits, so that callgrind can count what it
// costs: `vq-speed-driver <subject> <seconds>`; `vq-speed-driver --list` prints the subjects;
// `vq-speed-driver --memory <engines>` reports the resident memory and creation time of each engine
// after the first, every engine playing one second of "init" with notes as it would in a plug-in.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "speed_workload.h"

namespace
{

// Resident memory of this process in kB (VmRSS), 0 where /proc is not there.
long resident_kb()
{
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key)
  {
    if (key == "VmRSS:")
    {
      long kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

int report_memory(int count, const vqspeed::Subject& init)
{
  std::vector<Engine*> engines;
  double first_ms = 0.0;
  double later_ms = 0.0;
  long after_first = 0;
  for (int i = 0; i < count; ++i)
  {
    const auto start = std::chrono::steady_clock::now();
    Engine* engine = engine_create(vqspeed::kBlock);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    (i == 0 ? first_ms : later_ms) += ms;
    vqspeed::Player player(engine, init);
    player.Play(vqspeed::kRate);
    engines.push_back(engine);
    if (i == 0) after_first = resident_kb();
  }
  const long after_all = resident_kb();
  std::printf("engines: %d\n", count);
  std::printf("resident after the first: %.1f MB\n", after_first / 1024.0);
  if (count > 1)
  {
    std::printf("resident per engine after the first: %.2f MB\n",
                (after_all - after_first) / 1024.0 / (count - 1));
    std::printf("engine_create: first %.2f ms, later ones %.3f ms each\n", first_ms, later_ms / (count - 1));
  }
  for (Engine* e : engines)
    engine_destroy(e);
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  const auto subjects = vqspeed::TableSubjects();
  if (argc == 3 && std::strcmp(argv[1], "--memory") == 0)
  {
    const int count = std::atoi(argv[2]);
    if (count < 1)
    {
      std::fprintf(stderr, "--memory needs a count of engines, 1 or more\n");
      return 2;
    }
    return report_memory(count, subjects.front());
  }
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
  {
    for (const auto& s : subjects)
      std::printf("%s\n", s.name.c_str());
    return 0;
  }
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: %s <subject> <seconds> | --list | --memory <engines>\n", argv[0]);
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
