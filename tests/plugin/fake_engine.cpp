/*
 * Implements the engine's C entry points by logging each call as a Call in one process-wide
 * vector, while each Engine keeps its own parameter values and "set" flags. Every entry point
 * builds a CallScope before anything else, so a call that enters while another is running bumps
 * the overlap counter. After that it records the call and does its small effect: allocating,
 * deleting, storing a parameter, or writing a fixed frame pattern. The test helpers read the log
 * and the two counters. FailNextCreate arms a one-shot throw, and SetRecording gates only the log,
 * not the per-engine values.
 */
#include "fake_engine.h"

#include <atomic>
#include <new>

struct Engine
{
  // Indexed by parameter; values start at zero and has[i] turns true on the first in-range
  // engine_set_param for that engine.
  double params[kNumParams] = {};
  bool has[kNumParams] = {};
};

namespace fake_engine
{
namespace
{
std::vector<Call> gCalls;
bool gRecording = true;
bool gFailNextCreate = false;
std::atomic<int> gLive{0};
std::atomic<int> gActive{0};
std::atomic<int> gOverlaps{0};

// Counts a call that starts while another is inside the fake: the plug-in must never let calls overlap.
struct CallScope
{
  CallScope()
  {
    // fetch_add returns the count before this call, so a nonzero result (for example 1) means
    // another call is still inside and counts as one overlap.
    if (gActive.fetch_add(1) != 0) gOverlaps.fetch_add(1);
  }
  ~CallScope() { gActive.fetch_sub(1); }
};

void Record(const Call& call)
{
  if (gRecording) gCalls.push_back(call);
}
} // namespace

void Clear()
{
  gCalls.clear();
}
const std::vector<Call>& Calls()
{
  return gCalls;
}
// Returns copies, so the result stays valid after a later Clear.
std::vector<Call> CallsOf(Kind kind)
{
  std::vector<Call> out;
  for (const Call& c : gCalls)
    if (c.kind == kind) out.push_back(c);
  return out;
}
double LastParam(const Engine* engine, int index)
{
  // Reads without a bounds check, so index must lie in 0 to kNumParams-1.
  return engine->params[index];
}
bool HasParam(const Engine* engine, int index)
{
  return engine->has[index];
}
int LiveEngines()
{
  return gLive.load();
}
int OverlappingCalls()
{
  return gOverlaps.load();
}
void FailNextCreate()
{
  gFailNextCreate = true;
}
void SetRecording(bool on)
{
  gRecording = on;
}
} // namespace fake_engine

using fake_engine::Call;
using fake_engine::Kind;

Engine* engine_create(int unused)
{
  fake_engine::CallScope scope;
  if (fake_engine::gFailNextCreate)
  {
    // The flag is cleared before the throw, so only one create fails; nothing is allocated, gLive
    // is unchanged and no call is logged.
    fake_engine::gFailNextCreate = false;
    throw std::bad_alloc();
  }
  Engine* engine = new Engine;
  fake_engine::gLive.fetch_add(1);
  fake_engine::Record({Kind::kCreate, engine, 0, 0.0, 0, 0, 0, unused});
  return engine;
}

void engine_destroy(Engine* engine)
{
  fake_engine::CallScope scope;
  fake_engine::Record({Kind::kDestroy, engine});
  // A null engine is logged but leaves the live count alone.
  if (engine) fake_engine::gLive.fetch_sub(1);
  delete engine;
}

void engine_reset(Engine* engine)
{
  fake_engine::CallScope scope;
  fake_engine::Record({Kind::kReset, engine});
}

void engine_process(Engine* engine, double** frames, int sampleRate, int frameCount)
{
  fake_engine::CallScope scope;
  fake_engine::Record({Kind::kProcess, engine, 0, 0.0, 0, 0, sampleRate, frameCount});
  // A recognisable pattern, so tests can check how the plug-in copies frames to channels.
  for (int i = 0; i < frameCount; ++i)
  {
    // Writes two doubles per frame: frame 2, for example, gets 2.25 and -2.5.
    frames[i][0] = i + 0.25;
    frames[i][1] = -(i + 0.5);
  }
}

void engine_set_param(Engine* engine, int index, double value, int offset)
{
  fake_engine::CallScope scope;
  fake_engine::Record({Kind::kSetParam, engine, index, value, offset});
  // An out-of-range index is still logged, but nothing is stored.
  if (index >= 0 && index < kNumParams)
  {
    engine->params[index] = value;
    engine->has[index] = true;
  }
}

void engine_note_on(Engine* engine, int note, uint8_t velocity, int offset)
{
  fake_engine::CallScope scope;
  fake_engine::Record({Kind::kNoteOn, engine, note, 0.0, offset, velocity});
}

void engine_note_off(Engine* engine, int note, int offset)
{
  fake_engine::CallScope scope;
  fake_engine::Record({Kind::kNoteOff, engine, note, 0.0, offset});
}
