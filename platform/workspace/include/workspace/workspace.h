#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class RunningApplication;

// How an application is started: the arguments that precede the opened URLs.
struct OpenConfiguration
{
    QStringList arguments;
};

// Finds installed applications and starts them. An application is identified by the file name of
// its desktop entry ("<identifier>.desktop" in the applications folders of the data folders), and
// started without a shell from that entry's Exec line.
class Workspace
{
public:
    static Workspace &shared();

    // The desktop entry of the application; an empty URL when none is installed.
    QUrl urlForApplication(const QString &bundleIdentifier) const;

    // Starts the application with the configuration's arguments followed by one argument per URL:
    // the absolute local path of a file URL or of a URL without a scheme, the encoded text of any
    // other URL. Returns once the process has started; on failure nullptr, with `error` set. The
    // application runs on when the returned object is released. A launch that hands the URLs to an
    // instance that already runs reports that instance (launchreport.h), and the returned object
    // follows it; only the started process can report, over a socket handed to it alone.
    std::shared_ptr<RunningApplication> openUrls(const QList<QUrl> &urls, const QUrl &applicationUrl,
                                                 const OpenConfiguration &configuration,
                                                 QString *error = nullptr);

    // The argument that stands for `url` on the command line.
    static QString argumentForUrl(const QUrl &url);

private:
    Workspace() = default;
};
