/*
 * Drives the exiftool library through its C functions and checks what comes back, in memory, in
 * files on disk and in the process table. Early tests parse JSON and build items without reading a
 * photo; the later ones need an installed exiftool on PATH. Handle and Item free what the C
 * functions return, while pointers got from inside a list or hash stay raw because the container
 * owns them. Handles alive together share interpreters, so tests that count or replace processes
 * depend on which handles still exist, and they poll with a limit because an interpreter starts
 * and ends in the background.
 */
#include <exiftoolif/exiftool.h>

#include "argumentfile.h"
#include "exifdata.h"

#include <gtest/gtest.h>
#include <timekeeper/processstart.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The build supplies this folder. Tests that write work on copies of its files, so that one run
// cannot change the input of the next.
const QString kTestData = QStringLiteral(VARNEL_TESTDATA_DIR);

// Ends a handle through the C function even when a failed ASSERT returns early. This matters
// beyond memory: a handle left alive would keep its interpreter running into the next test.
struct HandleDeleter {
    void operator()(ExifTool *et) const { exiftool_Destroy(et); }
};
using Handle = std::unique_ptr<ExifTool, HandleDeleter>;

// Frees an item without naming a handle, so an Item does not depend on a handle still being there.
struct ItemDeleter {
    void operator()(ExifData *item) const { exifdata_Destroy(nullptr, item); }
};
using Item = std::unique_ptr<ExifData, ItemDeleter>;

QString text(ExifTool *et, ExifData *item)
{
    // The text is copied out, so the result outlives the item. A null pointer becomes a null
    // QString, which compares equal to an empty one: a missing value fails a comparison instead of
    // crashing it.
    const char *value = exifdata_String(et, item);
    return value ? QString::fromUtf8(value) : QString();
}

// The value of one tag of a file read through the handle, as text.
QString readTag(ExifTool *et, const QString &path, const char *key)
{
    // A return of 0 means that the file could not be read. The odd text keeps that apart from a
    // tag that is merely missing, which comes back empty.
    if (exiftool_ExtractInfo(et, path.toUtf8().constData(), nullptr) == 0)
        return QStringLiteral("<unreadable>");
    // The value below points into info, so it has to be turned into a QString before info goes out
    // of scope.
    Item info(exiftool_GetInfo(et, nullptr));
    ExifData *value = exifdata_Value(et, info.get(), key);
    // Numeric tags hold no text to fetch and are formatted here. QString::number keeps six
    // significant digits, enough for comparing short values.
    if (exifdata_Type(value) == ExifDataNumber)
        return QString::number(exifdata_Number(et, value));
    return text(et, value);
}

TEST(ExifJson, ConvertsEachKindAndKeepsOrder)
{
    // The raw string hands the backslash escapes to the parser undecoded. The pair d83d dcf7 must
    // join into the single character U+1F4F7, and AAEC/w== decodes to the bytes 00 01 02 ff.
    const QByteArray json = R"([{"b": 1.5, "a": "caf\u00e9 \ud83d\udcf7", "bin": "base64:AAEC/w==",
        "list": [1, "x", [2]], "hash": {"z": null, "y": {"k": "v"}}, "neg": -2e3, "t": true}])";
    std::unique_ptr<ExifData> doc(parseExifJson(json));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->type, ExifDataList);
    const ExifData *h = doc->items.at(0);
    ASSERT_EQ(h->type, ExifDataHash);
    QStringList keys;
    // The keys stand in the text as b, a, bin and so on, out of alphabetical order, so a container
    // that sorts them would fail the comparison.
    for (const auto &entry : h->entries)
        keys << QString::fromUtf8(entry.first);
    EXPECT_EQ(keys, QStringList({"b", "a", "bin", "list", "hash", "neg", "t"}));
    EXPECT_EQ(h->value("b")->number, 1.5);
    EXPECT_EQ(QString::fromUtf8(h->value("a")->bytes), QString::fromUtf8("café 📷"));
    EXPECT_EQ(h->value("bin")->type, ExifDataBinary);
    EXPECT_EQ(h->value("bin")->bytes, QByteArray::fromHex("000102ff"));
    const ExifData *list = h->value("list");
    ASSERT_EQ(list->items.size(), 3u);
    EXPECT_EQ(list->items[1]->type, ExifDataString);
    EXPECT_EQ(list->items[2]->items.at(0)->number, 2.0);
    EXPECT_EQ(h->value("hash")->value("z")->type, ExifDataNone);
    EXPECT_EQ(h->value("hash")->value("y")->value("k")->bytes, "v");
    EXPECT_EQ(h->value("neg")->number, -2000.0);
    // A missing key gives an item that can be dereferenced, not a null pointer. Its type is the
    // same as that of the JSON null under "z", so the type alone does not tell the two apart.
    EXPECT_EQ(h->value("missing")->type, ExifDataNone);
}

