// The JACK side of the device layer against a real JACK dummy server that each case starts and ends itself:
// one client for the stream and the MIDI ports, the process callback's parts, MIDI input and a server that
// goes away. Run by jack_layer.sh, which gives the servers a private name (and /dev/shm where it can).
#include "JackLayerFixture.h"

namespace
{

// Three users open their ends under three different names, yet all share the client named kName;
// the shared client removes each owner's ports along with it and closes only when its last holder
// lets go.
TEST_F(JackLayerFixture, TheStreamAndTheMidiPortsLiveOnOneClientThatTheirLastHolderCloses)
{
  START_SERVER_OR_SKIP();
  std::string error;
  auto driver = MakeJackAudioDriver(kName);
  const auto devices = driver->OutputDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "system");
  EXPECT_EQ(devices[0].outputChannels, 2u);
  EXPECT_TRUE(devices[0].isDefaultOutput);
  // The dummy server shows a single output device, "system", with two channels and the one rate
  // 48000.
  EXPECT_EQ(devices[0].sampleRates, std::vector<unsigned>{48000});

  RecordingCallback callback;
  // rate and frames are passed in and read back: asked for as 44100 and 512, they come back as the
  // server's 48000 and its 256-frame period.
  unsigned rate = 44100;
  unsigned frames = 512;
  ASSERT_TRUE(driver->OpenStream(0, 2, rate, frames, callback, error)) << error;
  EXPECT_EQ(rate, 48000u) << "the server's rate, whatever was asked";
  EXPECT_EQ(frames, 256u);
  ASSERT_TRUE(driver->StartStream(error)) << error;
  auto in = MakeJackMidiInput("another name", error);
  ASSERT_TRUE(in) << error;
  ASSERT_TRUE(in->Open("", kName, error)) << error;
  auto out = MakeJackMidiOutput(kName, kName + " out", error);
  ASSERT_TRUE(out) << error;
  // An output asked for a destination that does not exist fails with that name in its message and,
  // as checked below, leaves no port on the client.
  EXPECT_FALSE(out->Open("nowhere", kName, error));
  EXPECT_EQ(error, "no MIDI destination named \"nowhere\"");

  // Acquire hands back the client already open, so the name asked for here is not used.
  auto client = JackClient::Acquire("a third name", error);
  ASSERT_TRUE(client);
  EXPECT_EQ(jack_get_client_name(client->Handle()), kName);
  // The stream's two outputs and the MIDI input's port, which is named after the client; the
  // failed output added none.
  const std::vector<std::string> expected = {kName + ":outport 0", kName + ":outport 1", kName + ":" + kName};
  EXPECT_EQ(OwnPorts(*client), expected) << "and no port is left of the output that found no destination";
  // jack_port_connected_to returns 1 when the stream's second output is connected to the device's
  // second playback port.
  EXPECT_EQ(jack_port_connected_to(jack_port_by_name(client->Handle(), (kName + ":outport 1").c_str()),
                                   "system:playback_2"),
            1);
  EXPECT_TRUE(WaitUntil([&] { return callback.buffers.load() > 4; }, std::chrono::seconds(5)));
  EXPECT_TRUE(driver->IsStreamRunning());
  EXPECT_FALSE(driver->StreamLost());

  // Every owner goes while the test still holds the client, so the emptied port list shows that
  // each owner removed its own ports, rather than the client closing.
  driver.reset();
  in.reset();
  out.reset();
  EXPECT_TRUE(OwnPorts(*client).empty()) << "every port goes with its owner";
  client.reset();
  auto fresh = JackClient::Acquire("fresh", error);
  ASSERT_TRUE(fresh) << error;
  EXPECT_STREQ(jack_get_client_name(fresh->Handle()), "fresh") << "the last holder closed the old client";
}

TEST_F(JackLayerFixture, LongPeriodsReachTheHostInPiecesItCanTake)
{
  struct Case
  {
    int period;
    int longest;
  };
  // longest is the most frames one callback got: a 256-frame period arrives whole, while a
  // 2048-frame period comes in pieces of at most 1024.
  for (const Case& c : {Case{256, 256}, Case{2048, 1024}})
  {
    SCOPED_TRACE("period " + std::to_string(c.period));
    // Each case starts its own server with that period and stops it at the end, so the next case
    // can start one with another period.
    START_SERVER_OR_SKIP(c.period);
    RecordingCallback callback;
    unsigned frames = 0;
    auto driver = OpenOnSystem(callback, frames);
    ASSERT_TRUE(driver);
    std::string error;
    EXPECT_EQ(frames, static_cast<unsigned>(c.period));
    EXPECT_EQ(callback.buffers.load(), 0) << "nothing is rendered before the start";
    ASSERT_TRUE(driver->StartStream(error)) << error;
    EXPECT_TRUE(WaitUntil([&] { return callback.buffers.load() > 4; }, std::chrono::seconds(5)));
    EXPECT_EQ(callback.longest.load(), c.longest);
    driver.reset();
    StopServer();
  }
}

