ardour {
  ["type"] = "dsp",
  name = "VQ Note Feeder",
  category = "Utility",
  license = "MIT",
  author = "VellacornQuillon tests",
  description = [[Sends a note-on at fixed session sample positions while the transport rolls, so a test can
check that an instrument starts each note on the frame it was sent.]]
}

function dsp_ioconfig ()
  return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

-- Kept in step with the onsets that ardour_test.sh checks.
local notes = { 4801, 52813, 100831 }

function dsp_run (_, _, n_samples)
  if not Session:transport_rolling () then return end
  local pos = Session:transport_sample ()
  local cnt = 1
  for _, at in ipairs (notes) do
    if at >= pos and at < pos + n_samples then
      -- MIDI event times in a Lua DSP script count from 1.
      midiout[cnt] = { time = at - pos + 1, data = { 0x90, 60, 100 } }
      cnt = cnt + 1
    end
  end
end