TEST(ExifJson, RejectsMalformedText)
{
    // In order: empty text, an unclosed list, a comma with nothing after it, a missing colon, an
    // unclosed string, text after the end of the value, and an escape that JSON does not have.
    for (const char *bad : {"", "[", "[1,]", "{\"a\" 1}", "[\"unterminated]", "[1] 2", "[\"\\x\"]"})
        EXPECT_EQ(parseExifJson(bad), nullptr) << bad;
    // A "base64:" text that is not base64 stays text.
    std::unique_ptr<ExifData> doc(parseExifJson(R"(["base64:not base64!"])"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->items.at(0)->type, ExifDataString);
}

TEST(ExifDataItems, ListsOwnTheirItemsAndAbsentValuesAreNegative)
{
    Handle et(exiftool_Create());
    Item list(exifdata_CreateList(et.get()));
    ExifData *number = exifdata_CreateNumber(et.get(), 0.1);
    exifdata_Append(et.get(), list.get(), number);
    // The list takes over the new string at once, so no pointer to it is kept for freeing.
    exifdata_Append(et.get(), list.get(), exifdata_CreateString(et.get(), "two"));
    exifdata_Destroy(et.get(), number); // owned by the list: not freed here
    ASSERT_EQ(exifdata_Length(et.get(), list.get()), 2);
    EXPECT_EQ(exifdata_Number(et.get(), exifdata_Item(et.get(), list.get(), 0)), 0.1);
    EXPECT_EQ(text(et.get(), exifdata_Item(et.get(), list.get(), 1)), "two");
    // The list has items 0 and 1, so index 2 is just past the end; the next line asks a list for a
    // key. Both are reported by a negative type, not by a crash.
    EXPECT_LT(exifdata_Type(exifdata_Item(et.get(), list.get(), 2)), 0);
    EXPECT_LT(exifdata_Type(exifdata_Value(et.get(), list.get(), "key")), 0);
}

// When representable is false, argumentLine must return nothing instead of a line that exiftool
// would read as something else.
struct ArgumentCase {
    const char *name;
    const char *argument;
    bool representable;
};

// The cases aim at what exiftool treats specially in an argument file: a leading # starts a
// comment, leading spaces are dropped and a newline ends the argument. A dollar sign and a newline
// are each accepted alone; the last case has both and is the one expected to have no line.
const ArgumentCase kArguments[] = {
    {"plain_path", "/a/b c.jpg", true},
    {"hash_first", "#not a comment", true},
    {"space_first", "  spaced", true},
    {"newline", "/a/line\nbreak", true},
    {"carriage_return", "/a/b\r", true},
    {"backslash", "/a\\b", true},
    {"assignment_space", "-Software= spaced value", true},
    {"space_before_equals", "-Software =x", true},
    {"dollar_at_plain", "/a/$HOME@x", true},
    {"dollar_and_newline", "/a/$x\ny", false},
};

class ArgumentLines : public ::testing::TestWithParam<ArgumentCase> {};

// exiftool's own reading of the line must give back the argument.
TEST_P(ArgumentLines, ExiftoolReadsTheArgumentBack)
{
    const ArgumentCase &c = GetParam();
    const QString argument = QString::fromUtf8(c.argument);
    const std::optional<QByteArray> line = exiftoolif::argumentLine(argument);
    // Checked before the early return, so a case without a line passes only if none was expected.
    ASSERT_EQ(line.has_value(), c.representable);
    if (!line)
        return;
    // -echo prints its argument as exiftool received it.
    QProcess process;
    // A separate exiftool run for this one question, apart from the library's interpreters, which
    // reads its arguments from standard input.
    process.start("exiftool", {"-@", "-"});
    ASSERT_TRUE(process.waitForStarted());
    process.write("-echo\n" + *line);
    // The end of input completes the argument list. Without it exiftool would go on waiting for
    // lines until the 20 seconds were over.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(20000));
    // -echo adds one newline of its own, so the argument "/a/b\r" must come back as "/a/b\r\n".
    EXPECT_EQ(process.readAllStandardOutput(), argument.toUtf8() + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ArgumentLines, ::testing::ValuesIn(kArguments),
                         [](const auto &info) { return std::string(info.param.name); });

// Gives each test a fresh folder with one writable photo and a handle that already exists when the
// test body begins. Members are destroyed in reverse order, so the handle goes before the folder
// it worked in.
class ExifToolWrite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so no test works on a missing
        // target.
        ASSERT_TRUE(m_dir.isValid());
        m_target = m_dir.filePath("target.jpg");
        ASSERT_TRUE(QFile::copy(kTestData + "/camera-jpeg/Canon_40D.jpg", m_target));
        // QFile::copy carries the permissions over, and the test data may be read-only; the copy
        // must be writable for the tests to mean anything.
        QFile::setPermissions(m_target, QFile::ReadOwner | QFile::WriteOwner);
    }

    QTemporaryDir m_dir;
    QString m_target;
    Handle m_et{exiftool_Create()};
};

