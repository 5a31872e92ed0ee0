/*
 * Runs VExifTool on real image files and reads the results back from disk. Most tests share one
 * path: a source, sometimes with an XMP sidecar, is placed in a temporary folder, its metadata is
 * copied into a freshly written output, and the output is read with getMetadata, which bypasses
 * the cache. Two tables drive parameterized tests for the returned success flag and for the DNG
 * profile name. The ICC tests need no instance; they write to the application data folder, and
 * because the path is kept for the life of the process, each must be the first there to ask for
 * its profile.
 */
#include <vexiftool/vexiftool.h>

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <varnel/version.h>

#include <utility>
#include <vector>

namespace {

// VARNEL_TESTDATA_DIR has to be defined by the build as a quoted string, because QStringLiteral
// accepts only a literal.
const QString kTestData = QStringLiteral(VARNEL_TESTDATA_DIR);

QString testFile(const char *relative)
{
    return kTestData + QLatin1Char('/') + QLatin1String(relative);
}

// GoogleTest builds a new fixture object for each test and each table row, so files and pending
// ExifTool values carry over only between copies made inside one test body.
class VExifToolCopy : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with paths in a
    // folder that could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Works on a copy, so the test data stays as it is. QFile::copy does not overwrite, so a
    // target name can be used only once per test. The check is EXPECT because ASSERT needs a
    // function that returns void.
    QString copyOf(const char *relative, const QString &name) const
    {
        const QString target = path(name);
        EXPECT_TRUE(QFile::copy(testFile(relative), target));
        // QFile::copy takes the permissions over from the original; a read-only test file would
        // otherwise give a copy that later steps cannot write to.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }

    // An exported image as a writer leaves it: pixels and no metadata.
    QString exportedJpeg(const QString &name) const
    {
        // 16 by 12 is the size OutputStatesItsOwnPixels passes as the rendering's pixels; change
        // both together.
        QImage image(16, 12, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString target = path(name);
        EXPECT_TRUE(image.save(target, "JPEG"));
        return target;
    }

    // ASSERT leaves only this helper when the file cannot be opened, and the calling test goes on.
    // The QFile closes at the end of the function, so the text is on disk before a copy looks for
    // the sidecar.
    void writeXmp(const QString &name, int rating) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(
                       "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                       "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                       "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                       "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
                       "<xmp:Rating>%1</xmp:Rating>\n"
                       "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>\n")
                       .arg(rating)
                       .toUtf8());
    }

    // Copies with the default rendering: not marked sRGB, no size given, input profile copied. The
    // returned flag is ignored, so failing copies can use this too; copyFinished is still expected
    // exactly once, as copyMetadata emits it on success and failure alike. The map has family-0
    // keys such as "EXIF:Make".
    MetadataMap copyAndRead(const QString &input, const QString &output)
    {
        QSignalSpy spy(&m_exifTool, &VExifTool::copyFinished);
        m_exifTool.copyMetadata(input, output);
        EXPECT_EQ(spy.count(), 1);
        // Without this check a missing signal would index into an empty list instead of just
        // failing the expectation above.
        if (spy.count() == 1) {
            EXPECT_EQ(spy.at(0).at(0).toString(), input);
            EXPECT_EQ(spy.at(0).at(1).toString(), output);
        }
        return m_exifTool.getMetadata(output, false);
    }

    // Members are destroyed in reverse order, so ExifTool is gone before the folder and its files
    // are removed.
    QTemporaryDir m_dir;
    VExifTool m_exifTool;
};

TEST_F(VExifToolCopy, CopiesMetadataResetsOrientationAndStampsSoftware)
{
    const QString source = copyOf("camera-jpeg/Nikon_D70.jpg", "source.jpg");
    const QString output = exportedJpeg("export.jpg");
    const MetadataMap map = copyAndRead(source, output);

    EXPECT_EQ(map.value("EXIF:Make").toString(), "NIKON CORPORATION");
    EXPECT_EQ(map.value("EXIF:Model").toString(), "NIKON D70");
    // readFile turns PrintConv off, so the text "Horizontal (normal)" that copyMetadata sets comes
    // back as the number 1.
    EXPECT_EQ(map.value("EXIF:Orientation").toDouble(), 1.0);
    EXPECT_EQ(map.value("EXIF:Software").toString(), "Varnel Lumvex " VARNEL_VERSION);
    // The profile arrives only because copyMetadata lists ICC_Profile by name; readFile likewise
    // has to request the whole block to return it.
    EXPECT_EQ(map.value("ICC_Profile:ICC_Profile").toByteArray(),
              m_exifTool.getMetadata(source, false).value("ICC_Profile:ICC_Profile").toByteArray());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        EXPECT_FALSE(it.key().startsWith("MakerNotes:")) << it.key().toStdString();
    // No backup copy is left beside the output.
    EXPECT_FALSE(QFileInfo::exists(output + "_original"));
}

