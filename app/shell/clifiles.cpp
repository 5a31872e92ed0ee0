// The parts of the batch command line that need the image formats and the settings model: the
// folders named expanded into image files, and the outputs and overrides of those files.
#include "clioptions.h"
#include "applog.h"
#include "consoletext.h"

#include <QDebug>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include <pixkit/switchtext.h>
#include <pixkit/vimageutils.h>
#include <processplan.h>

#include "settingskeys.h"
#include "vcontrols.h"

namespace {

bool isValidUtf8(const std::string &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return !decoder.hasError();
}

// Why the folder walk cannot take the files of a folder: it cannot be listed (no read permission, a
// path too long) or what it lists cannot be looked at (no search permission). No error when it can.
std::error_code unreadableReason(const std::filesystem::path &folder)
{
    std::error_code error;
    const std::filesystem::directory_iterator listing(folder, error);
    if (!error)
        (void)std::filesystem::status(folder / ".", error);
    return error;
}

// What the folder walk passes over without a word: image files whose paths are not UTF-8 (their own
// name or a subfolder's), which it cannot list, and folders it enters but cannot read.
struct Unwalked
{
    QStringList undecodableFiles;
    QList<QPair<QString, QString>> unreadableFolders; // each with the reason
};

// What the walk of a folder passes over. Subfolders are entered as the walk enters them: neither
// hidden ones nor links.
Unwalked unwalkedPaths(const QString &folder, bool recursive, const QStringList &extensions)
{
    namespace fs = std::filesystem;
    Unwalked unwalked;
    const auto decoded = [](const fs::path &path) {
        return QFile::decodeName(QByteArray::fromStdString(path.string()));
    };
    const auto readable = [&](const fs::path &path) {
        const std::error_code error = unreadableReason(path);
        if (error)
            unwalked.unreadableFolders.append({decoded(path), QString::fromStdString(error.message())});
        return !error;
    };
    const fs::path root(QFile::encodeName(folder).toStdString());
    if (!readable(root))
        return unwalked;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        const std::string name = it->path().filename().string();
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
            if (!recursive || name[0] == '.' || !readable(it->path()))
                it.disable_recursion_pending();
            continue;
        }
        if (name[0] == '.' || isValidUtf8(it->path().string()) || !it->is_regular_file(typeError))
            continue;
        const std::string::size_type dot = name.rfind('.');
        const QString suffix = dot == std::string::npos ? QString() : QString::fromUtf8(name.substr(dot + 1)).toLower();
        if (extensions.contains(suffix))
            unwalked.undecodableFiles.append(decoded(it->path()));
    }
    return unwalked;
}

// The parameters that a category's models describe, by name (the first model's description of each).
QVariantMap parametersOf(const QVariantMap &modelInfo, const QString &category)
{
    QVariantMap parameters;
    for (const QVariant &model : modelInfo.value(category).toMap()) {
        const QVariantMap described =
            model.toMap().value(QStringLiteral("gui")).toMap().value(QStringLiteral("parameters")).toMap();
        for (auto it = described.cbegin(); it != described.cend(); ++it) {
            if (!parameters.contains(it.key()))
                parameters.insert(it.key(), it.value());
        }
    }
    return parameters;
}

// The parameters a model reads, by name, or none when the category has no such model. A model that
// describes a "<name>_strong" reads it in place of "<name>".
QVariantMap parametersOf(const QVariantMap &modelInfo, const QString &category, const QString &model)
{
    QVariantMap parameters = modelInfo.value(category)
                                 .toMap()
                                 .value(model)
                                 .toMap()
                                 .value(QStringLiteral("gui"))
                                 .toMap()
                                 .value(QStringLiteral("parameters"))
                                 .toMap();
    static const QString strong = QStringLiteral("_strong");
    for (const QString &name : parameters.keys()) {
        if (name.endsWith(strong))
            parameters.remove(name.chopped(strong.size()));
    }
    return parameters;
}

// Enhance's size modes, each named as the size it reads.
const QStringList &sizeModes()
{
    static const QStringList modes{QStringLiteral("scale"), QStringLiteral("width"), QStringLiteral("height")};
    return modes;
}

// The size mode that controls set for Enhance: the scale unless a width or a height is named.
QString sizeModeOf(const QVariantMap &controls)
{
    const QString mode = controls.value(SettingsKeys::kEnhance)
                             .toMap()
                             .value(SettingsKeys::kParams)
                             .toMap()
                             .value(QStringLiteral("mode"))
                             .toString();
    return mode == QLatin1String("width") || mode == QLatin1String("height") ? mode : QStringLiteral("scale");
}

