// File helpers for the export tests: copy fixtures, make folders and read back sizes.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QQmlEngine>

namespace {

class TestFiles : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Creates missing parent folders too, and succeeds when the folder already exists.
    Q_INVOKABLE bool makeFolder(const QString &path) const { return QDir().mkpath(path); }
    Q_INVOKABLE bool copy(const QString &from, const QString &to) const
    {
        // QFile::copy refuses to overwrite, so an earlier target goes first; it stays removed even
        // if the copy then fails.
        QFile::remove(to);
        return QFile::copy(from, to);
    }
    Q_INVOKABLE qint64 size(const QString &path) const
    {
        const QFileInfo info(path);
        // -1 marks a missing path or a folder, while an empty file gives 0.
        return info.isFile() ? info.size() : -1;
    }
    Q_INVOKABLE QStringList files(const QString &folder) const
    {
        // Bare names sorted by name, so comparisons do not depend on file-system order.
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
};

void registerTestFiles()
{
    qmlRegisterSingletonType<TestFiles>("TestFiles", 1, 0, "TestFiles",
                                        [](QQmlEngine *, QJSEngine *) -> QObject * { return new TestFiles; });
}

} // namespace

// Runs the registration when the application object is constructed.
Q_COREAPP_STARTUP_FUNCTION(registerTestFiles)

#include "testfiles.moc"