struct ValueCase {
    const char *name;
    const char *value;
};

// Values that could be mistaken for part of a request when passed as argument lines. "-execute" is
// the sharpest: a line beginning with it is what ends a request to the interpreter. In the
// backslash case \n is two characters and must not turn into a line break.
const ValueCase kValues[] = {
    {"leading_space", " leading"},
    {"backslash", "C:\\path\\n"},
    {"newline", "two\nlines"},
    {"dollar_at", "price $5 @home"},
    {"hash", "#1"},
    {"option_like", "-execute"},
    {"non_ascii", "Ærø 写真"},
};

// The parameter comes through WithParamInterface because the fixture is already a Test;
// TestWithParam would bring in a second Test base.
class ExifToolValues : public ExifToolWrite, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ExifToolValues, WrittenValueReadsBackUnchanged)
{
    ExifTool *et = m_et.get();
    Item value(exifdata_CreateString(et, GetParam().value));
    // Setting a value only queues it, and 1 says that it was accepted. The file changes in the
    // WriteInfo call that follows, where 1 means written and 2 means that there was nothing to
    // change.
    ASSERT_EQ(exiftool_SetNewValue(et, "XMP-dc:Description", value.get(), nullptr), 1);
    ASSERT_EQ(exiftool_WriteInfo(et, m_target.toUtf8().constData()), 1);
    EXPECT_EQ(readTag(et, m_target, "Description"), QString::fromUtf8(GetParam().value));
    // Nothing may be left beside the target, neither a temporary file nor the "_original" backup
    // that exiftool makes by default.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"target.jpg"});
}

INSTANTIATE_TEST_SUITE_P(Cases, ExifToolValues, ::testing::ValuesIn(kValues),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ExifToolWrite, UnusableTagNamesAreRefused)
{
    ExifTool *et = m_et.get();
    Item value(exifdata_CreateString(et, "x"));
    // Apart from the empty name, these hold more than a tag name: = would assign and bring an
    // option along, < would copy from another tag, a leading dash belongs to an option, and a line
    // break would begin a new argument.
    for (const char *tag : {"Artist=y -o /tmp/x", "Artist<Make", "-all", "Artist\nMake", ""})
        EXPECT_EQ(exiftool_SetNewValue(et, tag, value.get(), nullptr), 0) << tag;
    // Nothing was queued: the file is left as it was.
    EXPECT_EQ(exiftool_WriteInfo(et, m_target.toUtf8().constData()), 2);
}

