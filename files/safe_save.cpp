// SPDX-License-Identifier: MIT
#include "files/safe_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora::files {
namespace {

// ".<target name>.velmora-<8 hex>.part": hidden, and recognisable as ours,
// so a later save can tell a leftover from somebody else's file.
const QString kPartialMarker = QStringLiteral(".velmora-");
const QString kPartialSuffix = QStringLiteral(".part");

QString partialName(const QString& targetName) {
    return QStringLiteral(".%1%2%3%4")
        .arg(targetName, kPartialMarker)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(kPartialSuffix);
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

FileProblem problemForErrno(int error) {
    return {reasonForErrno(error), systemText(error)};
}

// The file a save really replaces: a link's target, not the link.
QString realTarget(const QString& target) {
    const QFileInfo info(target);
    QString real = info.canonicalFilePath();
    if (real.isEmpty())
        real = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    return real;
}

#ifdef Q_OS_UNIX

// A failed write's cause, asked of the disk while the partial file still
// holds its blocks: the writers' own error texts often lose errno on the way
// ("Unknown error"). Returns WriteFailed when the disk and the size limit
// look fine.
FileProblem probeWriteFailure(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {FileReason::WriteFailed, {}};
    constexpr off_t kProbe = 64 * 1024;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        quint64(st.st_size) + kProbe > quint64(limit.rlim_cur))
        return problemForErrno(EFBIG); // a probe past the limit would raise SIGXFSZ
    static const char zeros[kProbe] = {};
    const ssize_t wrote = ::pwrite(fd, zeros, kProbe, st.st_size);
    const int error = errno;
    if (::ftruncate(fd, st.st_size) != 0) {
        // The partial file goes in any case.
    }
    if (wrote == kProbe)
        return {FileReason::WriteFailed, {}};
    return problemForErrno(wrote < 0 ? error : ENOSPC);
}

bool syncFolder(const QString& folder, FileProblem* problem) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // nothing to flush through; the rename itself is done
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int error = errno;
    ::close(fd);
    if (!ok)
        *problem = problemForErrno(error);
    return ok;
}

// Creates the partial file beside the target under a fresh name (another
// on a clash) and locks it: held until the rename, so a save in another
// Velmora leaves the file alone. The descriptor, or -1 with *problem.
int openPartial(const QString& folder, const QString& targetName, QString* partial, FileProblem* problem) {
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        *partial = QDir(folder).filePath(partialName(targetName));
        fd = ::open(QFile::encodeName(*partial).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt > 16)) {
            *problem = problemForErrno(errno);
            return -1;
        }
    }
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// Has the writer fill the partial file; on failure *problem says why, asked
// of the disk when the writer's own text may not. A writer that put a new
// file in place of the one it was given (a temporary file renamed over it)
// left *fd on an orphan: *fd is then what is at the name now.
bool fillPartial(const QString& partial, int* fd, const FileWriter& write, FileProblem* problem) {
    QString writerError;
    if (!write(partial, &writerError)) {
        *problem = probeWriteFailure(*fd);
        if (problem->reason == FileReason::WriteFailed)
            problem->detail = writerError;
        return false;
    }
    struct stat atName {
    }, held{};
    if (::stat(QFile::encodeName(partial).constData(), &atName) != 0 || ::fstat(*fd, &held) != 0) {
        *problem = {FileReason::WriteFailed, writerError};
        return false;
    }
    if (atName.st_ino != held.st_ino || atName.st_dev != held.st_dev) {
        const int fresh = ::open(QFile::encodeName(partial).constData(), O_RDONLY | O_CLOEXEC);
        if (fresh >= 0) {
            ::close(*fd);
            *fd = fresh;
        }
    }
    return true;
}

// Puts the filled partial file in the target's place with the old file's
// permissions; the rename must not reach the disk before the data does.
bool renameOverTarget(int fd, const QString& partial, const QString& target, FileProblem* problem) {
    if (::fsync(fd) != 0) {
        *problem = problemForErrno(errno);
        return false;
    }
    struct stat old {};
    if (::stat(QFile::encodeName(target).constData(), &old) == 0)
        (void)::fchmod(fd, old.st_mode & 07777);
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        *problem = problemForErrno(errno);
        return false;
    }
    return true;
}

// The save itself: a partial file beside the target, filled, flushed and
// renamed over it, then the folder flushed; a failed partial file goes.
bool saveThroughPartial(const QFileInfo& dest, const FileWriter& write, FileProblem* problem) {
    const QString folder = dest.absolutePath();
    QString partial;
    int fd = openPartial(folder, dest.fileName(), &partial, problem);
    if (fd < 0)
        return false;
    if (!fillPartial(partial, &fd, write, problem) ||
        !renameOverTarget(fd, partial, dest.absoluteFilePath(), problem)) {
        ::unlink(QFile::encodeName(partial).constData());
        ::close(fd);
        return false;
    }
    ::close(fd);
    return syncFolder(folder, problem);
}

#else

// The save itself: a partial file beside the target, filled and renamed
// over it; a failed partial file goes.
bool saveThroughPartial(const QFileInfo& dest, const FileWriter& write, FileProblem* problem) {
    const QString folder = dest.absolutePath();
    QString partial;
    do {
        partial = QDir(folder).filePath(partialName(dest.fileName()));
    } while (QFileInfo::exists(partial));
    QString writerError;
    if (!write(partial, &writerError)) {
        QFile::remove(partial);
        *problem = {FileReason::WriteFailed, writerError};
        return false;
    }
    if (dest.exists())
        QFile::setPermissions(partial, QFile::permissions(dest.absoluteFilePath()));
    std::error_code ec;
    std::filesystem::rename(QFileInfo(partial).filesystemAbsoluteFilePath(),
                            dest.filesystemAbsoluteFilePath(), ec);
    if (ec) {
        QFile::remove(partial);
        *problem = {FileReason::WriteFailed, QString::fromLocal8Bit(ec.message().c_str())};
        return false;
    }
    return true;
}

#endif

// A save needs the target's folder, and a target that is not read-only.
bool destinationWritable(const QFileInfo& dest, FileProblem* problem) {
    const QString folder = dest.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        *problem = {FileReason::NoFolder, QDir::toNativeSeparators(folder)};
        return false;
    }
    if (isWriteProtected(dest.absoluteFilePath())) {
        *problem = {FileReason::WriteProtected, QDir::toNativeSeparators(dest.absoluteFilePath())};
        return false;
    }
    return true;
}

} // namespace

bool isPartialFileName(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.velmora-[0-9a-f]{8}\\.part$"));
    return pattern.match(fileName).hasMatch();
}

void removeStalePartialFiles(const QString& folder) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral(".*") + kPartialMarker + QStringLiteral("*") + kPartialSuffix},
                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isPartialFileName(name))
            continue;
        const QString path = dir.filePath(name);
#ifdef Q_OS_UNIX
        // A save in progress holds its lock; the lock of a killed one went with it.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
#else
        QFile::remove(path); // fails while another save has it open
#endif
    }
}

bool isWriteProtected(const QString& path) {
    const QFileInfo info(realTarget(path));
    if (!info.exists() || info.isDir())
        return false;
    // The mode bits, not WriteUser: for root that says yes to every file.
    const QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return !(info.permissions() & anyWrite) || !info.isWritable();
}

bool saveFileSafely(const QString& target, const FileWriter& write, FileProblem* problem) {
    const QFileInfo dest(realTarget(target));
    if (!destinationWritable(dest, problem))
        return false;
    removeStalePartialFiles(dest.absolutePath());
    return saveThroughPartial(dest, write, problem);
}

} // namespace velmora::files
