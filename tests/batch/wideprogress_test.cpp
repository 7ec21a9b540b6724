// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line of a run that libsndfile reads: the bytes of samples a
// file counts for, and the bar credited block by block as they are read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "files/soundformats.h"
#include "progressbar.h"
#include "rowname.h"
#include "testfiles.h"
#include "widerun.h"

namespace velmora::batch {
namespace {

struct ProgressRow {
    const char *name;
    Container container;
    SampleFormat sample;
    int channels;
};

using velmora::test::PrintTo;

// WithParamInterface adds only the parameter; the folder fixture already brings the test base
// class, and a second one would be ambiguous.
class WideProgress : public test::TempFolderTest, public ::testing::WithParamInterface<ProgressRow> {};

// `frames` frames of a ramp in the row's format at `path`.
void writeRamp(const std::filesystem::path &path, const ProgressRow &row, std::int64_t frames) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    SoundFormat f;
    f.container = row.container;
    f.sample = row.sample;
    f.channels = row.channels;
    f.sampleRate = 44100;
    f.frames = frames;
    std::string why;
    std::optional<SoundWriter> writer = SoundWriter::create(fd, f, why);
    ASSERT_TRUE(writer) << why;
    std::vector<std::int32_t> integers;
    std::vector<double> values;
    // The loop counts samples, not frames. The integers run from -10000 to 9999, which fits 16
    // bits, and the doubles from 0 to just under 0.5, so no format of the rows has to clip. Both
    // are filled, but only the kind the format needs is written.
    for (std::int64_t i = 0; i < frames * row.channels; ++i) {
        integers.push_back(static_cast<std::int32_t>(i % 20000) - 10000);
        values.push_back(static_cast<double>(i % 20000) / 40000.0);
    }
    // The writer counts in frames, though the vectors hold frames times channels values.
    const auto count = static_cast<std::size_t>(frames);
    ASSERT_TRUE(row.sample.floating ? writer->write(values.data(), count)
                                    : writer->write(integers.data(), count));
    // Closed before the descriptor, as finishing the file may still write through it.
    ASSERT_TRUE(writer->close(why)) << why;
    ::close(fd);
}

TEST_P(WideProgress, CreditsTheBarWithTheBytesOfEveryBlockRead) {
    const ProgressRow &row = GetParam();
    // Not a multiple of 4096: seven full blocks make 28672 frames and the last read brings 1329,
    // so a short block is checked too.
    constexpr std::int64_t kFrames = 30001;
    const auto path = root / "sound";
    writeRamp(path, row, kFrames);
    // For 24-bit stereo this is 2 * 3 = 6 bytes a frame, 180006 in all.
    const std::uint64_t frameBytes =
        static_cast<std::uint64_t>(row.channels) * static_cast<std::uint64_t>(row.sample.bits / 8);
    const std::uint64_t total = static_cast<std::uint64_t>(kFrames) * frameBytes;
    // A FLAC file counts for its samples as they are decoded, not for its size.
    ASSERT_EQ(sampleBytesToDo(path), total);

    std::FILE *nowhere = std::fopen("/dev/null", "w");
    ASSERT_NE(nowhere, nullptr);
    {
        // Told that it isn't on a terminal, the bar only counts, and bytesDone() is all this test
        // looks at.
        ProgressBar bar(nowhere, 1, total, false);
        {
            FileProgress progress(bar, total);
            std::string why;
            std::optional<SoundReader> reader = SoundReader::open(path, why);
            ASSERT_TRUE(reader) << why;
            // Must come before the first read, or that block would go uncounted. The reader is
            // declared after progress and so is destroyed first, and can't report to one that is
            // gone.
            followOnTheBar(*reader, progress);
            // Room for 4096 frames of all channels, as read() takes and returns frames.
            std::vector<std::int32_t> integers(4096 * static_cast<std::size_t>(row.channels));
            std::vector<double> values(integers.size());
            std::uint64_t framesRead = 0;
            for (;;) {
                const std::size_t got = row.sample.floating ? reader->read(values.data(), 4096)
                                                            : reader->read(integers.data(), 4096);
                if (got == 0) break;
                framesRead += got;
                // Exact after every block: for 24-bit stereo the first one must bring the bar to
                // 4096 * 6 = 24576 bytes.
                EXPECT_EQ(bar.bytesDone(), framesRead * frameBytes) << "after " << framesRead << " frames";
            }
            EXPECT_EQ(framesRead, static_cast<std::uint64_t>(kFrames));
        }
        // The blocks have already credited the whole file, so the end of the FileProgress must not
        // add it again.
        EXPECT_EQ(bar.bytesDone(), total);
    }
    std::fclose(nowhere);
}

// The rows vary what the byte count depends on: sample widths of 2, 3, 4 and 8 bytes, one to six
// channels, integer and floating samples, and FLAC, where the size on disk says nothing of the
// samples. The braces give bits, then whether the samples are floating.
INSTANTIATE_TEST_SUITE_P(
    Batch, WideProgress,
    ::testing::Values(ProgressRow{"Flac24Stereo", Container::flac, {24, false}, 2},
                      ProgressRow{"Flac16Mono", Container::flac, {16, false}, 1},
                      ProgressRow{"FloatMono", Container::wav, {32, true}, 1},
                      ProgressRow{"DoubleStereo", Container::wav, {64, true}, 2},
                      ProgressRow{"Wav32SixChannels", Container::wav, {32, false}, 6},
                      ProgressRow{"SixteenBitWavThreeChannels", Container::wav, {16, false}, 3},
                      ProgressRow{"SixteenBitWavStereoOfTheEnginesPath", Container::wav, {16, false}, 2}),
    test::RowName());

}  // namespace
}  // namespace velmora::batch
