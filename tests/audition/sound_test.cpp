// SPDX-License-Identifier: GPL-3.0-or-later
// Live listening heard through real sound servers, each of the test's own
// with a null sink whose monitor parec records: PulseAudio, and PipeWire
// serving PulseAudio's clients as a desktop runs it. Qt's sound engine stays
// with the first server it reached, so each server has a process of its own:
// run without a server named, the tests run once for each.
#include <gtest/gtest.h>
#include <pulse/pulseaudio.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "audition/auditionstream.h"
#include "auditionoutput.h"
#include "auditiontest.h"
#include "pipewireserver.h"
#include "playerstrip.h"
#include "pulseserver.h"
#include "rowname.h"

namespace velmora::test {
namespace {

using velmora::test::PrintTo;

constexpr int32_t kRate = 44100;
constexpr double kSineRmsDb = -15.26;  // amplitude 8000 of full scale, as RMS

std::vector<int16_t> sine(double seconds) {
    std::vector<int16_t> v(static_cast<std::size_t>(seconds * kRate));
    const double pi = std::acos(-1.0);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int16_t>(
            std::lround(8000 * std::sin(2 * pi * 1000.0 * static_cast<double>(i) / kRate)));
    return v;
}

// RMS in dB of full scale over [from, from + count) of the recording.
double rmsDb(const std::vector<int16_t> &v, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count && i < v.size(); ++i) sum += double(v[i]) * v[i];
    return 10 * std::log10(std::max(sum / static_cast<double>(count), 1e-9) / (32768.0 * 32768.0));
}

std::size_t frameAt(double time, double firstFrameTime) {
    return static_cast<std::size_t>(std::max(0.0, (time - firstFrameTime) * kRate));
}

// Every core busy for as long as it lives.
class FullLoad {
public:
    FullLoad() {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
            const pid_t pid = ::fork();
            if (pid == 0)
                for (;;) asm volatile("");
            pids_.push_back(pid);
        }
    }
    ~FullLoad() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

struct ServerKind {
    const char *name;
    std::unique_ptr<SoundServer> (*start)(const std::filesystem::path &folder);
};

template <typename Server>
std::unique_ptr<SoundServer> startServer(const std::filesystem::path &folder) {
    return std::make_unique<Server>(folder);
}

const ServerKind kServers[] = {
    {"PulseAudio", startServer<PulseAudioServer>},
    {"PipeWire", startServer<PipeWireServer>},
};

// Names the server of this process; unset, the process runs one for each.
constexpr const char *kServerVariable = "VELMORA_TEST_SOUND_SERVER";

const ServerKind *serverNamed(const std::string &name) {
    for (const ServerKind &kind : kServers)
        if (name == kind.name) return &kind;
    return nullptr;
}

// The servers the tests are made for in this process: the one it runs.
std::vector<ServerKind> serversOfThisProcess() {
    const char *name = std::getenv(kServerVariable);
    const ServerKind *kind = name != nullptr ? serverNamed(name) : nullptr;
    if (kind == nullptr) return {};
    return {*kind};
}

// Where the servers' sockets fit: a socket's path has at most 107 bytes, and
// the deepest lies some 50 below the folder; a temporary folder too deep for
// that gives way to /tmp.
std::filesystem::path socketsFolderBase() {
    constexpr std::size_t kDeepest = 50, kSocketPathMax = 107;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    return temporary.string().size() + kDeepest <= kSocketPathMax ? temporary : std::filesystem::path("/tmp");
}

// One server for the whole run: Qt's sound engine stays with the first
// server it reached.
class SoundServerEnvironment : public ::testing::Environment {
public:
    explicit SoundServerEnvironment(const ServerKind &kind) : kind_(kind) {}
    void SetUp() override { server_ = kind_.start(folder_.path()); }
    void TearDown() override { server_.reset(); }
    static SoundServer *server() { return server_.get(); }

private:
    const ServerKind &kind_;
    TempFolder folder_{socketsFolderBase()};
    static inline std::unique_ptr<SoundServer> server_;
};

class SoundFixture : public TempFolderTest {
protected:
    void startOn(const ServerKind &kind) {
        TempFolderTest::SetUp();
        SoundServer *server = SoundServerEnvironment::server();
        ASSERT_TRUE(server != nullptr && server->running())
            << "the test's " << kind.name << " server did not start:\n"
            << (server ? server->log() : std::string());
    }

