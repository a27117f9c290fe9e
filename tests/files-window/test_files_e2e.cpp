// SPDX-License-Identifier: MIT
// Goods files on their whole way through the window and the simulated scale
// over TCP on 127.0.0.1: a workbook or CSV file imported and written to the
// scale with the write command its columns give, and the scale's goods read
// and exported to a workbook that xlrd reads back.

#include "tests/support/e2e_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace velmora;
using namespace velmora::e2e;

namespace {

QString fixture(const QString& name) {
    return QStringLiteral(VELMORA_SOURCE_DIR "/tests/files-read/data/") + name;
}

// A record frame as the scale receives it (commas inside a field as \X2C).
QByteArray recordFrame(const char* prefix, const QStringList& fields) {
    QStringList escaped;
    for (const QString& f : fields)
        escaped << QString(f).replace(',', QStringLiteral("\\X2C"));
    return QByteArray("\x02") + prefix + escaped.join(',').toUtf8() + "\r\n" + QByteArray(1, '\0');
}

// A session whose file dialogs and questions answer as the test says.
struct FileSession : Session {
    QString openAnswer, saveAnswer;
    QList<bool> answers;
    QStringList opened;

    FileSession() {
        adjustServices = [this](WindowServices& services) {
            services.openFileName = [this](const QString&) { return openAnswer; };
            services.saveFileName = [this](const QString&, const QString&) { return saveAnswer; };
            services.askYesNo = [this](const QString&, const QString&) {
                return answers.isEmpty() ? false : answers.takeFirst();
            };
            services.openFile = [this](const QString& path) { opened << path; };
        };
    }
};

} // namespace

class TestFilesE2e : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void importedFileIsWrittenWithTheCommandItsColumnsGive_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Command>("write");
        QTest::addColumn<Command>("other");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QList<QStringList>>("records");
        // Five columns make goods. Rows without a second cell are not sent.
        QTest::newRow("goods from a LibreOffice xlsx")
            << fixture("goods_libreoffice.xlsx") << Command::WriteGoods << Command::WriteVariables
            << QByteArray("SSG")
            << QList<QStringList>{{"1001", u8"苹果", "12.5", "2023-05-17", "line oneline two"},
                                  {"1003", "Pear", "7", "2023-05-17 08:30:00", "25"},
                                  {"1005", "Salt, fine", "-3.125", "08:15:00", "plain"}};
        // Two titles count three columns: variables.
        const QString variables = m_dir.filePath("variables.csv");
        QFile f(variables);
        QVERIFY(f.open(QIODevice::WriteOnly) &&
                f.write("Name,Value\r\nshop,Velmora Market\r\ntax,7\r\n") > 0);
        f.close();
        QTest::newRow("variables from a CSV")
            << variables << Command::WriteVariables << Command::WriteGoods << QByteArray("SSV")
            << QList<QStringList>{{"shop", "Velmora Market"}, {"tax", "7"}};
    }
    void importedFileIsWrittenWithTheCommandItsColumnsGive() {
        QFETCH(QString, file);
        QFETCH(Command, write);
        QFETCH(Command, other);
        QFETCH(QByteArray, prefix);
        QFETCH(QList<QStringList>, records);
        FileSession s;
        QVERIFY2(s.start(Link::Tcp), qPrintable(s.error));

        s.openAnswer = file;
        s.press(Command::ImportFile);
        QCOMPARE(s.status(), QStringLiteral("Import fileSuccess"));
        QVERIFY(s.enabled(write));
        QVERIFY(!s.enabled(other));

        const int framesBefore = int(s.frames().size());
        QCOMPARE(s.run(write), QStringLiteral("Success"));
        QList<QByteArray> expected;
        for (const QStringList& r : records)
            expected << Session::logged(recordFrame(prefix.constData(), r));
        expected << Session::logged("\x02" + prefix + "END\r\n");
        QTRY_COMPARE(s.frames().mid(framesBefore), expected);
    }

    void goodsReadFromTheScaleAreExported() {
        FileSession s;
        const QString goods = goodsCsv(m_dir.filePath("ten.csv"), tenGoods());
        QVERIFY2(s.start(Link::Tcp, {"--goods", goods}), qPrintable(s.error));
        QCOMPARE(s.run(Command::ReadGoods), QStringLiteral("Success"));

        s.saveAnswer = m_dir.filePath("goods");
        s.answers = {true};
        QToolButton* button = s.button(Command::Export);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 8));
        const QString path = m_dir.filePath("goods.xls");
        QCOMPARE(s.opened, QStringList{path});

        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(VELMORA_SOURCE_DIR "/tests/files-write/read_back.py"), "xlrd", path});
        QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
        const QJsonArray rows =
            QJsonDocument::fromJson(p.readAllStandardOutput())["sheets"][0].toObject()["rows"].toArray();
        // The titles and the ten records as text; the blank row stays behind.
        QCOMPARE(rows.size(), 11);
        QCOMPARE(rows[0].toArray().toVariantList(),
                 (QVariantList{"s:PLU", "s:Item Code", "s:Name", "s:Unit Price"}));
        const QStringList last = tenGoods().last();
        QCOMPARE(rows[10].toArray().toVariantList(),
                 (QVariantList{"s:" + last[0], "s:" + last[1], "s:" + last[2], "s:" + last[3]}));
    }
};

QTEST_MAIN(TestFilesE2e)
#include "test_files_e2e.moc"
