#pragma once

#include <QString>

namespace picfile {

// The hidden temporary file a save writes beside its target: ".<base>.vlxtmp-<16 hex digits>.<suffix>",
// with the target's suffix so that the encoders pick the same format; a base too long for a file
// name is cut short. From its creation until it gets its final name the save holds an advisory
// lock (flock) on it: the proof that its writer still works on it, wherever that writer runs.
// Removed when dropped, unless kept.
class WriterTemporary
{
public:
    WriterTemporary(const QString &folder, const QString &baseName, const QString &suffix);
    ~WriterTemporary();

    WriterTemporary(const WriterTemporary &) = delete;
    WriterTemporary &operator=(const WriterTemporary &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

    // Locks the file now at the path when a step replaced the one created (a tool that writes a
    // new file and renames it over the old one); false, with errorString, when none of ours is there.
    bool relock();
    // Writes the file's data through to the disk; false, with errno set, when the disk refused it.
    bool syncToDisk() const;
    // Once the file has its final name: it is no longer removed, and the lock ends with this object.
    void keep() { m_kept = true; }

private:
    int m_fd = -1;
    QString m_path;
    QString m_error;
    bool m_kept = false;
};

// Removes from `folder` the temporaries of this program that are over a minute old and whose
// writer's lock could be taken (a save killed midway). Only files of the exact name shape that
// were opened as regular files of this user, not through a symbolic link, are removed.
void removeAbandonedTemporaries(const QString &folder);

} // namespace picfile
