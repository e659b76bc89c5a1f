// The engine's speed workload: the subjects whose cost the callgrind script and the engine benchmark
// report (presets, every section on, the worst case, idle) and the fixed note schedule they are played
// with, so that both measure exactly the same thing.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine.h"

namespace vqspeed
{

inline constexpr int kRate = 48000;
inline constexpr int kBlock = 64;
inline constexpr long kNoteEvery = 6000;  // frames between note-ons
inline constexpr long kNoteLength = 3000; // frames from a note-on to its note-off

using Values = std::array<double, kNumParams>;

struct Subject
{
  std::string name;
  Values values{};
  bool notes = true; // false: a fresh engine that never receives a note
};

// [any-thread] The subjects of the callgrind table, in order: "init", "hiss", "rustle", "cyclone", "tok",
// "every-section-on", "worst-case", "idle".
std::vector<Subject> TableSubjects();

// [any-thread] One subject per factory preset of a browser category (0 "closed" to 6 "effect").
std::vector<Subject> CategorySubjects(int category);

// [any-thread] The browser's category names, in order.
std::vector<std::string> CategoryNames();

// Plays a subject on an engine: its values, then `frames` frames in 64-frame blocks at 48 kHz with a
// note every 6000 frames (note 60), each released 3000 frames later, velocity 120 on every fourth note
// and 80 on the others. Not allocation-free: the caller owns the engine, this owns the block.
class Player
{
public:
  Player(Engine* engine, const Subject& subject);
  void Play(long frames);

private:
  Engine* engine_;
  bool notes_;
  long frame_ = 0;
  long notes_played_ = 0;
  std::vector<double> samples_;
  std::vector<double*> frames_;
};

} // namespace vqspeed
