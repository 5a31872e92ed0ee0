// A stand-in for the application in external-editor mode, for the host plug-in tests. Its own options
// come first (the desktop entry's Exec line gives them); the arguments the host passes follow.
//   --record FILE   write every following argument to FILE, one per line
//   --delay MS      wait before writing results
//   --outputs N     write the results of the first N files only (default: all)
//   --identical     rewrite each file with the bytes it already holds
//   --until FILE    after writing, wait until FILE exists or its folder is gone (at most 30 s)
//   --exit CODE     exit code
//   --handed-over-to "PID TICKS"  report to the workspace that started it that process PID, which
//                   started at TICKS (timekeeper::processStartTicks), took its launch
// Results follow the application's rules: a RAW file's result is a DNG file beside it, under the next
// numbered name ("-2", "-3", ...) when a file or another argument (ignoring case) takes that name; any
// other file is rewritten in place (as JPEG data after the editor URL of Apple Photos).
#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QStringList>
#include <QThread>

#include <workspace/launchreport.h>

namespace {

struct Options
{
    QString record;
    int delayMs = 0;
    int outputs = -1;
    bool identical = false;
    QString until;
    int exitCode = 0;
    launchreport::Instance handedOverTo;
    QStringList arguments;
};

Options parse(const QStringList &argv)
{
    Options options;
    int i = 1;
    for (; i < argv.size(); ++i) {
        const QString &a = argv.at(i);
        const QString value = i + 1 < argv.size() ? argv.at(i + 1) : QString();
        if (a == QLatin1String("--record")) options.record = value;
        else if (a == QLatin1String("--delay")) options.delayMs = value.toInt();
        else if (a == QLatin1String("--outputs")) options.outputs = value.toInt();
        else if (a == QLatin1String("--until")) options.until = value;
        else if (a == QLatin1String("--exit")) options.exitCode = value.toInt();
        else if (a == QLatin1String("--handed-over-to")) options.handedOverTo = launchreport::instanceFromText(value.toLatin1());
        else if (a == QLatin1String("--identical")) { options.identical = true; continue; }
        else break;
        ++i;
    }
    options.arguments = argv.mid(i);
    return options;
}

bool isRaw(const QString &path)
{
    static const QStringList raw{"nef", "cr2", "cr3", "arw", "raf", "orf", "rw2", "pef"};
    return raw.contains(QFileInfo(path).suffix().toLower());
}

QString rawResultPath(const QString &input, const QStringList &arguments)
{
    const QFileInfo info(input);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    QString path = base + QStringLiteral(".dng");
    for (int n = 2; QFileInfo::exists(path) || arguments.contains(path, Qt::CaseInsensitive); ++n)
        path = base + QStringLiteral("-%1.dng").arg(n);
    return path;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray jpegBytes()
{
    QImage image(16, 12, QImage::Format_RGB888);
    image.fill(QColor(200, 80, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

void writeResult(const QString &input, const QStringList &arguments, bool photos, bool identical)
{
    if (identical) {
        write(input, readAll(input));
    } else if (photos) {
        write(input, jpegBytes());
    } else if (isRaw(input)) {
        write(rawResultPath(input, arguments), "DNG result of " + input.toUtf8());
    } else {
        write(input, readAll(input) + "\nedited");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const Options options = parse(QCoreApplication::arguments());

    if (!options.record.isEmpty()) {
        QFile record(options.record);
        if (record.open(QIODevice::WriteOnly | QIODevice::Append))
            record.write(options.arguments.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    QThread::msleep(options.delayMs);

    const bool photos = options.arguments.contains(QStringLiteral("varnel:/editor/Apple%20Photos"));
    int written = 0;
    for (const QString &argument : options.arguments) {
        if (argument.startsWith(QLatin1String("--")) || argument.startsWith(QLatin1String("varnel:")))
            continue;
        if (options.outputs >= 0 && written >= options.outputs)
            break;
        writeResult(argument, options.arguments, photos, options.identical);
        ++written;
    }

    if (options.handedOverTo.processId)
        launchreport::handedOverTo(options.handedOverTo);

    const QDeadlineTimer deadline(30000);
    const QString untilFolder = QFileInfo(options.until).path();
    while (!options.until.isEmpty() && !QFileInfo::exists(options.until) && QFileInfo::exists(untilFolder)
           && !deadline.hasExpired())
        QThread::msleep(20);
    return options.exitCode;
}
