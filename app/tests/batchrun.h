// Helpers of the batch tool's end-to-end tests: run varnel-lumvex --cli, copy and make photographs.
#pragma once

#include <gtest/gtest.h>
#include <syntheticscenes.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace batchtest {

inline const QString kTestdata = QStringLiteral(VARNEL_TESTDATA_DIR);

struct CliRun {
    // Keeps -100 when the run times out or the program never starts, and becomes -99 after a
    // crash. Neither can be mistaken for a normal exit code of 0 to 255.
    int exitCode = -100;
    QString out;
    QString err;
};

inline const QString kProgram = QStringLiteral(VARNEL_BINARY_DIR "/bin/varnel-lumvex");

inline CliRun runProcess(const QString &program, const QStringList &args, const QString &workingDirectory = {},
                         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(args);
    process.setWorkingDirectory(workingDirectory);
    process.start();
    CliRun run;
    // False after two minutes, and also when the program could not be started. Either way the test
    // is marked failed and the caller gets empty output.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "batch run did not end: " << args.join(' ').toStdString();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -99;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline CliRun runCli(const QStringList &args, const QString &workingDirectory = {},
                     const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return runProcess(kProgram, QStringList{QStringLiteral("--cli")} + args, workingDirectory, environment);
}

// Runs the batch tool with a last argument of raw bytes (not necessarily UTF-8), which Qt cannot
// pass itself: a shell's printf makes it.
inline CliRun runCliEndingWithBytes(const QStringList &args, const QByteArray &lastArgument)
{
    QString format;
    for (const char c : lastArgument) {
        const uchar byte = uchar(c);
        // Control bytes, non-ASCII bytes, backslash and percent become three-digit octal escapes,
        // so printf does not interpret them itself: 0xE9 turns into \351. The fixed width keeps a
        // following digit from joining the escape.
        if (byte < 0x20 || byte >= 0x80 || c == '\\' || c == '%')
            format += QStringLiteral("\\%1").arg(byte, 3, 8, QLatin1Char('0'));
        else
            format += QLatin1Char(c);
    }
    // The shell takes the format as $0 and the program, --cli and args as "$@", then appends
    // printf's result as the last argument. Through exec the tool replaces the shell, so the exit
    // code is its own.
    return runProcess(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$@\" \"$(printf \"$0\")\""), format,
                                  kProgram, QStringLiteral("--cli")}
                          + args);
}

inline QString copyIn(const QString &source, const QString &target)
{
    QDir().mkpath(QFileInfo(target).path());
    // QFile::copy does not overwrite, so an existing target fails the test.
    EXPECT_TRUE(QFile::copy(source, target)) << source.toStdString();
    // The copy inherits the source's permissions; a read-only sample would otherwise stay
    // unwritable.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

inline QString sample(const char *name)
{
    return kTestdata + QStringLiteral("/camera-jpeg/") + QLatin1String(name);
}

// Scales 8-bit values to 0..1 and keeps imread's BGR channel order, which writeRgb expects too. An
// unreadable file gives an empty Mat.
inline cv::Mat readRgb(const QString &path)
{
    cv::Mat bgr = cv::imread(path.toStdString(), cv::IMREAD_COLOR);
    cv::Mat f;
    if (!bgr.empty())
        bgr.convertTo(f, CV_32FC3, 1.0 / 255.0);
    return f;
}

inline bool writeRgb(const QString &path, const cv::Mat &rgbFloat)
{
    cv::Mat out;
    // Rounds and saturates: 0.2 becomes 51, 1.2 becomes 255.
    rgbFloat.convertTo(out, CV_8UC3, 255.0);
    return cv::imwrite(path.toStdString(), out);
}

inline bool hasTiffMagic(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    // The explicit length keeps the NUL byte in the comparison; a file shorter than four bytes
    // matches neither.
    return head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4);
}

} // namespace batchtest
