// Writes camera-profile files from descriptions, and optionally a Qt resource list of them.
//
//   profilewriter <descriptions.json> <output folder> [--qrc <file.qrc>]
//
// descriptions.json holds {"profiles": [description, ...]} (see profiledescription.h); each profile
// is written gzip-compressed to "<output folder>/<name>.gz". The resource list places them under
// ":/profiles/" by file name, and once more as "<alias>.gz" for each of a profile's aliases.
#include "profiledescription.h"
#include "profilefile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <cstdio>
#include <utility>

namespace {

// Returns the exit code as well, so that main can report and leave in one statement.
int fail(const QString &message)
{
    std::fprintf(stderr, "profilewriter: %s\n", qPrintable(message));
    return 1;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves an earlier file as it was.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Resource names with the file each one lists.
using Resources = QList<std::pair<QString, QString>>;

// Paths are made relative to the folder of the resource list, where Qt's resource compiler looks
// them up: a list in /build with profiles in /build/out gets "out/<name>.gz". profileFolder must
// be absolute, since a relative path would come back unchanged. Names are escaped because
// characters such as & would break the XML.
QByteArray resourceList(const QDir &qrcFolder, const QDir &profileFolder, const Resources &resources)
{
    QByteArray qrc("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/profiles\">\n");
    for (const auto &[resourceName, fileName] : resources) {
        const QString path = qrcFolder.relativeFilePath(profileFolder.filePath(fileName));
        qrc += "<file alias=\"" + resourceName.toHtmlEscaped().toUtf8() + "\">" + path.toHtmlEscaped().toUtf8()
            + "</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    return qrc;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes camera-profile files from descriptions."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("descriptions"), QStringLiteral("JSON file of profile descriptions"));
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("folder the profiles are written to"));
    const QCommandLineOption qrcOption(QStringLiteral("qrc"), QStringLiteral("also write a resource list"),
                                       QStringLiteral("file"));
    parser.addOption(qrcOption);
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    // showHelp ends the process, so both arguments exist from here on.
    if (arguments.size() != 2)
        parser.showHelp(1);

    QFile input(arguments.at(0));
    if (!input.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(input.fileName()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &parseError);
    if (document.isNull())
        return fail(QStringLiteral("%1: %2").arg(input.fileName(), parseError.errorString()));

    const QDir folder(arguments.at(1));
    // Also succeeds when the folder is already there.
    if (!QDir().mkpath(folder.path()))
        return fail(QStringLiteral("cannot create %1").arg(folder.path()));

    long long written = 0;
    Resources resources;
    QSet<QString> seen;
    // A document without a "profiles" array yields an empty loop and ends successfully with 0
    // profiles.
    for (const QJsonValue &value : document.object().value(QLatin1String("profiles")).toArray()) {
        QString error;
        const std::optional<profilewriter::ProfileDescription> description =
            profilewriter::descriptionFromJson(value.toObject(), &error);
        if (!description)
            return fail(error);
        const QString fileName = description->name + QStringLiteral(".gz");
        // The profile's own name and its aliases all point to the same file, so a profile with two
        // aliases gives three resource entries but is stored once.
        for (const QString &name : QStringList(description->name) + description->aliases) {
            const QString resourceName = name + QStringLiteral(".gz");
            // Names must be unique across all profiles and aliases, whether or not a list is
            // requested; an alias repeating its own profile's name fails too. The comparison is
            // case-sensitive. Files of profiles handled earlier stay in the folder.
            if (seen.contains(resourceName))
                return fail(QStringLiteral("two profiles are named %1").arg(name));
            seen.insert(resourceName);
            resources.append({resourceName, fileName});
        }
        const QByteArray bytes = profilewriter::gzip(profilewriter::profileContent(*description));
        // An empty result from gzip counts as a failure, so no empty profile is stored.
        if (bytes.isEmpty() || !writeFile(folder.filePath(fileName), bytes))
            return fail(QStringLiteral("cannot write %1").arg(folder.filePath(fileName)));
        ++written;
    }

    // The list comes last, once all the files it refers to are written; a run that fails earlier
    // leaves an existing list unchanged.
    if (parser.isSet(qrcOption)) {
        const QString qrcPath = parser.value(qrcOption);
        const QDir qrcFolder = QFileInfo(qrcPath).absoluteDir();
        // The folder may have been given relative to the working directory, hence the absolute
        // form that resourceList needs.
        if (!writeFile(qrcPath, resourceList(qrcFolder, QDir(folder.absolutePath()), resources)))
            return fail(QStringLiteral("cannot write %1").arg(qrcPath));
    }
    std::printf("profilewriter: %lld profiles written to %s\n", written,
                qPrintable(folder.path()));
    return 0;
}
