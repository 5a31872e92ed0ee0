#pragma once

#include <QList>
#include <QMultiMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Options of the batch command line and their parser. The batch runner derives from it; the
// parser needs no application object, so it can be used and tested on its own.
class VControls;

class CLIOptions
{
public:
    enum OutputFileFormat { Preserve = 0, JPEG = 1, PNG = 2, TIFF = 3, DNG = 4 };
    enum TiffCompression { none = 0, zip = 1, lzw = 2 };

    CLIOptions();

    // Sets the option fields and returns the image files to process, folders expanded. A rejected
    // option clears argumentsValid; a missing path leaves it set. Both give an empty list.
    QList<QString> parseArgs(QList<QString> args);
    // Parses one option starting with "-"; takes its values from the front of rest.
    bool parseArg(const QString &arg, QList<QString> &rest);

    QVariantMap getOiioOptions(OutputFileFormat format);
    static QString outputFormatToString(OutputFileFormat format);
    QString getTiffCompressionValue() const;
    void showHelp() const;

    // Splits an override "name=value"; false when either side is empty.
    static bool splitOverride(const QString &param, QString *name, QString *value);
    // Applies one override of a category to the current image of a settings model.
    static void applyOverride(VControls &controls, const QString &category, const QString &param);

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
    // Image files given or found whose names are not UTF-8; each was reported and fails alone.
    QList<QString> undecodableFiles;
};