// The output is a new rendering: the source's thumbnail stays behind, and sRGB pixels say so.
TEST_F(VExifToolCopy, ThumbnailIsLeftOutAndSrgbPixelsAreMarked)
{
    const QString source = copyOf("exiftool/NikonD70.jpg", "uncalibrated.jpg");
    const MetadataMap original = m_exifTool.getMetadata(source, false);
    // The source must have a thumbnail and a colour space other than 1, or the checks below would
    // pass without copyMetadata doing anything.
    ASSERT_TRUE(original.contains("EXIF:ThumbnailImage"));
    ASSERT_EQ(original.value("EXIF:ColorSpace").toInt(), 65535);

    const MetadataMap asIs = copyAndRead(source, exportedJpeg("as-is.jpg"));
    EXPECT_FALSE(asIs.contains("EXIF:ThumbnailImage"));
    // With the default rendering nothing is known about the output's pixels, so the source's value
    // 65535 (uncalibrated) is passed on unchanged.
    EXPECT_EQ(asIs.value("EXIF:ColorSpace").toInt(), 65535);
    EXPECT_EQ(asIs.value("EXIF:Model"), original.value("EXIF:Model"));

    const QString srgb = exportedJpeg("srgb.jpg");
    // Only srgb and pixels are given; inputProfile keeps its default of true. The empty size means
    // that no EXIF image size is set.
    ASSERT_TRUE(m_exifTool.copyMetadata(source, srgb, OutputRendering{true, {}}));
    const MetadataMap marked = m_exifTool.getMetadata(srgb, false);
    EXPECT_FALSE(marked.contains("EXIF:ThumbnailImage"));
    EXPECT_EQ(marked.value("EXIF:ColorSpace").toInt(), 1);
}

// The output's own pixels are described by its encoder and by the size given; nothing of the
// input's description remains, not even moved into XMP.
TEST_F(VExifToolCopy, OutputStatesItsOwnPixels)
{
    // Tag names without a group, matching the exclusions in copyMetadata; a tag added there
    // belongs here too.
    const QStringList inputPixelTags{"ImageWidth", "ImageHeight", "BitsPerSample", "Compression",
                                     "PhotometricInterpretation", "SamplesPerPixel",
                                     "PlanarConfiguration", "YCbCrSubSampling"};
    for (const char *relative : {"camera-jpeg/Canon_40D.jpg", "raw/RAW_KODAK_DC50.KDC"}) {
        SCOPED_TRACE(relative);
        const QString source = copyOf(relative, QFileInfo(QLatin1String(relative)).fileName());
        // Both rounds use this name. QImage::save replaces the file, so the second source meets an
        // output without the first one's metadata.
        const QString output = exportedJpeg("enlarged.jpg");
        ASSERT_TRUE(m_exifTool.copyMetadata(source, output, OutputRendering{false, QSize(16, 12)}));
        const MetadataMap map = m_exifTool.getMetadata(output, false);
        EXPECT_EQ(map.value("EXIF:Make").toString(),
                  m_exifTool.getMetadata(source, false).value("EXIF:Make").toString());
        for (const QString &tag : inputPixelTags)
            EXPECT_FALSE(map.contains("XMP:" + tag)) << tag.toStdString();
        EXPECT_EQ(map.value("EXIF:ExifImageWidth").toInt(), 16);
        EXPECT_EQ(map.value("EXIF:ExifImageHeight").toInt(), 12);
    }
}

