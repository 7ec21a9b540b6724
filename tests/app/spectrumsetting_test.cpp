// The "Show spectrum" switch in its own section of TONARIA.INI.
#include <gtest/gtest.h>

#include "spectrumsetting.h"
#include "testfiles.h"

namespace velmora::test {
namespace {

class SpectrumSetting : public TempFolderTest {
protected:
    // Initialised while the fixture is constructed, so root has to be ready by then; a root set in
    // SetUp would come too late.
    std::filesystem::path file = root / "TONARIA.INI";
};

TEST_F(SpectrumSetting, OnlyTheExactTrueReadsAsShown) {
    // The reader returns a plain bool, so a missing file, a missing section and a stored False
    // look alike to the caller.
    EXPECT_FALSE(readShowSpectrum(file)) << "no file: off by default";
    struct Row {
        const char *text;
        bool shown;
    };
    const Row rows[] = {{"[Spectrum]\nShow=True\n", true},
                        {"[spectrum]\nshow = True\n", true},
                        {"[Spectrum]\nShow=true\n", false},
                        {"[Spectrum]\nShow=\n", false},
                        {"[Monitor mode]\nShow=True\n", false}};
    for (const Row &row : rows) {
        writeBytes(file, Bytes(row.text, row.text + std::char_traits<char>::length(row.text)));
        EXPECT_EQ(readShowSpectrum(file), row.shown) << row.text;
    }
}

TEST_F(SpectrumSetting, WritesItsOwnSectionAndLeavesTheOthers) {
    const char *before = "[Monitor mode]\nLog. mode=True\n";
    writeBytes(file, Bytes(before, before + std::char_traits<char>::length(before)));
    ASSERT_TRUE(writeShowSpectrum(file, true));
    EXPECT_TRUE(readShowSpectrum(file));
    // The second write has to replace the stored value; a second section would show in the text
    // compared below.
    ASSERT_TRUE(writeShowSpectrum(file, false));
    EXPECT_FALSE(readShowSpectrum(file));
    EXPECT_EQ(readText(file), "[Monitor mode]\nLog. mode=True\n\n[Spectrum]\nShow=False\n");
}

TEST_F(SpectrumSetting, NeverSwitchedOnLeavesTheFileAsItWas) {
    const char *before = "[Monitor mode]\nLog. mode=False\n";
    const Bytes original(before, before + std::char_traits<char>::length(before));
    writeBytes(file, original);
    // With nothing stored, a read gives false already, so keepShowSpectrum reports success and
    // writes nothing. Once a value is stored, false has to overwrite it.
    ASSERT_TRUE(keepShowSpectrum(file, false));
    EXPECT_EQ(readBytes(file), original);
    ASSERT_TRUE(keepShowSpectrum(file, true));
    EXPECT_TRUE(readShowSpectrum(file));
    ASSERT_TRUE(keepShowSpectrum(file, false)) << "once stored, switching off is kept too";
    EXPECT_EQ(readText(file), "[Monitor mode]\nLog. mode=False\n\n[Spectrum]\nShow=False\n");
    // Not even the folder exists here. There is nothing to store, so the call succeeds and must
    // create nothing.
    const std::filesystem::path none = root / "none" / "TONARIA.INI";
    EXPECT_TRUE(keepShowSpectrum(none, false));
    EXPECT_FALSE(std::filesystem::exists(none));
}

}  // namespace
}  // namespace velmora::test
