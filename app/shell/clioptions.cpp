#include "clioptions.h"
#include "applog.h"
#include "consoletext.h"

#include <pixkit/categorynames.h>

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <pixkit/vimageutils.h>

#include "vcontrols.h"

namespace {

std::optional<CLIOptions::OutputFileFormat> formatFromName(const QString &name)
{
    if (name == QLatin1String("preserve"))
        return CLIOptions::Preserve;
    if (name == QLatin1String("jpeg") || name == QLatin1String("jpg"))
        return CLIOptions::JPEG;
    if (name == QLatin1String("png"))
        return CLIOptions::PNG;
    if (name == QLatin1String("tif") || name == QLatin1String("tiff"))
        return CLIOptions::TIFF;
    if (name == QLatin1String("dng"))
        return CLIOptions::DNG;
    return std::nullopt;
}

struct IntegerOption
{
    const char *label;         // first line; followed by ": <value>" when the value does not parse
    const char *expected;      // second line when the value does not parse
    const char *expectedRange; // second line when out of range; followed by ", but got <n>"
    bool (*accepts)(int);
};

const IntegerOption kQuality{"[CLI] Invalid JPEG quality given", "Expected number from 0 to 100",
                             "Expected number from 0 to 100",
                             [](int v) { return v >= 0 && v <= 100; }};
const IntegerOption kCompression{"[CLI] Invalid PNG compression given", "Expected number from 0 to 10",
                                 "Expected number from 0 to 10",
                                 [](int v) { return v >= 0 && v <= 10; }};
const IntegerOption kBitDepth{"Invalid bit depth given", "Expected either 8 or 16.",
                              "Expected either 8 or 16", [](int v) { return v == 8 || v == 16; }};

bool parseInteger(const IntegerOption &option, const QString &value, qint32 *target)
{
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    const QString label = QString::fromLatin1(option.label);
    if (!ok) {
        writeError(QStringLiteral("%1: %2\n%3\n").arg(label, escapeControls(value), QString::fromLatin1(option.expected)));
        return false;
    }
    if (!option.accepts(number)) {
        writeError(QStringLiteral("%1\n%2, but got %3\n")
                       .arg(label, QString::fromLatin1(option.expectedRange))
                       .arg(number));
        return false;
    }
    *target = number;
    return true;
}

bool isOverride(const QString &arg)
{
    return arg.count(QLatin1Char('=')) == 1;
}

// Qt holds file names as text: a name whose bytes are not UTF-8 decodes to replacement characters
// and names no file any more.
bool isUndecodableName(const QString &path)
{
    return path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path);
}

bool isValidUtf8(const std::string &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return !decoder.hasError();
}

// Image files of a folder whose paths are not UTF-8 (their own name or a subfolder's): the folder
// walk cannot list them.
QStringList undecodableImageFiles(const QString &folder, bool recursive, const QStringList &extensions)
{
    namespace fs = std::filesystem;
    QStringList found;
    const auto check = [&](const fs::directory_entry &entry) {
        std::error_code error;
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || isValidUtf8(entry.path().string()) || !entry.is_regular_file(error))
            return;
        const std::string::size_type dot = name.rfind('.');
        const QString suffix = dot == std::string::npos ? QString() : QString::fromUtf8(name.substr(dot + 1)).toLower();
        if (extensions.contains(suffix))
            found.append(QFile::decodeName(QByteArray::fromStdString(entry.path().string())));
    };
    std::error_code error;
    const fs::path root(QFile::encodeName(folder).toStdString());
    if (recursive) {
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error))
            check(*it);
    } else {
        for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            check(*it);
    }
    return found;
}

void reportUndecodable(const QString &path)
{
    writeError(QStringLiteral("[CLI] Skipping '%1': its path is not UTF-8 text, which this program cannot open\n")
                   .arg(escapeControls(path)));
}

} // namespace

CLIOptions::CLIOptions()
    : categoryNames(CategoryNames::all())
{
    settleWriterOptions({});
}

QList<QString> CLIOptions::parseArgs(QList<QString> args)
{
    QList<QString> paths;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg.startsWith(QLatin1Char('-'))) {
            if (!parseArg(arg, args)) {
                argumentsValid = false;
                return {};
            }
            continue;
        }
        if (isUndecodableName(arg)) {
            reportUndecodable(arg);
            undecodableFiles.append(arg);
            continue;
        }
        if (!QFileInfo::exists(arg)) {
            writeError(QStringLiteral("[CLI] Invalid file or directory path:%1\n").arg(escapeControls(arg)));
            return {};
        }
        paths.append(arg);
    }

    const QStringList extensions = VImageUtils::supportedFileFormats();
    QStringList nameFilters;
    for (const QString &extension : extensions)
        nameFilters.append(QStringLiteral("*.") + extension);

    QList<QString> files;
    for (const QString &path : std::as_const(paths)) {
        const QFileInfo info(path);
        if (info.isFile()) {
            files.append(path);
        } else if (info.isDir()) {
            QDirIterator it(path, nameFilters, QDir::Files,
                            recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
            while (it.hasNext()) {
                const QString file = it.next();
                qCInfo(lcApp) << "[CLI] Adding file to parse:" << file;
                files.append(file);
            }
            for (const QString &file : undecodableImageFiles(path, recursive, extensions)) {
                reportUndecodable(file);
                undecodableFiles.append(file);
            }
        }
    }
    settleWriterOptions(files);
    return files;
}

