#include "IPlugAPP.h"

namespace iplug
{

IPlugAPP::IPlugAPP(std::unique_ptr<IPlugProcessor> plug) : mPlug(std::move(plug)) {}

IPlugAPP::~IPlugAPP()
{
  if (!mPlug) return;
  // The stream is closed by now; deactivating runs any work still queued for the audio side before the
  // plug-in goes.
  mPlug->SetActive(false);
  mPlug->SetAPI(nullptr);
  mPlug.reset();
}

void IPlugAPP::SetHostName(const char*)
{
  mPlug->SetAPI(this);
}

void IPlugAPP::AnnounceAllParams()
{
  mPlug->OnParamReset(kSourceReset);
}

void IPlugAPP::SetProcessingActive(bool active)
{
  mPlug->SetActive(active);
}

void IPlugAPP::SetProcessingSetup(double sampleRate, int blockSize)
{
  mPlug->SetupProcessing(sampleRate, blockSize);
}

int IPlugAPP::NumOutputChannels() const
{
  return mPlug->NOutChannels();
}

void IPlugAPP::ProcessMidi(const AppMidiMessage& msg)
{
  // The audio thread is the only producer here: the block that follows takes the message at offset 0.
  MidiMessage m;
  m.mOffset = 0;
  m.mStatus = msg.status;
  m.mData1 = msg.data1;
  m.mData2 = msg.data2;
  mPlug->EnqueueMidiFromDevice(m);
}

void IPlugAPP::ProcessSysEx(const SysExData& data)
{
  mPlug->EnqueueSysExFromDevice(data);
}

void IPlugAPP::ProcessSlice(double** outputs, int nFrames, const MidiMessage* midi, int nMidi)
{
  BlockEvents events;
  events.midi = midi;
  events.nMidi = nMidi;
  mPlug->ProcessBlock(outputs, mPlug->NOutChannels(), nFrames, events);
}

} // namespace iplug
