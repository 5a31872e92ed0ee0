#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class QUrl;

// What a launch asks for: the image files it names and the external editor it names (`--editor=`
// or the editor URL), read from its arguments. Needs Qt Core only, so that a launch can read
// it before the application's libraries load.
class LaunchRequest
{
public:
    enum class Intake { Taken, AlreadyPending, Unsupported, Missing };

    // The arguments as the application has them, the program's own name first.
    explicit LaunchRequest(const QStringList &arguments);

    // Adds an existing file (or folder) of a supported format once, named with its folder resolved;
    // a relative name is taken in this process's working folder. A name of a FIFO, socket or device
    // counts as Missing.
    Intake addFile(const QString &name);
    // The same for a name the user gave: one that names no file is kept in invalidFiles.
    void addNamedFile(const QString &name);
    // The same for a name another launch handed over: launches resolve their names, so a relative
    // one is kept in invalidFiles as it came, never read against this process's folder.
    void addHandedOverFile(const QString &name);
    // What a later launch hands to the running window: its files and, for that window to report
    // them, the names that cannot be opened.
    QStringList handedOver() const { return files + invalidFiles; }
    // Sets externalEditor from the forced editor; without one the launch is the user's own.
    void detectExternalEditor();

    // Whether the image-editor host plug-in started this process (it names the program so).
    static bool isHostPluginLaunch(const QStringList &arguments);
    // This process's parent, from /proc; 0 when unknown.
    static quint64 readParentPid();
    // Name of a running process: the file name of its executable, else of the first word of its
    // command line, else its kernel command name (cut at 15 characters). Empty when unknown.
    static QString processNameOf(quint64 pid);
    // "/editor/<name>" of a varnel: URL, or a null string for any other URL.
    static QString editorFromUrl(const QUrl &url);

    quint64 parentPid = 0;
    QString forcedEditor;
    // The merge key: empty for the user's own launch.
    QString externalEditor;
    QString processName; // of the parent, for the log and the usage event
    QStringList files;
    QSet<QString> fileSet; // the same paths, for the duplicate test
    QStringList invalidFiles;

private:
    QStringList supportedFormats;
};