    [[nodiscard]] static SoundServer &server() { return *SoundServerEnvironment::server(); }

    // The null sink's monitor, recorded from now on.
    [[nodiscard]] MonitorRecording recordMonitor() const {
        return MonitorRecording(root / "monitor.raw", kRate, server().recordingLatencyMs());
    }

    audition::SourceFile sineFile(double seconds) {
        return writeSource(folder.file("sine.wav"), sine(seconds), 1, kRate);
    }
};

class SoundTest : public SoundFixture, public ::testing::WithParamInterface<ServerKind> {
protected:
    void SetUp() override { startOn(GetParam()); }
};

TEST_P(SoundTest, TheSectionIsHeardAndBypassAndAGainChangeReachTheSpeakerInTime) {
    const audition::Settings cut = settingsFor({1000, -12, 300}, kRate);
    audition::AuditionStream stream;
    ASSERT_TRUE(stream.open(sineFile(8), cut));
    AuditionOutput output(stream);
    MonitorRecording recording = recordMonitor();
    const double t0 = recording.firstFrameTime();

    ASSERT_TRUE(output.start());
    EXPECT_TRUE(AuditionOutput::hasDevice());
    stream.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double bypassAt = steadySeconds();
    stream.setBypass(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stream.setBypass(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double gainAt = steadySeconds();
    stream.setSettings(settingsFor({1000, 0, 300}, kRate));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    output.stop();
    const std::vector<int16_t> heard = recording.stop();
    std::printf("position %lld, recorded %zu frames, peak %d\n",
                static_cast<long long>(stream.position()),
                heard.size(),
                heard.empty() ? 0 : *std::max_element(heard.begin(), heard.end()));

    // Levels half a second into each part, over 0.4 s.
    const auto level = [&](double time) { return rmsDb(heard, frameAt(time, t0), kRate * 4 / 10); };
    const double equalised = level(bypassAt - 0.7), source = level(bypassAt + 0.7);
    const double again = level(gainAt - 0.7), unchanged = level(gainAt + 0.5);
    std::printf(
        "heard: equalised %.2f dBFS, bypass %.2f dBFS, equalised again %.2f, gain 0 %.2f; buffer %d ms\n",
        equalised,
        source,
        again,
        unchanged,
        output.bufferMs());
    EXPECT_NEAR(source, kSineRmsDb, 0.5);
    EXPECT_NEAR(equalised - source, -12, 0.5);
    EXPECT_NEAR(again - source, -12, 0.5);
    EXPECT_NEAR(unchanged, kSineRmsDb, 0.5);

    // The change is heard where the level, in 2 ms steps, passes halfway.
    std::size_t i = frameAt(gainAt, t0);
    const std::size_t step = kRate / 500;
    while (i + step < heard.size() && rmsDb(heard, i, step) < (again + unchanged) / 2) i += step;
    const double latencyMs = (static_cast<double>(i) / kRate + t0 - gainAt) * 1000;
    std::printf("a gain change heard after %.1f ms\n", latencyMs);
    EXPECT_LT(latencyMs, 100);
    EXPECT_GT(latencyMs, 0);
    EXPECT_EQ(output.underruns(), 0);
}

// What the long test looks for: an output that falls behind leaves the
// server's sink dry, which is heard as silence in the recording and counted,
// the window's thread told. The output is held still itself: a server that
// is stopped instead may, once it runs again, skip the time it lost rather
// than run dry (PulseAudio does on a busy machine), which says nothing of
// the output. The silence is as long as the stall at most: PulseAudio plays
// what comes after an underrun at once, over what its sink had rendered.
TEST_P(SoundTest, AnOutputThatFallsBehindIsHeardAsSilenceAndCountedAsAnUnderrun) {
    audition::AuditionStream stream;
    ASSERT_TRUE(stream.open(sineFile(4), settingsFor({1000, -12, 300}, kRate)));
    AuditionOutput output(stream);
    QSignalSpy told(&output, &AuditionOutput::underrun);
    MonitorRecording recording = recordMonitor();
    const double t0 = recording.firstFrameTime();
    ASSERT_TRUE(output.start());
    stream.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(output.underruns(), 0) << "before the stall";
    const double stallAt = steadySeconds();
    output.stall(std::chrono::milliseconds(200));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 10000)) << "underrun() on this thread";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    output.stop();
    const std::vector<int16_t> heard = recording.stop();
    EXPECT_GE(output.underruns(), 1);
    EXPECT_EQ(output.underruns(), told.count());
    // The filtered sine is silent only at a lone sample now and then:
    // a run of 2 ms of silence is a sink that ran dry.
    std::size_t longest = 0, run = 0;
    for (std::size_t i = frameAt(stallAt, t0); i < heard.size() && i < frameAt(stallAt + 0.6, t0); ++i) {
        run = heard[i] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GE(longest, std::size_t{kRate / 500}) << "the longest silence after the stall, in frames";
}

// Stopped from another thread while it plays and the window's thread asks
// things of the stream (each ask reaching the output): neither waits on the
// other for good, and each start after plays again.
TEST_P(SoundTest, StopsFromAnotherThreadWhileThePlayingStreamIsAskedThings) {
    audition::AuditionStream stream;
    ASSERT_TRUE(stream.open(sineFile(4), audition::Settings{}));
    AuditionOutput output(stream);
    stream.play();
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(output.start()) << "round " << round;
        std::atomic<bool> stopped{false};
        std::thread stopper([&] {
            output.stop();
            stopped = true;
        });
        for (int64_t k = 0; !stopped; ++k) stream.seek(k * 100 % kRate);
        stopper.join();
        EXPECT_FALSE(output.running()) << "round " << round;
    }
    EXPECT_EQ(output.underruns(), static_cast<int>(stream.stats().starved));
}

// The indexes of the server's playback streams, as pactl lists them.
std::vector<std::uint32_t> playbackStreams() {
    std::vector<std::uint32_t> indexes;
    std::istringstream lines(commandOutput("pactl list short sink-inputs 2>/dev/null"));
    for (std::string line; std::getline(lines, line);)
        indexes.push_back(static_cast<std::uint32_t>(std::strtoul(line.c_str(), nullptr, 10)));
    return indexes;
}

// Asks the server to drop playback stream `index`, as a server that goes
// away drops them all (pactl has no word for it); whether it did.
bool dropPlaybackStream(std::uint32_t index) {
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "velmora12 test");
    bool dropped = false, done = false;
    struct Answer {
        bool *dropped, *done;
    } answer{&dropped, &done};
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        while (pa_context_get_state(context) != PA_CONTEXT_READY &&
               PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            pa_mainloop_iterate(loop, 1, nullptr);
        pa_operation *asked = nullptr;
        if (pa_context_get_state(context) == PA_CONTEXT_READY)
            asked = pa_context_kill_sink_input(
                context,
                index,
                [](pa_context *, int success, void *to) {
                    auto *reply = static_cast<Answer *>(to);
                    *reply->dropped = success != 0;
                    *reply->done = true;
                },
                &answer);
        while (asked != nullptr && !done && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            pa_mainloop_iterate(loop, 1, nullptr);
        if (asked != nullptr) pa_operation_unref(asked);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return dropped;
}

// A stream the server drops while it plays (as when the server goes away) is
// the output lost, said on the window's thread, and not taken for one that
// still plays; a new start plays again.
TEST_P(SoundTest, AStreamTheServerDropsIsTheOutputLostAndANewStartPlaysAgain) {
    audition::AuditionStream stream;
    ASSERT_TRUE(stream.open(sineFile(4), audition::Settings{}));
    AuditionOutput output(stream);
    QSignalSpy lost(&output, &AuditionOutput::lost);
    // A stream closed before (by the test before) may still be listed for a
    // moment: once none is, the one listed is ours.
    ASSERT_TRUE(QTest::qWaitFor([&] { return playbackStreams().empty(); }, 10000));
    ASSERT_TRUE(output.start());
    stream.play();
    std::vector<std::uint32_t> streams;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (streams = playbackStreams()).size() == 1; }, 10000));
    ASSERT_TRUE(dropPlaybackStream(streams[0]));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lost.isEmpty(); }, 10000)) << "lost() on this thread";
    EXPECT_FALSE(output.running());
    EXPECT_EQ(lost.count(), 1);

    ASSERT_TRUE(output.start());
    EXPECT_TRUE(output.running());
    const std::int64_t from = stream.position();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream.position() > from + kRate / 10; }, 10000))
        << "the new output renders";
    output.stop();
    EXPECT_EQ(lost.count(), 1) << "a stop of our own is no loss";

    // The tool window's player pauses where it was, and plays again on a press.
    PlayerStrip strip;
    strip.open(QString::fromStdString(sineFile(4).path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return playbackStreams().empty(); }, 10000));
    strip.playButton()->click();
    ASSERT_TRUE(strip.playing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return (streams = playbackStreams()).size() == 1; }, 10000));
    ASSERT_TRUE(dropPlaybackStream(streams[0]));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !strip.playing(); }, 10000)) << "the player pauses";
    EXPECT_TRUE(strip.playButton()->isEnabled());
    EXPECT_TRUE(strip.stopButton()->isEnabled()) << "paused, not back at the start";
    strip.playButton()->click();
    EXPECT_TRUE(strip.playing());
    const std::uint32_t dropped = streams[0];
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            streams = playbackStreams();
            return streams.size() == 1 && streams[0] != dropped;
        },
        10000))
        << "a new output";
    strip.stopButton()->click();
}

