// SPDX-License-Identifier: GPL-3.0-or-later
// The one read loop of the program's positioned reads: what it reads from
// where, at the end of the file and on an error; what it opens.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/fileio.h"
#include "rowname.h"
#include "testfiles.h"

namespace {

using velmora::test::Bytes;
using velmora::test::PrintTo;

struct ReadRow {
    const char *name;
    std::int64_t offset;
    std::size_t size;
    // Signed like the result it is compared with, since the read reports an error as -1. Past the
    // end of the file this is the shorter count: 4000 bytes asked for at 99000 of 100000 leave
    // 1000.
    long long expected;  // bytes read
};

class ReadAt : public testing::TestWithParam<ReadRow> {
protected:
    velmora::test::TempFolder dir;
};

// A file of 100000 bytes, each its position modulo 251.
TEST_P(ReadAt, ReadsFromTheOffsetUpToTheEndOfTheFile) {
    const ReadRow &row = GetParam();
    Bytes bytes(100000);
    // 251 shares no factor with a power of two, so data from a wrong block shows: 65536 bytes
    // further on, the pattern stands 25 values away.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    const std::string path = dir.file("in.raw");
    velmora::test::writeBytes(path, bytes);
    const velmora::ReadOnlyFile file(path);
    ASSERT_TRUE(file);
    // One byte more than asked for, all 0xEE: the last must survive the read, and the row of size
    // 0 still has a byte to check.
    std::vector<std::uint8_t> into(row.size + 1, 0xEE);
    EXPECT_EQ(velmora::readAt(file.fd(), into.data(), row.size, row.offset), row.expected);
    for (long long i = 0; i < row.expected; ++i)
        ASSERT_EQ(into[static_cast<std::size_t>(i)], static_cast<std::uint8_t>((row.offset + i) % 251)) << i;
    EXPECT_EQ(into[row.size], 0xEE) << "nothing beyond the size asked for";
    // A short read counts as failure here, but a read of nothing at size 0 succeeds, as 0 equals
    // 0.
    EXPECT_EQ(velmora::readFullyAt(file.fd(), into.data(), row.size, row.offset),
              row.expected == static_cast<long long>(row.size));
}

INSTANTIATE_TEST_SUITE_P(Table, ReadAt,
                         testing::Values(ReadRow{"AllOfIt", 0, 100000, 100000},
                                         ReadRow{"APieceInside", 4097, 65536, 65536},
                                         ReadRow{"PastTheEndIsShort", 99000, 4000, 1000},
                                         ReadRow{"AtTheEndIsNothing", 100000, 10, 0},
                                         ReadRow{"NothingAskedFor", 5, 0, 0}),
                         velmora::test::RowName());

TEST(ReadOnlyFile, AnErrorIsMinusOneWithErrnoAndAFolderOrFifoIsNotOpened) {
    char byte = 0;
    // Cleared so that EBADF below can only stem from this call.
    errno = 0;
    EXPECT_EQ(velmora::readAt(-1, &byte, 1, 0), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(velmora::readFullyAt(-1, &byte, 1, 0));

    velmora::test::TempFolder dir;
    // POSIX lets a folder be opened for reading, so a successful open alone would not refuse it.
    EXPECT_FALSE(velmora::ReadOnlyFile(dir.path()));
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A plain blocking open for reading waits until a writer comes; there is none here, so the
    // test would hang instead of failing.
    EXPECT_FALSE(velmora::ReadOnlyFile(fifo)) << "refused, not waited on";
    EXPECT_FALSE(velmora::ReadOnlyFile(dir.file("missing")));
}

}  // namespace
