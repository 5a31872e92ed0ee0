/*
 * Checks how command-line arguments become options, file lists, writer settings and parameter
 * overrides, and what is reported when an override cannot be used. The parsing tests feed argument
 * lists to CLIOptions and read its public fields; the folder tests build real directories in a
 * temporary folder, because existence and permissions on disk decide the outcome. The override
 * tests go one step further: they apply texts to a VControls object filled from hand-made model
 * information, then compare the stored value and the returned note. Many behaviours are rows of a
 * table, so a new case is often a new row.
 */
#include <gtest/gtest.h>

#include "casenames.h"
#include "overlongfolder.h"
#include "qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "clioptions.h"
#include "vcontrols.h"

#include <unistd.h>

namespace {

// Builds the list from plain literals. It returns by value, so a test can append paths that are
// known at run time, as in args({"--raw"}) << image.
QStringList args(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *item : list)
        result.append(QString::fromUtf8(item));
    return result;
}

// Gives a test a new options object and a photo.jpg that exists on disk. Nothing is written to the
// file, so it is accepted here for its name and existence, not for its content.
class Options : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        image = dir.filePath(QStringLiteral("photo.jpg"));
        QFile file(image);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // photo being there.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Removes the folder and what is in it when the fixture is destroyed; googletest builds a new
    // fixture for each test, so files do not carry over from one test to the next.
    QTemporaryDir dir;
    QString image;
    CLIOptions options;
};

// Mixes single and double dashes with odd capitals, in the option names as well as in the word
// values Lzw and TiFf. LZW is paired with 8 bits because at 16 bits it would be switched to zip,
// which the WriterOptionsSwitch tests cover.
TEST_F(Options, NamesAcceptEitherPrefixAndAnyCase)
{
    const QStringList files = options.parseArgs(
        args({"--CLI", "-OverWrite", "--R", "-ShowSettings", "--SKIPPROCESSING", "-Q", "80", "--C", "9",
              "-D", "8", "--TC", "Lzw", "-FORMAT", "TiFf"})
        << image);
    EXPECT_TRUE(options.argumentsValid);
    // The values 80, 9, 8, Lzw and TiFf were consumed by their options and must not turn up as
    // paths.
    EXPECT_EQ(files, QStringList{image});
    EXPECT_TRUE(options.overwrite);
    EXPECT_TRUE(options.recursive);
    EXPECT_TRUE(options.showSettings);
    EXPECT_TRUE(options.skipProcessing);
    EXPECT_EQ(options.jpegQuality, 80);
    EXPECT_EQ(options.pngCompression, 9);
    EXPECT_EQ(options.tiffBitDepth, 8);
    EXPECT_EQ(options.tiffCompression, CLIOptions::lzw);
    EXPECT_EQ(options.outputFormat, CLIOptions::TIFF);
}

struct FormatCase
{
    // Becomes the last part of the test's name, so it must be unique within the suite and consist
    // of letters, digits and underscores. The other case tables below use their names in the same
    // way.
    const char *name;
    QStringList arguments;
    CLIOptions::OutputFileFormat format;
};

class FormatOption : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatOption, SelectsTheFormat)
{
    CLIOptions options;
    QStringList arguments = GetParam().arguments;
    options.parseArgs(arguments);
    EXPECT_TRUE(options.argumentsValid);
    EXPECT_EQ(options.outputFormat, GetParam().format);
}

// The first row passes no arguments and so shows the initial format. In later_wins, --jpeg sets
// one format and --preserve replaces it: two format options together are no error, and the
// arguments stay valid.
INSTANTIATE_TEST_SUITE_P(
    Names, FormatOption,
    ::testing::Values(FormatCase{"default", {}, CLIOptions::Preserve},
                      FormatCase{"png_flag", {"--png"}, CLIOptions::PNG},
                      FormatCase{"tiff_flag_capitals", {"-TIFF"}, CLIOptions::TIFF},
                      FormatCase{"jpg_value", {"-f", "jpg"}, CLIOptions::JPEG},
                      FormatCase{"dng_value", {"--format", "DNG"}, CLIOptions::DNG},
                      FormatCase{"later_wins", {"--jpeg", "--preserve"}, CLIOptions::Preserve}),
    [](const auto &info) { return std::string(info.param.name); });

// Quality 0 and 100, compression 0 and 10 and a depth of 16 are accepted. The second parse uses
// the same object, and its values replace the earlier ones: quality goes from 0 to 100 and
// compression from 10 to 0.
TEST_F(Options, BoundaryValuesAreAccepted)
{
    options.parseArgs(args({"-q", "0", "-c", "10", "-d", "16"}));
    EXPECT_TRUE(options.argumentsValid);
    EXPECT_EQ(options.jpegQuality, 0);
    EXPECT_EQ(options.pngCompression, 10);
    options.parseArgs(args({"-q", "100", "-c", "0"}));
    EXPECT_EQ(options.jpegQuality, 100);
    EXPECT_EQ(options.pngCompression, 0);
}