TEST_P(SoundTest, LongSixtySecondsUnderFullLoadPlayWithoutAnUnderrun) {
    audition::AuditionStream stream;
    ASSERT_TRUE(stream.open(sineFile(62), settingsFor({1000, -12, 300}, kRate)));
    AuditionOutput output(stream);
    MonitorRecording recording = recordMonitor();
    const double t0 = recording.firstFrameTime();
    // The load is forked before the sound starts: fork() locks this process's
    // memory map while it copies it (some 40 ms for all cores on a busy
    // machine), and the output thread, faulting meanwhile, would wait on it.
    auto load = std::make_unique<FullLoad>();
    ASSERT_TRUE(output.start());
    stream.play();
    const double playAt = steadySeconds();
    std::this_thread::sleep_for(std::chrono::seconds(60));
    load.reset();
    output.stop();
    const std::vector<int16_t> heard = recording.stop();
    EXPECT_EQ(output.underruns(), 0);
    EXPECT_EQ(stream.stats().starved, 0u);
    EXPECT_EQ(server().status(), "running");
    // No gap anywhere: every 5 ms of the sixty seconds (after the start) at the section's level.
    const std::size_t from = frameAt(playAt + 0.5, t0), to = frameAt(playAt + 59.5, t0), step = kRate / 200;
    ASSERT_LT(to, heard.size()) << "the recording ended early: " << recording.log();
    // Each gap is named with its time and how much of it is silence: a silent
    // one is a sink that ran dry, a loud one a recording that lost frames.
    std::size_t gaps = 0;
    std::string where;
    for (std::size_t i = from; i + step <= to; i += step) {
        const double level = rmsDb(heard, i, step);
        if (std::abs(level - (kSineRmsDb - 12)) <= 1.0) continue;
        if (++gaps > 10) continue;
        const auto silent = std::count(heard.begin() + i, heard.begin() + i + step, int16_t{0});
        where += "\n  at " + std::to_string(static_cast<double>(i) / kRate + t0 - playAt) +
                 " s: " + std::to_string(level) + " dBFS, " + std::to_string(silent) + " of " +
                 std::to_string(step) + " samples silent";
    }
    EXPECT_EQ(gaps, 0u) << where;
}

