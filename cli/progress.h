// SPDX-License-Identifier: MIT
// Progress of velmora-cli's scales on standard error: on a terminal a bar per
// scale, redrawn in place ten times a second; otherwise (a log file, a cron
// mail) a line per scale at every 10% of a write or a delete, and at 100,
// 200 ... 1,000, 2,000 ... records of a read, whose length is not known.
// The scales may run on threads of their own: each reports on its thread,
// a line goes out whole, and the bars are drawn from what the scales last
// reported, never from a job another thread is changing.
#pragma once

#include "fleet/scale_job.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <vector>

namespace velmora::cli {

using fleet::ScaleJob;

class ProgressDisplay : public QObject {
    Q_OBJECT
public:
    // At most this many bars; more scales share a line of totals below them.
    static constexpr int kMaxBars = 20;

    ProgressDisplay(const QList<ScaleJob*>& jobs, bool terminal, FILE* out, QObject* parent = nullptr);
    // Draws the last state (on a terminal) and stops.
    void finish();

    // What a bar shows of a scale, taken on the scale's thread.
    struct State {
        QString name;
        QString step;
        QString error;
        int done = 0;
        int total = -1;
        int retries = 0;
        double seconds = 0;
        bool finished = false;
        bool succeeded = false;
    };
    static State stateOf(const ScaleJob& job);
    // The line of one scale on a terminal, `width` characters at most.
    static QString barLine(const State& state, int nameWidth);
    // The next threshold after `done` records of a read: 100, 200 ... 1,000,
    // 2,000 ... 10,000, 20,000 ...
    static int nextReadMark(int done);

private:
    void onProgress(qsizetype index);
    void draw();

    struct Shown {
        ScaleJob* job;
        QString step; // the step the marks below count for
        int lastDecile = 0;
        int nextMark = 100;
    };
    std::vector<Shown> m_jobs; // each entry touched by its scale's thread only
    bool m_terminal;
    FILE* m_out;
    int m_nameWidth = 0;
    int m_drawnLines = 0;
    // On a terminal: the state of each scale as it last reported.
    QMutex m_statesLock;
    std::vector<State> m_states;
    std::atomic<bool> m_dirty{false};
    QTimer m_redraw;
};

} // namespace velmora::cli