// Each added CountingPart is run and counted on every cycle of the client, which has four slots
// for them.
TEST_F(JackLayerFixture, PartsRunUntilRemovedAndNeverAfter)
{
  START_SERVER_OR_SKIP();
  std::string error;
  auto client = JackClient::Acquire(kName, error);
  ASSERT_TRUE(client) << error;
  CountingPart parts[5];
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(client->AddPart(parts[i]));
  EXPECT_FALSE(client->AddPart(parts[4])) << "the slots are full";
  ASSERT_TRUE(WaitUntil([&] { return parts[0].cycles.load() > 2; }, std::chrono::seconds(5)));
  // From RemovePart's return on, the removed part's count must stay put while part 1 gains more
  // than three cycles, so no cycle runs it afterward, not even one that was already under way.
  client->RemovePart(parts[0]);
  const int after = parts[0].cycles.load();
  const int othersAfter = parts[1].cycles.load();
  ASSERT_TRUE(WaitUntil([&] { return parts[1].cycles.load() > othersAfter + 3; }, std::chrono::seconds(5)));
  EXPECT_EQ(parts[0].cycles.load(), after);
  EXPECT_TRUE(client->AddPart(parts[4])) << "a removed part's slot is free again";
  // Every part, the one already removed included, is removed before the array goes out of scope.
  for (CountingPart& part : parts)
    client->RemovePart(part);
}