// The tool window's player, pressed a while after the file was bound to it:
// the sound comes at once, from the start, and after a pause from where it
// stopped; at the end the strip stands at the start again. The file counts
// its frames (frame i holds i + 1), so what is heard tells where it came from.
struct PlayerCase {
    const char *name;
    int openForMs;  // from binding the file to the press on play
};

const PlayerCase kPlayerCases[] = {
    {"PressedSoonAfterTheFileWasBound", 300},
    {"PressedSecondsAfterTheFileWasBound", 3000},
};

class PlayerSound : public SoundFixture,
                    public ::testing::WithParamInterface<std::tuple<ServerKind, PlayerCase>> {
protected:
    void SetUp() override { startOn(std::get<0>(GetParam())); }
    [[nodiscard]] const PlayerCase &playerCase() const { return std::get<1>(GetParam()); }
};

// The first frame at or after `from` that is not silent.
std::size_t firstSound(const std::vector<int16_t> &v, std::size_t from) {
    while (from < v.size() && v[from] == 0) ++from;
    return from;
}

// Where a counting sound skips or repeats, with the time it was heard.
std::string jumps(const std::vector<int16_t> &sound) {
    std::string where;
    int shown = 0;
    for (std::size_t k = 1; k < sound.size() && shown < 10; ++k) {
        const int expected = sound[k - 1] % 30000 + 1;
        if (sound[k] == expected) continue;
        ++shown;
        where += "\n  after " + std::to_string(k) + " frames heard: " + std::to_string(sound[k - 1]) +
                 " then " + std::to_string(sound[k]);
    }
    return where;
}

