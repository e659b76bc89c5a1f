-- Headless Ardour session with the instrument on a MIDI track. @WORK@ is replaced by the test's private
-- folder, @MODE@ by one of:
--   render  make the session, insert the instrument after the note feeder script, export 3 seconds to a
--           float WAV in @WORK@/out and save ("VQ-RENDER-DONE");
--   insert  make the session, insert the instrument, print every automatable parameter as Ardour holds it
--           ("VQ-PARAM index value label") and save ("VQ-PARAMS-DONE");
--   reload  load that session again, print the parameters the same way and save the snapshot "reloaded".
local mode = "@MODE@"
local function fail (why) print ("VQ-SESSION-FAILED: " .. why) io.stdout:flush () os.exit (1) end

-- The backend and the session must exist before any plug-in look-up.
AudioEngine:set_backend ("None (Dummy)", "", "")
local track
if mode == "reload" then
  if not load_session ("@WORK@/session", "vq") then fail ("session not loaded") end
  local route = Session:route_by_name ("quillon")
  if route:isnil () then fail ("no track quillon") end
  track = route:to_track ()
else
  if not create_session ("@WORK@/session", "vq", 48000) then fail ("no session") end
  local pi = ARDOUR.LuaAPI.new_plugin_info ("Vellacorn Quillon", ARDOUR.PluginType.VST3)
  if pi:isnil () then fail ("Vellacorn Quillon is not among Ardour's VST3 plug-ins") end
  local tl = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
    ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, pi, nil, nil, 1, "quillon",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  if tl:size () ~= 1 then fail ("no MIDI track") end
  track = tl:front ()
end

if mode == "render" then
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
  return
end

local proc = track:nth_plugin (0)
if proc:isnil () or proc:to_insert ():isnil () then fail ("no instrument on the track") end
local plug = proc:to_insert ():plugin (0)
local n = 0
for j = 0, plug:parameter_count () - 1 do
  if plug:parameter_is_control (j) and plug:parameter_is_input (j) then
    local label = plug:parameter_label (j)
    -- The MIDI controller parameters are hidden and hold no instrument value.
    if label ~= "hidden" then
      print (string.format ("VQ-PARAM %d %.9g %s", n, ARDOUR.LuaAPI.get_processor_param (proc, n, true), label))
    end
    n = n + 1
  end
end
local snapshot = mode == "reload" and "reloaded" or ""
if Session:save_state (snapshot, false, false, false, false, false) ~= 0 then fail ("session not saved") end
print ("VQ-PARAMS-DONE")
io.stdout:flush ()
