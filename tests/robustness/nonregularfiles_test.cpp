// SPDX-License-Identifier: GPL-3.0-or-later
// Things that are not files where a sound file was: a FIFO renamed over the
// file on show, or a link to a device. Every reader refuses them at once,
// without waiting for a writer or reading without end: the header reader,
// the audition, the clip forecast, the spectrum, the engine's run, Save As
// and the batch's checks.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <variant>

#include "analysis/clipforecast.h"
#include "analysis/frequencylevels.h"
#include "audition/sourcereader.h"
#include "fifowatch.h"
#include "files/soundformats.h"
#include "files/stagedcopy.h"
#include "files/wavheader.h"
#include "inputchecks.h"
#include "outputreport.h"
#include "rig.h"
#include "robustsupport.h"
#include "tessaro12.h"

namespace velmora::robust {
namespace {

// What a mono file of 4000 samples with a canonical header would be read as.
constexpr std::int64_t kDataOffset = 44;
constexpr std::int64_t kDataLength = 8000;
const Coefficients kBoost{1.01, -1.9, 0.9, -1.9, 0.91};

// What takes the sound file's place.
struct Impostor {
    std::string name;
    std::function<void(const fs::path &at)> make;
};

// A FIFO renamed over the file, as `mkfifo f.wav; mv f.wav take.wav` does.
void fifoOver(const fs::path &at) {
    const fs::path made = at.parent_path() / "f.wav";
    ASSERT_EQ(::mkfifo(made.c_str(), 0600), 0);
    fs::rename(made, at);
}

void linkToZeroesOver(const fs::path &at) {
    fs::remove(at);
    fs::create_symlink("/dev/zero", at);
}

const Impostor kImpostors[] = {{"a_fifo", fifoOver}, {"a_link_to_dev_zero", linkToZeroesOver}};

// Files may grow to 1 MB while it lives; a write past that fails (SIGXFSZ ignored).
class SmallFilesOnly {
public:
    SmallFilesOnly() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &savedAction_);
        rlimit small = saved_;
        small.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 1 << 20);
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallFilesOnly() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, &savedAction_, nullptr);
    }
    SmallFilesOnly(const SmallFilesOnly &) = delete;
    SmallFilesOnly &operator=(const SmallFilesOnly &) = delete;

private:
    rlimit saved_{};
    struct sigaction savedAction_ {};
};

// One reader of a sound file; true when it refused `path`. `copy` is where Save As may write.
struct Reader {
    std::string name;
    std::function<bool(const fs::path &path, const fs::path &copy)> refuses;
};

const Reader kReaders[] = {
    {"the_header_reader",
     [](const fs::path &p, const fs::path &) {
         return readWaveHeader(p).refusal == WaveRefusal::unreadable;
     }},
    {"the_audition",
     [](const fs::path &p, const fs::path &) {
         audition::SourceReader reader;
         return !reader.open({p.string(), kDataOffset, kDataLength, 1, 44100});
     }},
    {"the_clip_forecast",
     [](const fs::path &p, const fs::path &) {
         return forecastClipping({p.string(), kDataOffset, kDataLength, 1}, kBoost, 100).status ==
                ForecastStatus::failed;
     }},
    {"the_safe_level_search",
     [](const fs::path &p, const fs::path &) {
         return safeLevel({p.string(), kDataOffset, kDataLength, 1}, kBoost).status == ForecastStatus::failed;
     }},
    {"the_spectrum",
     [](const fs::path &p, const fs::path &) {
         return spectrum::longTermSpectrum({p, kDataOffset, kDataLength, 1, 44100, {}}).status ==
                spectrum::AnalysisStatus::unreadable;
     }},
    {"the_engines_run",
     [](const fs::path &p, const fs::path &copy) {
         const std::uint16_t flags = FILTRAMONO(nullptr,
                                                p.c_str(),
                                                copy.c_str(),
                                                kDataLength,
                                                kDataOffset,
                                                kBoost.b0,
                                                kBoost.b1,
                                                kBoost.b2,
                                                kBoost.a1,
                                                kBoost.a2,
                                                100);
         return (flags & TESSARO12_FLAG_FILE_WORK) != 0 && !fs::exists(copy);
     }},
    {"save_as",
     [](const fs::path &p, const fs::path &copy) {
         const SmallFilesOnly limit;  // a copy of /dev/zero would not end before the disk was full
         const CopyOutcome copied = copyVersion(p, copy);
         return copied.failure == p.filename().string() + ": not a regular file" && !fs::exists(copy);
     }},
    {"the_batchs_input_check",
     [](const fs::path &p, const fs::path &) {
         const auto opened = batch::openInput(p, true);
         const auto *why = std::get_if<std::string>(&opened);
         return why != nullptr && *why == "not a regular file";
     }},
    {"the_batchs_read_back",
     [](const fs::path &p, const fs::path &) {
         return !batch::readWrittenSamples(p, static_cast<std::int32_t>(kDataLength));
     }},
    {"the_reader_of_other_formats",
     [](const fs::path &p, const fs::path &) {
         std::string why;
         return !SoundReader::open(p, why) && why == "not a regular file" && !probeSoundFormat(p);
     }},
};

