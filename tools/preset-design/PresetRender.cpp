// Renders one preset through the real engine.
#include "PresetRender.h"

#include "engine.h"

#include <algorithm>
#include <memory>

namespace presetdesign
{
namespace
{
// The standalone host feeds the engine in slices of this many frames.
constexpr int kBlock = 64;
// Long enough for every smoother of the chain (2 % a sample) to reach its target before the note, as it
// has in a running instrument where a preset is chosen before it is played.
constexpr int kSettleFrames = kRenderRate / 10;

struct EngineDeleter
{
  void operator()(Engine* e) const { engine_destroy(e); }
};

void ProcessFrames(Engine* engine, int count, StereoRender* out)
{
  double frames[kBlock][2];
  double* pointers[kBlock];
  for (int i = 0; i < kBlock; ++i)
    pointers[i] = frames[i];
  for (int done = 0; done < count;)
  {
    const int n = std::min(kBlock, count - done);
    engine_process(engine, pointers, kRenderRate, n);
    if (out)
    {
      for (int i = 0; i < n; ++i)
      {
        out->left.push_back(frames[i][0]);
        out->right.push_back(frames[i][1]);
      }
    }
    done += n;
  }
}
} // namespace

StereoRender RenderPreset(const PresetValues& values, double seconds, double heldSeconds)
{
  std::unique_ptr<Engine, EngineDeleter> engine(engine_create(8));
  for (int i = 0; i < kNumValues; ++i)
    engine_set_param(engine.get(), i, values[i], 0);
  if (heldSeconds > 0)
  {
    engine_note_on(engine.get(), 30, 100, 0);
    ProcessFrames(engine.get(), static_cast<int>(heldSeconds * kRenderRate), nullptr);
  }
  ProcessFrames(engine.get(), kSettleFrames, nullptr);
  engine_note_on(engine.get(), 30, 100, 0);
  StereoRender out;
  const int frames = static_cast<int>(seconds * kRenderRate);
  out.left.reserve(frames);
  out.right.reserve(frames);
  ProcessFrames(engine.get(), frames, &out);
  return out;
}
} // namespace presetdesign
