/*
 * Checks how result names are chosen for a selection and how finished results are told from files
 * that were there before. Two tables cover names alone: one path mapped by itself, then a whole
 * selection in which names can collide. The remaining tests work on real files in a temporary
 * folder and follow the order a run needs: write the inputs, construct ExpectedOutputs, call
 * prepare(), change files as the application would, then ask countWritten() and collect(). Changes
 * count only against the state at prepare(), so the order of the writes around that call carries
 * the meaning of each test.
 */
#include "expectedoutputs.h"

#include <casenames.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct PathCase
{
    const char *name;
    const char *input;
    const char *expected;
};

// In "/p.x/scan" the only dot belongs to the folder; cutting at the last dot of the whole path
// would give "/p.dng" instead of "/p.x/scan.dng".
const PathCase kPathCases[] = {
    {"raster_in_place", "/p/a.tif", "/p/a.tif"},
    {"raster_upper_case_in_place", "/p/A.JPG", "/p/A.JPG"},
    {"raw_beside", "/p/b.NEF", "/p/b.dng"},
    {"no_extension", "/p/scan", "/p/scan.dng"},
    {"unlisted_raster_as_raw", "/p/c.exr", "/p/c.dng"},
    {"dng_in_place", "/p/d.dng", "/p/d.dng"},
    {"dng_keeps_its_case", "/p/D.DNG", "/p/D.DNG"},
    {"last_extension_only", "/p/a.b.NEF", "/p/a.b.dng"},
    {"dot_in_folder_only", "/p.x/scan", "/p.x/scan.dng"},
};

class ExpectedOutputPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ExpectedOutputPath, FollowsTheApplicationsNaming)
{
    EXPECT_EQ(expectedOutputPath(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// GoogleTest accepts only unique names of letters, digits and underscores here, which limits what
// the name field of a case may hold.
INSTANTIATE_TEST_SUITE_P(Cases, ExpectedOutputPath, ::testing::ValuesIn(kPathCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A run's results are named in order as the application names them, so that each input waits for
// its own result.
struct RunCase
{
    const char *name;
    QStringList inputs;
    QStringList expected;
};

// Numbering starts at 2 and skips names held by any input, even a later one: with a.CR2, a.NEF and
// a-2.dng, the first raw takes a.dng, the second finds a.dng and a-2.dng taken and gets a-3.dng.
// Names are compared with their case, so A.DNG does not block a.dng.
const RunCase kRunCases[] = {
    {"distinct_names", {"/p/a.tif", "/p/b.NEF", "/p/c.dng"}, {"/p/a.tif", "/p/b.dng", "/p/c.dng"}},
    {"raw_beside_its_dng_input", {"/p/a.CR2", "/p/a.dng"}, {"/p/a-2.dng", "/p/a.dng"}},
    {"dng_input_differing_in_case", {"/p/a.CR2", "/p/A.DNG"}, {"/p/a.dng", "/p/A.DNG"}},
    {"rasters_differing_in_case", {"/p/IMG.jpg", "/p/img.jpg"}, {"/p/IMG.jpg", "/p/img.jpg"}},
    {"two_raws_one_name", {"/p/a.CR2", "/p/a.NEF"}, {"/p/a.dng", "/p/a-2.dng"}},
    {"numbered_name_taken_by_an_input",
     {"/p/a.CR2", "/p/a.NEF", "/p/a-2.dng"},
     {"/p/a.dng", "/p/a-3.dng", "/p/a-2.dng"}},
    {"same_stem_in_another_folder", {"/p/a.CR2", "/q/a.NEF"}, {"/p/a.dng", "/q/a.dng"}},
};

class ExpectedOutputsNaming : public ::testing::TestWithParam<RunCase> {};

TEST_P(ExpectedOutputsNaming, GivesEachInputItsOwnResult)
{
    // Files on disk also influence the numbering, so these cases rely on /p and /q holding no such
    // results on the test machine.
    EXPECT_EQ(ExpectedOutputs(GetParam().inputs).paths(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpectedOutputsNaming, ::testing::ValuesIn(kRunCases),
                         [](const auto &info) { return std::string(info.param.name); });

class ExpectedOutputsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const QString &name) const { return folder.filePath(name); }

    // The flush has to come before the date is set: bytes still buffered would be written at close
    // and give the file a current time again. With secondsAgo at 0 the file keeps its natural
    // time.
    static void write(const QString &path, const QByteArray &bytes, qint64 secondsAgo = 0)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.flush();
        if (secondsAgo > 0) {
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                                         QFileDevice::FileModificationTime));
        }
    }

    // A file that cannot be opened reads as empty, so compare only with non-empty text.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
};

TEST_F(ExpectedOutputsTest, CountsOnlyResultsWrittenSinceTheStart)
{
    const QStringList inputs{path("kept.tif"), path("fresh.tif"), path("resized.tif"), path("replaced.tif"),
                             path("coarse.tif"), path("b.NEF")};
    for (const QString &input : inputs)
        write(input, "original", 60);
    write(path("fresh.tif"), "original", 1); // rendered by the host just before the run

    ExpectedOutputs outputs(inputs);
    outputs.prepare();
    EXPECT_EQ(outputs.countWritten(), 0);

    // Rewritten while the file system still shows an old time: a new size, or a new inode, or the
    // same file dated within a second before the start.
    write(path("resized.tif"), "rewritten, longer", 60);
    // The new file is created while the old one still exists, so the two cannot share an inode.
    // The old one is removed first because QFile::rename does not overwrite.
    write(path("replaced.tif.new"), "original", 60);
    ASSERT_TRUE(QFile::remove(path("replaced.tif")));
    ASSERT_TRUE(QFile::rename(path("replaced.tif.new"), path("replaced.tif")));
    // Same length and same inode as before, so only the changed date, from 60 seconds ago to 1,
    // reveals this write.
    write(path("coarse.tif"), "ORIGINAL", 1);
    write(path("b.dng"), "result");

    // The four are resized.tif, replaced.tif, coarse.tif and b.dng; fresh.tif is just as recent as
    // coarse.tif but has not changed since prepare().
    EXPECT_EQ(outputs.countWritten(), 4);
    // Inputs rewritten in place are handed back whether or not they changed.
    EXPECT_EQ(outputs.collect(), QStringList({path("kept.tif"), path("fresh.tif"), path("resized.tif"),
                                              path("replaced.tif"), path("coarse.tif"), path("b.dng")}));
}

TEST_F(ExpectedOutputsTest, LeavesAnEarlierResultAloneAndWaitsForTheNumberedOne)
{
    write(path("b.NEF"), "raw");
    write(path("b.dng"), "earlier result", 60);
    // Read back from the disk, so the later comparison does not depend on how finely the file
    // system stores times.
    const QDateTime earlierDate = QFileInfo(path("b.dng")).lastModified();

    ExpectedOutputs outputs({path("b.NEF")});
    EXPECT_EQ(outputs.paths(), QStringList{path("b-2.dng")});
    outputs.prepare();
    EXPECT_EQ(outputs.countWritten(), 0);
    // Neither the raw input nor the earlier b.dng may pass for a result.
    EXPECT_TRUE(outputs.collect().isEmpty());

    write(path("b-2.dng"), "new result");
    EXPECT_EQ(outputs.countWritten(), 1);
    EXPECT_EQ(outputs.collect(), QStringList{path("b-2.dng")});
    EXPECT_EQ(read(path("b.dng")), "earlier result");
    EXPECT_EQ(QFileInfo(path("b.dng")).lastModified(), earlierDate);
    // The full listing would also reveal a renamed copy of the earlier result.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), QStringList({"b-2.dng", "b.NEF", "b.dng"}));
}

TEST_F(ExpectedOutputsTest, LeavesInputsAndFoldersWhereTheyAre)
{
    // b.dng is an input, so b.NEF's result is numbered; c.dng is a folder, so is c.CR3's.
    write(path("b.NEF"), "raw");
    write(path("b.dng"), "input", 60);
    write(path("c.CR3"), "raw");
    ASSERT_TRUE(QDir().mkpath(path("c.dng")));

    ExpectedOutputs outputs({path("b.NEF"), path("b.dng"), path("c.CR3")});
    EXPECT_EQ(outputs.paths(), QStringList({path("b-2.dng"), path("b.dng"), path("c-2.dng")}));
    outputs.prepare();
    EXPECT_EQ(read(path("b.dng")), "input");
    EXPECT_TRUE(QFileInfo(path("c.dng")).isDir());
    // A c-1.dng would mean that the folder had been moved aside to free its name.
    EXPECT_FALSE(QFile::exists(path("c-1.dng")));
    EXPECT_EQ(outputs.countWritten(), 0);
    // The DNG input is its own result and comes back unchanged, while the two raws have nothing to
    // hand back.
    EXPECT_EQ(outputs.collect(), QStringList{path("b.dng")});
}

} // namespace