// The faces to recover as typed: whole numbers from 0, separated by commas.
std::optional<QList<int>> faceNumbers(const QString &text)
{
    QList<int> numbers;
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int number = part.trimmed().toInt(&ok);
        if (!ok || number < 0)
            return std::nullopt;
        numbers.append(number);
    }
    return numbers;
}

// Settings of a category that no model describes: Enhance's output size, the faces to recover.
QStringList settingNames(const QString &category)
{
    if (category == SettingsKeys::kEnhance)
        return QStringList{QStringLiteral("mode")} + sizeModes();
    if (category == SettingsKeys::kFaceRecovery)
        return {QStringLiteral("selectedFaces")};
    return {};
}

} // namespace

QList<QString> CLIOptions::parseArgs(QList<QString> args)
{
    QList<QString> paths;
    if (!parseOptions(std::move(args), &paths))
        return {};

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
                // A link to a FIFO or a device lists as a file: reading it would wait for ever.
                if (!QFileInfo(file).isFile())
                    continue;
                qCInfo(lcApp) << "[CLI] Adding file to parse:" << file;
                files.append(file);
            }
            const Unwalked unwalked = unwalkedPaths(path, recursive, extensions);
            for (const QString &file : unwalked.undecodableFiles)
                skipUndecodable(file);
            for (const auto &[unreadable, reason] : unwalked.unreadableFolders)
                skip(unreadable, QStringLiteral("the folder cannot be read (%1)").arg(reason));
        }
    }
    settleWriterOptions(std::any_of(files.cbegin(), files.cend(), [this](const QString &file) {
        const OutputFileFormat format = outputFor(file).writerFormat;
        return format == TIFF || format == DNG;
    }));
    return files;
}

QString CLIOptions::applyOverride(VControls &controls, const QString &category, const QString &param)
{
    QString name;
    QString value;
    if (!splitOverride(param, &name, &value)) {
        // The parser rejects these; nothing is applied from a half override.
        qCWarning(lcApp) << "[CLI] Ignoring override without name or value for" << category;
        return {};
    }
    const auto notApplied = [&](const QString &reason) {
        return QStringLiteral("[CLI] %1 %2 \"%3\" %4 and was not applied\n")
            .arg(category, escapeControls(name), escapeControls(value), reason);
    };
    const QVariantMap modelInfo = controls.modelParamInfo();

    if (name == QLatin1String("model")) {
        QStringList models = modelInfo.value(category).toMap().keys();
        if (category == SettingsKeys::kRaw)
            models.append(SettingsKeys::kLinearRaw);
        if (!models.contains(value))
            return notApplied(QStringLiteral("is no model of this category (%1)").arg(models.join(QLatin1String(", "))));
        qCInfo(lcApp) << "[CLI] Set" << category << "model:" << value;
        controls.setModel(category, value);
        return {};
    }

    const auto knownNames = [&](const QVariantMap &parameters) {
        QStringList known = QStringList{QStringLiteral("enabled"), QStringLiteral("model")} + parameters.keys()
                            + settingNames(category);
        known.sort();
        return known.join(QLatin1String(", "));
    };
    const QVariantMap parameters = parametersOf(modelInfo, category);
    if (name != QLatin1String("enabled") && !parameters.contains(name) && !settingNames(category).contains(name))
        return notApplied(QStringLiteral("is no parameter of this category (%1)").arg(knownNames(parameters)));
    // The engine reads the parameters of the model in effect alone (a model override is applied
    // before the others); one the model has no description of is taken as the category's.
    const QString model =
        controls.currentControls().value(category).toMap().value(SettingsKeys::kModel).toString();
    const QVariantMap modelParameters = parametersOf(modelInfo, category, model);
    if (parameters.contains(name) && !modelParameters.isEmpty() && !modelParameters.contains(name)) {
        return notApplied(QStringLiteral("is no parameter of model %1 (%2)")
                              .arg(escapeControls(model), knownNames(modelParameters)));
    }
    const QVariantMap described = (modelParameters.contains(name) ? modelParameters : parameters).value(name).toMap();
    const bool isSwitch = name == QLatin1String("enabled")
                          || described.value(QStringLiteral("default")).typeId() == QMetaType::Bool;
    if (isSwitch && !SwitchText::read(value))
        return notApplied(QStringLiteral("is no switch (true/false, 1/0, on/off or yes/no)"));
    if (category == SettingsKeys::kEnhance && name == QLatin1String("mode") && !sizeModes().contains(value))
        return notApplied(QStringLiteral("is no size mode (%1)").arg(sizeModes().join(QLatin1String(", "))));
    // An output size (a scale, a width or a height) is a positive number: the engine would read
    // zero, a negative or a text as its smallest scale and halve the photo. It reads the one size
    // its mode names (a mode override is applied before the sizes).
    if (category == SettingsKeys::kEnhance && sizeModes().contains(name)) {
        bool ok = false;
        const double size = value.toDouble(&ok);
        if (!ok || !std::isfinite(size) || size <= 0)
            return notApplied(QStringLiteral("is no positive number"));
        const QString mode = sizeModeOf(controls.currentControls());
        if (name != mode)
            return notApplied(QStringLiteral("is not read in size mode %1").arg(mode));
    }
    if (category == SettingsKeys::kFaceRecovery && name == QLatin1String("selectedFaces") && !faceNumbers(value))
        return notApplied(QStringLiteral("is no list of face numbers (whole numbers from 0, separated by commas)"));

    // A number is kept as typed within the parameter's range, else the nearest end is applied.
    QVariant applied(value);
    QString note;
    if (described.contains(QStringLiteral("min")) && described.contains(QStringLiteral("max"))) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return notApplied(QStringLiteral("is no number"));
        const double min = described.value(QStringLiteral("min")).toDouble();
        const double max = described.value(QStringLiteral("max")).toDouble();
        if (number < min || number > max) {
            applied = std::clamp(number, min, max);
            note = QStringLiteral("[CLI] %1 %2 %3 is outside %4 to %5; %6 was applied\n")
                       .arg(category, name, value.trimmed(), QString::number(min), QString::number(max),
                            QString::number(applied.toDouble()));
        }
    }
    qCInfo(lcApp) << "[CLI] Set" << category << name << ":" << applied.toString();
    controls.setParam(category, name, applied);
    return note;
}