struct NonRegularCase {
    Impostor impostor;
    Reader reader;
};

void PrintTo(const NonRegularCase &c, std::ostream *out) {
    *out << c.impostor.name << " for " << c.reader.name;
}

class NonRegularFiles : public ::testing::TestWithParam<NonRegularCase> {
protected:
    TempFolder root;
    fs::path take = root / "take.wav";
    fs::path copy = root / "copy.wav";
};

TEST_P(NonRegularFiles, AreRefusedWithoutWaiting) {
    GetParam().impostor.make(take);
    bool refused = false;
    const bool waited = stepWaitedOnFifo(take, [&] { refused = GetParam().reader.refuses(take, copy); });
    EXPECT_FALSE(waited) << "waited in the open for a writer to come";
    EXPECT_TRUE(refused);
    EXPECT_FALSE(fs::exists(copy));
}

std::vector<NonRegularCase> cases() {
    std::vector<NonRegularCase> all;
    for (const Impostor &impostor : kImpostors)
        for (const Reader &reader : kReaders) all.push_back({impostor, reader});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Rows, NonRegularFiles, ::testing::ValuesIn(cases()), [](const auto &row) {
    return row.param.impostor.name + "_for_" + row.param.reader.name;
});

// The program with take.wav on show when a FIFO is renamed over it: a run
// and Save As each fail with their message, and the program goes on.
TEST(SpecialFileOnShow, ARunAndSaveAsFailWithTheirMessagesAndTheProgramGoesOn) {
    TempFolder root;
    const fs::path take = root / "take.wav";
    writeBytes(take, canonicalWave(Format{}, testSignal(4000)));
    Rig rig(environmentAt(root / "config", root / "cache"));
    ASSERT_TRUE(rig.open(take));
    fifoOver(take);
    bool ran = true, copied = true;
    const bool waited = stepWaitedOnFifo(take, [&] {
        ran = rig.run();
        copied = rig.saveAs(root / "copy.wav");
    });
    EXPECT_FALSE(waited) << "the interface waited in an open for a writer to come";
    EXPECT_FALSE(ran);
    ASSERT_GE(rig.ui.messages.size(), 2u);
    const test::ShownMessage &runMessage = rig.ui.messages[rig.ui.messages.size() - 2];
    EXPECT_EQ(test::firstLineOf(runMessage).text, "Could not write the new version") << runMessage.text;
    EXPECT_EQ(rig.state().currentVersion, 1);
    EXPECT_FALSE(copied);
    EXPECT_EQ(rig.lastMessage(),
              "Could not save " + (root / "copy.wav").string() + "\ntake.wav: not a regular file");
    EXPECT_FALSE(fs::exists(root / "copy.wav"));
    // A real file in its place again: the program works on.
    fs::remove(take);
    writeBytes(take, canonicalWave(Format{}, testSignal(4000)));
    EXPECT_TRUE(rig.run()) << rig.lastMessage();
    rig.ui.messageAnswers.push_back(MessageAnswer::no);
    EXPECT_TRUE(rig.program.closeRequested());
}

}  // namespace
}  // namespace velmora::robust
