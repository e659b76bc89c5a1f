// The engine's entry points: the handle is one polyphony pipeline of a single stealing voice and the
// global chain.
#include "engine.h"

#include <algorithm>
#include <memory>

#include "lib/engine_impl.h"
#include "lib/global_chain.h"
#include "lib/voice.h"

namespace
{

constexpr int kVoiceCount = 1;

} // namespace

Engine* engine_create(int /*unused*/)
{
  auto engine = std::make_unique<Engine>();
  engine->global_render = vq::global_render;
  engine->voice_set_param = vq::voice_set_param;
  engine->global_set_param = vq::global_set_param;
  engine->global_reset = vq::global_reset;
  engine->voice_reset = vq::voice_reset;
  engine->steal = true;
  engine->round_robin = 0;

  ondrel::Voice<vq::VoiceDsp> voice_template;
  voice_template.render = vq::voice_render;
  voice_template.is_sounding = vq::voice_is_sounding;
  engine->voices.assign(kVoiceCount, voice_template);
  return engine.release();
}

void engine_destroy(Engine* engine)
{
  delete engine;
}

void engine_reset(Engine* engine)
{
  engine->reset();
}

void engine_process(Engine* engine, double** frames, int sampleRate, int frameCount)
{
  // A negative count is treated as an empty block.
  const uint64_t n = static_cast<uint64_t>(std::max(frameCount, 0));
  const uint64_t rate = static_cast<uint64_t>(static_cast<int64_t>(sampleRate));
  engine->process(frames, n, rate);
}

void engine_set_param(Engine* engine, int index, double value, int /*offset*/)
{
  engine->set_param(index, value);
}

void engine_note_on(Engine* engine, int note, uint8_t velocity, int offset)
{
  engine->note_on(note, velocity, offset);
}

void engine_note_off(Engine* engine, int note, int /*offset*/)
{
  engine->note_off(note);
}
