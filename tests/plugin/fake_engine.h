// A link-time stand-in for the seven engine functions that records every call, for tests of the plug-in
// object that check which engine calls it makes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine.h"

namespace fake_engine
{
enum class Kind
{
  kCreate,
  kDestroy,
  kReset,
  kProcess,
  kSetParam,
  kNoteOn,
  kNoteOff,
};

struct Call
{
  Kind kind;
  const Engine* engine;
  int index = 0; // parameter index, or note
  double value = 0.0;
  int offset = 0;
  int velocity = 0;
  int sampleRate = 0;
  int frames = 0; // frame count of a process call; the argument of create
};

// Forgets every recorded call (engines stay alive).
void Clear();
// Every call since the last Clear, in order.
const std::vector<Call>& Calls();
std::vector<Call> CallsOf(Kind kind);
// The last value engine received for a parameter, and whether it received one since its creation.
double LastParam(const Engine* engine, int index);
bool HasParam(const Engine* engine, int index);
// Engines created and not destroyed.
int LiveEngines();
// Calls that began while another call into any engine was still running.
int OverlappingCalls();
// Makes the next engine_create throw std::bad_alloc, as an allocation failure in a constructor would.
void FailNextCreate();
// Whether calls are recorded into Calls() (the per-engine parameter values are always kept).
void SetRecording(bool on);
} // namespace fake_engine
