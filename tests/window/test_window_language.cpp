// SPDX-License-Identifier: MIT
// Start-up language: the stored "Language" value and the system locale pick
// the window's layout, its string table, the locale and the 8-bit code page.

#include "app/velmora_app.h"
#include "tests/support/screen_reader.h"
#include "tests/support/window_test_support.h"
#include "widgets/toolbar_ex.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace velmora;

Q_DECLARE_METATYPE(QLocale)

class TestWindowLanguage : public QObject {
    Q_OBJECT
    // As under a screen reader: the accessibility layer asks about every change.
    velmora::test::ScreenReader m_screenReader;

private slots:
    // Qt Test calls this before each data row as well as each plain test, so a language stored by
    // one row never reaches the next. The rows that need an absent value depend on it.
    void init() { test::freshStore(); }

    // Qt's own dialogs speak the window's language: message box buttons and
    // the file dialog, from the translations Qt installs (qtbase_zh_CN,
    // qtbase_zh_TW), for as long as the window lives.
    void qtDialogsSpeakTheWindowsLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("yes");
        QTest::addColumn<QString>("fileName");
        // These are Qt's untranslated source texts, so this row would pass with no translation
        // loaded; the two Chinese rows show that one is.
        QTest::newRow("1033") << 1033 << "&Yes"
                              << "File &name:";
        QTest::newRow("2052") << 2052 << QStringLiteral("是(&Y)") << QStringLiteral("文件名称(&N)：");
        // The Yes button reads the same in both Chinese rows, so only the file name label tells
        // the Traditional translation from the Simplified one.
        QTest::newRow("3076") << 3076 << QStringLiteral("是(&Y)") << QStringLiteral("檔名(&N)：");
    }
    void qtDialogsSpeakTheWindowsLanguage() {
        QFETCH(int, language);
        QFETCH(QString, yes);
        QFETCH(QString, fileName);
        {
            // Declared before the window so that it is destroyed after it. The enclosing block
            // ends the window's life before the last check, which needs the translations gone.
            test::FakeSystem system;
            auto dlg = test::makeWindow(system, language);
            QMessageBox box(QMessageBox::Question, QStringLiteral("Velmora"), QStringLiteral("?"),
                            QMessageBox::Yes | QMessageBox::No, dlg.get());
            QCOMPARE(box.button(QMessageBox::Yes)->text(), yes);
            QFileDialog files(dlg.get());
            // A native dialog would not show Qt's own widgets, and the label looked up next is a
            // child widget of Qt's version, found by its object name.
            files.setOption(QFileDialog::DontUseNativeDialog);
            auto* label = files.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
            QVERIFY(label);
            QCOMPARE(label->text(), fileName);
        }
        // Gone with the window.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    }

    void storedValueAndLocaleDecide_data() {
        QTest::addColumn<int>("stored"); // -2: nothing stored
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QLocale>("locale");
        const QLocale cn(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
        const QLocale tw(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
        const QLocale hk(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::HongKong);
        const QLocale sg(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::Singapore);
        const QLocale de(QLocale::German, QLocale::Germany);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("none, China") << -2 << cn << 2052 << 936 << cn;
        QTest::newRow("none, Singapore") << -2 << sg << 2052 << 936 << sg;
        QTest::newRow("none, Taiwan") << -2 << tw << 3076 << 950 << tw;
        // With nothing stored, a locale that is not Chinese gets the English table but stays as it
        // is: German formats with 1033 and 1252. A stored 0 differs here, moving the same system
        // to the United States locale.
        QTest::newRow("none, Germany keeps its locale") << -2 << de << 1033 << 1252 << de;
        QTest::newRow("-1 stored, Hong Kong") << -1 << hk << 3076 << 950 << hk;
        QTest::newRow("0, Taiwan stays") << 0 << tw << 3076 << 950 << tw;
        QTest::newRow("0, China stays") << 0 << cn << 2052 << 936 << cn;
        QTest::newRow("0, Germany becomes English") << 0 << de << 1033 << 1252 << us;
        QTest::newRow("2052 on an English system") << 2052 << us << 2052 << 936 << cn;
        // An explicit 3076 brings the Hong Kong locale, while a Taiwan system that arrives at 3076
        // by detection keeps Taiwan.
        QTest::newRow("3076 on a German system") << 3076 << de << 3076 << 950 << hk;
        QTest::newRow("1033 on a Chinese system") << 1033 << cn << 1033 << 1252 << us;
        // 1031 is none of the three languages, so the result is the one for an empty store: Taiwan
        // gives 3076 and 950.
        QTest::newRow("unknown 1031 keeps the system's") << 1031 << tw << 3076 << 950 << tw;
    }
    void storedValueAndLocaleDecide() {
        QFETCH(int, stored);
        QFETCH(QLocale, system);
        QFETCH(int, language);
        QFETCH(int, codePage);
        QFETCH(QLocale, locale);
        // -2 is never written, so the key stays absent. The closing read uses -2 as its default,
        // which lets one comparison cover both cases: an absent key must still be absent, and a
        // stored 1031 must still be 1031, not the 3076 chosen for it.
        if (stored != -2)
            settings::language.set(stored);
        const UiLanguage chosen = CVelmoraApp::applyStoredLanguage(system);
        QCOMPARE(chosen.id, language);
        QCOMPARE(chosen.codePage, codePage);
        // Language and territory are compared separately, so a difference in script alone would
        // not fail the row.
        QCOMPARE(chosen.locale.language(), locale.language());
        QCOMPARE(chosen.locale.territory(), locale.territory());
        // Returning the code page is not enough; the call must also have made it the active one.
        QCOMPARE(activeCodePage(), codePage);
        // Start-up only reads the store.
        QCOMPARE(Settings::readInt(settings::language.key(), -2), stored);
    }

    void windowComesUpInTheChosenLanguage_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("readGoods");
        QTest::addColumn<QString>("languageButton");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("comm");
        QTest::addColumn<int>("widthDlu");
        // The language button is captioned in the other language: Chinese in the English window,
        // English in both Chinese ones. The hint is compared exactly, including its double space.
        QTest::newRow("1033") << 1033 << "Rd. Goods"
                              << "语言"
                              << "The scale  should be set to ask mode"
                              << "Comm" << 587;
        QTest::newRow("2052") << 2052 << "读物料"
                              << "Language"
                              << "电子秤应设为应答模式"
                              << "串口" << 578;
        QTest::newRow("3076") << 3076 << "讀物料"
                              << "Language"
                              << "電子秤應設為應答模式"
                              << "串口" << 585;
        QTest::newRow("0 on a German system") << 0 << "Rd. Goods"
                                              << "语言"
                                              << "The scale  should be set to ask mode"
                                              << "Comm" << 587;
    }
    // Follows the start-up path from store to screen: the stored value is resolved first, and its
    // result is handed to the window's constructor. The system locale is German in every row, so a
    // Chinese window can only come from the stored value.
    void windowComesUpInTheChosenLanguage() {
        QFETCH(int, stored);
        QFETCH(QString, readGoods);
        QFETCH(QString, languageButton);
        QFETCH(QString, hint);
        QFETCH(QString, comm);
        QFETCH(int, widthDlu);
        settings::language.set(stored);
        const UiLanguage chosen =
            CVelmoraApp::applyStoredLanguage(QLocale(QLocale::German, QLocale::Germany));
        test::FakeSystem system;
        CVelmoraDlg dlg(chosen, system.services());
        QVERIFY(dlg.OnInitDialog());
        // The width is in dialog units, as the layout states it, so the check does not depend on
        // the font or the screen.
        QCOMPARE(dlg.layout().size.width(), widthDlu);
        QCOMPARE(dlg.toolBar()->buttonForCommand(20003)->text(), readGoods);
        QCOMPARE(dlg.toolBar()->buttonForCommand(20008)->text(), languageButton);
        QCOMPARE(qobject_cast<QLabel*>(dlg.GetDlgItem(ids::Hint))->text(), hint);
        QCOMPARE(qobject_cast<QAbstractButton*>(dlg.GetDlgItem(ids::Comm))->text(), comm);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Velmora"));
        QCOMPARE(dlg.strings().text(101).isEmpty(), false);
        // the hint is drawn in red
        QCOMPARE(dlg.GetDlgItem(ids::Hint)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    }

    void everyStringTableIsComplete() {
        for (int language : {1033, 2052, 3076}) {
            StringTable table;
            QVERIFY(table.load(language));
            // The ids run from 101 to 120 without a gap in all three tables, and 121 must be
            // empty. Adding a string at the end means moving both limits.
            for (int id = 101; id <= 120; ++id)
                QVERIFY2(!table.text(id).isEmpty(),
                         qPrintable(QStringLiteral("%1/%2").arg(language).arg(id)));
            QVERIFY(table.text(121).isEmpty());
        }
        StringTable english, simplified;
        english.load(1033);
        simplified.load(2052);
        // Known texts at known ids catch a table whose entries have shifted or been swapped
        // between languages, which the check for empty texts would let through.
        QCOMPARE(english.text(116), QStringLiteral("Connect scale"));
        QCOMPARE(simplified.text(115), QStringLiteral("打开串口"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestWindowLanguage)
#include "test_window_language.moc"
