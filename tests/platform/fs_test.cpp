/*
 * Exercises the platform file layer: how errno values map to result codes, case-insensitive name
 * lookup, ReadOnlyFile with plain, mapped and shared reads, atomic whole-file writes, path
 * cleaning done on text alone, folder creation, and FileSaver's durable and non-durable commits.
 * Failures are injected by handing a FailingFileSystem to the code under test. MappingsOf counts a
 * file's live mappings, which lets a test check that a mapping shared by several holders stays
 * until the last one closes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <fstream>
#include <sys/stat.h>

#include "platform/file_saver.h"
#include "platform/fs.h"
#include "support/failing_file_system.h"
#include "support/mappings.h"

TEST(IoResult, ErrnoMapsToTheDataStoreCodes)
{
    struct Case {
        int err;
        int code;
    };
    // Several errno values share a code, e.g. EACCES, EPERM, EROFS and EISDIR all map to 5. An
    // unlisted one maps to 1000 plus itself, as EIO shows.
    const Case cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},        {EMFILE, 4},
        {ENFILE, 4}, {EACCES, 5},   {EPERM, 5},        {EROFS, 5},        {EISDIR, 5},
        {EBUSY, 32}, {ETXTBSY, 32}, {ENOSPC, 101},     {EIO, 1000 + EIO},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IoResultFromErrno(c.err), c.code) << c.err;
}

TEST(ResolveInFolder, PrefersTheExactNameThenAnyLetterCase)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    std::ofstream(d + "/KL.DAT") << "x";
    std::ofstream(d + "/kl.sez") << "y";
    // No file is named exactly "kl.dat", so the match in another letter case, "KL.DAT", is
    // returned.
    EXPECT_EQ(ResolveInFolder(d, "kl.dat"), d + "/KL.DAT");
    // A trailing slash on the folder is not doubled in the result.
    EXPECT_EQ(ResolveInFolder(d + "/", "kl.sez"), d + "/kl.sez");
    // With no match at all, the name comes back as written, joined to the folder.
    EXPECT_EQ(ResolveInFolder(d, "none.dat"), d + "/none.dat");
    EXPECT_EQ(ResolvePath(d + "/Kl.Dat"), d + "/KL.DAT");
    EXPECT_EQ(WithTrailingSlash("a\\"), "a/");
}

TEST(ReadOnlyFile, ReportsShortReadsAndMissingFiles)
{
    QTemporaryDir dir;
    const std::string p = dir.path().toStdString() + "/f";
    ASSERT_EQ(WriteFileAtomic(p, "hello"), 0);
    ReadOnlyFile f;
    ASSERT_EQ(f.Open(p), 0);
    EXPECT_EQ(f.Size(), 5);
    char buf[8] = {};
    size_t got = 0;
    // Asking for 4 bytes at offset 3 of a 5-byte file gets only 2, "lo", and reports ShortRead
    // rather than success.
    EXPECT_EQ(f.ReadAt(3, buf, 4, &got), IoResult::ShortRead);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buf, 2), "lo");
    EXPECT_EQ(f.Open(p + "x"), IoResult::NotFound);
    // The same object is opened again. A folder is refused as AccessDenied, the code EISDIR maps
    // to.
    EXPECT_EQ(f.Open(dir.path().toStdString()), IoResult::AccessDenied);
}

TEST(WriteFileAtomic, FailureLeavesTheOldFileAndNoTemporary)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    ASSERT_EQ(WriteFileAtomic(d + "/cfg", "old"), 0);
    // A target that is a folder cannot be replaced by rename.
    ASSERT_EQ(::mkdir((d + "/sub").c_str(), 0755), 0);
    // Rename cannot replace a folder, so this write must fail at its last step.
    EXPECT_NE(WriteFileAtomic(d + "/sub", "new"), 0);
    std::string content;
    EXPECT_EQ(ReadWholeFile(d + "/cfg", content), 0);
    EXPECT_EQ(content, "old");
    // Non-hidden files are counted, and the folder "sub" is not a file, so cfg must be the only
    // one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// Tools and tests rely on both: data files readable by everyone, and a typo
// in a folder name reported instead of creating the folder.
TEST(WriteFileAtomic, WritesMode0644AndNeedsAnExistingFolder)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    struct stat st {};
    ASSERT_EQ(WriteFileAtomic(d + "/f", "one"), 0);
    ASSERT_EQ(::stat((d + "/f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // The mode is narrowed to 0600 so the next check shows the replacement does not inherit it.
    ASSERT_EQ(::chmod((d + "/f").c_str(), 0600), 0);
    ASSERT_EQ(WriteFileAtomic(d + "/f", "two"), 0);
    ASSERT_EQ(::stat((d + "/f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a replaced file's mode does not carry over";

    // A missing parent folder is reported as NotFound, and the next line checks it was not
    // created.
    EXPECT_EQ(WriteFileAtomic(d + "/missing/f", "x"), IoResult::NotFound);
    EXPECT_FALSE(FolderExists(d + "/missing"));
}

TEST(ReadOnlyFile, MappedReadsMatchPlainReadsAndStopAtTheEnd)
{
    QTemporaryDir dir;
    const std::string p = dir.path().toStdString() + "/m";
    std::string content;
    // The bytes i*7 wrap around as chars, so reads at different offsets give different data.
    for (int i = 0; i < 10000; ++i)
        content.push_back(static_cast<char>(i * 7));
    ASSERT_EQ(WriteFileAtomic(p, content), 0);
    ReadOnlyFile plain, mapped;
    ASSERT_EQ(plain.Open(p), 0);
    ASSERT_EQ(mapped.Open(p, true), 0);
    struct Case {
        int64_t offset;
        size_t n;
    };
    for (const Case& c :
         {Case{0, 10}, Case{9990, 10}, Case{9995, 10}, Case{10000, 1}, Case{20000, 4}, Case{-1, 2}}) {
        char a[16] = {}, b[16] = {};
        size_t ga = 99, gb = 99;
        EXPECT_EQ(plain.ReadAt(c.offset, a, c.n, &ga), mapped.ReadAt(c.offset, b, c.n, &gb)) << c.offset;
        EXPECT_EQ(ga, gb) << c.offset;
        EXPECT_EQ(std::string(a, ga), std::string(b, gb)) << c.offset;
    }
    // An empty file opens mapped all the same and reads nothing.
    ASSERT_EQ(WriteFileAtomic(p + "0", ""), 0);
    ReadOnlyFile empty;
    ASSERT_EQ(empty.Open(p + "0", true), 0);
    char c;
    // The count argument is left out. Reading 1 byte from an empty file is a ShortRead.
    EXPECT_EQ(empty.ReadAt(0, &c, 1), IoResult::ShortRead);
}

TEST(ReadOnlyFile, SharedHoldersReadOneMappingThatTheLastOneCloses)
{
    using test_support::MappingsOf;
    QTemporaryDir dir;
    const std::string p = dir.path().toStdString() + "/shared";
    ASSERT_EQ(WriteFileAtomic(p, "0123456789"), 0);
    ReadOnlyFile first;
    ASSERT_EQ(first.Open(p, true), 0);
    // Share makes another holder of the same mapping, so the next lines see one data pointer and
    // one mapping.
    ReadOnlyFile second = first.Share();
    ReadOnlyFile third = second.Share();
    EXPECT_EQ(second.Mapped().data(), first.Mapped().data());
    EXPECT_EQ(MappingsOf(p), 1);
    FileStamp now;
    ASSERT_TRUE(GetFileStamp(p, &now));
    EXPECT_EQ(third.Stamp(), now);

    // Closing first leaves the mapping alive, since second and third still hold it.
    EXPECT_EQ(first.Close(), 0);
    EXPECT_FALSE(first.IsOpen());
    EXPECT_TRUE(first.Share().Mapped().empty()); // a closed holder shares nothing
    // The move leaves the source closed; the moved-to holder keeps reading the shared mapping.
    ReadOnlyFile moved = std::move(second);
    EXPECT_FALSE(second.IsOpen());
    char buf[4] = {};
    EXPECT_EQ(moved.ReadAt(6, buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(moved.Close(), 0);
    // One mapping remains because third still holds it. Third's close, the last one, brings the
    // count to 0.
    EXPECT_EQ(MappingsOf(p), 1);
    EXPECT_EQ(third.ReadAt(0, buf, 2), 0);
    EXPECT_EQ(std::string(buf, 2), "01");
    EXPECT_EQ(third.Close(), 0);
    EXPECT_EQ(MappingsOf(p), 0);
    EXPECT_NE(third.ReadAt(0, buf, 1), 0);
}

// The data folder of option "d" is made absolute and tidied by text alone,
// as QDir::cleanPath does it (checked against it).
TEST(AbsoluteCleanPath, ResolvesDotsAndSlashesAgainstTheWorkingFolder)
{
    const std::string cwd = QDir::currentPath().toStdString();
    struct Case {
        const char* path;
        std::string expected;
    };
    // Dot-dot above the root is kept, e.g. "/a/b/../../.." gives "/..", and an empty path gives
    // the working folder, the same as QDir::cleanPath.
    const Case cases[] = {
        {"/a//b/./c/", "/a/b/c"},  {"/a/b/../../..", "/.."},    {"/../x", "/../x"}, {"/", "/"},
        {"data", cwd + "/data"},   {"./data/../x", cwd + "/x"}, {"", cwd},          {"a/b/..//", cwd + "/a"},
        {"/a/../../b/.", "/../b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AbsoluteCleanPath(c.path), c.expected) << c.path;
        EXPECT_EQ(AbsoluteCleanPath(c.path),
                  QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromUtf8(c.path))).toStdString())
            << c.path;
    }
}

TEST(MakeFolderPath, MakesEveryMissingFolderAndRefusesAFileOnTheWay)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    EXPECT_TRUE(MakeFolderPath(d + "/a/b/c"));
    EXPECT_TRUE(FolderExists(d + "/a/b/c"));
    // A folder that already exists counts as success, even with a trailing slash.
    EXPECT_TRUE(MakeFolderPath(d + "/a/b/c/")); // there already
    std::ofstream(d + "/file") << "x";
    // A regular file in the middle of the path makes the call fail.
    EXPECT_FALSE(MakeFolderPath(d + "/file/sub"));
    EXPECT_FALSE(MakeFolderPath(""));
}

// A save that need not outlive a power loss skips the flush, yet replaces
// the file whole by the rename; a durable one still fails when the flush does.
TEST(FileSaver, ASaveThatNeedNotBeDurableSkipsTheFlushButStillRenames)
{
    QTemporaryDir dir;
    const std::string target = dir.path().toStdString() + "/answer.txt";
    std::ofstream(target) << "old";
    test_support::FailingFileSystem failing;
    failing.failAt = test_support::FailingFileSystem::Step::Flush;

    FileSaver durable(target, failing);
    durable.Write("new");
    // A durable save must flush, so the injected flush failure makes Commit fail and the old
    // content stays.
    EXPECT_FALSE(durable.Commit());
    std::string text;
    ASSERT_EQ(ReadWholeFile(target, text), 0);
    EXPECT_EQ(text, "old");

    FileSaver scratch(target, failing, SaveMode{.durable = false});
    scratch.Write("new");
    EXPECT_TRUE(scratch.Commit());
    // The counter counts the durable save's attempt. The non-durable commit made no flush call.
    EXPECT_EQ(failing.flushes, 1) << "only the durable save flushed";
    ASSERT_EQ(ReadWholeFile(target, text), 0);
    EXPECT_EQ(text, "new");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}
