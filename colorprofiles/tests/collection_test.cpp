// The profile collection shipped in the library, found through the metadata library's name
// lookup, and the profile writer program that makes it.
#include <sensortone/cameraprofilereader.h>

#include <metadata/vexiftoolmetadata.h>

#include <casenames.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(ProfileCollection, EveryProfileReadsWithAColourMatrix)
{
    const QStringList names = QDir(QStringLiteral(":/profiles")).entryList();
    // A missing or empty resource folder would let the loop below pass without checking anything,
    // hence the lower bound.
    ASSERT_GT(names.size(), 500);
    for (const QString &name : names) {
        ASSERT_TRUE(name.endsWith(".gz")) << name.toStdString();
        // Uses the reader directly, so each file is parsed here without going through the cache of
        // CameraProfile.
        const CameraProfileData data = CameraProfileReader().load(QStringLiteral(":/profiles/") + name);
        ASSERT_TRUE(data.isValid()) << name.toStdString();
        EXPECT_EQ(data.colorMatrix1.size(), 9) << name.toStdString();
        EXPECT_EQ(data.calibrationIlluminant1, 21u) << name.toStdString();
    }
}

// Make and model go into the EXIF tags as they are; profile is the collection's file name without
// ".gz".
struct CameraCase
{
    const char *name;
    const char *make;
    const char *model;
    const char *profile;
};

// Make and model as the cameras write them.
const CameraCase kCameras[] = {
    {"canon", "Canon", "Canon EOS 5D Mark II", "Canon EOS 5D Mark II"},
    {"canon_regional_name", "Canon", "Canon EOS Kiss X7", "Canon EOS 100D"},
    {"canon_compact", "Canon", "Canon PowerShot G9", "Canon PowerShot G9"},
    {"nikon", "NIKON CORPORATION", "NIKON D810", "Nikon D810"},
    {"sony", "SONY", "ILCE-7M3", "Sony ILCE-7M3"},
    {"fujifilm", "FUJIFILM", "X-T3", "Fujifilm X-T3"},
    {"olympus", "OLYMPUS IMAGING CORP.", "E-M5MarkII", "Olympus E-M5 Mark II"},
    {"panasonic", "Panasonic", "DC-GH5", "Panasonic DC-GH5"},
    {"pentax", "RICOH IMAGING COMPANY, LTD.", "PENTAX K-1", "Pentax K-1"},
    {"leica", "LEICA CAMERA AG", "LEICA M (Typ 262)", "Leica M (Typ 262)"},
    {"sony_roman_numbered", "SONY", "DSC-RX100M3", "Sony DSC-RX100 III"},
    {"sony_roman_numbered_bridge", "SONY", "DSC-RX10M4", "Sony DSC-RX10 IV"},
    {"sony_roman_numbered_variant", "SONY", "DSC-RX100M5A", "Sony DSC-RX100 VA"},
    {"sony_roman_numbered_full_frame", "SONY", "DSC-RX1RM2", "Sony DSC-RX1R II"},
    {"panasonic_translated_to_alias", "Panasonic", "DC-G90", "Panasonic DC-G90"},
    {"panasonic_alias", "Panasonic", "DC-G95", "Panasonic DC-G90"},
    {"panasonic_translated_to_second_alias", "Panasonic", "DMC-GX80", "Panasonic DMC-GX80"},
    {"panasonic_other_series_alias", "Panasonic", "DMC-GX7MK2", "Panasonic DMC-GX80"},
    {"panasonic_bridge", "Panasonic", "DMC-FZ2000", "Panasonic DMC-FZ2000"},
    {"panasonic_translated_to_other_series", "Panasonic", "DC-GX800", "Panasonic DC-GX800"},
    {"fujifilm_translated", "FUJIFILM", "X10", "Fujifilm X10"},
};

class CameraProfileName : public ::testing::TestWithParam<CameraCase> {};

