/*
 * Turns batch command-line arguments into option fields, paths and per-format writer options.
 * parseOptions takes arguments off the front of one list and hands those starting with "-" to
 * parseArg, which removes the values it needs from the same list; the others are treated as paths.
 * Rejections go through reject, which honours quiet, so acceptsArguments can run the same parse
 * silently on a temporary object. Overrides are kept as typed and put in order by overridesOf.
 * settleWriterOptions must run after the fields it reads are set, because getOiioOptions returns
 * only what it stored.
 */
#include "clioptions.h"
#include "consoletext.h"

#include <pixkit/categorynames.h>
#include <pixkit/switchtext.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

// Matches lower case only, so callers lower the name first. For nullopt parseArg reports an error
// when the name was the value of "format", and goes on searching when it was the option itself.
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

// Sets target, or gives the reason the value was rejected.
std::optional<QString> parseInteger(const IntegerOption &option, const QString &value, qint32 *target)
{
    // toInt also fails on a fraction or a number too large for int, so "9.5" is quoted back as
    // text, while "101" as a quality parses and is refused by accepts. Either way target keeps its
    // old value.
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    const QString label = QString::fromLatin1(option.label);
    if (!ok)
        return QStringLiteral("%1: %2\n%3\n").arg(label, escapeControls(value), QString::fromLatin1(option.expected));
    if (!option.accepts(number)) {
        return QStringLiteral("%1\n%2, but got %3\n")
            .arg(label, QString::fromLatin1(option.expectedRange))
            .arg(number);
    }
    *target = number;
    return std::nullopt;
}

// One "=", naming no file or folder that exists: a photo named "ratio=4x3.jpg" after an override
// stays a photo rather than vanish among the overrides.
bool isOverride(const QString &arg)
{
    // "=4" passes this test unless such a file exists, and parseArg then reports it as a broken
    // override; "a=b=c" does not pass and ends the run of overrides.
    return arg.count(QLatin1Char('=')) == 1 && !QFileInfo::exists(arg);
}

// Qt holds file names as text: a name whose bytes are not UTF-8 decodes to replacement characters
// and names no file any more.
bool isUndecodableName(const QString &path)
{
    return path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path);
}

} // namespace

CLIOptions::CLIOptions()
    : categoryNames(CategoryNames::all())
{
    // Fills the writer options so that getOiioOptions has them before any parse. The defaults, no
    // compression and 16 bits, do not trigger the LZW message.
    settleWriterOptions(false);
}

bool CLIOptions::acceptsArguments(const QList<QString> &args)
{
    CLIOptions check;
    // Must be set before the parse, since reject looks at it on each call. An undecodable path is
    // only skipped, so it does not make the result false.
    check.quiet = true;
    QList<QString> paths;
    return check.parseOptions(args, &paths);
}

bool CLIOptions::parseOptions(QList<QString> args, QList<QString> *paths)
{
    // args is a copy, so it can be used up. Values removed by parseArg are gone from it and are
    // not mistaken for paths.
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg.startsWith(QLatin1Char('-'))) {
            if (!parseArg(arg, args)) {
                argumentsValid = false;
                return false;
            }
            continue;
        }
        // This test has to precede the next one: an undecodable name would fail that too and end
        // the whole parse, while here only that path is lost.
        if (isUndecodableName(arg)) {
            skipUndecodable(arg);
            continue;
        }
        // A FIFO, socket or device is no photograph: reading one would block or read a stream.
        const QFileInfo info(arg);
        if (!info.isFile() && !info.isDir()) {
            reject(QStringLiteral("[CLI] Invalid file or directory path:%1\n").arg(escapeControls(arg)));
            return false;
        }
        paths->append(arg);
    }
    return true;
}

void CLIOptions::skip(const QString &path, const QString &reason)
{
    reject(QStringLiteral("[CLI] Skipping '%1': %2\n").arg(escapeControls(path), reason));
    skippedPaths.append(path);
}

void CLIOptions::skipUndecodable(const QString &path)
{
    skip(path, QStringLiteral("its path is not UTF-8 text, which this program cannot open"));
}

// The constant false lets a caller report and fail in one statement, as in return reject(...).
bool CLIOptions::reject(const QString &reason) const
{
    if (!quiet)
        writeError(reason);
    return false;
}

