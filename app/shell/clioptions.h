#pragma once

#include <QList>
#include <QMultiMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>

class VControls;

// Options of the batch command line, filled once by parseArgs and read-only afterwards. The batch
// runner holds one; the parser needs no application object, so it can be used and tested alone.
// The options themselves are parsed with Qt Core alone (the start checks them before it loads the
// batch road); the files named, their outputs and overrides need the image formats and the
// settings model.
struct CLIOptions
{
    enum OutputFileFormat { Preserve = 0, JPEG = 1, PNG = 2, TIFF = 3, DNG = 4 };
    enum TiffCompression { none = 0, zip = 1, lzw = 2 };

    // Where and how one input is saved: the output's extension and the writer's format.
    struct Output
    {
        QString extension;
        OutputFileFormat writerFormat = Preserve;
    };

    CLIOptions();

    // Whether parseArgs would get past the options and the paths named, without a word on standard
    // error; folders named by -o are made as parseArgs makes them.
    static bool acceptsArguments(const QList<QString> &args);
    // Sets the option fields and returns the image files to process, folders expanded. A rejected
    // option clears argumentsValid; a missing path leaves it set. Both give an empty list.
    QList<QString> parseArgs(QList<QString> args);
    // Parses one option starting with "-"; takes its values from the front of rest.
    bool parseArg(const QString &arg, QList<QString> &rest);

    // The output extension and writer format of an input file.
    Output outputFor(const QString &inputPath) const;
    // The writer options of a format, settled when the command line was parsed.
    QVariantMap getOiioOptions(OutputFileFormat format) const;
    static QString outputFormatToString(OutputFileFormat format);
    QString getTiffCompressionValue() const;
    static void showHelp();

    // Splits an override "name=value"; false when either side is empty.
    static bool splitOverride(const QString &param, QString *name, QString *value);
    // Applies one override of a category to the current image of a settings model, checked against
    // the model information it holds: an unknown model or name, a switch or number that cannot be
    // read is not applied, a number outside its parameter's range is brought to the nearest end.
    // Returns a line for standard error when the override was not applied as given, else nothing.
    static QString applyOverride(VControls &controls, const QString &category, const QString &param);
    // The overrides of a category in the order they are applied: the model and the size mode
    // first, each part newest first. A scale, width or height given without a mode brings its own
    // mode (that of the one given last).
    QList<QString> overridesOf(const QString &category) const;
    // A line for standard error when the output size that controls ask of a photo (of `imageSize`,
    // read from `path`) lies outside what the engine makes (0.5 to 6 times, no side over 32000
    // pixels), naming what it makes instead; else nothing.
    static QString sizeNote(const QVariantMap &controls, const QSize &imageSize, const QString &path);
    // A line for standard error when the faces that controls ask to recover, as typed, name one
    // beyond the `facesFound` in the photo read from `path`; else nothing.
    static QString facesNote(const QVariantMap &controls, int facesFound, const QString &path);
    // The overrides switch every category off and Autopilot's settings are not shown: Autopilot
    // would decide nothing.
    bool leavesNothingToAutopilot() const;

    bool argumentsValid = true;
    bool recursive = false;
    bool overwrite = false;
    bool showSettings = false;
    bool skipProcessing = false;
    QString outputFolder;
    OutputFileFormat outputFormat = Preserve;
    qint32 jpegQuality = 95;
    qint32 pngCompression = 2;
    TiffCompression tiffCompression = none;
    qint32 tiffBitDepth = 16;
    QList<QString> categoryNames;
    QMultiMap<QString, QString> paramOverrides;
    // Paths given or found that cannot be used, each reported and failing alone as one file: image
    // files whose names are not UTF-8, folders of the walk that cannot be read.
    QList<QString> skippedPaths;

private:
    // Parses the options and collects the paths named, in order; false at the first rejected
    // option or missing path.
    bool parseOptions(QList<QString> args, QList<QString> *paths);
    // Writes the path and the reason it cannot be used to standard error and keeps it in skippedPaths.
    void skip(const QString &path, const QString &reason);
    void skipUndecodable(const QString &path);
    // Writes the reason to standard error unless quiet; false.
    bool reject(const QString &reason) const;
    // Applies the LZW-to-Zip rule for the files to be written (whether any input keeps its TIFF or
    // DNG format counts only for "preserve") and builds the writer options.
    void settleWriterOptions(bool keepsTiffFiles);

    bool quiet = false;

    std::array<QVariantMap, DNG + 1> m_writerOptions;
};
