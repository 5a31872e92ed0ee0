#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// Where the application leaves the result of `file`: a raster file is rewritten in place, so is a
// DNG file (whatever the case of its extension); any other file gets a DNG file beside it.
QString expectedOutputPath(const QString &file);

// The results one run waits for, one per input file, in the inputs' order; no two share a path.
class ExpectedOutputs
{
public:
    explicit ExpectedOutputs(const QStringList &files);

    // To be called just before the application starts: notes each result's state and the start time.
    void prepare();
    // Results written since `prepare`: new files, files of a new size or inode, and files whose time
    // changed to no earlier than two seconds before the start.
    int countWritten() const;
    // Results to hand back: written ones, and inputs rewritten in place that exist (unchanged or not).
    QStringList collect() const;

    const QStringList &paths() const { return m_paths; }

private:
    struct FileState
    {
        bool isFile = false;
        qint64 size = -1;
        quint64 inode = 0;
        QDateTime modified;
    };
    static FileState stateOf(const QString &path);
    bool isWritten(std::size_t index) const;

    QStringList m_files;
    QStringList m_paths;
    std::vector<FileState> m_atStart;
    QDateTime m_start;
};
