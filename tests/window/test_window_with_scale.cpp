// SPDX-License-Identifier: MIT
// The window in each language with a goods table read from the simulated
// scale over TCP: the status reads the language's "Success", the status text
// fits its control, and a screenshot of the filled window goes to the
// artifacts for review.

#include "tests/support/e2e_session.h"

#include <QDir>
#include <QLabel>
#include <QtTest>

using namespace velmora;
using namespace velmora::e2e;

class TestWindowWithScale : public QObject {
    Q_OBJECT
private slots:
    void readsGoodsInEachLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("1033") << 1033;
        QTest::newRow("2052") << 2052;
        QTest::newRow("3076") << 3076;
    }
    void readsGoodsInEachLanguage() {
        QFETCH(int, language);
        Session s;
        if (!s.start(Link::Tcp, {}, language))
            QSKIP(qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), s.dlg->strings().text(108));
        QVERIFY(s.grid()->columnCount() > 0);
        QVERIFY(s.grid()->itemCount() > 1);
        auto* status = s.item<QLabel>(ids::Status);
        QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) <= status->width());

        const QString artifacts = qEnvironmentVariable("VELMORA_ARTIFACTS");
        if (!artifacts.isEmpty()) {
            // the grid paints again on the window's next repaint beat
            QTRY_VERIFY(s.grid()->updatesEnabled());
            QDir().mkpath(artifacts);
            s.dlg->grab().save(artifacts + QStringLiteral("/window-goods-%1.png").arg(language));
        }
    }
};

QTEST_MAIN(TestWindowWithScale)
#include "test_window_with_scale.moc"
