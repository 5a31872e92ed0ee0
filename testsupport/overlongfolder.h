#pragma once

// A folder whose path is longer than a path may be (PATH_MAX): opening it by that path fails with
// "File name too long" for every user, root included. It is made and removed through the folders
// above it.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <climits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

class OverlongFolder
{
public:
    // Makes a chain of folders in `parent` down to the first whose path is too long, holding an
    // empty file `fileName`.
    OverlongFolder(const QString &parent, const char *fileName)
        : m_path(parent)
        , m_fileName(fileName)
    {
        m_folders.push_back(::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY));
        while (m_path.size() < PATH_MAX && m_folders.back() >= 0) {
            ::mkdirat(m_folders.back(), kName.c_str(), 0700);
            m_folders.push_back(::openat(m_folders.back(), kName.c_str(), O_RDONLY | O_DIRECTORY));
            m_path += QLatin1Char('/') + QString::fromStdString(kName);
        }
        const int file = ::openat(m_folders.back(), fileName, O_WRONLY | O_CREAT, 0600);
        EXPECT_GE(file, 0) << "cannot make " << fileName << " in " << m_path.size() << " characters of path";
        ::close(file);
    }
    ~OverlongFolder()
    {
        ::unlinkat(m_folders.back(), m_fileName.c_str(), 0);
        for (std::size_t level = m_folders.size() - 1; level > 0; --level) {
            ::close(m_folders[level]);
            ::unlinkat(m_folders[level - 1], kName.c_str(), AT_REMOVEDIR);
        }
        ::close(m_folders.front());
    }
    OverlongFolder(const OverlongFolder &) = delete;
    OverlongFolder &operator=(const OverlongFolder &) = delete;

    QString path() const { return m_path; }

private:
    inline static const std::string kName = std::string(250, 'd');

    QString m_path;
    std::string m_fileName;
    std::vector<int> m_folders; // the parent, then each folder of the chain
};