TEST_F(ExifToolWrite, SavedNewValuesAreRestoredAndQueriable)
{
    ExifTool *et = m_et.get();
    // Saved while nothing is queued, so the restore at the end must lead back to an empty queue.
    exiftool_SaveNewValues(et);
    Item value(exifdata_CreateString(et, "Someone"));
    exiftool_SetNewValue(et, "Artist", value.get(), nullptr);
    // The value was set as plain "Artist" and is asked for with its group, which checks that the
    // pending value can be found where exiftool would write it.
    Item pending(exiftool_GetNewValue(et, "EXIF:Artist"));
    EXPECT_EQ(text(et, pending.get()), "Someone");

    // A copy names a protected tag explicitly: it is pending; "all" alone would not queue it.
    const QString source = m_dir.filePath("source.dng");
    ASSERT_TRUE(QFile::copy(kTestData + "/exiftool/DNG.dng", source));
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
    // Plants a known ProfileName with a separate exiftool run, so the handle under test takes no
    // part in preparing its own source.
    ASSERT_EQ(QProcess::execute("exiftool", {"-q", "-overwrite_original",
                                             "-EXIF:ProfileName=Faithful", source}),
              0);
    Item tags(exifdata_CreateList(et));
    exifdata_Append(et, tags.get(), exifdata_CreateString(et, "all"));
    Item result(exiftool_SetNewValuesFromFile(et, source.toUtf8().constData(), tags.get()));
    // A negative type here means that the result holds no "Error" entry: the copy was accepted.
    EXPECT_LT(exifdata_Type(exifdata_Value(et, result.get(), "Error")), 0);
    // The temporary Item lives until the end of the whole expression, so the pointer from get() is
    // still valid while its type is read.
    EXPECT_LT(exifdata_Type(Item(exiftool_GetNewValue(et, "EXIF:ProfileName")).get()), 0);
    // The list still belongs to this test after the first copy. It now names both "all" and the
    // tag itself, and the second copy uses it again.
    exifdata_Append(et, tags.get(), exifdata_CreateString(et, "EXIF:ProfileName"));
    Item again(exiftool_SetNewValuesFromFile(et, source.toUtf8().constData(), tags.get()));
    Item profile(exiftool_GetNewValue(et, "EXIF:ProfileName"));
    EXPECT_EQ(text(et, profile.get()), "Faithful");

    exiftool_RestoreNewValues(et);
    EXPECT_LT(exifdata_Type(Item(exiftool_GetNewValue(et, "Artist")).get()), 0);
    EXPECT_EQ(exiftool_WriteInfo(et, m_target.toUtf8().constData()), 2);
}

TEST_F(ExifToolWrite, FoldersAreNeitherReadNorWritten)
{
    ExifTool *et = m_et.get();
    const QByteArray folder = m_dir.path().toUtf8();
    // Given a folder, exiftool would by itself go through the files in it. The target lies in this
    // folder, so the last check shows that the refused write did not reach it.
    EXPECT_EQ(exiftool_ExtractInfo(et, folder.constData(), nullptr), 0);
    Item value(exifdata_CreateString(et, "Someone"));
    exiftool_SetNewValue(et, "Artist", value.get(), nullptr);
    EXPECT_EQ(exiftool_WriteInfo(et, folder.constData()), 0);
    EXPECT_NE(readTag(et, m_target, "Artist"), "Someone");
}

TEST_F(ExifToolWrite, MissingCopySourceReportsAnError)
{
    ExifTool *et = m_et.get();
    Item tags(exifdata_CreateList(et));
    exifdata_Append(et, tags.get(), exifdata_CreateString(et, "all"));
    Item result(exiftool_SetNewValuesFromFile(
        et, m_dir.filePath("missing.jpg").toUtf8().constData(), tags.get()));
    ExifData *error = exifdata_Value(et, result.get(), "Error");
    ASSERT_EQ(exifdata_Type(error), ExifDataString);
    EXPECT_TRUE(text(et, error).contains("not found")) << text(et, error).toStdString();
    // A file that is not there gives 0, a failure, and not the 2 of a file that needed no change.
    EXPECT_EQ(exiftool_WriteInfo(et, m_dir.filePath("missing.jpg").toUtf8().constData()), 0);
}

// Makes the handle's scratch folder: what a pending copy would set is read back from a scratch file.
void useScratch(ExifTool *et, const QString &source)
{
    Item tags(exifdata_CreateList(et));
    exifdata_Append(et, tags.get(), exifdata_CreateString(et, "all"));
    // The result is kept only to be freed. The question on the next line is what leads to the
    // scratch file, and it expects "Canon", so source must be a photo of that make.
    Item copied(exiftool_SetNewValuesFromFile(et, source.toUtf8().constData(), tags.get()));
    EXPECT_EQ(text(et, Item(exiftool_GetNewValue(et, "EXIF:Make")).get()), "Canon");
}

