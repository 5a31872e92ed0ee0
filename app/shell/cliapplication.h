#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <deque>
#include <optional>

#include <filterworks/venginecontroller.h>
#include <picfile/vimagereader.h>
#include <picfile/vimagewriter.h>
#include <wirelink/veventtracker.h>

#include "clioptions.h"
#include "vcontrols.h"

class AppContext;

// The headless batch road: reads, enhances with Autopilot's settings and saves the files in order.
// While one file is processed the next two are read and analysed side by side, and results are
// saved while later files are processed; files reach the engine and the writer in file order.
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
    // Applies one "name=value" override of a category to the current image; says on standard error,
    // once per run, what it could not apply as given.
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
    void imageMetadataSettled(const QString &uid, const QVariantMap &imageMap);
    void autoProblemsUpdated(const QString &uid, const QVariantMap &problems);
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
    // A file between being taken up and its hand-over to the writer.
    struct FileInWork
    {
        qint64 index = 0;     // in the settings model's loaded images
        QString path;
        CLIOptions::Output output;
        QVariantMap imageMap; // as the reader delivered it; a RAW frame's first with LibRaw's values
        std::optional<QVariantMap> autopilotSettings; // when Autopilot decided
        QVariantMap controls; // the processing request, once settled
        bool read = false;
        bool metadataKnown = false; // imageMap holds the file's own metadata
        bool analysed = false;
        bool settled = false;
        int facesFound = -1;  // by Autopilot's face search; -1 when it did not search
    };

    bool waitForModelInfo(const AppContext &context);
    void readStoredPreferences();
    bool searchesFaces() const;
    void trackStart();
    void printSummary() const;
    // Starts reading the next file unless one is being read or enough files are ahead.
    void readNextFile();
    // Hands the file read to Autopilot (straight on to its controls when Autopilot would decide
    // nothing) once fewer files are ahead than allowed, then reads the next.
    void startAnalysis();
    void analyse(const QVariantMap &image);
    // The file read or ahead whose image map has that uid.
    FileInWork *fileRead(const QString &uid);
    // Marks the file ahead with that uid analysed, with Autopilot's settings if it decided any.
    void analysisFinished(const QVariant &uid, const std::optional<QVariantMap> &settings);
    // Settles the analysed files whose metadata is known at the front of the files ahead, in file
    // order, then processes.
    void settleAnalysedFiles();
    // The file's controls: the overrides on top of what Autopilot chose.
    void settleControls(FileInWork &file);
    // Face Recovery switched on by an override works on the faces Autopilot selected, or on every
    // face it found when it selected none.
    void selectFacesToRecover(const FileInWork &file);
    bool appliesCameraProfile(const QString &path) const;
    // Hands the first file ahead to the engine once it is settled and the engine is free, then
    // takes up the next file (or waits for the writer to be ready).
    void startProcessing();
    // Reports a file that failed before its hand-over, counts it and moves on.
    void failFile(const QString &message);
    // Stops taking up new files; the run ends once the saves already handed over are answered.
    void stopRun();
    QString outputPathFor(const QString &inputPath, const CLIOptions::Output &output) const;

    QCoreApplication application;
    // ExifTool is started by the start once the arguments passed its check.
    VImageReader reader{VImageReader::BridgeStart::FirstRead};
    VImageWriter writer;
    VEngineController engine;
    VControls controls;
    VEventTracker tracker;
    CLIOptions options;

    // Files read and not yet at the engine, at most: they are analysed side by side.
    static constexpr int kFilesAhead = 2;

    std::optional<FileInWork> reading; // being read, or read and waiting for room ahead
    std::deque<FileInWork> ahead;      // at Autopilot or analysed, in file order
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
    QSet<QString> inputFiles;                // the run's inputs as named (fileIdentity) and as read (readIdentity)
    QHash<QString, QString> claimedOutputs;  // output paths handed to the writer, by the file they name
    QSet<QString> overrideNotes;             // overrides not applied as given, said once per run
};
