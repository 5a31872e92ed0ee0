// The private run-time folder: only a folder that this user alone controls.
#include <runtimefolder/runtimefolder.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Folder { Missing, Private, OpenToGroup, WorldWritable, Link, File, OtherOwner };

// `usable` is the answer expected from makePrivateFolder for the state that `folder` asks for.
struct FolderCase {
    const char *name;
    Folder folder;
    bool usable;
};

const FolderCase kFolders[] = {
    {"missing_is_made_private", Folder::Missing, true},
    {"private", Folder::Private, true},
    {"open_to_group", Folder::OpenToGroup, false},
    {"world_writable", Folder::WorldWritable, false},
    {"link_to_a_private_folder", Folder::Link, false},
    {"file", Folder::File, false},
    {"other_owner", Folder::OtherOwner, false},
};

class PrivateFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(PrivateFolder, OnlyAFolderOfThisUserAloneIsUsed)
{
    // Each case starts in a fresh folder that is removed at the end, so "runtime" is missing until
    // the switch creates it.
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QByteArray path = QFile::encodeName(base.filePath("runtime"));
    const QByteArray target = QFile::encodeName(base.filePath("target"));
    switch (GetParam().folder) {
    case Folder::Missing:
        break;
    case Folder::Private:
        ASSERT_EQ(::mkdir(path, 0700), 0);
        break;
    case Folder::OpenToGroup:
        ASSERT_EQ(::mkdir(path, 0700), 0);
        // mkdir's mode is cut by the umask, chmod's is not: under umask 022, 0777 would become
        // 0755 and leave the folder closed to writing by others.
        ASSERT_EQ(::chmod(path, 0750), 0);
        break;
    case Folder::WorldWritable:
        ASSERT_EQ(::mkdir(path, 0700), 0);
        ASSERT_EQ(::chmod(path, 0777), 0);
        break;
    case Folder::Link:
        // The target would pass by itself, so only the link can cause the refusal.
        ASSERT_EQ(::mkdir(target, 0700), 0);
        ASSERT_EQ(::symlink(target, path), 0);
        break;
    case Folder::File:
        // Opening for writing creates the file; the unnamed QFile closes it when the statement
        // ends.
        ASSERT_TRUE(QFile(QFile::decodeName(path)).open(QIODevice::WriteOnly));
        break;
    case Folder::OtherOwner:
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs the right to give a folder away";
        ASSERT_EQ(::mkdir(path, 0700), 0);
        // The mode stays 0700, so the owner alone decides this case.
        ASSERT_EQ(::chown(path, 65534, 65534), 0);
        break;
    }
    EXPECT_EQ(runtimefolder::makePrivateFolder(QFile::decodeName(path)), GetParam().usable);
    if (GetParam().usable) {
        struct stat info {};
        ASSERT_EQ(::lstat(path, &info), 0);
        // The mask drops the file type bits but keeps setuid, setgid and sticky, so an extra one
        // of these would fail the comparison too.
        EXPECT_EQ(info.st_mode & 07777, mode_t(0700));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, PrivateFolder, ::testing::ValuesIn(kFolders),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
