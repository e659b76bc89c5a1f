// The images are the files in resources/noise, pulled into .rodata by the assembler at build time
// (noise/recordings.cmake passes their folder and makes the object depend on them), so the build
// needs no generated source and no conversion step.
#include "noise/noise_recordings.h"

#include <array>

#ifndef VQ_NOISE_RECORDING_DIR
#error "VQ_NOISE_RECORDING_DIR must name the folder holding the noise recordings"
#endif

// Each use puts the named .wav file's bytes into a read-only section of its own, 16-byte aligned.
// The bytes sit between two labels that are kept hidden from other shared objects, and the labels
// are declared as C arrays. The path is joined by string-literal concatenation, so
// VQ_NOISE_RECORDING_DIR has to expand to a string literal.
#define VQ_EMBED_NOISE(name)                                                                                 \
  asm(".pushsection .rodata.vq_noise_" #name ",\"a\",@progbits\n"                                            \
      ".balign 16\n"                                                                                         \
      ".globl vq_noise_" #name "_begin\n"                                                                    \
      ".hidden vq_noise_" #name "_begin\n"                                                                   \
      "vq_noise_" #name "_begin:\n"                                                                          \
      ".incbin \"" VQ_NOISE_RECORDING_DIR "/" #name ".wav\"\n"                                               \
      ".globl vq_noise_" #name "_end\n"                                                                      \
      ".hidden vq_noise_" #name "_end\n"                                                                     \
      "vq_noise_" #name "_end:\n"                                                                            \
      ".popsection\n");                                                                                      \
  extern "C" const uint8_t vq_noise_##name##_begin[];                                                        \
  extern "C" const uint8_t vq_noise_##name##_end[];

// One use per noise type, in the order kRecordings lists them.
VQ_EMBED_NOISE(white)
VQ_EMBED_NOISE(pink)
VQ_EMBED_NOISE(magenta)
VQ_EMBED_NOISE(silver)
VQ_EMBED_NOISE(black)
VQ_EMBED_NOISE(yellow)
VQ_EMBED_NOISE(ultraviolet)

namespace vq
{
namespace
{

// One recording's image bounds and the gain it is decoded with.
struct Embedded
{
  const uint8_t* begin;
  const uint8_t* end;
  double gain;
};

// In noise-type order.
const std::array<Embedded, kNumNoiseTypes> kRecordings = {{
    {vq_noise_white_begin, vq_noise_white_end, 1.0},
    {vq_noise_pink_begin, vq_noise_pink_end, 0.3},
    {vq_noise_magenta_begin, vq_noise_magenta_end, 1.0},
    {vq_noise_silver_begin, vq_noise_silver_end, 1.0},
    {vq_noise_black_begin, vq_noise_black_end, 1.0},
    {vq_noise_yellow_begin, vq_noise_yellow_end, 1.0},
    {vq_noise_ultraviolet_begin, vq_noise_ultraviolet_end, 1.0},
}};

// A type at or past kNumNoiseTypes is clamped to the last entry, so type 9 gives ultraviolet
// (index 6). Both the image lookup and the gain lookup therefore stay within the table.
const Embedded& entry(size_t type)
{
  return kRecordings[type < kNumNoiseTypes ? type : kNumNoiseTypes - 1];
}

} // namespace

std::span<const uint8_t> noise_recording_image(size_t type)
{
  const Embedded& e = entry(type);
  // The length is the distance between the two labels, which is exactly the byte count that
  // .incbin placed.
  return {e.begin, static_cast<size_t>(e.end - e.begin)};
}

double noise_recording_gain(size_t type)
{
  return entry(type).gain;
}

} // namespace vq
