// The standalone host's device watcher on the fake device layer: a server that goes away and comes back or
// comes up after the start, MIDI ports made once they can be, and the rule that nothing new is opened while a
// client of a lost server is still held.
#include "HostFixture.h"

#include <gmock/gmock.h>

using namespace vqtest;
using testing::ElementsAre;
using testing::ElementsAreArray;

TEST_F(HostFixture, ALostServerIsReportedOnceAndReconnectedWithThePortsItCarried)
{
  struct Case
  {
    std::string midiServer;
    std::vector<std::string> release; // the calls at the loss, without the probes
    std::vector<std::string> reopen;  // the calls once the server answers again
  };
  const std::vector<std::string> audio = {"audio:driver jack", "audio:open jack 0 ch2 48000 512",
                                          "plugin:setup 48000 64", "audio:start"};
  const std::vector<std::string> closeAudio = {"audio:abort", "audio:close", "audio:delete"};
  // Every client of the lost server goes at once, the MIDI ports on it too; they come back after the stream.
  std::vector<std::string> closeAll = closeAudio;
  closeAll.insert(closeAll.end(),
                  {"midi-in:cancel", "midi-in:close", "midi-in:delete", "midi-out:close", "midi-out:delete"});
  std::vector<std::string> reopenAll = audio;
  reopenAll.insert(reopenAll.end(), {"midi-in:create", "midi-in:open 'keys' as Product", "midi-in:handler",
                                     "midi-out:create", "midi-out:open 'synth' as Product"});
  const Case cases[] = {{"jack", closeAll, reopenAll}, {"", closeAudio, audio}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE("MIDI on server '" + c.midiServer + "'");
    devices.drivers["jack"].threaded = true;
    devices.midiServer = c.midiServer;
    devices.midiSources = {"keys"};
    devices.midiDestinations = {"synth"};
    devices.serverUp = true;
    WriteAll(settings, "[audio]\ndriver=jack\n[midi]\nin=keys\nout=synth\n");
    log.Clear();
    Start(std::chrono::milliseconds(1000), std::chrono::milliseconds(5));
    ASSERT_TRUE(host->AudioRunning());
    ASSERT_TRUE(
        WaitUntil([&] { return devices.lastHistory->Buffers().size() >= 2; }, std::chrono::seconds(5)));

    testing::internal::CaptureStderr();
    const size_t lossAt = log.Calls().size();
    devices.serverUp = false;
    devices.lastDriver->Lose();
    ASSERT_TRUE(WaitUntil([&] { return CountLines(Join(log.Calls()), "audio:probe jack") >= 5; },
                          std::chrono::seconds(5)));
    EXPECT_FALSE(host->AudioRunning());
    EXPECT_THAT(CallsFrom(log, lossAt, "audio:probe"), ElementsAreArray(c.release))
        << "nothing reopened while the server is away";
    const size_t returnAt = log.Calls().size();

    devices.serverUp = true;
    ASSERT_TRUE(WaitUntil(
        [&]
        { return host->AudioRunning() && CallsFrom(log, returnAt, "audio:probe").size() >= c.reopen.size(); },
        std::chrono::seconds(5)));
    EXPECT_THAT(CallsFrom(log, returnAt, "audio:probe"), ElementsAreArray(c.reopen));

    // The new stream plays, and notes arrive through the (re)opened input.
    EXPECT_TRUE(NoteArrivesThroughLastInput(devices, log, audioLog));
    host.reset(); // the watcher has written all it had to say
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(err, "went away"), 1u) << err;
    EXPECT_EQ(CountLines(err, "is back"), 1u) << err;
    host.reset();
  }
}

