// SPDX-License-Identifier: MIT
#include "files/file_problem.h"

#include <cerrno>

namespace velmora::files {

// Translates an errno value into a FileReason, and a FileProblem into Chinese text for a message
// box. Error numbers without a case of their own become WriteFailed, so a failed call never maps
// to None.
FileReason reasonForErrno(int error) {
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    // Not every platform defines this; a used-up quota counts as a full disk.
    case EDQUOT:
#endif
        return FileReason::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileReason::NoPermission;
    case EFBIG:
        return FileReason::FileTooLarge;
    case ENOENT:
    case ENOTDIR:
        return FileReason::NoFolder;
    default:
        return FileReason::WriteFailed;
    }
}

QString chineseReasonText(const FileProblem& problem) {
    QString text;
    // Cases that return drop the detail; those that break go on to have it appended. With no
    // default, compilers can warn about an enumerator left out.
    switch (problem.reason) {
    case FileReason::None:
        return QString();
    case FileReason::EmptyFile:
        return QStringLiteral("文件是空的");
    case FileReason::NotText:
        return QStringLiteral("不是文本文件");
    case FileReason::Unreadable:
        text = QStringLiteral("文件无法读取");
        break;
    case FileReason::TooLarge:
        text = QStringLiteral("表格太大");
        break;
    case FileReason::DiskFull:
        return QStringLiteral("磁盘已满");
    case FileReason::NoPermission:
        text = QStringLiteral("没有写入权限");
        break;
    case FileReason::WriteProtected:
        text = QStringLiteral("文件是只读的");
        break;
    case FileReason::FileTooLarge:
        return QStringLiteral("文件超过了系统允许的大小");
    case FileReason::NoFolder:
        text = QStringLiteral("文件夹不存在");
        break;
    case FileReason::WriteFailed:
        text = QStringLiteral("无法写入");
        break;
    }
    // TooLarge with detail "70000 x 5" gives "表格太大（70000 x 5）"; without a detail the brackets are
    // left out too.
    if (!problem.detail.isEmpty())
        text += QStringLiteral("（%1）").arg(problem.detail);
    return text;
}

} // namespace velmora::files
