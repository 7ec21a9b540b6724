// SPDX-License-Identifier: GPL-3.0-or-later
// programtest.cpp - the started program of the stories.
#include "programtest.h"

#include "files/run.h"

namespace velmora::test {

// Sets up the program that the tests drive, makes the sound files it opens and works out the bytes
// a run should give. SetUp fills the environment and start() builds the program from it, so a test
// changes folders or libraries in between. open() and setSection() then act on the program, and
// expectedRun() reads the settings back from its session.
std::time_t fixedMoment() {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 22;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    // -1 leaves it to mktime to find out whether daylight saving time applies.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

void ProgramTest::SetUp() {
    TempFolderTest::SetUp();
    env.configDir = root / "config" / "velmora12";
    env.cacheDir = root / "cache" / "velmora12";
    env.libraryDirs = {libraryFolder()};
    env.instance = 4242;
    env.clock = fixedMoment;
    ui.positions = {{WindowId::tool, {2400, 1575}},
                    {WindowId::equaliser, {3975, 2610}},
                    {WindowId::monitor, {7000, 2610}}};
}

void ProgramTest::TearDown() {
    program.reset();
}

void ProgramTest::start() {
    program = std::make_unique<Program>(ui, env);
    program->startUp({28800, 16200, 7455, 900, 2760});
}

std::filesystem::path ProgramTest::sound(const std::string &name, const WaveLayout &wave) const {
    const auto path = root / name;
    writeBytes(path, waveFile(wave));
    return path;
}

std::filesystem::path ProgramTest::tone(const std::string &name, int channels, std::int32_t rate,
                                        std::size_t frames, std::uint32_t formatSize) const {
    WaveLayout wave;
    wave.channels = static_cast<std::int16_t>(channels);
    wave.sampleRate = rate;
    wave.formatSize = formatSize;
    wave.samples = samples16(testTone(frames, channels));
    return sound(name, wave);
}

void ProgramTest::open(const std::filesystem::path &path) {
    // The answer has to be queued first, as openFile() asks for it at once.
    ui.openAnswers.push_back(path.string());
    program->openFile();
}

void ProgramTest::setSection(int gain) {
    // The frequency comes first, because the band width depends on it.
    program->frequencyKnobScrolled(25);
    program->bandWidthKnobScrolled(100);
    program->gainKnobScrolled(gain);
}

// Takes format, length, coefficients and level from the session, so call it while that still holds
// the settings of the run.
Bytes ProgramTest::expectedRun(const std::filesystem::path &input, std::int32_t dataOffset,
                               const std::string &engineer) {
    const SessionState &s = state();
    return expectedRunBytes(engine,
                            {.input = input,
                             .output = root / "reference.raw",
                             .format = {s.channels, s.sampleRate, s.bitsPerSample},
                             .dataLength = s.dataLength,
                             .dataOffset = dataOffset,
                             .coefficients = s.coefficients,
                             .outputLevel = s.outputLevel,
                             .date = dateText(fixedMoment()),
                             .engineerText = engineer,
                             .progress = nullptr});
}

}  // namespace velmora::test