// A file that cannot be opened gives an empty array. Callers have to rule that out before
// comparing, since two missing files would compare equal.
QByteArray collectionFile(const QString &profileName)
{
    QFile file(QStringLiteral(":/profiles/%1.gz").arg(profileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The name found may be one of the profile's aliases: it must lead to the camera's profile.
TEST_P(CameraProfileName, FindsTheCollectionsProfile)
{
    const CameraCase &c = GetParam();
    const VExifToolMetadata metadata({{"EXIF:Make", c.make}, {"EXIF:Model", c.model}});
    const QByteArray expected = collectionFile(QString::fromLatin1(c.profile));
    // Guards the comparison at the end: without it, a wrong profile name in the table and a wrong
    // lookup result would both read as empty and match.
    ASSERT_FALSE(expected.isEmpty()) << c.profile;
    const QString found = metadata.uniqueCameraModel();
    ASSERT_FALSE(found.isEmpty());
    // Contents are compared instead of names, because an alias is another resource name for the
    // same file. For model DC-G95, either the alias or "Panasonic DC-G90" is a correct answer.
    EXPECT_EQ(collectionFile(found), expected) << found.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraProfileName, ::testing::ValuesIn(kCameras),
                         [](const auto &info) { return std::string(info.param.name); });

// The macro must expand to a string literal, as it is joined to the rest of the path by literal
// concatenation. The program has to be built before these tests run.
QString profileWriter()
{
    return QStringLiteral(VARNEL_BINARY_DIR "/bin/profilewriter");
}

// Returns -1 when the program crashed, so that a crash is not mistaken for the exit code 1 of a
// refused description.
int runProfileWriter(const QStringList &arguments)
{
    QProcess process;
    process.start(profileWriter(), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Every call with the same folder overwrites the same file. The text is flushed when the QFile is
// destroyed on return, so the file is complete before the program starts reading it.
QString writeJson(const QTemporaryDir &folder, const QJsonObject &object)
{
    QFile file(folder.filePath("descriptions.json"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(object).toJson());
    return file.fileName();
}

TEST(ProfileWriterProgram, WritesProfilesAndTheirResourceList)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The ampersand in the name tests two things: it stays as it is in the file name but must be
    // escaped in the XML resource list. The look table gives divisions and no entries.
    const QJsonObject profile{
        {"name", "Maker Model & Co"},
        {"aliases", QJsonArray{"Maker Other Model"}},
        {"ColorMatrix1", "1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0"},
        {"CalibrationIlluminant1", 17},
        {"BaselineExposure", QJsonObject{{"100", 0.25}}},
        {"LookTable", QJsonObject{{"divisions", QJsonArray{4, 2, 3}}}},
    };
    const QString descriptions = writeJson(folder, {{"profiles", QJsonArray{profile}}});
    ASSERT_EQ(runProfileWriter({descriptions, folder.filePath("out"), "--qrc", folder.filePath("list.qrc")}), 0);

    const CameraProfileData data = CameraProfileReader().load(folder.filePath("out/Maker Model & Co.gz"));
    EXPECT_TRUE(data.isValid());
    EXPECT_EQ(data.colorMatrix1.size(), 9);
    EXPECT_EQ(data.calibrationIlluminant1, 17u);
    EXPECT_EQ(data.baselineExposures.value("100"), 0.25);
    // The 4 * 2 * 3 divisions give 24 entries although the description lists none, so the writer
    // fills them in.
    EXPECT_EQ(data.lookTable.count(), 24u);

    QFile list(folder.filePath("list.qrc"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray resources = list.readAll();
    // Paths are relative to the folder of the list. The name and its alias each get an entry, and
    // both entries point to the one file written.
    EXPECT_TRUE(resources.contains(R"(<file alias="Maker Model &amp; Co.gz">out/Maker Model &amp; Co.gz</file>)"));
    EXPECT_TRUE(resources.contains(R"(<file alias="Maker Other Model.gz">out/Maker Model &amp; Co.gz</file>)"));
    EXPECT_FALSE(QFile::exists(folder.filePath("out/Maker Other Model.gz")));
}

TEST(ProfileWriterProgram, RefusesBadDescriptions)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QJsonObject named{{"name", "Same"}};
    // In order: a slash in the name, no name at all, the same name twice, an alias equal to
    // another profile's name, a slash in an alias, and a look table without divisions. Names and
    // aliases share one set, as both become resource names.
    const QJsonObject cases[] = {
        {{"profiles", QJsonArray{QJsonObject{{"name", "a/b"}}}}},
        {{"profiles", QJsonArray{QJsonObject{{"ColorMatrix1", "1. 1. 1. 1. 1. 1. 1. 1. 1."}}}}},
        {{"profiles", QJsonArray{named, named}}},
        {{"profiles", QJsonArray{named, QJsonObject{{"name", "Other"}, {"aliases", QJsonArray{"Same"}}}}}},
        {{"profiles", QJsonArray{QJsonObject{{"name", "x"}, {"aliases", QJsonArray{"a/b"}}}}}},
        {{"profiles", QJsonArray{QJsonObject{{"name", "x"}, {"LookTable", QJsonObject{}}}}}},
    };
    // Exactly 1 is expected, which tells an orderly refusal from success (0) and from a crash
    // (-1).
    for (const QJsonObject &c : cases)
        EXPECT_EQ(runProfileWriter({writeJson(folder, c), folder.filePath("out")}), 1)
            << QJsonDocument(c).toJson().toStdString();
}

} // namespace
