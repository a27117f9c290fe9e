// SPDX-License-Identifier: MIT
// The window's side of a long import or export: the work runs on in the
// window's thread and reports through files::FileProgress; the window goes on
// painting meanwhile, and once the work has taken 300 ms a progress dialog,
// modal to the window, shows how far it is and offers Cancel. Until the dialog
// is up (and after a Cancel, while the work winds down) the operator's input
// is dropped, so nothing else starts under the work. A step that reports
// nothing (a whole workbook loaded or saved) runs on a thread of its own
// while the window's event loop turns.
#pragma once

#include "files/file_progress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace velmora {

class UserInputBlocker;

class FileProgressDialog final : public files::FileProgress {
public:
    // The dialog's text is `label` ("Import file..."). Nothing happens until
    // the work's first report.
    FileProgressDialog(QWidget* window, QString label);
    ~FileProgressDialog() override;

    bool advance(double done) override;
    void runStep(const std::function<void()>& step) override;

    bool cancelled() const { return m_cancelled; }
    // The dialog, once it has been shown; null before.
    QProgressDialog* dialog() const { return m_dialog.get(); }

    // Work shorter than this shows no dialog.
    static constexpr int kShowAfterMs = 300;

private:
    // Shows the dialog when it is due, turns the event loop now and then
    // (`turn`), and notes a Cancel. `busy`: no share is known (a step under
    // way).
    void update(double done, bool busy, bool turn);
    void noteCancel();
    void startOnce();

    QWidget* m_window;
    QString m_label;
    std::unique_ptr<QProgressDialog> m_dialog;
    std::unique_ptr<UserInputBlocker> m_blocker;
    QElapsedTimer m_clock;
    qint64 m_lastTurn = 0;
    double m_done = 0.0;
    bool m_cancelled = false;
};

} // namespace velmora
