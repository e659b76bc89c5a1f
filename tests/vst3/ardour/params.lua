-- Headless Ardour session: prints every automatable parameter of the instrument as Ardour holds it
-- ("VQ-PARAM index value label"), then saves the session so the instrument's own state can be compared.
-- @MODE@ "insert" makes the session and inserts the instrument; "reload" loads that session again.
-- @SNAPSHOT@ names the snapshot saved ("" keeps the session's own name).
local function fail (why) print ("VQ-PARAMS-FAILED: " .. why) io.stdout:flush () os.exit (1) end

-- The backend and the session must exist before any plug-in look-up.
AudioEngine:set_backend ("None (Dummy)", "", "")
local track
if "@MODE@" == "insert" then
  if not create_session ("@WORK@/session", "vq", 48000) then fail ("no session") end
  local pi = ARDOUR.LuaAPI.new_plugin_info ("Vellacorn Quillon", ARDOUR.PluginType.VST3)
  if pi:isnil () then fail ("Vellacorn Quillon is not among Ardour's VST3 plug-ins") end
  local tl = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
    ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, pi, nil, nil, 1, "quillon",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  if tl:size () ~= 1 then fail ("no MIDI track") end
  track = tl:front ()
else
  if not load_session ("@WORK@/session", "vq") then fail ("session not loaded") end
  local route = Session:route_by_name ("quillon")
  if route:isnil () then fail ("no track quillon") end
  track = route:to_track ()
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
if Session:save_state ("@SNAPSHOT@", false, false, false, false, false) ~= 0 then fail ("session not saved") end
print ("VQ-PARAMS-DONE")
io.stdout:flush ()
