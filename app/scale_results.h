// SPDX-License-Identifier: MIT
#pragma once
// The results of the Scales window's last action, as its list shows them:
// as tab-separated text (copied to the clipboard), exported to a file like
// the main table, and a compared scale's differences in a window of their
// own.

#include <QString>

class QDialog;
class QWidget;

namespace velmora {

class ScalesHost;
class ScaleListModel;
class ScalesNotices;

class ScaleResults {
public:
    ScaleResults(ScalesHost& main, const ScaleListModel& list, ScalesNotices& notices);

    // A title row, then every scale: name, group, link, address, port or
    // baud, result, records, seconds, reason.
    QString text() const;
    void copy() const;
    // Asks for the file when none is given (and, then only, whether to
    // replace one); false when nothing was written.
    bool exportTo(const QString& given, QWidget* parent) const;
    // The differences of a compared scale (gone when closed); none for a
    // scale that was not compared.
    QDialog* showDifferences(int row, QWidget* parent) const;

private:
    ScalesHost& m_main;
    const ScaleListModel& m_list;
    ScalesNotices& m_notices;
};

} // namespace velmora