TEST_F(VExifToolCopy, RotatedSourceComesOutUpright)
{
    const QString source = copyOf("camera-jpeg/orientation/landscape_6.jpg", "rotated.jpg");
    // Makes sure the source really is rotated; otherwise the 1 below could simply have been
    // copied.
    ASSERT_EQ(m_exifTool.getMetadata(source, false).value("EXIF:Orientation").toDouble(), 6.0);
    const MetadataMap map = copyAndRead(source, exportedJpeg("upright.jpg"));
    EXPECT_EQ(map.value("EXIF:Orientation").toDouble(), 1.0);
}

// A PNG states its resolution in pixels per metre; every output states the same in dots per inch.
TEST_F(VExifToolCopy, PngResolutionIsStatedInEveryOutput)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // pngDotsPerInch computes 11811 * 0.0254 = 299.9994 and rounds it to hundredths, which gives
    // exactly 300. That is why the checks below can compare with 300.0 and need no tolerance.
    image.setDotsPerMeterX(11811); // 300 dpi
    image.setDotsPerMeterY(11811);
    const QString source = path("dpi300.png");
    ASSERT_TRUE(image.save(source, "PNG"));
    // The PNG resolution is used only when the input has no EXIF:XResolution; with one present
    // this test would take the ordinary copy path instead.
    ASSERT_FALSE(m_exifTool.getMetadata(source, false).contains("EXIF:XResolution"));

    for (const char *format : {"png", "jpg", "tif"}) {
        SCOPED_TRACE(format);
        QImage exported(16, 12, QImage::Format_RGB32);
        exported.fill(Qt::darkCyan);
        const QString output = path(QStringLiteral("out.%1").arg(QLatin1String(format)));
        ASSERT_TRUE(exported.save(output));
        const MetadataMap map = copyAndRead(source, output);
        EXPECT_EQ(map.value("EXIF:XResolution").toDouble(), 300.0);
        EXPECT_EQ(map.value("EXIF:YResolution").toDouble(), 300.0);
        EXPECT_EQ(map.value("EXIF:ResolutionUnit").toInt(), 2); // inches
        // No other part of the file contradicts it (a JPEG's JFIF header).
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Matching the end of the key covers whichever group states a resolution, not just
            // EXIF.
            if (it.key().endsWith(":XResolution") || it.key().endsWith(":YResolution"))
                EXPECT_EQ(it.value().toDouble(), 300.0) << it.key().toStdString();
        }
    }
}

TEST_F(VExifToolCopy, SidecarOfCompleteBaseNameIsCopiedAfterTheSource)
{
    // The complete base name of "b.c.jpg" is "b.c", while the part before the first dot is "b".
    // The ratings tell which sidecar was taken: 4 for the right one, 1 if the name were cut too
    // early.
    const QString source = copyOf("camera-jpeg/Nikon_D70.jpg", "b.c.jpg");
    writeXmp("b.c.xmp", 4);
    writeXmp("b.xmp", 1);
    const MetadataMap map = copyAndRead(source, exportedJpeg("out.jpg"));
    EXPECT_EQ(map.value("XMP:Rating").toDouble(), 4.0);
    EXPECT_EQ(map.value("EXIF:Make").toString(), "NIKON CORPORATION");
}

