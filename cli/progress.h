// SPDX-License-Identifier: MIT
// Progress of velmora-cli's scales on standard error: on a terminal a bar per
// scale, redrawn in place ten times a second; otherwise (a log file, a cron
// mail) a line per scale at every 10% of a write or a delete, and at 100,
// 200 ... 1,000, 2,000 ... records of a read, whose length is not known.
#pragma once

#include "fleet/scale_job.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdio>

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

    // The line of one scale on a terminal, `width` characters at most.
    static QString barLine(const ScaleJob& job, int nameWidth);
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
    QList<Shown> m_jobs;
    bool m_terminal;
    FILE* m_out;
    int m_nameWidth = 0;
    int m_drawnLines = 0;
    bool m_dirty = false;
    QTimer m_redraw;
};

} // namespace velmora::cli
