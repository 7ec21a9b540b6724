// programtest.cpp - the started program of the stories.
#include "programtest.h"

#include "run.h"

namespace velmora::test {

std::time_t fixedMoment()
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 22;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

void ProgramTest::SetUp()
{
    TempFolderTest::SetUp();
    env.configDir = root / "config" / "velmora12";
    env.cacheDir = root / "cache" / "velmora12";
    env.libraryDirs = {libraryFolder()};
    env.instance = 4242;
    env.clock = fixedMoment;
    ui.positions = {{WindowId::tool, {2400, 1575}}, {WindowId::equaliser, {3975, 2610}},
                    {WindowId::monitor, {7000, 2610}}};
}

void ProgramTest::TearDown()
{
    program.reset();
}

void ProgramTest::start()
{
    program = std::make_unique<Program>(ui, env);
    ui.onFrequencyKnobSet = [this] { program->frequencyKnobChanged(); };
    program->startUp({28800, 16200, 7455, 900, 2760});
}

std::filesystem::path ProgramTest::sound(const std::string &name, const WaveLayout &wave) const
{
    const auto path = root / name;
    writeBytes(path, waveFile(wave));
    return path;
}

std::filesystem::path ProgramTest::tone(const std::string &name, int channels, std::int32_t rate, std::size_t frames,
                                        std::uint32_t formatSize) const
{
    WaveLayout wave;
    wave.channels = static_cast<std::int16_t>(channels);
    wave.sampleRate = rate;
    wave.formatSize = formatSize;
    wave.samples = samples16(testTone(frames, channels));
    return sound(name, wave);
}

void ProgramTest::open(const std::filesystem::path &path)
{
    ui.openAnswers.push_back(path.string());
    program->openFile();
}

void ProgramTest::setSection(int gain)
{
    program->frequencyKnobScrolled(25);
    program->bandWidthKnobScrolled(100);
    program->gainKnobScrolled(gain);
}

Bytes ProgramTest::expectedRun(const std::filesystem::path &input, std::int32_t dataOffset,
                               const std::string &engineer)
{
    const SessionState &s = state();
    const auto reference = root / "reference.raw";
    std::filesystem::remove(reference);
    writeBytes(reference, {});
    const std::optional<std::uint16_t> flags =
        s.channels == 1 ? engine.filtramono(nullptr, input.string(), reference.string(), s.dataLength, dataOffset,
                                            s.coefficients, s.outputLevel)
                        : engine.filtrastereo(nullptr, input.string(), reference.string(), s.dataLength,
                                              dataOffset, s.coefficients, s.outputLevel);
    EXPECT_TRUE(flags.has_value());
    const auto header = canonicalHeader({s.channels, s.sampleRate, s.bitsPerSample}, s.dataLength, engineer.size());
    Bytes expected(header.begin(), header.end());
    const Bytes samples = readBytes(reference);
    expected.insert(expected.end(), samples.begin(), samples.end());
    expected.resize(44 + static_cast<std::size_t>(s.dataLength), 0);
    const Bytes chunk = informationChunk(dateText(fixedMoment()), engineer);
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    return expected;
}

}  // namespace velmora::test