// A sidecar's suffix is found in any case, as on a case-insensitive file system: ".xmp" first, then
// ".XMP", then the other spellings in a fixed order; a folder or a link to one is no sidecar.
TEST_F(VExifToolCopy, SidecarSuffixIsFoundInAnyCase)
{
    struct SidecarCase
    {
        const char *base;
        std::vector<std::pair<const char *, int>> sidecars; // suffix and rating
        std::vector<const char *> folders;                  // suffixes that name a folder
        std::vector<const char *> linksToFolders;           // suffixes that name a link to one
        int expectedRating;                                 // 0: no sidecar copied
    };
    // sidecarOf tries the spellings in its own order, whatever order the files were written in. In
    // "mixed_in_fixed_order" it tries .xmp and .XMP in vain, then finds .Xmp with rating 3 before
    // it gets to .xMP, the last one. In rows with two sidecars the expected rating is written
    // last, so they also hold where both names mean the same file.
    const SidecarCase cases[] = {
        {"upper", {{".XMP", 3}}, {}, {}, 3},
        {"lower_first", {{".XMP", 2}, {".xmp", 5}}, {}, {}, 5},
        {"mixed", {{".Xmp", 4}}, {}, {}, 4},
        {"upper_before_mixed", {{".xMP", 1}, {".XMP", 2}}, {}, {}, 2},
        {"mixed_in_fixed_order", {{".xMP", 1}, {".Xmp", 3}}, {}, {}, 3},
        {"folder_passed_over", {{".xmP", 4}}, {".xmp"}, {}, 4},
        {"link_to_folder_passed_over", {{".XmP", 2}}, {}, {".XMP"}, 2},
        {"only_a_folder", {}, {".Xmp"}, {".xMp"}, 0},
    };
    for (const SidecarCase &c : cases) {
        SCOPED_TRACE(c.base);
        // The rows share one folder and one ExifTool, so each needs its own base name; otherwise
        // it would find the sidecars of an earlier row.
        const QString base = QLatin1String(c.base);
        const QString source = copyOf("camera-jpeg/Nikon_D70.jpg", base + ".jpg");
        for (const auto &[suffix, rating] : c.sidecars)
            writeXmp(base + suffix, rating);
        // Creating "inside" also creates the parent, which is the folder that bears the sidecar's
        // name.
        for (const char *suffix : c.folders)
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(base + suffix + "/inside"));
        // The link leads to the temporary folder itself. QFileInfo::isFile follows links, so
        // sidecarOf sees a folder and tries the next spelling.
        for (const char *suffix : c.linksToFolders)
            ASSERT_TRUE(QFile::link(m_dir.path(), path(base + suffix)));
        const MetadataMap map = copyAndRead(source, exportedJpeg(base + "-out.jpg"));
        EXPECT_EQ(map.value("EXIF:Make").toString(), "NIKON CORPORATION");
        if (c.expectedRating == 0)
            EXPECT_FALSE(map.contains("XMP:Rating"));
        else
            EXPECT_EQ(map.value("XMP:Rating").toDouble(), double(c.expectedRating));
    }
}

// A sidecar's image size is the input's: it never reaches the output, whose own size is set only
// where the input states one.
TEST_F(VExifToolCopy, SidecarImageSizeIsNotCarriedOver)
{
    const QString source = copyOf("photos/coffee.png", "c.png");
    QFile sidecar(path("c.xmp"));
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
    // ExifTool calls these two dimensions ExifImageWidth and ExifImageHeight. copyMetadata adds
    // the exclusions for them only after the source has been read, so they affect the sidecar
    // alone.
    sidecar.write("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                  "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                  "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                  "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
                  " xmlns:exif='http://ns.adobe.com/exif/1.0/'>\n"
                  "<xmp:Rating>3</xmp:Rating>\n"
                  "<exif:PixelXDimension>756</exif:PixelXDimension>\n"
                  "<exif:PixelYDimension>504</exif:PixelYDimension>\n"
                  "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>\n");
    // Closing writes out the buffered text, which the copy below has to find on disk.
    sidecar.close();
    const MetadataMap map = copyAndRead(source, exportedJpeg("enlarged.jpg"));
    // Proves that the sidecar was read, so the missing sizes below are due to the exclusions and
    // not to a sidecar that was passed over.
    EXPECT_EQ(map.value("XMP:Rating").toDouble(), 3.0);
    for (const char *tag : {"EXIF:ExifImageWidth", "EXIF:ExifImageHeight", "XMP:ExifImageWidth", "XMP:ExifImageHeight"})
        EXPECT_FALSE(map.contains(tag)) << tag << " " << map.value(tag).toString().toStdString();
}

