// What stands behind the engine handle: one polyphony pipeline of voice sound states and the global
// chain. Only the entry points and tests look inside.
#pragma once

#include "Ondrel/poly/poly_pipeline.h"
#include "lib/global_chain.h"
#include "lib/voice_dsp.h"

struct Engine : ondrel::PolyPipeline<vq::VoiceDsp, vq::GlobalChain>
{
};