bool CLIOptions::parseArg(const QString &arg, QList<QString> &rest)
{
    // One or two dashes and upper or lower case make no difference: "--Quality" and "-QUALITY"
    // both become "quality". Values in rest keep their case until a branch lowers them.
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
        // Whatever comes next is taken as the value, even if it starts with "-".
        if (rest.isEmpty())
            return reject(QStringLiteral("Missing value for argument: %1\n").arg(escapeControls(arg)));
        *value = rest.takeFirst();
        return true;
    };
    QString value;
    const auto acceptInteger = [this](const IntegerOption &option, const QString &text, qint32 *target) {
        const std::optional<QString> reason = parseInteger(option, text, target);
        return !reason || reject(*reason);
    };

    if (is({"cli", "log"}))
        return true;
    if (is({"output", "o"})) {
        if (!takeValue(&value))
            return false;
        // A folder name that did not decode would create another folder.
        if (isUndecodableName(value) || (!QFileInfo(value).isDir() && !QDir().mkpath(value)))
            return reject(QStringLiteral("Invalid output path: %1\n").arg(escapeControls(value)));
        // The folder is made during the parse, so it remains even when a later argument is
        // rejected.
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
            return reject(QStringLiteral("Invalid file format specified:%1"
                                         "Expected one of: jpg, jpeg, png, tif, tiff, dng, or preserve.")
                              .arg(escapeControls(formatName)));
        }
        outputFormat = *format;
        return true;
    }
    // A format name is also an option by itself: "--png" sets the same field as "--format png",
    // and the last one given wins.
    if (const auto format = formatFromName(name)) {
        outputFormat = *format;
        return true;
    }
    if (is({"quality", "q"}))
        return takeValue(&value) && acceptInteger(kQuality, value, &jpegQuality);
    if (is({"compression", "c"}))
        return takeValue(&value) && acceptInteger(kCompression, value, &pngCompression);
    if (is({"bit-depth", "d"}))
        return takeValue(&value) && acceptInteger(kBitDepth, value, &tiffBitDepth);
    // LZW is accepted here whatever the bit depth, because the bit-depth option may still follow;
    // settleWriterOptions resolves the pair.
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
            return reject(QStringLiteral("Invalid TIFF compression given: %1\n"
                                         "Expected one of \"none\", \"lzw\", or \"zip\"\n")
                              .arg(escapeControls(compression)));
        }
        return true;
    }

    // Reached only when no option above matched. Spaces are dropped from the category, so one
    // called "Two Words" would answer to "--twowords".
    for (const QString &category : std::as_const(categoryNames)) {
        if (name != category.toLower().remove(QLatin1Char(' ')))
            continue;
        // Stops at the first argument that is no override and leaves it for parseOptions: from
        // "a=1 b=2 photo.jpg" two are taken. A category without overrides is accepted but adds
        // nothing to paramOverrides.
        while (!rest.isEmpty() && isOverride(rest.first())) {
            const QString param = rest.takeFirst();
            QString paramName;
            QString paramValue;
            if (!splitOverride(param, &paramName, &paramValue)) {
                return reject(QStringLiteral("Invalid override given for %1: %2\n"
                                             "Expected name=value with a name and a value\n")
                                  .arg(escapeControls(category), escapeControls(param)));
            }
            // QMultiMap::values returns the newest entry of a key first; overridesOf and
            // leavesNothingToAutopilot both depend on that order.
            paramOverrides.insert(category, param);
        }
        return true;
    }

    return reject(QStringLiteral("Unknown argument: %1\n").arg(escapeControls(arg)));
}

bool CLIOptions::splitOverride(const QString &param, QString *name, QString *value)
{
    // Empty parts are dropped before the count, so "scale=" and "=2" each leave one part and fail.
    // The outputs are written only on success.
    const QStringList parts = param.split(QLatin1Char('='), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return false;
    *name = parts.at(0);
    *value = parts.at(1);
    return true;
}

QList<QString> CLIOptions::overridesOf(const QString &category) const
{
    // The partition below must be stable: a plain one could reorder the rest and so change which
    // override is applied last.
    QList<QString> texts = paramOverrides.values(category);
    // The model and the size mode come first: the other overrides are checked against them.
    std::stable_partition(texts.begin(), texts.end(), [](const QString &text) {
        QString name;
        QString value;
        return splitOverride(text, &name, &value) && (name == QLatin1String("model") || name == QLatin1String("mode"));
    });
    if (category != CategoryNames::kEnhance)
        return texts;
    // Example: "scale=2 model=X width=800" as typed is read back as width, model, scale and
    // partitioned to model, width, scale. Width is the first size met, so the result is
    // mode=width, model=X, width=800, scale=2.
    QString sizeMode;
    for (const QString &text : std::as_const(texts)) {
        QString name;
        QString value;
        if (!splitOverride(text, &name, &value))
            continue;
        if (name == QLatin1String("mode"))
            return texts;
        if (sizeMode.isEmpty()
            && (name == QLatin1String("scale") || name == QLatin1String("width") || name == QLatin1String("height")))
            sizeMode = name;
    }
    if (!sizeMode.isEmpty())
        texts.prepend(QStringLiteral("mode=") + sizeMode);
    return texts;
}

bool CLIOptions::leavesNothingToAutopilot() const
{
    // Without overrides the loop below would count each category as off and answer true, so that
    // case is settled first.
    if (showSettings || paramOverrides.isEmpty())
        return false;
    // A category with overrides is on unless the "enabled" override applied last (they are
    // applied in the order of `values`) switches it off; one that is no switch is not applied.
    for (const QString &category : categoryNames) {
        const QList<QString> texts = paramOverrides.values(category);
        // A category without overrides starts as off, one with overrides as on. A readable
        // "enabled" value replaces the state; for an unreadable one value_or gives !switchedOff,
        // which the outer negation turns back into the state it had. As the newest comes first,
        // the readable one typed first decides.
        bool switchedOff = texts.isEmpty();
        for (const QString &text : texts) {
            QString name;
            QString value;
            if (splitOverride(text, &name, &value) && name == QLatin1String("enabled"))
                switchedOff = !SwitchText::read(value).value_or(!switchedOff);
        }
        if (!switchedOff)
            return false;
    }
    return true;
}

void CLIOptions::settleWriterOptions(bool keepsTiffFiles)
{
    // DNG counts as TIFF because both get tiffOptions below. LZW with 8 bits stays, and JPEG or
    // PNG output changes nothing here.
    const bool tiffOutput = outputFormat == TIFF || outputFormat == DNG || (outputFormat == Preserve && keepsTiffFiles);
    if (tiffOutput && tiffCompression == lzw && tiffBitDepth == 16) {
        writeError(QStringLiteral("16-bit TIFF is not supported with LZW compression. "
                                  "Using Zip compression instead.\n"));
        // Has to happen before tiffOptions is built, since getTiffCompressionValue reads this
        // field. A later call finds zip and writes no second message.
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
    // There is no default label, so compilers can warn when a new format lacks a case.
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