QString CLIOptions::sizeNote(const QVariantMap &controls, const QSize &imageSize, const QString &path)
{
    const filterworks::ProcessPlan plan = filterworks::planFromControls(controls, imageSize);
    const double applied = filterworks::outputScale(plan, imageSize);
    if (!plan.enhance.enabled || applied == plan.enhance.scale)
        return {};
    const auto [lowest, highest] = filterworks::scaleRange(imageSize);
    // A width or a height is named in pixels of that side, a scale as a factor.
    const QString mode = sizeModeOf(controls);
    const int side = mode == QLatin1String("width") ? imageSize.width()
                     : mode == QLatin1String("height") ? imageSize.height()
                                                       : 0;
    const auto size = [side](double scale) {
        return QString::number(side > 0 ? double(filterworks::scaledSide(side, scale)) : scale);
    };
    if (size(applied) == size(plan.enhance.scale))
        return {};
    return QStringLiteral("[CLI] %1 %2 %3 is outside %4 to %5 for '%6'; %7 was applied\n")
        .arg(SettingsKeys::kEnhance, side > 0 ? mode : QStringLiteral("scale"), size(plan.enhance.scale),
             size(lowest), size(highest), escapeControls(path), size(applied));
}

QString CLIOptions::facesNote(const QVariantMap &controls, int facesFound, const QString &path)
{
    const QVariantMap faceRecovery = controls.value(SettingsKeys::kFaceRecovery).toMap();
    const QVariant selected = faceRecovery.value(SettingsKeys::kParams).toMap().value(QStringLiteral("selectedFaces"));
    // Autopilot's own selection is a list; a typed one is text.
    if (facesFound < 0 || !faceRecovery.value(SettingsKeys::kEnabled).toBool()
        || selected.typeId() != QMetaType::QString)
        return {};
    QStringList missing;
    for (const int number : faceNumbers(selected.toString()).value_or(QList<int>{})) {
        if (number >= facesFound)
            missing.append(QString::number(number));
    }
    if (missing.isEmpty())
        return {};
    return QStringLiteral("[CLI] %1 selectedFaces %2 names no face found in '%3' (%4 found, numbered from 0) and "
                          "was not applied\n")
        .arg(SettingsKeys::kFaceRecovery, missing.join(QLatin1Char(',')), escapeControls(path),
             QString::number(facesFound));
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
    // Every JPEG name the writer writes as JPEG takes the JPEG options (the quality).
    static const QStringList jpegSuffixes = {"jpg", "jpeg", "jpe", "jif", "jfif", "jfi"};
    if (jpegSuffixes.contains(lower))
        return {suffix, JPEG};
    if (lower == QLatin1String("png"))
        return {suffix, PNG};
    if (lower == QLatin1String("tif") || lower == QLatin1String("tiff"))
        return {suffix, TIFF};
    if (lower == QLatin1String("dng"))
        return {suffix, DNG};
    return {suffix, Preserve};
}