TEST_P(PlayerSound, StartsAtOnceFromTheStartAndPlaysOnFromWhereItWasPaused) {
    constexpr std::size_t kFileFrames = 2 * kRate;
    std::vector<int16_t> counting(kFileFrames);
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<int16_t>(i % 30000 + 1);
    const audition::SourceFile file = writeSource(folder.file("counting.wav"), counting, 1, kRate);
    PlayerStrip strip;
    MonitorRecording recording = recordMonitor();
    const double t0 = recording.firstFrameTime();

    strip.open(QString::fromStdString(file.path));
    QTest::qWait(playerCase().openForMs);
    const double playAt = steadySeconds();
    strip.playButton()->click();
    EXPECT_TRUE(strip.playing());
    EXPECT_TRUE(strip.pauseButton()->isEnabled());
    QTest::qWait(500);
    strip.pauseButton()->click();
    EXPECT_FALSE(strip.playing());
    QTest::qWait(300);
    const double resumeAt = steadySeconds();
    strip.playButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !strip.playing(); }, 10000)) << "the end of the file";
    EXPECT_TRUE(strip.playButton()->isEnabled());
    EXPECT_FALSE(strip.pauseButton()->isEnabled());
    EXPECT_FALSE(strip.stopButton()->isEnabled()) << "stopped at the start, ready to play again";
    QTest::qWait(100);
    const std::vector<int16_t> heard = recording.stop();

    const std::size_t started = firstSound(heard, 0);
    ASSERT_LT(started, heard.size()) << "nothing was heard";
    const double startMs = (static_cast<double>(started) / kRate + t0 - playAt) * 1000;
    const std::size_t resumed = firstSound(heard, frameAt(resumeAt, t0) - kRate / 50);
    const double resumeMs = (static_cast<double>(resumed) / kRate + t0 - resumeAt) * 1000;
    std::printf("heard %.1f ms after play, %.1f ms after play again\n", startMs, resumeMs);
    EXPECT_LT(startMs, 150);
    EXPECT_LT(resumeMs, 150);
    // Without the silences, what was heard is the file from its first frame to its last.
    std::vector<int16_t> sound;
    std::copy_if(heard.begin(), heard.end(), std::back_inserter(sound), [](int16_t v) { return v != 0; });
    EXPECT_EQ(heard[started], 1) << "the first sound is the file's first frame";
    EXPECT_EQ(sound.size(), counting.size());
    EXPECT_EQ(sound == counting, true) << jumps(sound);
    // The file holds no silent frame: the only silence between the first
    // sound and the last is the pause.
    const auto ended = static_cast<std::size_t>(
        std::find_if(heard.rbegin(), heard.rend(), [](int16_t v) { return v != 0; }).base() - heard.begin());
    std::size_t silences = 0;
    for (std::size_t i = started + 1; i < ended; ++i)
        if (heard[i] == 0 && heard[i - 1] != 0) ++silences;
    EXPECT_EQ(silences, 1u) << "a gap beside the pause";
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundTest, ::testing::ValuesIn(serversOfThisProcess()), RowName());
INSTANTIATE_TEST_SUITE_P(Sound, PlayerSound,
                         ::testing::Combine(::testing::ValuesIn(serversOfThisProcess()),
                                            ::testing::ValuesIn(kPlayerCases)),
                         [](const auto &row) {
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    std::get<1>(row.param).name;
                         });