// A category option opens a run in which the name=value texts that follow are filed under that
// category. Here --denoise takes two and --FaceRecovery one. --sharpen takes none, because the
// image path after it is no override, and --raw stands last with nothing to take. The keys are the
// categories' display names: --FaceRecovery files under "Face Recovery", with a space.
TEST_F(Options, CategoryOverridesAreCollectedNewestFirstUntilANonOverride)
{
    const QStringList files = options.parseArgs(
        args({"--denoise", "param1=0.5", "param2=0.2", "--FaceRecovery", "model=Face", "--sharpen"})
        << image << args({"--raw"}));
    EXPECT_TRUE(options.argumentsValid);
    EXPECT_EQ(files, QStringList{image});
    // param1 was given first and comes back second. Code that applies the texts in this order lets
    // the one given first win, since it overwrites the later ones.
    EXPECT_EQ(options.paramOverrides.values(QStringLiteral("Denoise")),
              (QStringList{"param2=0.2", "param1=0.5"}));
    EXPECT_EQ(options.paramOverrides.values(QStringLiteral("Face Recovery")), QStringList{"model=Face"});
    EXPECT_EQ(options.paramOverrides.count(QStringLiteral("Sharpen")), 0);
    // Two for Denoise and one for Face Recovery; a category option without overrides leaves no
    // entry behind.
    EXPECT_EQ(options.paramOverrides.size(), 3);
}

// The file name holds two equal signs and the file exists. The run opened by --enhance therefore
// stops at scale=2, and the name comes back as an input instead of being filed as an override or
// making the arguments invalid.
TEST_F(Options, OverrideWithTwoEqualSignsEndsTheOverridesAndIsReadAsAPath)
{
    const QString odd = dir.filePath(QStringLiteral("a=b=c.jpg"));
    QFile file(odd);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QStringList files = options.parseArgs(args({"--enhance", "scale=2"}) << odd);
    EXPECT_TRUE(options.argumentsValid);
    EXPECT_EQ(files, QStringList{odd});
    EXPECT_EQ(options.paramOverrides.values(QStringLiteral("Enhance")), QStringList{"scale=2"});
}

// A file or folder that exists is read as a path even when it reads like an override.
TEST_F(Options, AnExistingPathAfterTheOverridesIsReadAsAPath)
{
    const QString photo = dir.filePath(QStringLiteral("ratio=4x3.jpg"));
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString folder = dir.filePath(QStringLiteral("set=1"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList files = options.parseArgs(args({"--enhance", "scale=2"}) << photo << folder);
    EXPECT_TRUE(options.argumentsValid);
    // The folder is taken as a path too, but it is empty and adds no file. That it was not read as
    // an override shows in the next check, where scale=2 stands alone.
    EXPECT_EQ(files, QStringList{photo});
    EXPECT_EQ(options.paramOverrides.values(QStringLiteral("Enhance")), QStringList{"scale=2"});
}

// The argument after -o is a full path ending in -r. It is taken whole as the output folder, and
// recursion stays off.
TEST_F(Options, ValueIsTheNextArgumentWhateverItLooksLike)
{
    const QString folder = dir.filePath(QStringLiteral("-r"));
    ASSERT_TRUE(QDir().mkpath(folder));
    options.parseArgs(QStringList{QStringLiteral("-o"), folder});
    EXPECT_TRUE(options.argumentsValid);
    EXPECT_EQ(options.outputFolder, folder);
    EXPECT_FALSE(options.recursive);
}

// Naming a file on the command line is enough to keep it, even without an image extension. Order
// and repeats are kept as well: text, image, text gives three entries, not two.
TEST_F(Options, TextFileNamedDirectlyIsKept)
{
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(options.parseArgs(QStringList{text, image, text}), (QStringList{text, image, text}));
}

// A folder the walk enters but cannot read is skipped by name as one failed path, and the walk goes
// on; a folder the walk does not enter is no failure.
class FolderWalk : public ::testing::Test
{
protected:
    // Places open/a.jpg beside whatever a test adds, so that a walk which carries on past an
    // unreadable folder has something to find.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        touch(QStringLiteral("open/a.jpg"));
    }

    // Creates an empty file at a path relative to the temporary folder, making its parent folders
    // first. A failing assertion returns from this helper alone: it marks the test as failed, but
    // a test body that called it runs on.
    void touch(const QString &name)
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QFileInfo(name).path()));
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Turns names relative to the temporary folder into the full paths that parseArgs reports, in
    // the same order, so the tables can hold short names.
    QStringList below(const QStringList &names) const
    {
        QStringList paths;
        for (const QString &name : names)
            paths.append(dir.filePath(name));
        return paths;
    }

    QTemporaryDir dir;
    CLIOptions options;
};

// Root reads a folder of any mode; a path too long is unreadable for every user.
TEST_F(FolderWalk, FolderWhosePathIsTooLongIsSkipped)
{
    const OverlongFolder deep(dir.path(), "b.jpg");
    EXPECT_EQ(options.parseArgs(QStringList{QStringLiteral("-r"), dir.path()}), below({"open/a.jpg"}));
    // The folder is reported once, under its own path, and the result above still holds open/a.jpg
    // from beside it.
    EXPECT_EQ(options.skippedPaths, QStringList{deep.path()});
}

// One folder with restricted permissions, the arguments to parse, and what the walk should return
// and report.
struct ClosedFolderCase
{
    const char *name;
    const char *folder; // holds b.jpg, beside open/a.jpg
    QFile::Permissions permissions;
    QStringList arguments; // "%" stands for the temporary folder
    // Both lists are relative to the temporary folder and go through below() before the
    // comparison. Empty lists are meaningful: nothing found, or nothing reported.
    QStringList found;
    QStringList skipped;
};

