/*
 * Keeps a crash report database on disk: path joining, a one-value JSON settings file and a
 * reports folder listed by age. CrashReportDatabase::Initialize is the way in. It creates the
 * folders, closes them to others and then makes sure the settings file exists, so a caller that
 * gets a database has all three. Nothing is cached: each query reads the disk again and sees what
 * another process has written since.
 */
#include <crashpad/crashreportdatabase.h>

#include <runtimefolder/runtimefolder.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

QString toQString(const base::FilePath &path)
{
    return QString::fromStdString(path.value());
}

// Reports carry the user's file paths and logs: folders 0700, files 0600, also when an earlier
// version left them open.
constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

namespace base {

FilePath FilePath::Append(const std::string &component) const
{
    if (path_.empty() || path_.back() == '/')
        return FilePath(path_ + component);
    return FilePath(path_ + '/' + component);
}

} // namespace base

namespace crashpad {

Settings::Settings(base::FilePath file) : file_(std::move(file)) {}

// An existing file is left as it is, so an earlier choice survives; a missing one is written with
// uploads off.
bool Settings::Initialize()
{
    if (QFileInfo::exists(toQString(file_)))
        return true;
    return SetUploadsEnabled(false);
}

bool Settings::SetUploadsEnabled(bool enabled)
{
    // The content goes to a temporary file that commit renames into place, so a reader meets the
    // old settings or the new, never half. The mode is set before anything is written.
    QSaveFile file(toQString(file_));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kPrivateFile))
        return false;
    // A failed write is remembered by QSaveFile and makes commit return false.
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("uploadsEnabled"), enabled}}).toJson());
    return file.commit();
}

// On false, *enabled is untouched. A missing or non-boolean value in a valid object reads as false
// and still succeeds.
bool Settings::GetUploadsEnabled(bool *enabled) const
{
    QFile file(toQString(file_));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    *enabled = document.object().value(QStringLiteral("uploadsEnabled")).toBool(false);
    return true;
}

// path_ is declared before settings_, so it is already set here; the parameter has been moved
// from.
CrashReportDatabase::CrashReportDatabase(base::FilePath path)
    : path_(std::move(path)), settings_(path_.Append("settings.json"))
{
}

std::unique_ptr<CrashReportDatabase> CrashReportDatabase::Initialize(const base::FilePath &path)
{
    if (path.empty())
        return nullptr;
    std::unique_ptr<CrashReportDatabase> database(new CrashReportDatabase(path));
    const QString reports = toQString(database->ReportsPath());
    // mkpath also creates the database folder itself, as the parent of the reports folder.
    if (!QDir().mkpath(reports) || !runtimefolder::closeRealFolder(toQString(path))
        || !runtimefolder::closeRealFolder(reports))
        return nullptr;
    if (!database->settings_.Initialize())
        return nullptr;
    return database;
}

Settings *CrashReportDatabase::GetSettings()
{
    return &settings_;
}

base::FilePath CrashReportDatabase::ReportsPath() const
{
    return path_.Append("reports");
}

std::vector<base::FilePath> CrashReportDatabase::Reports() const
{
    QFileInfoList entries = QDir(toQString(ReportsPath())).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Birth times count only when both entries have one; otherwise modification times do. Ties
    // keep the name order.
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.birthTime().isValid() && b.birthTime().isValid() ? a.birthTime() < b.birthTime()
                                                                  : a.lastModified() < b.lastModified();
    });
    std::vector<base::FilePath> reports;
    for (const QFileInfo &entry : entries) {
        // A folder without its report.json is not counted as a report.
        if (QFileInfo::exists(entry.absoluteFilePath() + QStringLiteral("/report.json")))
            reports.emplace_back(entry.absoluteFilePath().toStdString());
    }
    return reports;
}

} // namespace crashpad
