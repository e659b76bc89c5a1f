// Figures that describe a rendered preset: level, length, brightness and how much of it is noise.
#pragma once

#include "PresetRender.h"

#include <vector>

namespace presetdesign
{
struct PresetFigures
{
  double peak = 0;              // largest absolute sample of either channel
  double rms = 0;               // over the sounding part, from the note to the end of the decay
  double decay_seconds = 0;     // from the loudest moment until the level stays 40 dB below it
  double centroid_hz = 0;       // power-weighted mean frequency over the sounding part
  double early_centroid_hz = 0; // the same over the first 0.1 s
  double late_centroid_hz = 0;  // and over the rest of the sounding part
  double flatness = 0;   // spectral flatness, 40 Hz to 20 kHz, averaged over the sounding part: 0 for a
                         // pure tone, towards 1 for white noise
  double clip_share = 0; // share of samples held at the output limit
  bool finite = true;    // no NaN or infinity anywhere
};

// [any-thread] Measures one render made at kRenderRate.
PresetFigures MeasureRender(const StereoRender& render);

// [any-thread] Sum of squares of both channels.
double Energy(const StereoRender& render);

// [any-thread] Share of noise against metal: the preset rendered with its metal volume at 0 and then with
// its noise volume at 0, both at a low master volume so that the output limit does not bend the energies.
// 0 means all metal, 1 all noise. The click is muted in both; ring and resonance follow whichever source
// feeds them.
double NoiseShare(const PresetValues& values, double seconds);

// [any-thread] Peak the preset reaches per unit of master volume, measured at a low master volume so that
// the output limit does not hide it.
double UnitPeak(const PresetValues& values, double seconds);

// [any-thread] Magnitude spectrogram in decibels: `columns` frames over the render, each with `bins` bands on
// a logarithmic frequency axis from 40 Hz to 20 kHz (index 0 lowest).
std::vector<std::vector<double>> Spectrogram(const StereoRender& render, int columns, int bins);
} // namespace presetdesign