// WithParamInterface adds the table row without bringing a second ::testing::Test base, which
// TestWithParam would put beside the one FolderWalk already has.
class ClosedFolder : public FolderWalk, public ::testing::WithParamInterface<ClosedFolderCase>
{
protected:
    // Gives the owner access again before the temporary folder is removed, since a closed folder
    // cannot be emptied. This also runs after a failed or skipped test; when the test was skipped
    // the folder was not made, and the call simply has no effect.
    void TearDown() override
    {
        QFile::setPermissions(dir.filePath(GetParam().folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

TEST_P(ClosedFolder, IsSkippedWhereTheWalkEntersIt)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a folder of any mode";
    const ClosedFolderCase &c = GetParam();
    // The file must exist before the permissions change, because nothing can be created in the
    // folder once it is closed.
    touch(QString::fromUtf8(c.folder) + QStringLiteral("/b.jpg"));
    ASSERT_TRUE(QFile::setPermissions(dir.filePath(c.folder), c.permissions));
    QStringList arguments = c.arguments;
    // The temporary path is not known until run time, so the table writes a placeholder:
    // "%/closed" becomes the full path of the closed folder, and "%" alone the folder that holds
    // it.
    arguments.replaceInStrings(QStringLiteral("%"), dir.path());
    EXPECT_EQ(options.parseArgs(arguments), below(c.found));
    EXPECT_EQ(options.skippedPaths, below(c.skipped));
}

// On a folder, the read bit allows listing the names and the execute bit allows reaching the
// entries behind them. kSearchOnly therefore gives no listing, and kReadOnly gives names whose
// files cannot be reached. The walk is expected to treat both like a folder with no access.
constexpr QFile::Permissions kSearchOnly = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
constexpr QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;

INSTANTIATE_TEST_SUITE_P(
    Modes, ClosedFolder,
    ::testing::Values(ClosedFolderCase{"noAccess", "closed", {}, {"-r", "%"}, {"open/a.jpg"}, {"closed"}},
                      ClosedFolderCase{"searchOnly", "closed", kSearchOnly, {"-r", "%"}, {"open/a.jpg"}, {"closed"}},
                      ClosedFolderCase{"readOnly", "closed", kReadOnly, {"-r", "%"}, {"open/a.jpg"}, {"closed"}},
                      ClosedFolderCase{"named", "closed", {}, {"%/closed"}, {}, {"closed"}},
                      ClosedFolderCase{"hidden", ".closed", {}, {"-r", "%"}, {"open/a.jpg"}, {}},
                      ClosedFolderCase{"notRecursive", "closed", {}, {"%"}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The equal sign alone is not enough: "param1=" lacks the value and "=50" lacks the name, and both
// are refused. What the two output strings hold after a refusal is not checked, so callers should
// not count on it.
TEST(SplitOverride, NeedsANameAndAValue)
{
    QString name;
    QString value;
    EXPECT_TRUE(CLIOptions::splitOverride(QStringLiteral("param1=50"), &name, &value));
    EXPECT_EQ(name, QStringLiteral("param1"));
    EXPECT_EQ(value, QStringLiteral("50"));
    EXPECT_FALSE(CLIOptions::splitOverride(QStringLiteral("param1="), &name, &value));
    EXPECT_FALSE(CLIOptions::splitOverride(QStringLiteral("=50"), &name, &value));
}

struct WriterCase
{
    const char *name;
    CLIOptions::OutputFileFormat format;
    // The complete map. The comparison fails on a missing key and on an extra one, so adding a
    // writer option means updating the rows concerned.
    QVariantMap expected;
};

class WriterOptions : public ::testing::TestWithParam<WriterCase> {};

// Nothing is parsed, so the maps come from the initial values of the options: quality 95 appears
// as "jpeg:95", the PNG level as 2, and TIFF as 16 bits without compression.
TEST_P(WriterOptions, DefaultsPerFormat)
{
    CLIOptions options;
    EXPECT_EQ(options.getOiioOptions(GetParam().format), GetParam().expected);
}

// Shared by the TIFF and DNG rows: both formats are expected to get the same writer options.
const QVariantMap kTiffDefaults{{"compression", "none"},
                                {"oiio:BitsPerSample", 16},
                                {"tiff:RowsPerStrip", 1},
                                {"tiff:zipquality", 4}};

// Preserve gets an empty map. It is also the writer format that outputFor gives for a kept bmp
// file, as the OutputChoice table shows.
INSTANTIATE_TEST_SUITE_P(
    Formats, WriterOptions,
    ::testing::Values(WriterCase{"jpeg", CLIOptions::JPEG, {{"Compression", "jpeg:95"}}},
                      WriterCase{"png", CLIOptions::PNG, {{"png:compressionLevel", 2}}},
                      WriterCase{"tiff", CLIOptions::TIFF, kTiffDefaults},
                      WriterCase{"dng", CLIOptions::DNG, kTiffDefaults},
                      WriterCase{"preserve", CLIOptions::Preserve, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Adds nothing to Options but a suite name of its own, keeping the photo and the temporary folder.
class WriterOptionsSwitch : public Options {};

TEST_F(WriterOptionsSwitch, LzwAtSixteenBitsBecomesZipOnceWithAMessage)
{
    // The capture spans parseArgs alone, which ties the message to parsing and not to the later
    // reads of the writer options.
    testing::internal::CaptureStderr();
    options.parseArgs(args({"-tc", "LZW", "-f", "tiff"}) << image);
    const std::string err = testing::internal::GetCapturedStderr();

    // Comparing the whole text also proves that the message came once. The depth was not given, so
    // the default of 16 bits is what conflicts with LZW.
    EXPECT_EQ(err, "16-bit TIFF is not supported with LZW compression. Using Zip compression instead.\n");
    // The switch holds for later readers: DNG, TIFF and the plain compression value all say zip,
    // while the PNG level keeps its default of 2.
    EXPECT_EQ(options.getOiioOptions(CLIOptions::DNG).value("compression"), QStringLiteral("zip"));
    EXPECT_EQ(options.getOiioOptions(CLIOptions::TIFF).value("compression"), QStringLiteral("zip"));
    EXPECT_EQ(options.getTiffCompressionValue(), QStringLiteral("zip"));
    EXPECT_EQ(options.getOiioOptions(CLIOptions::PNG).value("png:compressionLevel"), 2);

    // The other side of the rule: at 8 bits LZW stays as chosen. The JPEG options can be read from
    // the same object and carry the quality 70, although the chosen format is TIFF.
    CLIOptions eightBit;
    eightBit.parseArgs({QStringLiteral("-tc"), QStringLiteral("lzw"), QStringLiteral("-d"), QStringLiteral("8"),
                        QStringLiteral("-q"), QStringLiteral("70"), QStringLiteral("--tiff")});
    EXPECT_EQ(eightBit.getOiioOptions(CLIOptions::TIFF).value("compression"), QStringLiteral("lzw"));
    EXPECT_EQ(eightBit.getOiioOptions(CLIOptions::TIFF).value("oiio:BitsPerSample"), 8);
    EXPECT_EQ(eightBit.getOiioOptions(CLIOptions::JPEG).value("Compression"), QStringLiteral("jpeg:70"));
}

// Without a format option, what is written depends on the input. photo.jpg alone stays JPEG, so
// LZW is left as set and nothing is printed. With scan.TIF added, one file would be written as
// 16-bit TIFF, and the compression changes to zip. The capitals show that the extension is
// recognised regardless of letter case.
TEST_F(WriterOptionsSwitch, PreserveSwitchesOnlyWhenAFileIsWrittenAsTiff)
{
    const QString tiff = dir.filePath(QStringLiteral("scan.TIF"));
    QFile file(tiff);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));

    testing::internal::CaptureStderr();
    options.parseArgs(args({"-tc", "lzw"}) << image);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(options.tiffCompression, CLIOptions::lzw);

    CLIOptions withTiff;
    testing::internal::CaptureStderr();
    withTiff.parseArgs(args({"-tc", "lzw"}) << image << tiff);
    // Some message is enough here; its exact wording is pinned in the test above.
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(withTiff.getOiioOptions(CLIOptions::TIFF).value("compression"), QStringLiteral("zip"));
}

struct OutputCase
{
    const char *name;
    QStringList arguments;
    const char *input;
    // Without the dot, and in the exact letter case expected.
    const char *extension;
    CLIOptions::OutputFileFormat writerFormat;
};

class OutputChoice : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputChoice, ExtensionAndWriterFormat)
{
    CLIOptions options;
    // The row's arguments hold options alone. The input goes to outputFor as plain text, and the
    // test creates no such file, so the choice is made from the path.
    options.parseArgs(GetParam().arguments);
    ASSERT_TRUE(options.argumentsValid);
    const CLIOptions::Output output = options.outputFor(QString::fromUtf8(GetParam().input));
    EXPECT_EQ(output.extension, QString::fromUtf8(GetParam().extension));
    EXPECT_EQ(output.writerFormat, GetParam().writerFormat);
}

// A file that stays in its own format keeps its extension with its capitals: a.JPG with --jpeg
// gives "JPG". A change of format brings a lower-case extension instead. With no format given, the
// raw NEF becomes dng, while jfif keeps its extension but is written as JPEG, so extension and
// writer format need not share a name. The last row has dots in the folder and the base name,
// which must not disturb the choice.
INSTANTIATE_TEST_SUITE_P(
    Inputs, OutputChoice,
    ::testing::Values(OutputCase{"jpeg_keeps_case", {"--jpeg"}, "/in/a.JPG", "JPG", CLIOptions::JPEG},
                      OutputCase{"jpeg_to_png", {"--png"}, "/in/a.JPG", "png", CLIOptions::PNG},
                      OutputCase{"jpeg_to_tiff", {"-f", "tiff"}, "/in/a.jpeg", "tiff", CLIOptions::TIFF},
                      OutputCase{"raw_preserved_as_dng", {}, "/in/b.NEF", "dng", CLIOptions::DNG},
                      OutputCase{"dng_keeps_case", {}, "/in/b.DNG", "DNG", CLIOptions::DNG},
                      OutputCase{"other_preserved", {}, "/in/c.bmp", "bmp", CLIOptions::Preserve},
                      OutputCase{"jfif_preserved_as_jpeg", {}, "/in/c.jfif", "jfif", CLIOptions::JPEG},
                      OutputCase{"dotted_folder", {"--png"}, "/in.d/x.y.tif", "png", CLIOptions::PNG}),
    [](const auto &info) { return std::string(info.param.name); });

// Model information nested as category, model, "gui", "parameters", then the parameters with their
// default and, for some, a range. The parameters built from unit allow 0.01 to 1.0. lensblur has
// no range, so 50 passes unchanged. mask has a boolean default and is handled as a switch. Names,
// ranges and models given here appear word for word in the expected notes below, so a change here
// changes those texts too.
QVariantMap modelInfo()
{
    const auto model = [](const QVariantMap &parameters) {
        return QVariantMap{{"gui", QVariantMap{{"parameters", parameters}}}};
    };
    const QVariantMap unit{{"default", 0.5}, {"min", 0.01}, {"max", 1.0}};
    const QVariantMap denoise{{"param1", unit}, {"param2", unit}, {"auto", QVariantMap{{"default", true}}}};
    return {{"Denoise", QVariantMap{{"Low Light", model(denoise)}, {"Severe Noise", model(denoise)}}},
            {"Sharpen", QVariantMap{{"Sharpen Standard", model({{"lensblur", QVariantMap{{"default", 0.3}}},
                                                                {"mask", QVariantMap{{"default", false}}}})}}}};
}

// Follows overrides from the command line into the settings. The Denoise texts come back as
// param1=0.7, param1=0.9, model=Severe Noise. So 0.7 is stored first and replaced by 0.9, and the
// model is set last; the check on param1 also shows that 0.9 survives this change of model.
TEST(Overrides, ParsedOverridesLandInTheSettingsModel)
{
    CLIOptions options;
    options.parseArgs(args({"--denoise", "model=Severe Noise", "param1=0.9", "param1=0.7", "--sharpen", "lensblur=50"}));
    ASSERT_TRUE(options.argumentsValid);

    VControls controls;
    controls.setModelParamInfo(modelInfo());
    controls.loadImages({QStringLiteral("a.jpg")});
    // Newest first, so the value given first on the command line is applied last.
    for (const QString &category : std::as_const(options.categoryNames)) {
        for (const QString &param : options.paramOverrides.values(category))
            CLIOptions::applyOverride(controls, category, param);
    }

    const QVariantMap current = controls.currentControls();
    const QVariantMap denoise = current.value("Denoise").toMap();
    EXPECT_EQ(denoise.value("model"), QStringLiteral("Severe Noise"));
    // The value is kept as the text that was typed, not converted to a number.
    EXPECT_EQ(denoise.value("params").toMap().value("param1"), QVariant(QStringLiteral("0.9")));
    EXPECT_EQ(current.value("Sharpen").toMap().value("params").toMap().value("lensblur"),
              QVariant(QStringLiteral("50")));
}

struct OverrideCase {
    const char *name;
    const char *category;
    const char *override;
    QVariant applied; // stored under the override's name afterwards; invalid: left as it was
    const char *note; // on standard error; empty when applied as given
};

// Applies one override text to one category and checks both results: what is stored and what is
// said about it.
class OverrideApplied : public ::testing::TestWithParam<OverrideCase> {};

TEST_P(OverrideApplied, StoresTheValueOrSaysWhatWasNotApplied)
{
    const OverrideCase &c = GetParam();
    const QString category = QString::fromUtf8(c.category);
    const QString name = QString::fromUtf8(c.override).section('=', 0, 0);
    VControls controls;
    controls.setModelParamInfo(modelInfo());
    controls.loadImages({QStringLiteral("a.jpg")});
    // As the runner does for a category with overrides.
    controls.setParam(category, "enabled", true);
    // The model lies beside "params" in a category's entry, and the parameters lie inside it, so
    // the top level is searched first. The lambda asks for the controls anew at each call, which
    // lets it serve before and after the change.
    const auto stored = [&] {
        const QVariantMap entry = controls.currentControls().value(category).toMap();
        return entry.contains(name) ? entry.value(name) : entry.value("params").toMap().value(name);
    };
    // Read after "enabled" was set, so for the refused enabled=maybe the value to keep is true.
    const QVariant before = stored();

    // Called directly, without overridesOf, so a lone width does not bring its size mode along.
    // That is why width=800 is refused in this suite, while the WidthBringsItsMode row further
    // down accepts a width.
    const QString note = CLIOptions::applyOverride(controls, category, QString::fromUtf8(c.override));

    // For an unknown name such as strenght there is no value before, so this also checks that a
    // refused override adds no entry under that name.
    EXPECT_EQ(stored(), c.applied.isValid() ? c.applied : before);
    EXPECT_EQ(note, QString::fromUtf8(c.note));
}

// Accepted texts are stored as typed, such as "yes" or "0.01", but enabled becomes a real boolean,
// and a number outside the range is replaced by the limit as a number: 1.5 becomes 1.0 and 0
// becomes 0.01. The notes print that limit as 1, not 1.0. The parameter lists in the notes are
// alphabetical and include enabled and model beside the described names. RAW has no entry in
// modelInfo(), and Linear RAW is still accepted for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverrideApplied,
    ::testing::Values(
        OverrideCase{"EnabledOff", "Denoise", "enabled=off", false, ""},
        OverrideCase{"EnabledNo", "Denoise", "enabled=No", false, ""},
        OverrideCase{"EnabledSpacedFalse", "Denoise", "enabled= false", false, ""},
        OverrideCase{"EnabledNoSwitch", "Denoise", "enabled=maybe", {},
                     "[CLI] Denoise enabled \"maybe\" is no switch (true/false, 1/0, on/off or yes/no) and was not "
                     "applied\n"},
        OverrideCase{"MaskYes", "Sharpen", "mask=yes", "yes", ""},
        OverrideCase{"MaskNoSwitch", "Sharpen", "mask=maybe", {},
                     "[CLI] Sharpen mask \"maybe\" is no switch (true/false, 1/0, on/off or yes/no) and was not "
                     "applied\n"},
        // Numbers within the parameter's range stay as typed; others come to the nearest end.
        OverrideCase{"LowestStrength", "Denoise", "param1=0.01", "0.01", ""},
        OverrideCase{"HighestStrength", "Denoise", "param1=1.0", "1.0", ""},
        OverrideCase{"AboveTheRange", "Denoise", "param1=1.5", 1.0,
                     "[CLI] Denoise param1 1.5 is outside 0.01 to 1; 1 was applied\n"},
        OverrideCase{"Zero", "Denoise", "param1=0", 0.01,
                     "[CLI] Denoise param1 0 is outside 0.01 to 1; 0.01 was applied\n"},
        OverrideCase{"Negative", "Denoise", "param2=-1", 0.01,
                     "[CLI] Denoise param2 -1 is outside 0.01 to 1; 0.01 was applied\n"},
        OverrideCase{"NotANumber", "Denoise", "param1=nan", {},
                     "[CLI] Denoise param1 \"nan\" is no number and was not applied\n"},
        OverrideCase{"Infinite", "Denoise", "param1=inf", {},
                     "[CLI] Denoise param1 \"inf\" is no number and was not applied\n"},
        OverrideCase{"Text", "Denoise", "param1=abc", {},
                     "[CLI] Denoise param1 \"abc\" is no number and was not applied\n"},
        OverrideCase{"DecimalComma", "Denoise", "param1=0,8", {},
                     "[CLI] Denoise param1 \"0,8\" is no number and was not applied\n"},
        // Names are checked against the model information, spelled exactly.
        OverrideCase{"KnownModel", "Denoise", "model=Severe Noise", "Severe Noise", ""},
        OverrideCase{"WindowNameOfAModel", "Denoise", "model=Strong", {},
                     "[CLI] Denoise model \"Strong\" is no model of this category (Low Light, Severe Noise) and was "
                     "not applied\n"},
        OverrideCase{"ModelInOtherCase", "Denoise", "model=severe noise", {},
                     "[CLI] Denoise model \"severe noise\" is no model of this category (Low Light, Severe Noise) "
                     "and was not applied\n"},
        OverrideCase{"LinearRawModel", "RAW", "model=Linear RAW", "Linear RAW", ""},
        OverrideCase{"ParameterInOtherCase", "Denoise", "Param1=0.9", {},
                     "[CLI] Denoise Param1 \"0.9\" is no parameter of this category (auto, enabled, model, param1, "
                     "param2) and was not applied\n"},
        OverrideCase{"MisspelledParameter", "Sharpen", "strenght=1", {},
                     "[CLI] Sharpen strenght \"1\" is no parameter of this category (enabled, lensblur, mask, model) "
                     "and was not applied\n"},
        OverrideCase{"OutputSize", "Enhance", "scale=2", "2", ""},
        // An output size is a positive number.
        OverrideCase{"ZeroScale", "Enhance", "scale=0", {},
                     "[CLI] Enhance scale \"0\" is no positive number and was not applied\n"},
        OverrideCase{"NegativeScale", "Enhance", "scale=-2", {},
                     "[CLI] Enhance scale \"-2\" is no positive number and was not applied\n"},
        OverrideCase{"ZeroWidth", "Enhance", "width=0", {},
                     "[CLI] Enhance width \"0\" is no positive number and was not applied\n"},
        OverrideCase{"TextHeight", "Enhance", "height=abc", {},
                     "[CLI] Enhance height \"abc\" is no positive number and was not applied\n"},
        // A size is read in its own mode alone, the scale without a mode.
        OverrideCase{"WidthWithoutItsMode", "Enhance", "width=800", {},
                     "[CLI] Enhance width \"800\" is not read in size mode scale and was not applied\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Models as the engine describes them, each with the parameters it reads (default 0.5).
QVariantMap engineModels()
{
    // Gives the named parameters one identical description, so the models differ in nothing but
    // the names they read.
    const auto model = [](std::initializer_list<const char *> names) {
        QVariantMap parameters;
        for (const char *name : names)
            parameters.insert(QString::fromUtf8(name), QVariantMap{{"default", 0.5}, {"min", 0.01}, {"max", 1.0}});
        return QVariantMap{{"gui", QVariantMap{{"parameters", parameters}}}};
    };
    // The refusals in the tables below rest on the gaps between these models: Sharpen Standard has
    // no param1, Low Resolution no param3, and plain RAW no _strong pair. RAW Strong lists both
    // pairs, yet its plain pair is expected to be refused.
    return {{"RAW", QVariantMap{{"RAW", model({"param1", "param2"})},
                                {"RAW Strong", model({"param1", "param2", "param1_strong", "param2_strong"})}}},
            {"Sharpen", QVariantMap{{"Sharpen Motionblur", model({"param1", "param2"})},
                                    {"Sharpen Standard", model({"lensblur", "motionblur", "noise"})}}},
            {"Enhance", QVariantMap{{"Standard", model({"param1", "param2", "param3"})},
                                    {"Low Resolution", model({"param1", "param2"})}}},
            {"Face Recovery", QVariantMap{{"Face Recovery", model({"param1"})}}}};
}

// Unlike OverrideCase, a row here starts from command-line arguments and may hold several
// overrides, so it also covers the order in which they are applied.
struct CategoryOverridesCase {
    const char *name;
    QStringList arguments; // one category's option and its overrides
    const char *notes;     // on standard error, one face found in the photo
    const char *stored;    // the parameter looked at afterwards
    QVariant value;        // its value then (a default 0.5 or none when left alone)
};

class CategoryOverrides : public ::testing::TestWithParam<CategoryOverridesCase> {};

// Applies the overrides as the runner does, on top of the models Autopilot chose.
TEST_P(CategoryOverrides, AppliedOnTheModelInEffectOrNamed)
{
    const CategoryOverridesCase &c = GetParam();
    CLIOptions options;
    options.parseArgs(c.arguments);
    ASSERT_TRUE(options.argumentsValid);
    // firstKey() picks the category that the rest of the test works on, so a row must give
    // overrides for exactly one.
    ASSERT_EQ(options.paramOverrides.uniqueKeys().size(), 1);
    const QString category = options.paramOverrides.firstKey();

    VControls controls;
    controls.setModelParamInfo(engineModels());
    controls.loadImages({QStringLiteral("a.jpg")});
    // These models are in effect when a row names none, and they decide which parameters are
    // accepted: param1 for Sharpen is refused under Sharpen Standard, but taken once the row adds
    // model=Sharpen Motionblur.
    controls.setModel("RAW", "RAW Strong");
    controls.setModel("Sharpen", "Sharpen Standard");
    controls.setModel("Enhance", "Low Resolution");
    controls.setModel("Face Recovery", "Face Recovery");
    controls.setParam(category, "enabled", true);
    QString notes;
    // overridesOf returns the texts ready for applying: the model comes first, and a size given
    // without a mode brings one. Going through paramOverrides directly, as the Overrides test
    // does, would judge param1 against the old model when the model is given before it. The notes
    // are joined in the order of application.
    for (const QString &text : options.overridesOf(category))
        notes += CLIOptions::applyOverride(controls, category, text);
    // Face numbers are checked against the photo as a separate step, after the overrides. "0,5" is
    // a well-formed list, so it is stored as given, and this call then reports the 5: with one
    // face found, 0 is the sole valid number. For the rows without selected faces it must add
    // nothing.
    notes += CLIOptions::facesNote(controls.currentControls(), 1, QStringLiteral("a.jpg"));

    EXPECT_EQ(notes, QString::fromUtf8(c.notes));
    const QVariantMap params = controls.currentControls().value(category).toMap().value("params").toMap();
    // A name without an entry yields an invalid QVariant, which is what {} in a row stands for.
    EXPECT_EQ(params.value(QString::fromUtf8(c.stored)), c.value);
}

// After a refusal the looked-up parameter may still have a value. param1 of Sharpen keeps its
// default 0.5 although Sharpen Standard does not read it, whereas lensblur and param3 expect no
// entry at all. Having a stored value and being read by the model in effect are separate things.
INSTANTIATE_TEST_SUITE_P(
    OtherModels, CategoryOverrides,
    ::testing::Values(
        CategoryOverridesCase{"OwnParameter", args({"--sharpen", "lensblur=0.4"}), "", "lensblur", "0.4"},
        CategoryOverridesCase{"ParameterOfAnotherModel", args({"--sharpen", "param1=0.4"}),
                              "[CLI] Sharpen param1 \"0.4\" is no parameter of model Sharpen Standard (enabled, "
                              "lensblur, model, motionblur, noise) and was not applied\n",
                              "param1", 0.5},
        // The model is applied first wherever it stands.
        CategoryOverridesCase{"ModelBefore", args({"--sharpen", "model=Sharpen Motionblur", "param1=0.4"}), "",
                              "param1", "0.4"},
        CategoryOverridesCase{"ModelAfter", args({"--sharpen", "param1=0.4", "model=Sharpen Motionblur"}), "",
                              "param1", "0.4"},
        CategoryOverridesCase{"ParameterOfTheModelLeft",
                              args({"--sharpen", "lensblur=0.4", "model=Sharpen Motionblur"}),
                              "[CLI] Sharpen lensblur \"0.4\" is no parameter of model Sharpen Motionblur (enabled, "
                              "model, param1, param2) and was not applied\n",
                              "lensblur", {}},
        CategoryOverridesCase{"FixCompressionOfAModelWithout", args({"--enhance", "param3=0.2"}),
                              "[CLI] Enhance param3 \"0.2\" is no parameter of model Low Resolution (enabled, "
                              "height, mode, model, param1, param2, scale, width) and was not applied\n",
                              "param3", {}},
        CategoryOverridesCase{"FixCompression", args({"--enhance", "model=Standard", "param3=0.2"}), "", "param3",
                              "0.2"},
        // A strong model reads its strong pair in place of the normal one.
        CategoryOverridesCase{"NormalPairOfAStrongModel", args({"--raw", "param1=0.2"}),
                              "[CLI] RAW param1 \"0.2\" is no parameter of model RAW Strong (enabled, model, "
                              "param1_strong, param2_strong) and was not applied\n",
                              "param1", 0.5},
        CategoryOverridesCase{"StrongPair", args({"--raw", "param2_strong=0.2"}), "", "param2_strong", "0.2"},
        CategoryOverridesCase{"StrongPairOfANormalModel", args({"--raw", "model=RAW", "param1_strong=0.2"}),
                              "[CLI] RAW param1_strong \"0.2\" is no parameter of model RAW (enabled, model, "
                              "param1, param2) and was not applied\n",
                              "param1_strong", {}},
        // A model without a description of its own takes the category's parameters.
        CategoryOverridesCase{"UndescribedModel", args({"--raw", "model=Linear RAW", "param1=0.2"}), "", "param1",
                              "0.2"}),
    [](const auto &info) { return std::string(info.param.name); });

// The size mode is settled before the sizes are judged, wherever it stands among the arguments.
// With width=1000 and height=300 the mode becomes height, so the width is refused. In UnknownMode
// the capital in "Width" makes the mode invalid; scale stays in effect, and since a mode was
// given, the width does not bring its own. That one word therefore costs two notes.
INSTANTIATE_TEST_SUITE_P(
    OutputSizeAndFaces, CategoryOverrides,
    ::testing::Values(
        CategoryOverridesCase{"WidthInItsMode", args({"--enhance", "mode=width", "width=1000"}), "", "width", "1000"},
        CategoryOverridesCase{"WidthBringsItsMode", args({"--enhance", "width=1000"}), "", "mode", "width"},
        CategoryOverridesCase{"UnknownMode", args({"--enhance", "mode=Width", "width=1000"}),
                              "[CLI] Enhance mode \"Width\" is no size mode (scale, width, height) and was not "
                              "applied\n[CLI] Enhance width \"1000\" is not read in size mode scale and was not "
                              "applied\n",
                              "width", {}},
        // Without a mode the size given last brings its own.
        CategoryOverridesCase{"WidthAndHeight", args({"--enhance", "width=1000", "height=300"}),
                              "[CLI] Enhance width \"1000\" is not read in size mode height and was not applied\n",
                              "height", "300"},
        CategoryOverridesCase{"WidthInScaleMode", args({"--enhance", "mode=scale", "width=1000"}),
                              "[CLI] Enhance width \"1000\" is not read in size mode scale and was not applied\n",
                              "width", {}},
        CategoryOverridesCase{"ScaleInWidthMode", args({"--enhance", "scale=3", "mode=width"}),
                              "[CLI] Enhance scale \"3\" is not read in size mode width and was not applied\n",
                              "scale", {}},
        CategoryOverridesCase{"FoundFace", args({"--facerecovery", "selectedFaces=0"}), "", "selectedFaces", "0"},
        CategoryOverridesCase{"FaceBeyondThoseFound", args({"--facerecovery", "selectedFaces=0,5"}),
                              "[CLI] Face Recovery selectedFaces 5 names no face found in 'a.jpg' (1 found, numbered "
                              "from 0) and was not applied\n",
                              "selectedFaces", "0,5"},
        CategoryOverridesCase{"FacesAsText", args({"--facerecovery", "selectedFaces=abc"}),
                              "[CLI] Face Recovery selectedFaces \"abc\" is no list of face numbers (whole numbers "
                              "from 0, separated by commas) and was not applied\n",
                              "selectedFaces", {}},
        CategoryOverridesCase{"NegativeFace", args({"--facerecovery", "selectedFaces=-1"}),
                              "[CLI] Face Recovery selectedFaces \"-1\" is no list of face numbers (whole numbers "
                              "from 0, separated by commas) and was not applied\n",
                              "selectedFaces", {}}),
    [](const auto &info) { return std::string(info.param.name); });

struct AutopilotNeedCase {
    const char *name;
    QStringList arguments;
    // True when the overrides leave Autopilot with no choice to make.
    bool nothingToDecide;
};

class AutopilotNeed : public ::testing::TestWithParam<AutopilotNeedCase> {};

// The answer is judged over the categories that have overrides: denoise alone, switched off,
// already gives true. Having no overrides gives false, and so does one category that is not
// switched off.
TEST_P(AutopilotNeed, SkippedOnlyWhenEveryCategoryIsSwitchedOff)
{
    CLIOptions options;
    options.parseArgs(GetParam().arguments);
    ASSERT_TRUE(options.argumentsValid);
    EXPECT_EQ(options.leavesNothingToAutopilot(), GetParam().nothingToDecide);
}

// In OneSwitchedOn, sharpen has an override but no enabled=false, so it counts as on. In
// FirstGivenWins, false is applied and then replaced by true, which leaves denoise on.
// --showSettings gives false even though the one category named is off.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutopilotNeed,
    ::testing::Values(AutopilotNeedCase{"NoOverrides", {}, false},
                      AutopilotNeedCase{"OneSwitchedOff", args({"--denoise", "enabled=false"}), true},
                      AutopilotNeedCase{"TwoSwitchedOff", args({"--denoise", "enabled=0", "--sharpen", "enabled=FALSE"}), true},
                      AutopilotNeedCase{"OffAndNo", args({"--denoise", "enabled=off", "--sharpen", "enabled=No"}), true},
                      // Applied last, a text that is no switch leaves the earlier "false" standing.
                      AutopilotNeedCase{"NoSwitchIsNotApplied", args({"--denoise", "enabled=maybe", "enabled=false"}), true},
                      AutopilotNeedCase{"OneSwitchedOn", args({"--denoise", "enabled=false", "--sharpen", "lensblur=50"}), false},
                      // The value given first is applied last.
                      AutopilotNeedCase{"FirstGivenWins", args({"--denoise", "enabled=true", "enabled=false"}), false},
                      AutopilotNeedCase{"SettingsShown", args({"--denoise", "enabled=false", "--showSettings"}), false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
