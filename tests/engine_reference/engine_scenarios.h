// The engine's reference scenarios: short, fully scripted renders (presets, every section and type,
// automation, resets, odd block sizes and rates) reduced to one checksum each, so that any change of a
// single output bit shows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vqref
{

struct Scenario
{
  std::string name;
  // Each entry is one scripted render on a fresh engine with these 51 plain parameter values; a group
  // (for example every preset of a category) chains several renders into one checksum.
  std::vector<std::vector<double>> values;
  int rate = 44100;
  std::vector<int> block_sizes; // cycled
  int frames = 0;               // per render
  int first_note = 81;          // frame of the first note-on; frames before it run the fresh engine idle
  uint64_t seed = 0;            // the script's own generator and the rattly network's thread generator
  bool automation = false;      // random parameter changes, switch flips and type changes mid-note
  bool resets = false;          // engine_reset now and then
  bool flush_denormals = false;
};

// Renders a scenario: the FNV-1a/64 checksum of the bytes of every output sample, in frame order, left
// then right.
uint64_t Render(const Scenario& s);

// Every scenario, in a fixed order; names are unique and safe as test names.
const std::vector<Scenario>& Scenarios();

// The stored reference: name -> checksum, read from the data file (empty when it is missing).
std::map<std::string, uint64_t> ReadReference(const std::string& path);
bool WriteReference(const std::string& path, const std::map<std::string, uint64_t>& sums);

std::string ToHex(uint64_t v);

} // namespace vqref
