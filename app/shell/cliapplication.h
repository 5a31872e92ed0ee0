#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <optional>

#include <filterworks/venginecontroller.h>
#include <picfile/vimagereader.h>
#include <picfile/vimagewriter.h>
#include <wirelink/veventtracker.h>

#include "clioptions.h"
#include "vcontrols.h"

class AppContext;

// The headless batch road: reads, enhances with Autopilot's settings and saves the files in order.
// While one file is processed the next one is read and analysed, and results are saved while
// later files are processed.
class CLIApplication : public QObject
{
    Q_OBJECT

public:
    // Exit codes of run.
    static constexpr int kSuccess = 0;
    static constexpr int kNoValidFiles = -1;
    static constexpr int kFilesFailed = -2;
    static constexpr int kInvalidArgument = -3;

    CLIApplication(int &argc, char **argv);

    static void showHelp() { CLIOptions::showHelp(); }

    int run(const AppContext &context);
    // Counts the current file as finished without saving it.
    void nextImage();
    // Applies one "name=value" override of a category to the current image.
    void parseParam(const QString &category, const QString &param);

    // How long run waits for the engine's model information.
    static int modelInfoTimeoutMs();

signals:
    void finished();
    void startNext();
    void fileSaved();

public slots:
    void checkFinished();
    void processFiles();
    void imageReadFinished();
    void autoPilotFinished(const QString &uid, const QVariantMap &settings);
    void engineCanceled();
    void engineError(const QString &msg);
    void engineFinished();
    void imageSaved(const QString &outputPath, qint64 fileSize);
    void errorSaving(const QString &outputPath, const QString &error);
    void canWrite();
    // SIGINT or SIGTERM: no further file is started, saves not yet done are canceled (they leave
    // no file behind), and the run ends with 128 + the signal number once the writer answered.
    void interrupt(int signalNumber);

private:
    bool waitForModelInfo(const AppContext &context);
    void readStoredPreferences();
    void trackStart();
    void printSummary() const;
    // Starts reading the next file unless one is being read or all are taken up.
    void readNextFile();
    // Hands the file read to Autopilot once the one before has left it (straight on to its
    // controls when Autopilot would decide nothing), then reads the next.
    void startAnalysis();
    // The file ahead's controls: the overrides on top of what Autopilot chose; then processing.
    void settleControls();
    bool appliesCameraProfile(const QString &path) const;
    // Hands the file ahead to the engine once it is analysed and the engine is free, then takes
    // up the next file (or waits for the writer to be ready).
    void startProcessing();
    // Reports a file that failed before its hand-over, counts it and moves on.
    void failFile(const QString &message);
    // Stops taking up new files; the run ends once the saves already handed over are answered.
    void stopRun();
    QString outputPathFor(const QString &inputPath, const CLIOptions::Output &output) const;

    QCoreApplication application;
    VImageReader reader;
    VImageWriter writer;
    VEngineController engine;
    VControls controls;
    VEventTracker tracker;
    CLIOptions options;

    // A file between being taken up and its hand-over to the writer.
    struct FileInWork
    {
        qint64 index = 0;     // in the settings model's loaded images
        QString path;
        CLIOptions::Output output;
        QVariantMap imageMap; // as the reader delivered it
        QVariantMap controls; // the processing request, once Autopilot has answered
        bool read = false;
        bool analysed = false;
    };
    std::optional<FileInWork> reading;    // being read, or read and waiting for Autopilot
    std::optional<FileInWork> ahead;      // being analysed, or waiting for the engine
    std::optional<FileInWork> processing; // at the engine
    qint64 nextToRead = 0;
    bool allTakenUp = false;

    std::atomic<int> filesDone{0};
    bool writerReady = true;
    bool nextFilePending = false;

    int filesFailed = 0;
    int savesPending = 0;
    bool stopping = false;
    int interruptedBy = 0; // the signal that stopped the run
    QSet<QString> claimedOutputs;   // output names handed to the writer in this run
};