bool CLIOptions::parseArg(const QString &arg, QList<QString> &rest)
{
    const QString name = (arg.startsWith(QLatin1String("--")) ? arg.mid(2) : arg.mid(1)).toLower();
    const auto is = [&name](std::initializer_list<const char *> names) {
        for (const char *candidate : names) {
            if (name == QLatin1String(candidate))
                return true;
        }
        return false;
    };
    // A value-taking option at the end has nothing to take.
    const auto takeValue = [&](QString *value) {
        if (rest.isEmpty()) {
            writeError(QStringLiteral("Missing value for argument: %1\n").arg(escapeControls(arg)));
            return false;
        }
        *value = rest.takeFirst();
        return true;
    };
    QString value;

    if (is({"cli", "log"}))
        return true;
    if (is({"output", "o"})) {
        if (!takeValue(&value))
            return false;
        // A folder name that did not decode would create another folder.
        if (isUndecodableName(value) || (!QFileInfo(value).isDir() && !QDir().mkpath(value))) {
            writeError(QStringLiteral("Invalid output path: %1\n").arg(escapeControls(value)));
            return false;
        }
        outputFolder = value;
        return true;
    }
    if (is({"overwrite"})) {
        overwrite = true;
        return true;
    }
    if (is({"recursive", "r"})) {
        recursive = true;
        return true;
    }
    if (is({"showsettings"})) {
        showSettings = true;
        return true;
    }
    if (is({"skipprocessing"})) {
        skipProcessing = true;
        return true;
    }
    if (is({"format", "f"})) {
        if (!takeValue(&value))
            return false;
        const QString formatName = value.toLower();
        const auto format = formatFromName(formatName);
        if (!format) {
            writeError(QStringLiteral("Invalid file format specified:%1"
                                      "Expected one of: jpg, jpeg, png, tif, tiff, dng, or preserve.")
                           .arg(escapeControls(formatName)));
            return false;
        }
        outputFormat = *format;
        return true;
    }
    if (const auto format = formatFromName(name)) {
        outputFormat = *format;
        return true;
    }
    if (is({"quality", "q"}))
        return takeValue(&value) && parseInteger(kQuality, value, &jpegQuality);
    if (is({"compression", "c"}))
        return takeValue(&value) && parseInteger(kCompression, value, &pngCompression);
    if (is({"bit-depth", "d"}))
        return takeValue(&value) && parseInteger(kBitDepth, value, &tiffBitDepth);
    if (is({"tiff-compression", "tc"})) {
        if (!takeValue(&value))
            return false;
        const QString compression = value.toLower();
        if (compression == QLatin1String("none")) {
            tiffCompression = none;
        } else if (compression == QLatin1String("lzw")) {
            tiffCompression = lzw;
        } else if (compression == QLatin1String("zip")) {
            tiffCompression = zip;
        } else {
            writeError(QStringLiteral("Invalid TIFF compression given: %1\n"
                                      "Expected one of \"none\", \"lzw\", or \"zip\"\n")
                           .arg(escapeControls(compression)));
            return false;
        }
        return true;
    }

    for (const QString &category : std::as_const(categoryNames)) {
        if (name != category.toLower().remove(QLatin1Char(' ')))
            continue;
        while (!rest.isEmpty() && isOverride(rest.first())) {
            const QString param = rest.takeFirst();
            QString paramName;
            QString paramValue;
            if (!splitOverride(param, &paramName, &paramValue)) {
                writeError(QStringLiteral("Invalid override given for %1: %2\n"
                                          "Expected name=value with a name and a value\n")
                               .arg(escapeControls(category), escapeControls(param)));
                return false;
            }
            paramOverrides.insert(category, param);
        }
        return true;
    }

    writeError(QStringLiteral("Unknown argument: %1\n").arg(escapeControls(arg)));
    return false;
}

