// SPDX-License-Identifier: MIT
#include "cli/progress.h"

namespace velmora::cli {
namespace {

constexpr int kBarWidth = 24;
constexpr int kRedrawMs = 100;
constexpr int kMaxNameWidth = 24;

void put(FILE* out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
}

} // namespace

// Build the display before any job starts to report: m_states grows here without its lock. Both
// vectors keep the order of `jobs`, so one index finds a scale in either.
ProgressDisplay::ProgressDisplay(const QList<ScaleJob*>& jobs, bool terminal, FILE* out, QObject* parent)
    : QObject(parent), m_terminal(terminal), m_out(out) {
    m_jobs.reserve(size_t(jobs.size()));
    for (ScaleJob* job : jobs) {
        // Each scale reports by its place in the list: a report costs no
        // search through a thousand scales. It reports on its own thread.
        const qsizetype index = qsizetype(m_jobs.size());
        m_jobs.push_back(Shown{job, QString(), 0, 100});
        if (m_terminal)
            m_states.push_back(stateOf(*job));
        m_nameWidth =
            std::max(m_nameWidth, int(std::min<qsizetype>(job->target().name.size(), kMaxNameWidth)));
        // A direct connection runs the lambda on the emitting thread; a queued one would read the
        // job from the display's thread while it goes on changing.
        connect(
            job, &ScaleJob::progressChanged, this, [this, index] { onProgress(index); },
            Qt::DirectConnection);
        connect(
            job, &ScaleJob::finished, this, [this, index] { onProgress(index); }, Qt::DirectConnection);
    }
    m_redraw.setInterval(kRedrawMs);
    connect(&m_redraw, &QTimer::timeout, this, [this] {
        if (m_dirty)
            draw();
    });
    if (m_terminal)
        m_redraw.start();
}

void ProgressDisplay::finish() {
    m_redraw.stop();
    if (!m_terminal)
        return;
    // Every scale has ended: its job no longer changes, and its last report
    // may still be on its way.
    {
        // The lock must end with this block: draw() takes the same non-recursive mutex and would
        // otherwise wait for itself forever.
        QMutexLocker lock(&m_statesLock);
        for (size_t i = 0; i < m_jobs.size(); ++i)
            m_states[i] = stateOf(*m_jobs[i].job);
    }
    draw();
}

// Reads the live job, so call it on the job's own thread or while the job is not running.
ProgressDisplay::State ProgressDisplay::stateOf(const ScaleJob& job) {
    State s;
    s.name = job.target().name;
    s.finished = job.isFinished();
    s.succeeded = job.succeeded();
    s.seconds = job.seconds();
    s.done = job.progressDone();
    s.total = job.progressTotal();
    s.retries = job.retriesUsed();
    s.step = job.stepName();
    if (s.finished ? !s.succeeded : s.retries > 0)
        s.error = job.error();
    return s;
}

// The step is the largest power of ten not above `done`, but at least 100, and the result is its
// next multiple: 250 gives 300, 999 gives 1,000, and 1,000 raises the step to 1,000 and gives
// 2,000.
int ProgressDisplay::nextReadMark(int done) {
    int step = 100;
    while (done >= step * 10)
        step *= 10;
    return (done / step + 1) * step;
}

QString ProgressDisplay::barLine(const State& job, int nameWidth) {
    QString name = job.name.left(nameWidth);
    name = name.leftJustified(nameWidth);
    if (job.finished) {
        if (job.succeeded)
            return QStringLiteral("%1  done in %2 s").arg(name).arg(job.seconds, 0, 'f', 1);
        return QStringLiteral("%1  failed: %2").arg(name, job.error);
    }
    const int done = job.done, total = job.total;
    if (total < 0)
        return QStringLiteral("%1  %2: %3 records").arg(name, job.step).arg(done);
    // With 30 of 120 done, 30 * 24 / 120 fills 6 places and the percentage is 25. A total of 0
    // shows a full bar instead of dividing by zero, and the 64-bit product keeps large counts from
    // overflowing.
    const int filled = total > 0 ? int(qint64(done) * kBarWidth / total) : kBarWidth;
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
    QString line = QStringLiteral("%1  [%2%3] %4%  %5/%6 %7")
                       .arg(name, QString(filled, u'#'), QString(kBarWidth - filled, u'-'))
                       .arg(percent, 3)
                       .arg(done)
                       .arg(total)
                       .arg(job.step);
    if (job.retries > 0)
        line += QStringLiteral(" (retry %1: %2)").arg(job.retries).arg(job.error);
    return line;
}

void ProgressDisplay::onProgress(qsizetype index) {
    if (m_terminal) {
        // The state is copied before locking, so the lock covers little more than the move.
        State state = stateOf(*m_jobs[size_t(index)].job);
        QMutexLocker lock(&m_statesLock);
        m_states[size_t(index)] = std::move(state);
        m_dirty = true;
        return;
    }
    Shown& s = m_jobs[size_t(index)];
    const ScaleJob* job = s.job;
    if (job->isFinished())
        return;
    const int done = job->progressDone(), total = job->progressTotal();
    const QString step = job->stepName();
    if (s.step != step) { // a new step counts from its start
        s.step = step;
        s.lastDecile = 0;
        s.nextMark = 100;
    }
    if (total > 0) {
        // 57 of 200 gives decile 2 and prints 20%; a jump from there to 90 of 200 gives 4 and
        // prints 40% alone, with no line for 30%. A total of 0 matches neither branch and prints
        // nothing.
        const int decile = int(qint64(done) * 10 / total);
        if (decile > s.lastDecile) {
            s.lastDecile = decile;
            put(m_out, QStringLiteral("%1: %2 %3%\n").arg(job->target().name, step).arg(decile * 10));
        }
    } else if (total < 0) {
        if (done >= s.nextMark) {
            put(m_out, QStringLiteral("%1: %2 %3 records\n").arg(job->target().name, step).arg(done));
            s.nextMark = nextReadMark(done);
        }
    }
    fflush(m_out);
}

void ProgressDisplay::draw() {
    // Cleared before the states are read, so a report that arrives during the drawing sets it
    // again and the next tick redraws; cleared afterwards, that report could stay undrawn.
    m_dirty = false;
    QString text;
    // Back to the first line drawn, then every line again.
    if (m_drawnLines > 0)
        text += QStringLiteral("\x1b[%1F").arg(m_drawnLines);
    int lines = 0;
    int running = 0, done = 0, failed = 0;
    QMutexLocker lock(&m_statesLock);
    // The loop goes on past kMaxBars because the totals count every scale: 25 scales give 20 bars
    // and a line saying 5 more.
    for (const State& s : m_states) {
        if (lines < kMaxBars) {
            text += QStringLiteral("\x1b[2K") + barLine(s, m_nameWidth) + u'\n';
            ++lines;
        }
        if (!s.finished)
            ++running;
        else if (s.succeeded)
            ++done;
        else
            ++failed;
    }
    lock.unlock();
    if (m_jobs.size() > kMaxBars) {
        text += QStringLiteral("\x1b[2K... %1 more scales; all: %2 running, %3 done, %4 failed\n")
                    .arg(m_jobs.size() - kMaxBars)
                    .arg(running)
                    .arg(done)
                    .arg(failed);
        ++lines;
    }
    m_drawnLines = lines;
    // Written after the unlock, so a slow terminal does not hold up the scales' reports.
    put(m_out, text);
    fflush(m_out);
}

} // namespace velmora::cli