// Runs this program once for each server, each run with its server named.
int runOncePerServer(char **argv) {
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    bool failed = false;
    for (const ServerKind &kind : kServers) {
        std::printf("[ server   ] %s\n", kind.name);
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a run that was killed takes its servers along
            ::setenv(kServerVariable, kind.name, 1);
            ::execv(program.c_str(), argv);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    return failed ? 1 : 0;
}

// What the server says of the program's one playback stream: whether it is
// corked ("yes" or "no"), or empty where it has none.
std::string corkedOnTheServer() {
    std::string said;
    std::istringstream lines(commandOutput("pactl list sink-inputs 2>/dev/null"));
    const std::string corked = "Corked: ";
    for (std::string line; std::getline(lines, line);)
        if (const std::size_t at = line.find(corked); at != std::string::npos)
            said = line.substr(at + corked.size());
    return said;
}

// Paused, the audition's output rests (its stream corked on the server,
// nothing rendered) once the server holds only silence; what is asked
// meanwhile wakes it to take the change in, and Play uncorks it and goes on
// from where the pause left the sound.
struct RestCase {
    const char *name;
    int settingsWhilePaused;  // new sections asked for while it rests, more than the handover queue holds
    bool seekWhilePaused;     // to kSeekTo
};

constexpr int64_t kSeekTo = 30000;

const RestCase kRestCases[] = {
    {"PlaysOnFromWhereItStopped", 0, false},
    {"PlaysTheNewPlaceAfterASeek", 0, true},
    {"TakesInEveryNewSectionMeanwhile", 40, false},
};

class RestingOutput : public SoundFixture,
                      public ::testing::WithParamInterface<std::tuple<ServerKind, RestCase>> {
protected:
    void SetUp() override { startOn(std::get<0>(GetParam())); }
};

TEST_P(RestingOutput, WhilePaused) {
    const RestCase &c = std::get<1>(GetParam());
    constexpr std::size_t kFileFrames = kRate;
    std::vector<int16_t> counting(kFileFrames);
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<int16_t>(i % 30000 + 1);
    audition::AuditionStream stream;
    // Gain 0: the file plays unchanged whatever the other knobs say.
    ASSERT_TRUE(
        stream.open(writeSource(folder.file("counting.wav"), counting, 1, kRate), audition::Settings{}));
    AuditionOutput output(stream);
    MonitorRecording recording = recordMonitor();
    (void)recording.firstFrameTime();
    ASSERT_TRUE(output.start());
    stream.play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream.position() > kRate / 4; }, 10000));
    stream.pause();
    const int64_t pausedAt = stream.position();
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.resting(); }, 10000)) << "the output rests while paused";
    EXPECT_TRUE(QTest::qWaitFor([] { return corkedOnTheServer() == "yes"; }, 10000))
        << "corked on the server";
    // One at a time, each prepared before the next: every one is handed over.
    for (int k = 0; k < c.settingsWhilePaused; ++k) {
        stream.setSettings(settingsFor({1000 + 10 * k, 0, 200}, kRate));
        ASSERT_TRUE(QTest::qWaitFor([&] { return stream.ready(); }, 10000)) << "new section " << k;
    }
    if (c.seekWhilePaused) stream.seek(kSeekTo);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream.ready() && output.resting(); }, 10000))
        << "what was asked taken in, and resting again";
    EXPECT_EQ(stream.position(), c.seekWhilePaused ? kSeekTo : pausedAt);
    stream.play();
    EXPECT_TRUE(QTest::qWaitFor([] { return corkedOnTheServer() == "no"; }, 10000))
        << "playing on the server";
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream.finished(); }, 10000)) << "the end of the file";
    EXPECT_TRUE(QTest::qWaitFor([&] { return output.resting(); }, 10000)) << "resting at the end";
    // Without the silences, what was heard is the file up to the pause and
    // then from where play went on, to its end.
    std::vector<int16_t> expected(counting.begin(), counting.begin() + pausedAt);
    expected.insert(
        expected.end(), counting.begin() + (c.seekWhilePaused ? kSeekTo : pausedAt), counting.end());
    // The output rests once the sink has played its last sound; the
    // recording of the sink's monitor trails it by a server's cycle or two.
    (void)QTest::qWaitFor([&] { return recording.soundFrames() >= expected.size(); }, 10000);
    output.stop();
    const std::vector<int16_t> heard = recording.stop();
    std::vector<int16_t> sound;
    std::copy_if(heard.begin(), heard.end(), std::back_inserter(sound), [](int16_t v) { return v != 0; });
    EXPECT_EQ(sound.size(), expected.size());
    EXPECT_EQ(sound == expected, true) << jumps(sound);
    EXPECT_EQ(output.underruns(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sound, RestingOutput,
                         ::testing::Combine(::testing::ValuesIn(serversOfThisProcess()),
                                            ::testing::ValuesIn(kRestCases)),
                         [](const auto &row) {
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    std::get<1>(row.param).name;
                         });

}  // namespace
}  // namespace velmora::test

int main(int argc, char **argv) {
    using namespace velmora::test;
    const char *name = std::getenv(kServerVariable);
    if (name == nullptr) return runOncePerServer(argv);
    const ServerKind *kind = serverNamed(name);
    if (kind == nullptr) {
        std::fprintf(stderr, "%s names no sound server of these tests\n", kServerVariable);
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new SoundServerEnvironment(*kind));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