// An empty sidecar holds nothing to lose: the copy of the source's own metadata succeeds.
TEST_F(VExifToolCopy, EmptySidecarIsNoFailure)
{
    const QString source = copyOf("camera-jpeg/Nikon_D70.jpg", "photo.jpg");
    QFile empty(path("photo.xmp"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QString output = exportedJpeg("out.jpg");
    // ExifTool reports the sidecar as an error, "File is empty", which logCopyResult counts as
    // nothing lost. The result is combined with that of the source, so both have to succeed.
    EXPECT_TRUE(m_exifTool.copyMetadata(source, output));
    EXPECT_EQ(m_exifTool.getMetadata(output, false).value("EXIF:Make").toString(), "NIKON CORPORATION");
}

TEST_F(VExifToolCopy, XmpSourceLooksForNoSidecar)
{
    // Needs a file system that tells upper from lower case; elsewhere the second call would
    // overwrite the source with rating 5.
    writeXmp("photo.XMP", 2);
    writeXmp("photo.xmp", 5); // would be the sidecar of photo.XMP if one were looked for
    const MetadataMap map = copyAndRead(path("photo.XMP"), exportedJpeg("out.jpg"));
    EXPECT_EQ(map.value("XMP:Rating").toDouble(), 2.0);
}

// ExifTool keeps the values set for writing until they are reset. copyMetadata starts by restoring
// the empty state saved in the constructor; without that, the GPS tags of the first source would
// be written into the second output.
TEST_F(VExifToolCopy, SecondCopyStartsFromNoPendingValues)
{
    const QString withGps = copyOf("camera-jpeg/Kodak_CX7530.jpg", "gps.jpg");
    const QString withoutGps = copyOf("camera-jpeg/Canon_40D.jpg", "nogps.jpg");
    ASSERT_TRUE(m_exifTool.getMetadata(withGps, false).contains("EXIF:GPSLatitudeRef"));
    // The first copy must really carry the GPS tag, or its absence from the second would show
    // nothing.
    ASSERT_TRUE(copyAndRead(withGps, exportedJpeg("first.jpg")).contains("EXIF:GPSLatitudeRef"));
    const MetadataMap second = copyAndRead(withoutGps, exportedJpeg("second.jpg"));
    EXPECT_FALSE(second.contains("EXIF:GPSLatitudeRef"));
    EXPECT_EQ(second.value("EXIF:Make").toString(), "Canon");
}

// copyMetadata does not stop at a source it cannot read: it still sets orientation and software
// and writes the output, and only its return value tells of the failure.
TEST_F(VExifToolCopy, UnreadableSourceStillStampsTheOutput)
{
    const QString output = exportedJpeg("out.jpg");
    const MetadataMap map = copyAndRead(path("missing.jpg"), output);
    EXPECT_EQ(map.value("EXIF:Software").toString(), "Varnel Lumvex " VARNEL_VERSION);
    EXPECT_EQ(map.value("EXIF:Orientation").toDouble(), 1.0);
}

// --- Whether the copy reached the output: a lost copy must be told apart from a done one. ---

struct OutcomeCase {
    // Becomes part of the test's name, so it must be unique in the table and contain only letters,
    // digits and underscores.
    const char *name;
    // Null means that no source file is created at all.
    const char *source;   // copied from the camera files; "" for a text file named sourceName
    const char *sourceName;
    const char *outputName; // a JPEG written by the test, or a text file when it is not ".jpg"
    bool copied;
};

// The flag can turn false in two places: when logCopyResult meets an error that means lost
// metadata, and when WriteInfo returns 0. The rows with a missing or refused source take the first
// way. The last two rows read the same good source as the first row, so their failure comes from
// writing.
const OutcomeCase kOutcomes[] = {
    {"camera_jpeg", "camera-jpeg/Nikon_D70.jpg", "in.jpg", "out.jpg", true},
    // Nothing ExifTool could copy: no metadata is lost.
    {"unknown_source_type", "", "in.tga", "out.jpg", true},
    {"missing_source", nullptr, "missing.jpg", "out.jpg", false},
    {"source_name_refused", "camera-jpeg/Nikon_D70.jpg", "in\n$x.jpg", "out.jpg", false},
    {"output_name_refused", "camera-jpeg/Nikon_D70.jpg", "in.jpg", "out\n$x.jpg", false},
    {"output_not_writable_format", "camera-jpeg/Nikon_D70.jpg", "in.jpg", "out.txt", false},
};

// A class of its own, so that the rows run only for the TEST_P below and not for the plain fixture
// tests.
class VExifToolCopyOutcome : public VExifToolCopy, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(VExifToolCopyOutcome, ReportsWhetherTheMetadataReachedTheOutput)
{
    const OutcomeCase &c = GetParam();
    QString source = path(QString::fromUtf8(c.sourceName));
    // Tells three cases apart: a path is copied from the test data, an empty string gives a text
    // file under sourceName, and null leaves the path without a file. The null check has to come
    // before the pointer is read.
    if (c.source && *c.source) {
        source = copyOf(c.source, QString::fromUtf8(c.sourceName));
    } else if (c.source) {
        QFile text(source);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("no image here");
    }
    const QString outputName = QString::fromUtf8(c.outputName);
    QString output = path(outputName);
    if (outputName.endsWith(".jpg")) {
        output = exportedJpeg(outputName);
    } else {
        QFile text(output);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("plain text");
    }
    QSignalSpy finished(&m_exifTool, &VExifTool::copyFinished);
    EXPECT_EQ(m_exifTool.copyMetadata(source, output), c.copied);
    // The signal says only that the copy has ended; whether it succeeded is known from the return
    // value alone.
    EXPECT_EQ(finished.count(), 1);
}

// Uses the row's name in place of its index, so a failing case can be recognised and filtered by
// name.
INSTANTIATE_TEST_SUITE_P(Cases, VExifToolCopyOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const auto &info) { return std::string(info.param.name); });

struct ProfileNameCase {
    const char *name;
    const char *outputName;
    const char *sourceProfile; // written into the source first; null for none
    const char *expected;      // null: no profile name in the output
};

// Only the suffix of outputName decides whether the default is set, and it is compared without
// regard to case. All outputs start as copies of the same DNG, so the "out.tif" row also shows
// that this file has no profile name of its own.
const ProfileNameCase kProfileNames[] = {
    {"dng_gets_default", "out.dng", nullptr, "Adobe Standard"},
    {"upper_case_DNG_gets_default", "out.DNG", nullptr, "Adobe Standard"},
    {"tiff_gets_none", "out.tif", nullptr, nullptr},
    // ExifTool does not copy a protected tag such as the profile name with "all": nothing is
    // pending and the default goes in.
    {"source_profile_not_copied", "out.dng", "Camera Faithful", "Adobe Standard"},
};

class VExifToolProfileName : public VExifToolCopy,
                             public ::testing::WithParamInterface<ProfileNameCase> {};

TEST_P(VExifToolProfileName, DngOutputsGetAProfileName)
{
    const ProfileNameCase &c = GetParam();
    const QString source = copyOf("exiftool/DNG.dng", "source.dng");
    if (c.sourceProfile) {
        // Runs the exiftool command, which must be on the PATH, because VExifTool has no call to
        // set a single tag. execute waits for the end and returns the exit code, or a negative
        // value if the program could not start or crashed. "-overwrite_original" avoids a backup
        // file in the folder.
        const int status = QProcess::execute(
            "exiftool", {"-q", "-overwrite_original",
                         QStringLiteral("-EXIF:ProfileName=%1").arg(c.sourceProfile), source});
        ASSERT_EQ(status, 0);
    }
    const QString output = copyOf("exiftool/DNG.dng", c.outputName);
    const MetadataMap map = copyAndRead(source, output);
    // Null has to be handled apart: it means the key must be absent, not that its value is empty.
    if (c.expected)
        EXPECT_EQ(map.value("EXIF:ProfileName").toString(), c.expected);
    else
        EXPECT_FALSE(map.contains("EXIF:ProfileName"));
    EXPECT_EQ(map.value("EXIF:Software").toString(), "Varnel Lumvex " VARNEL_VERSION);
}

INSTANTIATE_TEST_SUITE_P(Cases, VExifToolProfileName, ::testing::ValuesIn(kProfileNames),
                         [](const auto &info) { return std::string(info.param.name); });

// A DNG output holds demosaiced pixels: the input's colour filter pattern would contradict them.
TEST_F(VExifToolCopy, DngOutputLeavesTheMosaicPatternOut)
{
    const QString source = copyOf("exiftool/DNG.dng", "mosaic.dng");
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString output = path("linear.dng");
    // Writes plain TIFF data under a .dng name: the suffix makes copyMetadata treat it as a DNG
    // output, and the file has no colour filter tags of its own, so any found below would come
    // from the source.
    ASSERT_TRUE(image.save(output, "TIFF"));
    const MetadataMap map = copyAndRead(source, output);
    EXPECT_EQ(map.value("EXIF:Make").toString(), "Canon");
    for (const char *tag : {"CFAPattern", "CFARepeatPatternDim", "CFAPattern2"})
        EXPECT_FALSE(map.contains(QStringLiteral("EXIF:") + QLatin1String(tag))) << tag;
}

// Characters such as "%", "$", "#" and a leading "-" must reach ExifTool as part of the name. The
// sidecar is found because sidecarOf joins the base name and suffix by plain concatenation, which
// leaves "%d" alone.
TEST_F(VExifToolCopy, OddNamesOnBothSides)
{
    const QString source = copyOf("camera-jpeg/Nikon_D70.jpg", "-src %d%f%e $x.jpg");
    writeXmp("-src %d%f%e $x.xmp", 3);
    const QString output = exportedJpeg("#out 100%.jpg");
    const MetadataMap map = copyAndRead(source, output);
    EXPECT_EQ(map.value("EXIF:Make").toString(), "NIKON CORPORATION");
    EXPECT_EQ(map.value("XMP:Rating").toDouble(), 3.0);
}

TEST_F(VExifToolCopy, SavesFamilyZeroMapAsIndentedJson)
{
    QSignalSpy spy(&m_exifTool, &VExifTool::saveFinished);
    const QString output = path("meta.json");
    m_exifTool.saveMetadataToFile(testFile("exiftool/DNG.dng"), output);
    // ASSERT, because the next line reads the first recorded signal.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), output);

    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Qt indents by four spaces per level, so this text matches only an indented document with the
    // tag directly at the top level.
    EXPECT_TRUE(text.contains("\n    \"EXIF:Make\": \"Canon\""));
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(object.value("EXIF:UniqueCameraModel").toString(), "Canon EOS 350D");
    // A family-1 key would appear only if the file were read with dng set; saveMetadataToFile
    // passes false even for a DNG.
    EXPECT_FALSE(object.contains("IFD0:UniqueCameraModel"));

    // Unreadable source: an empty object; unopenable output: nothing written, still answered.
    m_exifTool.saveMetadataToFile(path("missing.jpg"), output);
    ASSERT_TRUE(file.seek(0));
    // The file was rewritten through another QFile; reopening drops what this one had buffered and
    // reads the new content from the start.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QJsonDocument::fromJson(file.readAll()).object().isEmpty());
    m_exifTool.saveMetadataToFile(testFile("exiftool/DNG.dng"), path("no/such/folder/meta.json"));
    // One signal for each of the three calls, including the one whose output could not be opened.
    EXPECT_EQ(spy.count(), 3);
}

TEST(VExifToolIcc, ProPhotoFileIsWrittenOnceAndHoldsQtsProfile)
{
    const QString first = VExifTool::proPhotoFile();
    EXPECT_EQ(first, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                         + "/ProPhoto.icc");
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // Compares the bytes with the profile Qt itself makes, so any change in what VColorSpace
    // supplies shows up here.
    EXPECT_EQ(bytes, QColorSpace(QColorSpace::ProPhotoRgb).iccProfile());
    EXPECT_EQ(QColorSpace::fromIccProfile(bytes), QColorSpace(QColorSpace::ProPhotoRgb));

    // Later calls neither write again nor move.
    ASSERT_TRUE(QFile::remove(first));
    // iccFile returns the path it kept without looking at the disk, so a file deleted while the
    // process runs is not written again.
    EXPECT_EQ(VExifTool::proPhotoFile(), first);
    EXPECT_FALSE(QFileInfo::exists(first));
}

TEST(VExifToolIcc, AdobeFileNotWrittenIsTriedAgain)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString blocker = folder + "/Adobe.icc";
    ASSERT_TRUE(QDir().mkpath(blocker)); // a folder where the file should go
    // Opening a folder for writing fails. iccFile still returns the intended path but does not
    // keep it, and that is what makes the next call try again.
    EXPECT_EQ(VExifTool::adobeFile(), blocker);
    ASSERT_TRUE(QDir(blocker).removeRecursively());

    // With the folder out of the way this call writes the file; had the path been kept after the
    // failure, there would be nothing to open below.
    const QString path = VExifTool::adobeFile();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QColorSpace::fromIccProfile(file.readAll()), QColorSpace(QColorSpace::AdobeRgb));
}

} // namespace
