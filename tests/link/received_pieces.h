// SPDX-License-Identifier: MIT
// Collects what a link hands its receive callback, piece by piece.
#pragma once

#include <QByteArray>
#include <QList>

struct ReceivedPieces {
    QList<QByteArray> list;
    QByteArray all() const {
        QByteArray a;
        for (const QByteArray& p : list)
            a += p;
        return a;
    }
    static void receive(void* context, const char* bytes, int count) {
        static_cast<ReceivedPieces*>(context)->list.append(QByteArray(bytes, count));
    }
};