bool setAge(const QString &path, int seconds)
{
    // The first entry is the access time and the second the modification time; both are set to
    // whole seconds in the past.
    const timespec when[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, 0) == 0;
}

// A handle's first scratch folder comes with a sweep of those that killed programs left: over a
// minute old and not locked by a live handle. Younger ones may belong to a handle about to lock.
TEST_F(ExifToolWrite, ScratchFoldersLeftBehindAreRemovedWhenAHandleMakesItsOwn)
{
    const QDir runtime(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    // The runtime folder is shared with the user's other programs. Names that are there beforehand
    // are subtracted below, which leaves the one folder that the live handle made.
    const QStringList before = runtime.entryList({"exiftool-*"}, QDir::Dirs);
    Handle live(exiftool_Create());
    useScratch(live.get(), m_target);
    QStringList made = runtime.entryList({"exiftool-*"}, QDir::Dirs);
    for (const QString &name : before)
        made.removeAll(name);
    ASSERT_EQ(made.size(), 1);
    const QString liveFolder = runtime.filePath(made.first());

    struct Left {
        const char *name;
        int age;
        bool locked;
        bool kept;
    };
    // Only the first folder is both old enough, at 120 seconds against a limit of a minute, and
    // unlocked. Each of the others misses one of the two conditions and must stay.
    const Left folders[] = {
        {"exiftool-gone01", 120, false, false},
        {"exiftool-held01", 120, true, true},
        {"exiftool-young1", 0, false, true},
    };
    std::vector<int> locks;
    for (const Left &left : folders) {
        const QString path = runtime.filePath(left.name);
        ASSERT_TRUE(QDir().mkpath(path));
        // A file inside makes sure that the sweep removes folders with contents, not just empty
        // ones.
        ASSERT_TRUE(QFile(path + "/f8.exv").open(QIODevice::WriteOnly));
        if (left.locked) {
            // A flock belongs to the opened descriptor, not to the process, so a lock taken here
            // counts against the handle's own attempt in the same process. It has to stay open
            // until the checks are done.
            locks.push_back(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_EQ(::flock(locks.back(), LOCK_SH), 0);
        }
        // Set last, because creating the file inside renews the folder's modification time.
        ASSERT_TRUE(setAge(path, left.age));
    }
    // The live handle's folder is made to look old as well, so only its lock can keep it from
    // being removed.
    ASSERT_TRUE(setAge(liveFolder, 120));

    // The fixture's handle has made no scratch folder until now, so this call is the one that
    // sweeps.
    useScratch(m_et.get(), m_target);
    EXPECT_TRUE(QFileInfo::exists(liveFolder)) << "the folder of a live handle";
    for (const Left &left : folders) {
        EXPECT_EQ(runtime.exists(left.name), left.kept) << left.name;
        // Clears away the folders that were rightly kept, which would otherwise turn up in the
        // next run.
        QDir(runtime.filePath(left.name)).removeRecursively();
    }
    for (const int fd : locks)
        ::close(fd);
}

TEST(ExifToolProcess, KilledChildIsReplacedByTheNextRequest)
{
    Handle et(exiftool_Create());
    const QString file = kTestData + "/camera-jpeg/Canon_40D.jpg";
    ASSERT_EQ(readTag(et.get(), file, "Make"), "Canon");
    const int64_t first = exiftool_ProcessId(et.get());
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    // Gives the kill time to take effect, so that the next request meets a child that has already
    // ended.
    QThread::msleep(100);
    EXPECT_EQ(readTag(et.get(), file, "Make"), "Canon");
    EXPECT_NE(exiftool_ProcessId(et.get()), first);
}

// Whether the process that started at startTicks has ended: gone, a zombie, or its id reused by
// a later process (ids wrap quickly on a busy machine).
bool processEnded(qint64 pid, std::uint64_t startTicks)
{
    // The start time, taken while the process was running, identifies it together with its id.
    // Callers first check that it is above zero, so that a failed lookup is not taken for a
    // running process.
    return timekeeper::processStartTicks(pid_t(pid)) != startTicks;
}

TEST(ExifToolProcess, HandlesAliveTogetherShareOneInterpreter)
{
    const QString file = kTestData + "/camera-jpeg/Canon_40D.jpg";
    // Kept outside the block below, since the process is looked at again after both handles are
    // gone.
    int64_t shared = 0;
    std::uint64_t sharedStart = 0;
    {
        Handle reader(exiftool_Create());
        Handle writer(exiftool_Create());
        ASSERT_EQ(readTag(reader.get(), file, "Make"), "Canon");
        shared = exiftool_ProcessId(reader.get());
        ASSERT_GT(shared, 0);
        sharedStart = timekeeper::processStartTicks(pid_t(shared));
        ASSERT_GT(sharedStart, 0u);
        EXPECT_EQ(exiftool_ProcessId(writer.get()), shared);
        EXPECT_EQ(readTag(writer.get(), file, "Model"), "Canon EOS 40D");
        EXPECT_EQ(exiftool_ProcessId(writer.get()), shared);
    }
    // The last handle took the interpreter with it.
    QElapsedTimer clock;
    // Letting go of the interpreter does not wait for it: stop(0) asks it to quit and reapLater
    // allows it two seconds before SIGKILL. The end is therefore polled for, with ten seconds as
    // the outer limit.
    clock.start();
    while (!processEnded(shared, sharedStart) && clock.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(processEnded(shared, sharedStart));
}

// The interpreters this process started that have not ended, but the one given.
QList<qint64> otherInterpreters(qint64 except)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Skips entries that are not process ids, and processes that ended between the listing and
        // the opening of their stat file.
        if (!number || pid == except || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name in parentheses may itself contain spaces or a parenthesis, so the split starts
        // after the last one. "812 (exiftool) S 640 812" leaves "S 640 812": fields[0] is the
        // state and fields[1] the parent's id.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // A child that has been forked but has not yet reached exec still carries this program's
        // name and is not counted. Zombies, in state Z, have ended and are left out too.
        if (text.contains("(exiftool)") && fields.size() > 1 && fields[0] != "Z"
            && fields[1].toLongLong() == QCoreApplication::applicationPid())
            found << pid;
    }
    return found;
}

TEST_F(ExifToolWrite, ReadIsAnsweredWhileACopyWaits)
{
    ExifTool *writer = m_et.get();
    Item tags(exifdata_CreateList(writer));
    exifdata_Append(writer, tags.get(), exifdata_CreateString(writer, "all"));
    const QByteArray source = (kTestData + "/camera-jpeg/Nikon_D70.jpg").toUtf8();
    // This first copy makes sure that the writing interpreter is running, so that it can be found
    // and stopped below.
    Item first(exiftool_SetNewValuesFromFile(writer, source.constData(), tags.get()));
    Handle reader(exiftool_Create());
    ASSERT_EQ(readTag(reader.get(), m_target, "Make"), "Canon");
    // The copying interpreter is held (with any other that is still ending): a copy sent to it
    // waits until it goes on.
    const QList<qint64> others = otherInterpreters(exiftool_ProcessId(reader.get()));
    // With no process to stop, the copy would simply go through and the test would prove nothing.
    ASSERT_FALSE(others.isEmpty());
    for (qint64 pid : others)
        ::kill(pid_t(pid), SIGSTOP);
    std::atomic<bool> copied{false};
    // The thread uses this function's variables by reference, so it must be waited for before they
    // go out of scope.
    std::unique_ptr<QThread> copy(QThread::create([&] {
        Item result(exiftool_SetNewValuesFromFile(writer, source.constData(), tags.get()));
        copied = exifdata_Type(exifdata_Value(writer, result.get(), "Error")) < 0;
    }));
    copy->start();
    // EXPECT and not ASSERT from here to the SIGCONT loop: an early return would leave the
    // interpreters stopped and the thread waiting.
    EXPECT_EQ(readTag(reader.get(), m_target, "Model"), "Canon EOS 40D");
    EXPECT_FALSE(copy->isFinished());
    for (qint64 pid : others)
        ::kill(pid_t(pid), SIGCONT);
    ASSERT_TRUE(copy->wait(60000));
    EXPECT_TRUE(copied);
}

// The program looks the early start up by its name in the library it loads, before any handle
// exists; the first handle's read and write then go to the interpreters it started.
TEST_F(ExifToolWrite, EarlyStartIsFoundByNameAndItsInterpretersServeTheFirstHandle)
{
    m_et.reset(); // no handle may be alive when the interpreters are started ahead
    // Interpreters of earlier tests may still be ending; they are noted here so that they are not
    // counted as started early.
    const QList<qint64> before = otherInterpreters(0);
    auto *start = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "exiftool_StartEarly"));
    ASSERT_NE(start, nullptr);
    const auto startedSince = [&before] {
        QList<qint64> started = otherInterpreters(0);
        started.removeIf([&](qint64 pid) { return before.contains(pid); });
        return started;
    };
    start(); // returns before the interpreters are forked
    QElapsedTimer clock;
    clock.start();
    // Two are expected, one for each role: one that reads and one that writes.
    while (startedSince().size() < 2 && clock.elapsed() < 10000)
        QThread::msleep(20);
    const QList<qint64> started = startedSince();
    ASSERT_EQ(started.size(), 2);

    Handle handle(exiftool_Create());
    EXPECT_TRUE(started.contains(exiftool_ProcessId(handle.get())));
    EXPECT_EQ(readTag(handle.get(), m_target, "Make"), "Canon");
    Item value(exifdata_CreateString(handle.get(), "Early"));
    ASSERT_EQ(exiftool_SetNewValue(handle.get(), "Artist", value.get(), nullptr), 1);
    EXPECT_EQ(exiftool_WriteInfo(handle.get(), m_target.toUtf8().constData()), 1);
    // The folder listing is sorted by name, so two scans that find the same processes give equal
    // lists.
    EXPECT_EQ(startedSince(), started); // none started beside them
}

