/*
 * Runs a batch of images through reading, Autopilot, enhancement and saving, driven by signals on
 * the event loop. A file moves from reading to ahead, where it is analysed and its controls are
 * settled, then to processing, and last to the writer. Several files are in work at once, but
 * controls are settled and files enhanced in input order. run must first wait for the model
 * information and read the preferences. The run ends when filesDone reaches the number of loaded
 * images or, once stopping is set, when no save is pending.
 */
#include "cliapplication.h"
#include "applog.h"
#include "consoletext.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTimer>

#include <fileidentity/fileidentity.h>
#include <varnel/version.h>

#include <pixbuffer/imagedata.h>
#include <pixbuffer/imagemap.h>
#include <pixkit/vimageutils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "appcontext.h"
#include "listsettings.h"
#include "settingskeys.h"
#include "storedpreferences.h"
#include "terminationsignals.h"

namespace {

// The file name up to its last dot; the whole name when it has none.
QString baseUpToLastDot(const QString &fileName)
{
    // "a.b.jpg" gives "a.b"; ".jpg", whose only dot is at 0, gives an empty base.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

// The file read for a path: the one a link there leads to.
QString readIdentity(const QString &path)
{
    // canonicalFilePath is empty for a path that does not exist, so such a path falls back to its
    // resolved form.
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() ? fileidentity::resolved(path) : target;
}

// Autopilot's face search as the user set it: "none" searches for no faces.
QString storedFaceDetection()
{
    return settings::readPreference(QSettings(), QStringLiteral("autopilotFaceDetect")).toString();
}

} // namespace

CLIApplication::CLIApplication(int &argc, char **argv)
    : application(argc, argv)
{
    // A default-constructed QSettings finds its store by the organization and application names,
    // so they are set before run reads any preference.
    QCoreApplication::setOrganizationName(QStringLiteral("Varnel Labs LLC"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("varnellabs.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Varnel Lumvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNEL_VERSION));

    connect(&reader, &VImageReader::imagedataChanged, this, &CLIApplication::imageReadFinished);
    // A RAW frame is analysed while its metadata is still being read; it is processed once known.
    reader.setHandsOnEarly(true);
    connect(&reader, &VImageReader::metadataSettled, this, &CLIApplication::imageMetadataSettled);
    connect(&engine, &VEngineController::autoProblemsUpdated, this, &CLIApplication::autoProblemsUpdated);
    connect(&engine, &VEngineController::autoPilotFinished, this, &CLIApplication::autoPilotFinished);
    connect(&engine, &VEngineController::canceled, this, &CLIApplication::engineCanceled);
    connect(&engine, &VEngineController::procError, this, &CLIApplication::engineError);
    connect(&engine, &VEngineController::procResultChanged, this, &CLIApplication::engineFinished);
    connect(&writer, &VImageWriter::imageSaved, this, &CLIApplication::imageSaved);
    connect(&writer, &VImageWriter::errorSaving, this, &CLIApplication::errorSaving);
    connect(&writer, &VImageWriter::canWriteChanged, this, &CLIApplication::canWrite);
    // Emitter and receiver are the same object, so on its own thread these slots run inside the
    // emit. processFiles can therefore be entered again from the middle of another step; the
    // guards at the start of each stage make that harmless to the order.
    connect(this, &CLIApplication::startNext, this, &CLIApplication::processFiles);
    connect(this, &CLIApplication::fileSaved, this, &CLIApplication::checkFinished);
    // The engine may analyse as many images at once as ahead can hold.
    engine.setParallelAnalyses(kFilesAhead);
}

int CLIApplication::modelInfoTimeoutMs()
{
    return 60000;
}

void CLIApplication::parseParam(const QString &category, const QString &param)
{
    const QString note = CLIOptions::applyOverride(controls, category, param);
    // Overrides are applied again for each file, so the same note would come back each time;
    // overrideNotes lets it be written once per run.
    if (!note.isEmpty() && !overrideNotes.contains(note)) {
        overrideNotes.insert(note);
        writeError(note);
    }
}

int CLIApplication::run(const AppContext &context)
{
    qCInfo(lcApp) << "[CLI] Running CLI";
    // Lives until run returns, so a signal is handled during the wait for the models as well as
    // during the batch.
    TerminationSignals terminationSignals;
    connect(&terminationSignals, &TerminationSignals::received, this, &CLIApplication::interrupt);
    const QList<QString> files = options.parseArgs(QCoreApplication::arguments().mid(1));
    if (!options.argumentsValid)
        return kInvalidArgument;
    // ExifTool's writing code loads while the models are looked up and the first file is read.
    if (!files.isEmpty())
        writer.prepareMetadataCopy(files.first());

    qCInfo(lcApp) << "[CLI] Initial controls:" << controls.currentControls();

    const bool modelsReady = waitForModelInfo(context);
    // An interrupt also ends the wait, possibly before any model is known, so it is tested before
    // modelsReady. The exit code follows the shell convention: SIGINT, number 2, gives 130.
    if (interruptedBy != 0)
        return 128 + interruptedBy;
    if (!modelsReady)
        return kFilesFailed;

    readStoredPreferences();
    controls.setModelParamInfo(engine.modelParamInfo());
    // A file named twice, however spelled (or named and found again in a named folder, or named
    // by a link too), is done once.
    QStringList distinctFiles;
    for (const QString &path : files) {
        const QString fileRead = readIdentity(path);
        if (inputFiles.contains(fileRead)) {
            qCInfo(lcApp) << "[CLI] Named again, done once:" << path;
            continue;
        }
        // Both the path itself and the file it leads to are kept. If b.jpg links to a.jpg, naming
        // either one first makes the other a repeat. outputPathFor uses the same set to keep
        // outputs off the inputs.
        inputFiles.insert(fileidentity::resolved(path));
        inputFiles.insert(fileRead);
        distinctFiles.append(path);
    }
    controls.loadImages(distinctFiles, false);
    // Skipped paths count as failures from the start, so the run reports kFilesFailed even when
    // every loaded image succeeds. With 3 images loaded and 1 path skipped, the final message
    // reads "1 of 4 files failed".
    filesFailed = int(options.skippedPaths.size());
    if (controls.loadedImages().isEmpty()) {
        writeError(QStringLiteral("No valid image files passed\n"));
        return kNoValidFiles;
    }

    trackStart();

    controls.setCurrentIndex(-1, false);
    // The first step is left to the event loop: QCoreApplication::quit does nothing before exec
    // runs, so a batch that finished earlier would leave exec waiting forever.
    QTimer::singleShot(0, this, &CLIApplication::processFiles);
    connect(this, &CLIApplication::finished, &application, &QCoreApplication::quit);

    printSummary();

    QCoreApplication::exec();
    qCInfo(lcApp) << "[CLI] CLI finished";
    if (interruptedBy != 0)
        return 128 + interruptedBy;
    if (filesFailed > 0) {
        writeError(QStringLiteral("%1 of %2 files failed\n")
                       .arg(filesFailed)
                       .arg(controls.loadedImages().size() + options.skippedPaths.size()));
        return kFilesFailed;
    }
    return kSuccess;
}

bool CLIApplication::waitForModelInfo(const AppContext &context)
{
    const QString modelDirectory = context.modelDirectory();
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    bool timedOut = false;
    // The lambda writes to locals of this call; timer and loop are locals too, so the connection
    // ends with them.
    connect(&timeout, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    engine.setModelDirectory(modelDirectory);
    // The face search's networks are read beside the model descriptions and the first file.
    if (searchesFaces())
        engine.prepareFaceSearch();
    // Connected only after the call returned: the answer comes from the event loop.
    connect(&engine, &VEngineController::modelParamInfoChanged, &loop, &QEventLoop::quit);
    // An interrupt here reaches stopRun, which emits finished because no save is pending, and that
    // leaves this nested loop early.
    connect(this, &CLIApplication::finished, &loop, &QEventLoop::quit);
    timeout.start(modelInfoTimeoutMs());
    loop.exec();
    disconnect(&engine, &VEngineController::modelParamInfoChanged, &loop, &QEventLoop::quit);

    if (timedOut) {
        qCCritical(lcApp) << "[CLI] Timed out waiting for model information from" << modelDirectory;
        writeError(QStringLiteral("Timed out after %1 s waiting for the enhancement models in '%2'\n")
                       .arg(modelInfoTimeoutMs() / 1000)
                       .arg(escapeControls(modelDirectory)));
        return false;
    }
    // The loop may also have ended through finished, with no models loaded; run tells an interrupt
    // apart by testing interruptedBy first.
    if (engine.modelParamInfo().isEmpty()) {
        qCCritical(lcApp) << "[CLI] No model information from" << modelDirectory << engine.error();
        writeError(QStringLiteral("Could not load the enhancement models from '%1': %2\n")
                       .arg(escapeControls(modelDirectory), escapeControls(engine.error())));
        return false;
    }
    return true;
}

// The face networks are worth loading only if Autopilot will be run and the stored choice lets it
// look for faces.
bool CLIApplication::searchesFaces() const
{
    return !options.leavesNothingToAutopilot() && storedFaceDetection() != QLatin1String("none");
}

void CLIApplication::readStoredPreferences()
{
    QSettings settings;
    // An unreadable store is reported but does not stop the batch, since each preference read
    // below has a default.
    if (settings.status() == QSettings::AccessError) {
        qCWarning(lcApp) << "[CLI] Cannot read the stored preferences" << settings.fileName() << "- using the defaults";
        writeError(QStringLiteral("Cannot read the stored preferences in '%1'; using the defaults\n")
                       .arg(escapeControls(settings.fileName())));
    }
    // A key never stored keeps the batch's own value; a stored one reads as the interface reads it.
    const auto stored = [&settings](const QString &key, const QVariant &absent) {
        return settings.contains(key) ? settings::readPreference(settings, key) : absent;
    };
    engine.setFaceDetection(storedFaceDetection());
    engine.setFaceStrength(settings::readPreference(settings, QStringLiteral("autopilotFaceStrength")).toInt());
    engine.setSharpenBlurs(settings::readSharpenBlurs(settings));
    controls.setAutoUpscalingType(stored(QStringLiteral("autopilotUpscalingType"), QString()).toString());
    controls.setAutoUpscalingFactor(double(stored(QStringLiteral("autopilotUpscalingFactor"), 0).toInt()));
    controls.setDefaultSubjectType(stored(QStringLiteral("autopilotSubjectType"), QString()).toString());
}

void CLIApplication::trackStart()
{
    QSettings settings;
    // The user's stored choice is set before track is called, so it is in force for the very first
    // event.
    tracker.setEnabled(settings::readPreference(settings, QStringLiteral("allowEventTracking")).toBool());
    tracker.setDev(false);
    tracker.setUniqueId(settings.value(QStringLiteral("uniqueId")).toString());
    tracker.track(QStringLiteral("CLI Started"),
                  {{QStringLiteral("overwrite"), options.overwrite},
                   {QStringLiteral("recursive"), options.recursive},
                   {QStringLiteral("files_total"), qint64(controls.loadedImages().size())},
                   {QStringLiteral("custom_output_folder"), !options.outputFolder.isEmpty()},
                   {QStringLiteral("output_format"), CLIOptions::outputFormatToString(options.outputFormat)},
                   {QStringLiteral("jpeg_quality"), options.jpegQuality},
                   {QStringLiteral("png_compression"), options.pngCompression},
                   {QStringLiteral("tiff_compression"), options.getTiffCompressionValue()},
                   {QStringLiteral("tiff_bitdepth"), options.tiffBitDepth}});
}

void CLIApplication::printSummary() const
{
    const CLIOptions::OutputFileFormat format = options.outputFormat;
    // Preserve can lead to any of the formats, so the settings of all three are printed for it.
    const bool all = format == CLIOptions::Preserve;
    std::cout << "Application settings: " << std::endl;
    std::cout << "Overwrite Files: " << options.overwrite << std::endl;
    std::cout << "Recurse Directories: " << options.recursive << std::endl;
    std::cout << "Input File Count: " << controls.loadedImages().size() << std::endl;
    std::cout << "Output Folder: "
              << escapeControls(options.outputFolder.isEmpty() ? QStringLiteral("Source folder") : options.outputFolder).toStdString()
              << std::endl;
    std::cout << "Output Format: " << CLIOptions::outputFormatToString(format).toStdString() << std::endl;
    if (all || format == CLIOptions::JPEG)
        std::cout << "Jpeg quality: " << options.jpegQuality << std::endl;
    if (all || format == CLIOptions::PNG)
        std::cout << "Png compression level: " << options.pngCompression << std::endl;
    if (all || format == CLIOptions::TIFF) {
        std::cout << "Tiff compression: " << options.getTiffCompressionValue().toStdString() << std::endl;
        std::cout << "Tiff bit depth: " << options.tiffBitDepth << std::endl;
    }
}

// Counts a file that ends without a save, because it failed or processing is skipped. Files given
// to the writer are counted by imageSaved or errorSaving instead. Each file must be counted
// exactly once, or checkFinished would miss the end of the run.
void CLIApplication::nextImage()
{
    filesDone.fetch_add(1);
    emit fileSaved();
}

void CLIApplication::processFiles()
{
    if (stopping)
        return;
    // A file already read moves on first, which empties reading; readNextFile then covers the case
    // where there was nothing to move.
    startAnalysis();
    readNextFile();
}

void CLIApplication::readNextFile()
{
    // One file is read at a time, and only while ahead has room. Moving it to ahead keeps the sum,
    // so the file in reading and those in ahead never exceed kFilesAhead together; the one in
    // processing comes on top.
    if (stopping || reading || int(ahead.size()) >= kFilesAhead)
        return;
    const qint64 count = controls.loadedImages().size();
    if (nextToRead >= count) {
        if (!allTakenUp)
            qCInfo(lcApp) << "[CLI] All images finished, waiting for final save event";
        allTakenUp = true;
        return;
    }
    const qint64 index = nextToRead++;
    qCInfo(lcApp) << "[CLI] Processing file" << index + 1 << "/" << count;
    const QString path = controls.loadedImages().at(index);
    // Set before the reader gets the path, because imageReadFinished drops an answer that comes
    // while reading is empty. The camera profile flag must also be set first, since it decides how
    // a RAW file is developed.
    reading = FileInWork{index, path, options.outputFor(path), {}, std::nullopt, {}, false, false, false, false};
    reader.setApplyCameraProfile(appliesCameraProfile(path));

    qCInfo(lcApp) << "[CLI] Loading file:" << path;
    reader.setFilepath(path);
}

// True for a RAW file saved as JPEG, for example, but not for the same file saved as DNG. Reader
// and engine are both set from this answer, so they agree on each file.
bool CLIApplication::appliesCameraProfile(const QString &path) const
{
    // The reader's flag decides how a RAW file is developed; the engine keeps it for its own use.
    return VImageUtils::isRawFile(path) && options.outputFormat != CLIOptions::Preserve
           && options.outputFormat != CLIOptions::DNG;
}

void CLIApplication::imageReadFinished()
{
    qCInfo(lcApp) << "[CLI] Image read finished";
    if (stopping || !reading)
        return;
    reading->imageMap = reader.imagedata();
    reading->read = true;
    if (!imageOf(reading->imageMap)) {
        // The reader's error names the file and the reason.
        const QString path = reading->path;
        reading.reset();
        failFile(reader.error().isEmpty() ? QStringLiteral("Could not read file '%1'").arg(path) : reader.error());
        return;
    }
    // A full writer holds the next analysis back until it is ready again.
    if (!nextFilePending)
        startAnalysis();
}

void CLIApplication::imageMetadataSettled(const QString &uid, const QVariantMap &imageMap)
{
    // No file is found for a uid that has already left for processing or was replaced, and the
    // late answer is dropped.
    FileInWork *file = stopping ? nullptr : fileRead(uid);
    if (!file)
        return;
    file->metadataKnown = true;
    if (imageMap.value(QStringLiteral("uid")).toString() == uid) {
        file->imageMap = imageMap;
        settleAnalysedFiles();
        return;
    }
    // The metadata changed the image or its ISO speed: what Autopilot saw is analysed again.
    qCInfo(lcApp) << "[CLI] The metadata changes the image read, analysing it again:" << file->path;
    // The new map brings a new uid, so an analysis still running for the old image no longer
    // matches any file when it reports. The settled flag needs no reset: a file is settled only
    // after its metadata is known.
    file->imageMap = imageMap;
    file->analysed = false;
    file->autopilotSettings.reset();
    // A file still in reading has not been analysed yet; startAnalysis will send the new map when
    // it moves the file on.
    const bool isAhead = !(reading && file == &*reading);
    if (!imageOf(imageMap)) {
        // Copied because file points into ahead or reading and is gone after the removal.
        const QString path = file->path;
        if (isAhead)
            ahead.erase(std::find_if(ahead.begin(), ahead.end(), [file](const FileInWork &f) { return &f == file; }));
        else
            reading.reset();
        failFile(QStringLiteral("Could not read file '%1'").arg(path));
        // The files behind may have been waiting only for the one just removed.
        settleAnalysedFiles();
        return;
    }
    if (isAhead)
        analyse(imageMap);
}

// Finds a file by the uid of its image, in reading or in ahead. The read flag is tested because a
// file still being read has an empty map, whose uid would equal an empty one. The pointer is good
// only until that file is moved or removed.
CLIApplication::FileInWork *CLIApplication::fileRead(const QString &uid)
{
    const auto hasUid = [&uid](const FileInWork &file) {
        return file.read && file.imageMap.value(QStringLiteral("uid")).toString() == uid;
    };
    if (reading && hasUid(*reading))
        return &*reading;
    const auto file = std::find_if(ahead.begin(), ahead.end(), hasUid);
    return file == ahead.end() ? nullptr : &*file;
}

void CLIApplication::startAnalysis()
{
    if (stopping || !reading || !reading->read || int(ahead.size()) >= kFilesAhead)
        return;
    // Moving out of an optional leaves it engaged, so the reset is what frees the place for the
    // next read. The file is in ahead before analyse is called, because results are looked up only
    // there.
    ahead.push_back(std::move(*reading));
    reading.reset();
    analyse(ahead.back().imageMap);
    readNextFile();
}

void CLIApplication::analyse(const QVariantMap &image)
{
    if (options.leavesNothingToAutopilot()) {
        // Answered from the event loop, as Autopilot would be.
        QMetaObject::invokeMethod(this, [this, uid = image.value(QStringLiteral("uid"))] {
            // No settings, unlike an empty map, tells settleControls to leave Autopilot's settings
            // alone. The uid is captured by value because the map belongs to a file that may have
            // moved by then.
            analysisFinished(uid, std::nullopt);
        }, Qt::QueuedConnection);
    } else {
        engine.autoPilot(image, {});
    }
}

void CLIApplication::autoProblemsUpdated(const QString &uid, const QVariantMap &problems)
{
    const auto file = std::find_if(ahead.begin(), ahead.end(), [&uid](const FileInWork &candidate) {
        return candidate.imageMap.value(QStringLiteral("uid")).toString() == uid;
    });
    // Without a count the value is -1: selectFacesToRecover then reports no missing face and
    // selects none. The count matters only until the file's controls are settled.
    if (file != ahead.end())
        file->facesFound = problems.value(QStringLiteral("faceCount"), -1).toInt();
}

void CLIApplication::autoPilotFinished(const QString &uid, const QVariantMap &settings)
{
    qCInfo(lcApp) << "[CLI] Autopilot finished:" << uid << settings;
    analysisFinished(uid, settings);
}

void CLIApplication::analysisFinished(const QVariant &uid, const std::optional<QVariantMap> &settings)
{
    if (stopping)
        return;
    const auto file = std::find_if(ahead.begin(), ahead.end(), [&uid](const FileInWork &candidate) {
        return candidate.imageMap.value(QStringLiteral("uid")) == uid;
    });
    // Drops an answer for an image no longer waiting, and a second answer for one already
    // analysed.
    if (file == ahead.end() || file->analysed)
        return;
    file->autopilotSettings = settings;
    file->analysed = true;
    settleAnalysedFiles();
}

void CLIApplication::settleAnalysedFiles()
{
    // A file analysed before the one in front of it waits for it, so that each file's controls
    // are made from its own settings and reported in file order.
    for (FileInWork &file : ahead) {
        // With files 1, 2 and 3 in ahead and only 2 and 3 analysed, nothing is settled; once 1 is
        // ready, one pass settles all three.
        if (!file.analysed || !file.metadataKnown)
            break;
        if (!file.settled)
            settleControls(file);
    }
    if (options.skipProcessing) {
        // Settled files end here without reaching engine or writer, and startNext then fills the
        // places they leave.
        while (!ahead.empty() && ahead.front().settled) {
            ahead.pop_front();
            nextImage();
        }
        emit startNext();
        return;
    }
    startProcessing();
}

// Builds one file's controls in the shared controls object, so the file's index is made current
// first. Autopilot's settings go in before the overrides, which lets what the user typed win.
void CLIApplication::settleControls(FileInWork &file)
{
    controls.setCurrentIndex(file.index, false);
    if (file.autopilotSettings) {
        controls.setAutopilotSettings(*file.autopilotSettings);
        if (options.showSettings) {
            std::cout << "Autopilot Settings for " << escapeControls(file.path).toStdString() << std::endl;
            std::cout << QJsonDocument(QJsonObject::fromVariantMap(*file.autopilotSettings))
                             .toJson(QJsonDocument::Indented)
                             .toStdString()
                      << std::endl;
        }
    }
    if (!options.paramOverrides.isEmpty()) {
        for (const QString &category : std::as_const(options.categoryNames)) {
            const QList<QString> texts = options.overridesOf(category);
            // As soon as one override is given, each category without any is switched off,
            // whatever Autopilot chose. The switch is set before the texts are applied, so what a
            // text sets comes last.
            controls.setParam(category, QStringLiteral("enabled"), !texts.isEmpty());
            for (const QString &text : texts)
                parseParam(category, text);
        }
        selectFacesToRecover(file);
        writeError(CLIOptions::facesNote(controls.currentControls(), file.facesFound, file.path));
        if (const auto image = imageOf(file.imageMap))
            writeError(CLIOptions::sizeNote(controls.currentControls(), image->size(), file.path));
    }

    // A copy is kept because the shared controls may be turned to the next file before this one is
    // processed.
    file.controls = controls.currentControls();
    file.settled = true;
    qCInfo(lcApp) << "[CLI] Current controls:" << file.controls;
}

void CLIApplication::selectFacesToRecover(const FileInWork &file)
{
    // Goes on only if Face Recovery is enabled and its selection is an empty list. A selection
    // Autopilot made is kept.
    const QVariantMap faceRecovery = controls.currentControls().value(SettingsKeys::kFaceRecovery).toMap();
    const QVariant selected = faceRecovery.value(SettingsKeys::kParams).toMap().value(QStringLiteral("selectedFaces"));
    // A selection typed as an override is text, and stays as typed.
    if (!faceRecovery.value(SettingsKeys::kEnabled).toBool() || selected.typeId() != QMetaType::QVariantList
        || !selected.toList().isEmpty())
        return;
    if (file.facesFound == 0) {
        writeError(QStringLiteral("No face found in '%1'; Face Recovery leaves it unchanged\n")
                       .arg(escapeControls(file.path)));
        return;
    }
    QVariantList all;
    // Three faces found give the indices 0, 1 and 2.
    for (int i = 0; i < file.facesFound; ++i)
        all.append(i);
    controls.setParam(SettingsKeys::kFaceRecovery, QStringLiteral("selectedFaces"), all);
}

// Hands the engine the front file once it is settled and no other is in processing, which keeps
// enhancement in input order. It is called whenever either condition may have changed.
void CLIApplication::startProcessing()
{
    if (stopping || processing || ahead.empty() || !ahead.front().settled)
        return;
    processing = std::move(ahead.front());
    ahead.pop_front();
    engine.setShouldApplyCameraProfile(appliesCameraProfile(processing->path));
    engine.setInputImage(processing->imageMap);
    // Not null here: imageReadFinished and imageMetadataSettled fail a file whose map holds no
    // image. The rectangle covers the whole picture.
    const auto image = imageOf(processing->imageMap);
    engine.startProc(processing->imageMap, QRect(QPoint(0, 0), image->size()), processing->controls);

    // The next files are read and analysed meanwhile, unless the writer is full.
    if (writerReady) {
        nextFilePending = false;
        emit startNext();
    } else {
        // Until canWrite clears this, imageReadFinished leaves a newly read file in reading, so no
        // further image piles up behind a full writer.
        nextFilePending = true;
    }
}

void CLIApplication::engineFinished()
{
    qCInfo(lcApp) << "[CLI] Engine finished processing";
    if (stopping || !processing)
        return;
    const FileInWork file = std::move(*processing);
    // startProcessing returns while processing is set, so it is emptied before the next file can
    // start. The file's data stays in the local copy for the save.
    processing.reset();
    const auto result = imageOf(engine.procResult());
    if (!result) {
        qCCritical(lcApp) << "Engine returned null image pointer";
        failFile(QStringLiteral("Could not enhance file '%1'").arg(file.path));
        startProcessing();
        return;
    }

    const QString outputPath = outputPathFor(file.path, file.output);
    // Claimed before the save starts, so a later file with the same name gets a number even while
    // this output is not on disk yet. The path is kept as the value so that interrupt can cancel
    // the export by it.
    claimedOutputs.insert(fileidentity::resolved(outputPath), outputPath);

    qCInfo(lcApp) << "[CLI] Input image:" << file.path;
    qCInfo(lcApp) << "[CLI] Output image:" << outputPath;
    // Raised before the call, so an answer that came at once would still find its save counted.
    ++savesPending;
    QVariantMap writerOptions = options.getOiioOptions(file.output.writerFormat);
    // Another run may take the name meanwhile: the writer then keeps that file and numbers ours.
    writerOptions.insert(QStringLiteral("overwrite"), options.overwrite);
    // An input deleted or emptied since it was read fails rather than be saved without its metadata.
    writerOptions.insert(QStringLiteral("requireMetadata"), true);
    writer.saveImage(result, file.path, outputPath, file.imageMap, writerOptions);
    startProcessing();
}

QString CLIApplication::outputPathFor(const QString &inputPath, const CLIOptions::Output &output) const
{
    // The folder and the base name are taken apart first, so a dot in a folder name never
    // counts as the start of the suffix. Beside the input, the folder part stays as it was given
    // ("a.jpg" gives "a-1.jpg", not "./a-1.jpg"). A name that would pass the file system's limit
    // loses characters from the end of its base, before any number.
    const QString fileName = QFileInfo(inputPath).fileName();
    // "dir/a.jpg" less the 5 characters of its file name leaves "dir/"; a bare "a.jpg" leaves an
    // empty folder part.
    const QString folder = options.outputFolder.isEmpty() ? inputPath.left(inputPath.size() - fileName.size())
                                                          : options.outputFolder + QLatin1Char('/');
    const QString base = baseUpToLastDot(fileName);
    const QString suffix = QLatin1Char('.') + output.extension;
    const auto compose = [&](const QString &tail) { return folder + VImageUtils::baseFitting(base, tail + suffix) + tail + suffix; };

    // --overwrite replaces files that were there before the run, never another output of it nor
    // another input (one not read yet would be read as this result).
    const QString ownInput = fileidentity::resolved(inputPath);
    const auto taken = [&](const QString &candidate) {
        const QString file = fileidentity::resolved(candidate);
        // Tested in both modes, because an earlier output of this run must survive even
        // --overwrite.
        if (claimedOutputs.contains(file))
            return true;
        // A file's own input may be replaced, as it has been read by now. With a.png and a.jpg
        // both named and JPEG output beside them, a.png cannot take a.jpg and becomes a-1.jpg.
        if (options.overwrite)
            return file != ownInput && inputFiles.contains(file);
        return QFileInfo::exists(candidate);
    };
    QString path = compose(QString());
    // If "a.jpg" and "a-1.jpg" are taken, the third try gives "a-2.jpg".
    for (int k = 1; taken(path); ++k)
        path = compose(QStringLiteral("-%1").arg(k));
    return path;
}

void CLIApplication::canWrite()
{
    // The state is always recorded, but startNext is emitted only if startProcessing had to hold
    // the next files back.
    writerReady = writer.canWrite();
    if (writerReady && nextFilePending) {
        nextFilePending = false;
        emit startNext();
    }
}

void CLIApplication::imageSaved(const QString &outputPath, qint64 fileSize)
{
    Q_UNUSED(fileSize);
    qCInfo(lcApp) << "[CLI] Saved file:" << outputPath;
    // Both counters change before fileSaved, because checkFinished runs inside that emit and reads
    // them.
    --savesPending;
    filesDone.fetch_add(1);
    emit fileSaved();
}

// A failed save is counted as done and as failed, and the batch goes on with the other files.
void CLIApplication::errorSaving(const QString &outputPath, const QString &error)
{
    writeError(QStringLiteral("Could not save file '%1' Error: %2\n").arg(escapeControls(outputPath), escapeControls(error)));
    qCInfo(lcApp) << "[CLI] Error saving file:" << outputPath << "Error:" << error;
    --savesPending;
    ++filesFailed;
    filesDone.fetch_add(1);
    emit fileSaved();
}

void CLIApplication::checkFinished()
{
    if (stopping) {
        // After a stop, filesDone may never reach the number of images, so only the saves already
        // handed over are waited for.
        if (savesPending <= 0) {
            qCInfo(lcApp) << "[CLI] Stopped; all handed-over saves are answered";
            emit finished();
        }
        return;
    }
    // Failed files are in filesDone too, so a batch with failures still ends here.
    if (filesDone.load() == controls.loadedImages().size()) {
        qCInfo(lcApp) << "[CLI] Finished processing all images";
        emit finished();
    }
}

// Reports one file as failed and goes on. Callers take the file out of reading, ahead or
// processing first, because startNext runs processFiles at once and needs the place free.
void CLIApplication::failFile(const QString &message)
{
    // One line that names the file: the name cannot break it.
    writeError(escapeControls(message) + QLatin1Char('\n'));
    qCWarning(lcApp).noquote() << "[CLI]" << message;
    ++filesFailed;
    nextImage();
    emit startNext();
}

void CLIApplication::stopRun()
{
    // Cancelling the engine in interrupt can bring engineCanceled here as well; the remaining
    // files must be added to filesFailed only once.
    if (stopping)
        return;
    // Every file not yet handed to the writer counts as failed.
    const int remaining = int(controls.loadedImages().size()) - filesDone.load() - savesPending;
    // With 10 images, 4 done and 2 saves pending, 4 are added; the pending two are still counted
    // by the writer's answers. Before any image is loaded the number is 0.
    filesFailed += std::max(remaining, 0);
    stopping = true;
    checkFinished();
}

void CLIApplication::interrupt(int signalNumber)
{
    qCCritical(lcApp) << "[CLI] Stopping on signal" << signalNumber;
    writeError(QStringLiteral("Stopping (%1): no further files are started, unfinished saves are dropped\n")
                   .arg(QString::fromLocal8Bit(strsignal(signalNumber))));
    // Set before stopRun, which may end the event loop: run then reads it to choose the exit code.
    interruptedBy = signalNumber;
    engine.cancelProc();
    for (const QString &output : std::as_const(claimedOutputs))
        writer.cancelExport(output);
    // Ends the run, or the wait for the model information, once no save is pending.
    stopRun();
}

// A cancelled enhancement ends the whole batch, not just the current file; pending saves are still
// waited for.
void CLIApplication::engineCanceled()
{
    qCCritical(lcApp) << "[CLI] Engine canceled processing";
    writeError(QStringLiteral("Processing was canceled; no further files are started\n"));
    stopRun();
}

void CLIApplication::engineError(const QString &msg)
{
    qCCritical(lcApp) << "[CLI] Engine returned error:" << msg;
    // An error can arrive while no file is in processing, so the path is read only if there is
    // one. Unlike a missing result in engineFinished, which fails a single file, this stops the
    // run.
    writeError(QStringLiteral("Could not enhance file '%1' Error: %2\n").arg(escapeControls(processing ? processing->path : QString()), escapeControls(msg)));
    stopRun();
}