// A part of the client acts as a MIDI source on a port of its own; the input must drop clock
// (0xF8), active sensing (0xFE) and time code (0xF1), and pass the note-on, the SysEx and the
// note-off.
TEST_F(JackLayerFixture, MidiInputPassesMessagesButClockTimeCodeAndSensing)
{
  START_SERVER_OR_SKIP();
  std::string error;
  auto client = JackClient::Acquire(kName, error);
  ASSERT_TRUE(client) << error;
  MidiSourcePart source;
  source.port = client->RegisterPort("keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, error);
  ASSERT_NE(source.port, nullptr) << error;
  ASSERT_TRUE(client->AddPart(source));
  // The three messages that pass are at places 1, 4 and 5 of this list, the frames expected below.
  source.messages = {{0xF8}, {0x90, 60, 100}, {0xFE}, {0xF1, 0x10}, {0xF0, 0x7E, 0x01, 0xF7}, {0x80, 60, 0}};

  auto in = MakeJackMidiInput(kName, error);
  ASSERT_TRUE(in) << error;
  const std::vector<std::string> sources = in->Sources();
  EXPECT_TRUE(std::find(sources.begin(), sources.end(), kName + ":keys") == sources.end())
      << "the client's own ports are not offered";
  ASSERT_TRUE(in->Open("", kName, error)) << error;
  // The source is connected by hand to the input's port, whose name is the client name twice,
  // kName:kName.
  ASSERT_TRUE(client->Connect(kName + ":keys", kName + ":" + kName, error)) << error;
  Received received;
  in->SetHandler(&Received::Handler, &received);
  source.send = true;
  ASSERT_TRUE(WaitUntil([&] { return received.Count() >= 3; }, std::chrono::seconds(5)));
  in->CancelHandler();
  const std::vector<std::vector<unsigned char>> expected = {
      {0x90, 60, 100}, {0xF0, 0x7E, 0x01, 0xF7}, {0x80, 60, 0}};
  EXPECT_EQ(received.messages, expected);
  EXPECT_EQ(received.frames, (std::vector<int>{1, 4, 5})) << "each message keeps its frame in the period";

  source.send = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(received.Count(), expected.size()) << "nothing reaches a cancelled handler";
  // The part goes before its port, so that no cycle writes to a port that is already unregistered.
  client->RemovePart(source);
  client->UnregisterPort(source.port);
}

// The driver and the input keep holding the client after the server is lost; while they hold it,
// no new client can be made, not even on a server started again.
TEST_F(JackLayerFixture, AClientWhoseServerWentAwayIsLetGoBeforeAnotherIsMade)
{
  START_SERVER_OR_SKIP();
  RecordingCallback callback;
  auto driver = PlayingOnSystem(callback);
  ASSERT_TRUE(driver);
  std::string error;
  auto in = MakeJackMidiInput(kName, error);
  ASSERT_TRUE(in) << error;
  ASSERT_TRUE(in->Open("", kName, error)) << error;

  StopServer();
  // StreamLost turns true by itself once the server stops, and from then on the driver lists no
  // devices.
  ASSERT_TRUE(WaitUntil([&] { return driver->StreamLost(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(driver->IsStreamRunning());
  EXPECT_TRUE(driver->OutputDevices().empty());
  EXPECT_FALSE(JackServerAnswers(kName));
  EXPECT_FALSE(MakeJackMidiOutput(kName, "out", error));
  EXPECT_EQ(error, "the JACK server went away, and its client is not closed yet");

  ASSERT_TRUE(StartServer());
  EXPECT_FALSE(JackServerAnswers(kName)) << "not while the lost client is held";
  driver.reset();
  in.reset();
  // Closed on a thread of its own, once libjack's threads have had time to end.
  EXPECT_TRUE(WaitUntil([] { return JackServerAnswers(kName); }, std::chrono::seconds(5)));
  // The new stream runs on a client opened afresh, and its callbacks move the count, carried over
  // from the first stream, up by more than four.
  driver = PlayingOnSystem(callback);
  ASSERT_TRUE(driver);
  const int before = callback.buffers.load();
  EXPECT_TRUE(WaitUntil([&] { return callback.buffers.load() > before + 4; }, std::chrono::seconds(5)));
}

TEST_F(JackLayerFixture, PortsStayForOthersWhenTheServerRefusesTheirConnectionAndAcrossStreams)
{
  // The server started this way refuses the connection of the second output to playback_2, as the
  // warning shows, yet the stream still starts.
  START_SERVER_OR_SKIP(256, "A");
  RecordingCallback callback;
  unsigned frames = 256;
  auto driver = OpenOnSystem(callback, frames);
  ASSERT_TRUE(driver);
  std::string error;
  ASSERT_TRUE(driver->StartStream(error)) << "a refused connection does not stop the stream: " << error;
  EXPECT_EQ(driver->TakeWarning(),
            "JACK did not connect \"vqlayer:outport 1\" to \"system:playback_2\"; its ports "
            "wait for a connection");
  EXPECT_TRUE(driver->TakeWarning().empty()) << "said once";
  EXPECT_EQ(std::system("timeout 5 jack_connect vqlayer:'outport 0' system:playback_2"), 0)
      << "others can connect the ports";

  // The next stream on the same device keeps the ports, and what others connected to them.
  driver->AbortStream();
  driver->CloseStream();
  unsigned rate = 48000;
  ASSERT_TRUE(driver->OpenStream(0, 2, rate, frames, callback, error)) << error;
  ASSERT_TRUE(driver->StartStream(error)) << error;
  // jack_lsp -c lists each connection under its port, indented by three spaces, which the grep
  // pattern matches exactly.
  EXPECT_EQ(std::system("timeout 5 jack_lsp -c vqlayer:'outport 0' | grep -qx '   system:playback_2'"), 0)
      << "the connection made by hand was dropped";
  const int before = callback.buffers.load();
  EXPECT_TRUE(WaitUntil([&] { return callback.buffers.load() > before + 4; }, std::chrono::seconds(5)));
}

// jack_bufsize changes the running server's period; CurrentBufferFrames must follow each change,
// up to 1024 and then down to 128, with the callback still running after each.
TEST_F(JackLayerFixture, ThePeriodTheServerSwitchesToIsFollowedWhileTheStreamPlays)
{
  START_SERVER_OR_SKIP(256);
  RecordingCallback callback;
  auto driver = PlayingOnSystem(callback);
  ASSERT_TRUE(driver);
  std::string error;
  EXPECT_EQ(driver->CurrentBufferFrames(), 256u);
  for (unsigned period : {1024u, 128u})
  {
    ASSERT_EQ(std::system(("timeout 5 jack_bufsize " + std::to_string(period) + " >/dev/null 2>&1").c_str()),
              0);
    EXPECT_TRUE(WaitUntil([&] { return driver->CurrentBufferFrames() == period; }, std::chrono::seconds(5)))
        << "still " << driver->CurrentBufferFrames() << " frames, not " << period;
    const int before = callback.buffers.load();
    EXPECT_TRUE(WaitUntil([&] { return callback.buffers.load() > before + 4; }, std::chrono::seconds(5)))
        << "the stream plays on at " << period << " frames";
  }
}

TEST_F(JackLayerFixture, TheMidiInputMovesToAnotherSourceKeepingItsPortAndWhatOthersConnected)
{
  START_SERVER_OR_SKIP();
  std::vector<pid_t> sources;
  for (const char* name : {"srca", "srcb", "srcc"})
    sources.push_back(Spawn({"jack_midiseq", name, "960000", "950000", "60", "10"}));
  auto listed = [](const std::string& port)
  { return std::system(("timeout 5 jack_lsp 2>/dev/null | grep -qx '" + port + "'").c_str()) == 0; };
  ASSERT_TRUE(WaitUntil([&] { return listed("srca:out") && listed("srcb:out") && listed("srcc:out"); },
                        std::chrono::seconds(10)));
  std::string error;
  auto in = MakeJackMidiInput(kName, error);
  ASSERT_TRUE(in) << error;
  ASSERT_TRUE(in->Open("srca:out", kName, error)) << error;
  const std::string port = kName + ":" + kName;
  // A connection made outside the input, which its changes of source must leave alone.
  ASSERT_EQ(std::system(("timeout 5 jack_connect srcc:out '" + port + "'").c_str()), 0) << "by hand";
  // Gives the sources connected to the input's port, space-separated in the order srca, srcb,
  // srcc.
  auto connections = [&]
  {
    std::string found;
    for (const char* source : {"srca:out", "srcb:out", "srcc:out"})
      if (std::system(("timeout 5 jack_lsp -c '" + port + "' | grep -qx '   " + source + "'").c_str()) == 0)
        found += std::string(found.empty() ? "" : " ") + source;
    return found;
  };
  EXPECT_EQ(connections(), "srca:out srcc:out");

  // ChangeSource disconnects only the old named source and connects the new one, keeping the port
  // itself.
  ASSERT_TRUE(in->ChangeSource("srca:out", "srcb:out", error)) << error;
  EXPECT_EQ(connections(), "srcb:out srcc:out") << "the port moved, and the connection made by hand stayed";
  // An empty new source only disconnects the old one.
  ASSERT_TRUE(in->ChangeSource("srcb:out", "", error)) << error;
  EXPECT_EQ(connections(), "srcc:out");
  in.reset();
  for (pid_t source : sources)
  {
    kill(source, SIGTERM);
    waitpid(source, nullptr, 0);
  }
}

// Opened counts the clients opened so far; the answer check opens one, and neither the stream nor
// a second check opens another, so the count stays one above where it began.
TEST_F(JackLayerFixture, TheClientThatAskedWhetherTheServerAnswersIsTheOneTheStreamThenUses)
{
  START_SERVER_OR_SKIP();
  // A server that has just come up is not asked to close a client and open another at once: that churn is
  // what left a young server stalled on the program's client.
  const unsigned before = JackClient::Opened();
  ASSERT_TRUE(JackServerAnswers(kName));
  EXPECT_EQ(JackClient::Opened(), before + 1);
  RecordingCallback callback;
  auto driver = PlayingOnSystem(callback);
  ASSERT_TRUE(driver);
  EXPECT_EQ(JackClient::Opened(), before + 1) << "the stream took over the client that asked";
  ASSERT_TRUE(JackServerAnswers(kName)) << "asked through the client it holds";
  EXPECT_EQ(JackClient::Opened(), before + 1);
}

} // namespace

namespace
{

// A look for a server that was stopped (SIGSTOP: libjack's open then waits for it for good) holds only the
// thread that looks: another acquirer, a listing on the window's thread, gives up within a second and says
// why, and once the server goes on, the look ends and its client serves the next acquirer.
TEST_F(JackLayerFixture, AnAcquirerGivesUpOnAnotherThreadStuckOpeningOnAStoppedServer)
{
  START_SERVER_OR_SKIP();
  // A stopped server leaves libjack's open blocked, so the look thread hangs inside
  // JackServerAnswers until SIGCONT.
  ASSERT_EQ(kill(mServer, SIGSTOP), 0);
  std::atomic<bool> looked{false};
  std::atomic<bool> answered{false};
  std::thread look(
      [&]
      {
        answered = JackServerAnswers(kName);
        looked = true;
      });
  // After 300 ms with looked still false, the look is known to be stuck in the open.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_FALSE(looked.load()) << "libjack's open did not wait for the stopped server";
  // The server goes on after a while, so that an acquirer that waits for the look ends too.
  std::atomic<bool> listed{false};
  std::thread resume(
      [&]
      {
        // SIGCONT waits until the Acquire below has returned, or six seconds, so the server stays
        // stopped for the whole timed Acquire.
        WaitUntil([&] { return listed.load(); }, std::chrono::seconds(6));
        kill(mServer, SIGCONT);
      });

  const auto start = std::chrono::steady_clock::now();
  std::string error;
  auto client = JackClient::Acquire("listing", error);
  const auto took = std::chrono::steady_clock::now() - start;
  // listed is set only after took is measured, which frees the resume thread to send SIGCONT.
  listed = true;
  resume.join();
  EXPECT_FALSE(client);
  // Acquire gives up within the limit with its own error, rather than waiting behind the look.
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  EXPECT_EQ(error, "the JACK server does not answer");

  EXPECT_TRUE(WaitUntil([&] { return looked.load(); }, std::chrono::seconds(10)));
  look.join();
  EXPECT_TRUE(answered.load());
  client = JackClient::Acquire("after", error);
  ASSERT_TRUE(client) << error;
  // The next Acquire gets the client the look opened, named kName, not one called "after".
  EXPECT_EQ(jack_get_client_name(client->Handle()), kName) << "the look's client, kept";
}

// A device whose ports go while a reconnection is under way (the server tells of the broken connections
// first, then of the ports going): the failed reconnection leaves the ports looked for, so that the device is
// seen gone, and connected again once it is back.
TEST_F(JackLayerFixture, ADeviceGoneDuringAFailedReconnectionIsSeenGoneAndConnectedOnceBack)
{
  START_SERVER_OR_SKIP();
  // A separate process makes the device vqdev, a JACK client with two audio inputs.
  pid_t device = SpawnTestClient({"vqdev", "audio-in", "2"});
  ASSERT_TRUE(WaitUntil([&] { return Listed("vqdev:playback_2"); }, std::chrono::seconds(5)));
  auto driver = MakeJackAudioDriver(kName);
  const auto devices = driver->OutputDevices();
  const auto vqdev =
      std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.name == "vqdev"; });
  ASSERT_NE(vqdev, devices.end());
  RecordingCallback callback;
  unsigned rate = 48000;
  unsigned frames = 256;
  std::string error;
  ASSERT_TRUE(driver->OpenStream(vqdev->id, 2, rate, frames, callback, error)) << error;
  ASSERT_TRUE(driver->StartStream(error)) << error;
  ASSERT_TRUE(WaitUntil([&] { return ListedConnected(kName + ":outport 1", "vqdev:playback_2"); },
                        std::chrono::seconds(5)));

  // Stopping the device's process removes its ports; only then is a reconnection tried, which must
  // fail and name the device.
  Stop(device);
  ASSERT_TRUE(WaitUntil([&] { return !Listed("vqdev:playback_1"); }, std::chrono::seconds(5)));
  EXPECT_FALSE(driver->ReconnectDevice(error));
  EXPECT_EQ(error, "the JACK device \"vqdev\" has no inputs now");
  EXPECT_FALSE(driver->DevicePresent()) << "the ports are still looked for";
  EXPECT_FALSE(driver->ReconnectDevice(error)) << "and again";
  EXPECT_FALSE(driver->DevicePresent());

  device = SpawnTestClient({"vqdev", "audio-in", "2"});
  // DevicePresent turns true by itself once the device's client is back, and a reconnection then
  // joins both outputs to its playback ports.
  EXPECT_TRUE(WaitUntil([&] { return driver->DevicePresent(); }, std::chrono::seconds(5)));
  ASSERT_TRUE(WaitUntil([&] { return Listed("vqdev:playback_2"); }, std::chrono::seconds(5)));
  EXPECT_TRUE(driver->ReconnectDevice(error)) << error;
  EXPECT_TRUE(ListedConnected(kName + ":outport 0", "vqdev:playback_1"));
  EXPECT_TRUE(ListedConnected(kName + ":outport 1", "vqdev:playback_2"));
  driver.reset();
  Stop(device);
}

} // namespace