TEST(ExifToolProcess, InterpreterEndsWhenItsParentIsKilled)
{
    QProcess holder;
    // A separate program holds the handle, because the parent has to be killed and this process
    // must survive to watch.
    holder.start(QStringLiteral(EXIFTOOL_HOLDER), {kTestData + "/camera-jpeg/Canon_40D.jpg"});
    ASSERT_TRUE(holder.waitForStarted(5000));
    // The wait fails on a timeout or when the holder ends early. The line is then empty, reads as
    // 0 and fails the check below.
    while (!holder.canReadLine() && holder.waitForReadyRead(30000)) {
    }
    const QByteArray line = holder.readLine().trimmed();
    const qint64 interpreter = line.toLongLong();
    ASSERT_GT(interpreter, 0) << line.toStdString();
    const std::uint64_t interpreterStart = timekeeper::processStartTicks(pid_t(interpreter));
    ASSERT_GT(interpreterStart, 0u);

    // QProcess::kill sends SIGKILL, so no destructor runs in the holder. The interpreter can only
    // learn of it through the signal it asked for with PR_SET_PDEATHSIG.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(5000));
    QElapsedTimer clock;
    clock.start();
    while (!processEnded(interpreter, interpreterStart) && clock.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(processEnded(interpreter, interpreterStart));
    // Keeps a failed run from leaving an interpreter behind; the repeated check avoids signalling
    // an id that is no longer the interpreter's.
    if (!processEnded(interpreter, interpreterStart))
        ::kill(pid_t(interpreter), SIGKILL);
}

// A pipe the program opened without close-on-exec before the interpreter started is not held open
// by it: the pipe's reader sees its end once the program closes the write end.
TEST(ExifToolProcess, InterpreterKeepsNoDescriptorOfTheProgram)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Created after the pipe, so that both ends are open in this process when the interpreter is
    // forked.
    Handle et(exiftool_Create());
    EXPECT_EQ(readTag(et.get(), kTestData + "/camera-jpeg/Canon_40D.jpg", "Make"), "Canon");
    ::close(ends[1]);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    char byte = 0;
    // On a non-blocking pipe, read gives 0 only when no write end is open anywhere; with one still
    // held it would give -1.
    EXPECT_EQ(::read(ends[0], &byte, 1), 0) << "the interpreter holds the write end";
    ::close(ends[0]);
}