bool CLIOptions::splitOverride(const QString &param, QString *name, QString *value)
{
    const QStringList parts = param.split(QLatin1Char('='), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return false;
    *name = parts.at(0);
    *value = parts.at(1);
    return true;
}

void CLIOptions::applyOverride(VControls &controls, const QString &category, const QString &param)
{
    QString name;
    QString value;
    if (!splitOverride(param, &name, &value)) {
        // The parser rejects these; nothing is applied from a half override.
        qCWarning(lcApp) << "[CLI] Ignoring override without name or value for" << category;
        return;
    }
    if (name == QLatin1String("model")) {
        qCInfo(lcApp) << "[CLI] Set" << category << "model:" << value;
        controls.setModel(category, value);
    } else {
        qCInfo(lcApp) << "[CLI] Set" << category << name << ":" << value;
        controls.setParam(category, name, QVariant(value));
    }
}

bool CLIOptions::leavesNothingToAutopilot() const
{
    if (showSettings || paramOverrides.isEmpty())
        return false;
    // A category with overrides is on unless the "enabled" override applied last (they are
    // applied in the order of `values`) says "false" or "0".
    for (const QString &category : categoryNames) {
        const QList<QString> texts = paramOverrides.values(category);
        bool switchedOff = texts.isEmpty();
        for (const QString &text : texts) {
            QString name;
            QString value;
            if (splitOverride(text, &name, &value) && name == QLatin1String("enabled")) {
                const QString v = value.trimmed().toLower();
                switchedOff = v == QLatin1String("false") || v == QLatin1String("0");
            }
        }
        if (!switchedOff)
            return false;
    }
    return true;
}

CLIOptions::Output CLIOptions::outputFor(const QString &inputPath) const
{
    const QString fileName = QFileInfo(inputPath).fileName();
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1);
    const QString lower = suffix.toLower();
    const auto keepOr = [&](std::initializer_list<const char *> kept, const char *fallback) {
        for (const char *name : kept) {
            if (lower == QLatin1String(name))
                return suffix;
        }
        return QString::fromLatin1(fallback);
    };

    switch (outputFormat) {
    case JPEG:
        return {keepOr({"jpg", "jpeg"}, "jpeg"), JPEG};
    case PNG:
        return {keepOr({"png"}, "png"), PNG};
    case TIFF:
        return {keepOr({"tif", "tiff"}, "tiff"), TIFF};
    case DNG:
        return {keepOr({"dng"}, "dng"), DNG};
    case Preserve:
        break;
    }
    if (VImageUtils::rawFileFormats().contains(lower))
        return {keepOr({"dng"}, "dng"), DNG};
    if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg"))
        return {suffix, JPEG};
    if (lower == QLatin1String("png"))
        return {suffix, PNG};
    if (lower == QLatin1String("tif") || lower == QLatin1String("tiff"))
        return {suffix, TIFF};
    if (lower == QLatin1String("dng"))
        return {suffix, DNG};
    return {suffix, Preserve};
}

void CLIOptions::settleWriterOptions(const QList<QString> &files)
{
    const auto writesTiff = [this](const QString &file) {
        const OutputFileFormat format = outputFor(file).writerFormat;
        return format == TIFF || format == DNG;
    };
    const bool tiffOutput = outputFormat == TIFF || outputFormat == DNG
                            || (outputFormat == Preserve && std::any_of(files.cbegin(), files.cend(), writesTiff));
    if (tiffOutput && tiffCompression == lzw && tiffBitDepth == 16) {
        writeError(QStringLiteral("16-bit TIFF is not supported with LZW compression. "
                                  "Using Zip compression instead.\n"));
        tiffCompression = zip;
    }
    const QVariantMap tiffOptions{{QStringLiteral("compression"), getTiffCompressionValue()},
                                  {QStringLiteral("oiio:BitsPerSample"), tiffBitDepth},
                                  {QStringLiteral("tiff:RowsPerStrip"), 1},
                                  {QStringLiteral("tiff:zipquality"), 4}};
    m_writerOptions[Preserve] = {};
    m_writerOptions[JPEG] = {{QStringLiteral("Compression"), QStringLiteral("jpeg:%1").arg(jpegQuality)}};
    m_writerOptions[PNG] = {{QStringLiteral("png:compressionLevel"), pngCompression}};
    m_writerOptions[TIFF] = tiffOptions;
    m_writerOptions[DNG] = tiffOptions;
}

QVariantMap CLIOptions::getOiioOptions(OutputFileFormat format) const
{
    return m_writerOptions.at(format);
}

QString CLIOptions::outputFormatToString(OutputFileFormat format)
{
    switch (format) {
    case Preserve:
        return QStringLiteral("Preserve");
    case JPEG:
        return QStringLiteral("JPEG");
    case PNG:
        return QStringLiteral("PNG");
    case TIFF:
        return QStringLiteral("TIFF");
    case DNG:
        return QStringLiteral("DNG");
    }
    return {};
}

QString CLIOptions::getTiffCompressionValue() const
{
    switch (tiffCompression) {
    case zip:
        return QStringLiteral("zip");
    case lzw:
        return QStringLiteral("lzw");
    case none:
        break;
    }
    return QStringLiteral("none");
}
