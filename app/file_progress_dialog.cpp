// SPDX-License-Identifier: MIT
#include "app/file_progress_dialog.h"

#include "link/input_blocker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>

namespace velmora {
namespace {

// How often the event loop turns while the work runs: often enough to paint
// and answer, seldom enough to cost the work next to nothing.
constexpr qint64 kTurnEveryMs = 15;
constexpr int kSteps = 1000; // the dialog's range

} // namespace

FileProgressDialog::FileProgressDialog(QWidget* window, QString label)
    : m_window(window), m_label(std::move(label)) {}

void FileProgressDialog::startOnce() {
    // The work starts with its first report, after any question the export
    // asks first, which must still take its answer.
    if (m_clock.isValid())
        return;
    m_clock.start();
    m_blocker = std::make_unique<UserInputBlocker>();
}

FileProgressDialog::~FileProgressDialog() {
    if (m_dialog)
        m_dialog->hide();
    // The input held back while the dialog was not up is dropped here, not
    // replayed into the window once the work is over.
    if (m_blocker)
        m_blocker->dropDeferredInput();
}

bool FileProgressDialog::advance(double done) {
    update(done, false, true);
    return !m_cancelled;
}

void FileProgressDialog::update(double done, bool busy, bool turn) {
    startOnce();
    m_done = busy ? m_done : done;
    const qint64 now = m_clock.elapsed();
    if (!m_dialog && !m_cancelled && now >= kShowAfterMs) {
        m_dialog = std::make_unique<QProgressDialog>(m_label, QString(), 0, kSteps, m_window);
        // Its own Cancel button, so the text is Qt's own in the window's
        // language.
        m_dialog->setCancelButtonText(QProgressDialog::tr("Cancel"));
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->setWindowTitle(m_window ? m_window->windowTitle() : QString());
        m_dialog->show();
        // The modal dialog keeps the input from the window now.
        m_blocker.reset();
    }
    if (m_dialog && !m_cancelled) {
        const int value = int(std::clamp(m_done, 0.0, 1.0) * kSteps);
        if (busy && m_dialog->maximum() != 0)
            m_dialog->setRange(0, 0);
        else if (!busy && m_dialog->maximum() == 0)
            m_dialog->setRange(0, kSteps);
        if (!busy && m_dialog->value() != value)
            m_dialog->setValue(value);
    }
    if (turn && now - m_lastTurn >= kTurnEveryMs) {
        m_lastTurn = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    noteCancel();
}

void FileProgressDialog::noteCancel() {
    if (m_dialog && !m_cancelled && m_dialog->wasCanceled()) {
        m_cancelled = true;
        // The dialog went with the Cancel: the input is kept from the window
        // again while the work winds down.
        m_blocker = std::make_unique<UserInputBlocker>();
    }
}

void FileProgressDialog::runStep(const std::function<void()>& step) {
    startOnce();
    QEventLoop loop;
    std::atomic<bool> done{false};
    QTimer tick;
    tick.setInterval(int(kTurnEveryMs));
    // The loop turns the events itself; the tick shows the dialog when it
    // is due and notes a Cancel.
    QObject::connect(&tick, &QTimer::timeout, &loop, [this] { update(m_done, true, false); });
    std::thread worker([&] {
        step();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    tick.start();
    if (!done)
        loop.exec();
    worker.join();
    tick.stop();
    update(m_done, false, false);
}

} // namespace velmora