TEST_F(HostFixture, ANamedMidiSourceThatAppearsLaterIsConnectedWithoutTouchingTheAudio)
{
  devices.drivers["jack"].threaded = true;
  WriteAll(settings, "[audio]\ndriver=jack\n[midi]\nin=late keys\n");
  Start(std::chrono::milliseconds(1000), std::chrono::milliseconds(5));
  const size_t startedAt = log.Calls().size();
  EXPECT_THAT(log.Calls(), testing::Contains("midi-in:open 'late keys' as Product"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log.Calls().size(), startedAt) << "nothing happens while the source is absent";

  {
    std::lock_guard<std::mutex> lock(devices.sourcesMutex);
    devices.midiSources = {"other", "late keys:port 1 20:0"};
  }
  const std::vector<std::string> reconnect = {"midi-in:cancel",
                                              "midi-in:close",
                                              "midi-in:delete",
                                              "midi-in:create",
                                              "midi-in:open 'late keys' as Product",
                                              "midi-in:handler"};
  ASSERT_TRUE(
      WaitUntil([&] { return log.Calls().size() >= startedAt + reconnect.size(); }, std::chrono::seconds(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THAT(CallsFrom(log, startedAt, "audio:probe"), ElementsAreArray(reconnect)) << "once, and only MIDI";
  EXPECT_TRUE(host->AudioRunning());
}

TEST_F(HostFixture, RestartsFromThePreferencesBesideTheWatcherAreNeverTakenForALostServer)
{
  devices.drivers["jack"].threaded = true;
  devices.drivers["pulse"].threaded = true;
  devices.midiServer = "jack";
  devices.midiSources = {"keys"};
  WriteAll(settings, "[audio]\ndriver=jack\n[midi]\nin=keys\n");
  Start(std::chrono::milliseconds(200), std::chrono::milliseconds(1));
  ASSERT_TRUE(host->AudioRunning());

  testing::internal::CaptureStderr();
  // The restarts run on a thread of their own, as the preferences run them, while this thread reads what
  // the window shows and the watcher looks at the stream every millisecond.
  std::atomic<int> applied{0};
  std::atomic<bool> done{false};
  std::thread worker(
      [&]
      {
        const char* drivers[] = {"jack", "pulse"};
        for (int i = 0; i < 8; ++i)
        {
          iplug::AppSettings next = host->Settings();
          next.driver = drivers[i % 2];
          next.bufferSize = i % 3 == 0 ? 256 : 512;
          std::string error;
          if (host->ApplySettings(next, error)) applied.fetch_add(1);
        }
        done = true;
      });
  while (!done.load())
  {
    EXPECT_FALSE(host->DriverName().empty()) << "a restart half done is never seen";
    EXPECT_EQ(host->Settings().midiIn, "keys");
    EXPECT_THAT(host->MidiSources(), ElementsAre("keys"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_EQ(applied.load(), 8);
  std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a good number of watcher rounds
  EXPECT_TRUE(host->AudioRunning());
  EXPECT_EQ(host->DriverName(), "pulse");
  host.reset();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountLines(err, "went away"), 0u) << err;
  EXPECT_EQ(CountLines(Join(log.Calls()), "audio:probe"), 0u) << "the watcher never waited for a server";
}

TEST_F(HostFixture, AChoiceWhileTheServerIsLostRestartsOrLeavesTheWatcherWaitingWithIt)
{
  struct Case
  {
    std::string driver;       // chosen while the server is away
    bool playsAtOnce;         // another driver plays at once; the lost one only once its server is back
    std::string reopenedWith; // the stream that plays in the end
  };
  const Case cases[] = {{"pulse", true, "audio:open pulse 0 ch2 44100 256"},
                        {"jack", false, "audio:open jack 0 ch2 48000 256"}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE("choosing " + c.driver);
    devices.drivers["jack"].threaded = true;
    devices.drivers["jack"].devices = {Device(0, "system", true, {48000})};
    devices.drivers["pulse"].threaded = true;
    devices.midiServer = "jack";
    devices.midiSources = {"keys"};
    devices.serverUp = true;
    WriteAll(settings, "[audio]\ndriver=jack\n[midi]\nin=keys\n");
    log.Clear();
    Start(std::chrono::milliseconds(200), std::chrono::milliseconds(5));
    ASSERT_TRUE(host->AudioRunning());

    testing::internal::CaptureStderr();
    devices.serverUp = false;
    devices.lastDriver->Lose();
    ASSERT_TRUE(WaitUntil([&] { return CountLines(Join(log.Calls()), "audio:probe jack") >= 2; },
                          std::chrono::seconds(5)));
    // Only probes run now, so the fake's lists may change: a server that is away lists no device.
    devices.drivers["jack"].devices.clear();

    iplug::AppSettings next = host->Settings();
    next.driver = c.driver;
    next.bufferSize = 256;
    std::string error;
    const size_t choiceAt = log.Calls().size();
    EXPECT_EQ(host->ApplySettings(next, error), c.playsAtOnce) << error;
    EXPECT_EQ(host->AudioRunning(), c.playsAtOnce);
    devices.drivers["jack"].devices = {Device(0, "system", true, {48000})};
    devices.serverUp = true;
    // The input port is made by the choice, and once more by the reconnection when it waited for the server.
    const size_t handlers = c.playsAtOnce ? 1u : 2u;
    ASSERT_TRUE(WaitUntil(
        [&]
        { return CountLines(Join(CallsFrom(log, choiceAt, "audio:probe")), "midi-in:handler") >= handlers; },
        std::chrono::seconds(5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // a few watcher rounds
    EXPECT_TRUE(host->AudioRunning());
    const std::string since = Join(CallsFrom(log, choiceAt, "audio:probe"));
    EXPECT_EQ(CountLines(since, "audio:open"), 1u) << "one stream, at once or once its server is back\n"
                                                   << since;
    EXPECT_EQ(CountLines(since, c.reopenedWith), 1u) << since;
    EXPECT_EQ(host->DriverName(), c.driver);

    // The MIDI port the lost server carried is back and delivers.
    EXPECT_TRUE(NoteArrivesThroughLastInput(devices, log, audioLog));
    host.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(err, "went away"), 1u) << err;
    EXPECT_EQ(CountLines(err, "is back"), c.playsAtOnce ? 0u : 1u) << err;
    iplug::SettingsFile file;
    ASSERT_EQ(file.Load(settings), iplug::SettingsFile::LoadResult::kLoaded);
    EXPECT_EQ(file.Values().driver, c.driver);
    EXPECT_EQ(file.Values().bufferSize, 256);
  }
}

TEST_F(HostFixture, NothingIsOpenedWhileAStreamThatLostItsServerIsStillHeld)
{
  // What comes right after the loss, before anything else has looked at the stream.
  struct Case
  {
    std::string name;
    std::chrono::milliseconds watchInterval;
    std::function<void(HostFixture&)> next;
    bool playsAgain; // the watcher's next round is due at once; a listing waits for it
  };
  const Case cases[] = {
      {"the server and the named source are back by the watcher's next round", std::chrono::milliseconds(5),
       [](HostFixture& f)
       {
         std::lock_guard<std::mutex> lock(f.devices.sourcesMutex);
         f.devices.midiSources = {"keys"};
       },
       true},
      {"the window lists ports and devices", std::chrono::seconds(30),
       [](HostFixture& f)
       {
         f.host->MidiDestinations();
         f.host->MidiSources();
         f.host->OutputDevicesOf("pulse");
       },
       false},
      {"a choice of another source", std::chrono::seconds(30),
       [](HostFixture& f)
       {
         iplug::AppSettings next = f.host->Settings();
         next.midiIn = "pads";
         std::string error;
         EXPECT_TRUE(f.host->ApplySettings(next, error)) << error;
       },
       true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    devices.drivers["jack"].threaded = true;
    devices.midiServer = "jack";
    devices.midiSources = {};
    devices.serverUp = true;
    devices.madeBesideALostStream = 0;
    WriteAll(settings, "[audio]\ndriver=jack\n[midi]\nin=keys\n");
    Start(std::chrono::milliseconds(200), c.watchInterval);
    ASSERT_TRUE(host->AudioRunning());
    testing::internal::CaptureStderr();
    const size_t lossAt = log.Calls().size();
    devices.lastDriver->Lose();
    c.next(*this);
    if (c.playsAgain)
    {
      // The input port on the lost server is made again after the stream.
      EXPECT_TRUE(WaitUntil(
          [&]
          {
            return host->AudioRunning() &&
                   CountLines(Join(CallsFrom(log, lossAt, "audio:probe")), "midi-in:handler") >= 1;
          },
          std::chrono::seconds(5)));
      EXPECT_TRUE(NoteArrivesThroughLastInput(devices, log, audioLog));
    }
    else
      EXPECT_FALSE(host->AudioRunning()) << "the listing let the lost stream go";
    host.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(devices.madeBesideALostStream.load(), 0) << Join(log.Calls());
    EXPECT_EQ(CountLines(err, "went away"), 1u) << err;
  }
}

TEST_F(HostFixture, AServerThatComesUpAfterTheStartIsJoinedAsOneThatReturns)
{
  struct Case
  {
    std::string settingsText;
    std::string savedDriver; // what the file holds afterwards: the choice stays as the user made it
  };
  const Case cases[] = {{"[audio]\ndriver=jack\n[midi]\nin=keys\n", "jack"},
                        {"[audio]\n[midi]\nin=keys\n", ""}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.settingsText);
    devices.drivers["jack"].devices.clear();
    devices.drivers["jack"].threaded = true;
    devices.drivers["pulse"].devices.clear();
    devices.midiServer = "jack";
    devices.midiSources = {"keys"};
    devices.serverUp = false;
    devices.midiUp = false; // JACK MIDI needs the server too
    messages.clear();
    log.Clear();
    WriteAll(settings, c.settingsText);
    testing::internal::CaptureStderr();
    Start(std::chrono::milliseconds(200), std::chrono::milliseconds(5));
    EXPECT_FALSE(host->AudioRunning());
    EXPECT_THAT(messages, ElementsAre("Error: Please check your soundcard settings in Preferences"));
    ASSERT_TRUE(WaitUntil([&] { return CountLines(Join(log.Calls()), "audio:probe jack") >= 3; },
                          std::chrono::seconds(5)));
    EXPECT_FALSE(host->AudioRunning());

    // Only probes and failed port makings run now, so the fake's lists may change.
    devices.drivers["jack"].devices = {Device(0, "system", true, {48000})};
    devices.midiUp = true;
    devices.serverUp = true;
    // What the host shows is left as the watcher lets the devices go.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
          return host->AudioRunning() && host->DriverName() == "jack" &&
                 CountLines(Join(log.Calls()), "midi-in:handler") >= 1;
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(host->DriverName(), "jack");
    EXPECT_TRUE(NoteArrivesThroughLastInput(devices, log, audioLog)) << "the MIDI port came with the server";
    host.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(err, "(jack) answers; playing through \"system\""), 1u) << err;
    EXPECT_EQ(CountLines(err, "no MIDI input"), 1u) << "said once, not at every try\n" << err;
    iplug::SettingsFile file;
    ASSERT_EQ(file.Load(settings), iplug::SettingsFile::LoadResult::kLoaded);
    EXPECT_EQ(file.Values().driver, c.savedDriver);
  }
}

TEST_F(HostFixture, MidiPortsThatCouldNotBeMadeAtFirstAreMadeOnceTheyCan)
{
  struct Case
  {
    std::string name;
    std::chrono::milliseconds watchInterval;
    bool chooseAgain; // the user chooses the same ports again in the preferences
  };
  const Case cases[] = {{"by the watcher", std::chrono::milliseconds(5), false},
                        {"by choosing the same source again", std::chrono::seconds(30), true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    devices.drivers["jack"].threaded = true;
    devices.midiSources = {"keys"};
    devices.midiDestinations = {"synth"};
    devices.midiUp = false;
    WriteAll(settings, "[audio]\ndriver=jack\n[midi]\nin=keys\nout=synth\n");
    log.Clear();
    testing::internal::CaptureStderr();
    Start(std::chrono::milliseconds(200), c.watchInterval);
    ASSERT_TRUE(host->AudioRunning());
    const size_t upAt = log.Calls().size();
    devices.midiUp = true;
    if (c.chooseAgain)
    {
      std::string error;
      EXPECT_TRUE(host->ApplySettings(host->Settings(), error)) << error;
    }
    ASSERT_TRUE(WaitUntil(
        [&]
        {
          const std::string since = Join(CallsFrom(log, upAt, "audio:probe"));
          return CountLines(since, "midi-in:open 'keys' as Product") == 1 &&
                 CountLines(since, "midi-in:handler") == 1 &&
                 CountLines(since, "midi-out:open 'synth' as Product") == 1;
        },
        std::chrono::seconds(5)))
        << Join(log.Calls());
    EXPECT_TRUE(NoteArrivesThroughLastInput(devices, log, audioLog));
    host.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(err, "no MIDI input"), 1u) << err;
    EXPECT_EQ(CountLines(err, "cannot open the MIDI output"), 1u) << err;
  }
}