TEST(ExifToolProcess, HandleServesOtherThreads)
{
    Handle et(exiftool_Create());
    const QString file = kTestData + "/camera-jpeg/Nikon_D70.jpg";
    QString make;
    // make is written by the thread and read here only after wait() has returned, so it needs no
    // lock.
    std::unique_ptr<QThread> thread(QThread::create([&] { make = readTag(et.get(), file, "Make"); }));
    thread->start();
    ASSERT_TRUE(thread->wait(30000));
    EXPECT_EQ(make, "NIKON CORPORATION");
    EXPECT_EQ(readTag(et.get(), file, "Model"), "NIKON D70");
}

// A program under exiftool's name that never answers, or ends at once.
struct FakeCase {
    const char *name;
    const char *script;
};

// The silent one accepts requests and discards them, so only the timeout can end the wait. Its
// exec puts cat in the shell's place, so a signal to the child reaches the process that holds the
// pipes. The other starts properly and ends without reading.
const FakeCase kFakes[] = {
    {"silent", "#!/bin/sh\nexec cat > /dev/null\n"},
    {"dies", "#!/bin/sh\nexit 3\n"},
};

class ExifToolFake : public ::testing::TestWithParam<FakeCase> {};

TEST_P(ExifToolFake, RequestEndsInTimeAndTheRealProgramTakesOver)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile script(bin.filePath("exiftool"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(GetParam().script);
    // Writes the buffered text out, and has to come before the script is run: Linux refuses to
    // execute a file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Set before the handle exists, because an interpreter may be looked up and started as soon as
    // one is created.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);

    Handle et(exiftool_Create());
    exiftool_SetTimeout(et.get(), 1000);
    const QString file = kTestData + "/camera-jpeg/Canon_40D.jpg";
    QElapsedTimer clock;
    clock.start();
    // EXPECT and not ASSERT while PATH is changed, so that a failure still reaches the line that
    // restores it for later tests.
    EXPECT_EQ(exiftool_ExtractInfo(et.get(), file.toUtf8().constData(), nullptr), 0);
    // Well above the timeout of 1000 ms, to allow for a slow machine. run() repeats a request only
    // if the child died before it answered, so a silent child costs one timeout, not two.
    EXPECT_LT(clock.elapsed(), 5000);

    // ensureRunning looks the program up at each start, so the same handle finds the installed
    // exiftool once PATH is back.
    qputenv("PATH", path);
    exiftool_SetTimeout(et.get(), 60000);
    EXPECT_EQ(readTag(et.get(), file, "Make"), "Canon");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExifToolFake, ::testing::ValuesIn(kFakes),
                         [](const auto &info) { return std::string(info.param.name); });

// A program under exiftool's name in the current folder, a photo or download folder as often as
// not, is never started, whatever relative folders PATH names; the installed program serves.
TEST(ExifToolProcess, ProgramInTheCurrentFolderIsNeverStarted)
{
    QTemporaryDir current;
    ASSERT_TRUE(current.isValid());
    // Each script appends its name to this file when it runs, so the file's mere existence shows
    // that one was started.
    const QString marker = current.filePath("started");
    QDir(current.path()).mkdir("bin");
    // One copy for each relative entry put into PATH below: "." finds the first and "bin" the
    // second.
    for (const QString &name : {QStringLiteral("exiftool"), QStringLiteral("bin/exiftool")}) {
        QFile script(current.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho " + name.toUtf8() + " >> '" + QFile::encodeName(marker) + "'\nexit 3\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString before = QDir::currentPath();
    const QByteArray path = qgetenv("PATH");
    // The current folder and PATH belong to the whole process. Both are put back before the
    // results are checked, so a failure does not carry over into other tests.
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    qputenv("PATH", ".:bin:" + path);

    Handle et(exiftool_Create());
    const QString make = readTag(et.get(), kTestData + "/camera-jpeg/Canon_40D.jpg", "Make");
    qputenv("PATH", path);
    QDir::setCurrent(before);
    EXPECT_EQ(make, "Canon");
    QFile started(marker);
    // The message is built only on failure and then names the script that ran.
    EXPECT_FALSE(started.exists()) << (started.open(QIODevice::ReadOnly) ? started.readAll().toStdString() : "");
}

} // namespace
