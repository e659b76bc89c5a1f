-- Headless Ardour session: one MIDI track with the instrument, notes from the feeder script, a 3-second
-- float WAV export. @WORK@ is replaced by the test's private folder.
local function fail (why) print ("VQ-RENDER-FAILED: " .. why) io.stdout:flush () os.exit (1) end

-- The backend and the session must exist before any plug-in look-up.
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session ("@WORK@/session", "vq", 48000)
if not s then fail ("no session") end

local pi = ARDOUR.LuaAPI.new_plugin_info ("Vellacorn Quillon", ARDOUR.PluginType.VST3)
if pi:isnil () then fail ("Vellacorn Quillon is not among Ardour's VST3 plug-ins") end
local tl = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
  ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, pi, nil, nil, 1, "quillon",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
if tl:size () ~= 1 then fail ("no MIDI track") end
local track = tl:front ()

local feeder = ARDOUR.LuaAPI.new_luaproc (Session, "VQ Note Feeder")
if feeder:isnil () then fail ("no note feeder") end
if track:add_processor_by_index (feeder, 0, nil, true) ~= 0 then fail ("note feeder not added") end
for i = 0, 8 do
  local p = track:nth_plugin (i)
  if p:isnil () then break end
  print ("processor " .. i .. ": " .. p:display_name ())
end

local ex = Session:simple_export ()
ex:set_name ("render")
ex:set_folder ("@WORK@/out")
ex:set_range (0, 144000)
if not ex:set_preset ("6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d") then fail ("export preset not found") end
if not ex:check_outputs () then fail ("no export outputs") end
if not ex:run_export () then fail ("export failed") end
-- Saving the session asks the instrument for its state.
if Session:save_state ("", false, false, false, false, false) ~= 0 then fail ("session not saved") end
print ("VQ-RENDER-DONE")
io.stdout:flush ()
