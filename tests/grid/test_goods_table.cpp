// SPDX-License-Identifier: MIT
// The goods table without a view: operations, records and colours through
// inserts, deletes and sorting, sort kinds.
#include "widgets/cell_sort_key.h"
#include "widgets/goods_table_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using velmora::CellSortKey;
using velmora::GoodsTableModel;

namespace {

// A table under Qt's model tester: every operation of a test is checked for a
// consistent model while its signals run.
class CheckedTable : public GoodsTableModel {
public:
    // As a member the tester is built after the GoodsTableModel base is complete and destroyed
    // before it, so it does not outlive the model it watches.
    QAbstractItemModelTester tester{this, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// A table of `rows` x `cols`, cell (r, c) = "r,c", every cell registered.
void fill(GoodsTableModel& t, int rows, int cols) {
    // Columns come first, because setItemText() and setCellEditable() refuse a column that does
    // not exist yet.
    for (int c = 0; c < cols; ++c)
        t.insertColumn(c, QStringLiteral("C%1").arg(c));
    for (int r = 0; r < rows; ++r) {
        t.insertItem(r, QStringLiteral("%1,0").arg(r));
        for (int c = 0; c < cols; ++c) {
            t.setItemText(r, c, QStringLiteral("%1,%2").arg(r).arg(c));
            t.setCellEditable(r, c);
        }
    }
}

// Counts with itemCount(), not rowCount(): rowCount() announces waiting rows to views, which would
// change the state a test is looking at.
QStringList column(const GoodsTableModel& t, int col) {
    QStringList out;
    for (int r = 0; r < t.itemCount(); ++r)
        out << t.itemText(r, col);
    return out;
}

} // namespace

// Each test works on a table of its own, so the order of the tests does not matter. Results are
// read mostly through itemCount(), itemText(), findCellRecord() and rowColor(), which answer for
// rows the moment they are inserted. rowCount() and the model signals instead show what views have
// been told, which may lag behind.
class TestGoodsTable : public QObject {
    Q_OBJECT
private slots:
    // Out-of-range calls must be harmless in both directions, negative and past the end: reads
    // give an empty string, changes return false, and the counts stay at 2 by 2.
    void missingRowsAndColumnsReadEmptyAndChangeNothing() {
        CheckedTable t;
        fill(t, 2, 2);
        QCOMPARE(t.itemText(5, 0), QString());
        QCOMPARE(t.itemText(0, 7), QString());
        QCOMPARE(t.itemText(-1, 0), QString());
        QVERIFY(!t.setItemText(2, 0, "x"));
        QVERIFY(!t.setItemText(0, 2, "x"));
        QVERIFY(!t.deleteItem(2));
        QVERIFY(!t.deleteColumn(-1));
        QVERIFY(!t.setCellEditable(0, 9));
        QVERIFY(!t.setRowColor(9, 0xFF));
        QVERIFY(!t.findCellRecord(9, 9));
        QCOMPARE(t.columnTitle(4), QString());
        QCOMPARE(t.itemCount(), 2);
        QCOMPARE(t.columnCount(), 2);
        // Inserting past the end appends.
        QCOMPARE(t.insertItem(50, "tail"), 2);
        QCOMPARE(t.itemText(2, 0), QString("tail"));
        QCOMPARE(t.insertColumn(50, "Last"), 2);
        QCOMPARE(t.columnTitle(2), QString("Last"));
        QCOMPARE(t.itemText(0, 2), QString());
    }

    void columnsInsertAndDeleteShiftCellsAndRecords() {
        CheckedTable t;
        fill(t, 2, 3);
        // The braces fill the record by member order, so moving a field in SEditCtrl changes the
        // meaning of these lines. The list "a$b" serves as a mark that is recognised wherever the
        // record moves.
        t.setCellRecord(SEditCtrl{1, 2, 0, "a$b", 0, 0, SEditCtrl::DropList, nullptr});
        t.insertColumn(0, "New");
        QCOMPARE(t.itemText(1, 3), QString("1,2"));
        SEditCtrl rec;
        QVERIFY(t.findCellRecord(1, 3, &rec));
        QCOMPARE(rec.nType, int(SEditCtrl::DropList));
        QCOMPARE(rec.strList, QString("a$b"));
        // An inserted column starts without records, although every cell around it has one.
        QVERIFY(!t.findCellRecord(1, 0));
        // The first delete removes "New", the second the original column 0. Old column 1 is then
        // column 0, and the marked record has gone from column 3 to column 1.
        t.deleteColumn(0);
        t.deleteColumn(0);
        QCOMPARE(t.itemText(0, 0), QString("0,1"));
        QVERIFY(t.findCellRecord(1, 1, &rec));
        QCOMPARE(rec.strList, QString("a$b"));
        // Callers delete column 0 as many times as there are columns.
        while (t.columnCount())
            t.deleteColumn(0);
        // With no columns left the rows have no cells to read, and the answer is still an empty
        // string.
        QCOMPARE(t.itemText(0, 0), QString());
    }

    void recordsAndColoursStayWithTheirRows() {
        CheckedTable t;
        for (int c = 0; c < 3; ++c)
            t.insertColumn(c, "c");
        // Each colour carries its row's first number, 0x100 + r, so a colour found later tells
        // which row it came with.
        for (int r = 0; r < 10; ++r) {
            t.insertItem(r, QString::number(r));
            t.setRowColor(r, ColorRef(0x100 + r));
        }
        t.setCellEditable(3, 1);
        t.setCellEditable(4, 2);
        t.setCellEditable(9, 0);

        // Insert at 0: everything moves down by one.
        t.insertItem(0, "new");
        // Row 3 now holds old row 2, which never had a record; a record still found here would
        // have stayed behind at its old position.
        QVERIFY(!t.findCellRecord(3, 1));
        QVERIFY(t.findCellRecord(4, 1));
        QVERIFY(t.findCellRecord(5, 2));
        QVERIFY(t.findCellRecord(10, 0));
        SColoredRow colour;
        // A new row has no colour of its own and must not pick up the one of the row it pushed
        // down.
        QVERIFY(!t.rowColor(0, &colour));
        QVERIFY(t.rowColor(4, &colour));
        QCOMPARE(colour.crBk, ColorRef(0x103));
        // setRowColor() was given the background only, which leaves the text colour at 0.
        QCOMPARE(colour.crText, ColorRef(0));

        // Delete the row that was 3: its records and colour go, later ones move up.
        t.deleteItem(4);
        // Row 4 is now old row 4 again, with its record in column 2 and colour 0x104. Old row 9
        // went to 10 with the insert and is back at 9.
        QVERIFY(!t.findCellRecord(4, 1));
        QVERIFY(t.findCellRecord(4, 2));
        QVERIFY(t.rowColor(4, &colour));
        QCOMPARE(colour.crBk, ColorRef(0x104));
        QVERIFY(t.findCellRecord(9, 0));
        QCOMPARE(t.itemCount(), 10);

        // After delete-all and a refill nothing of the old rows is left.
        t.deleteAllItems();
        QCOMPARE(t.columnCount(), 3);
        // Refills with the same number of rows, so anything kept by row number would turn up again
        // under the new ones.
        for (int r = 0; r < 10; ++r)
            t.insertItem(r, "x");
        for (int r = 0; r < 10; ++r) {
            // The out parameter may be null when only the presence of a colour matters.
            QVERIFY(!t.rowColor(r, nullptr));
            for (int c = 0; c < 3; ++c)
                QVERIFY(!t.findCellRecord(r, c));
        }
    }

    // setCellEditable() puts a fresh text record in place of the old one rather than changing its
    // kind, so list, check state, disabled state and last column all return to their initial
    // values.
    void setCellEditableReplacesTheRecord() {
        CheckedTable t;
        fill(t, 1, 2);
        t.setCellRecord(SEditCtrl{0, 1, 1, "x$y", 1, 1, SEditCtrl::Check, nullptr});
        QVERIFY(t.isChecked(0, 1));
        t.setCellEditable(0, 1);
        SEditCtrl rec;
        QVERIFY(t.findCellRecord(0, 1, &rec));
        QCOMPARE(rec.nType, int(SEditCtrl::Text));
        QCOMPARE(rec.strList, QString());
        QCOMPARE(rec.bChecked, 0);
        QCOMPARE(rec.bDisabled, 0);
        QCOMPARE(rec.nLastCol, 0);
    }

    void checkCellsToggleUnlessDisabled() {
        CheckedTable t;
        fill(t, 1, 2);
        t.setCellRecord(SEditCtrl{0, 0, 0, {}, 0, 0, SEditCtrl::Check, nullptr});
        t.setCellRecord(SEditCtrl{0, 1, 0, {}, 1, 1, SEditCtrl::Check, nullptr});
        // Receives the state after the toggle: 0 to 1 on the first call, back to 0 on the second.
        bool now = false;
        QVERIFY(t.toggleCheck(0, 0, &now));
        QVERIFY(now);
        QVERIFY(t.toggleCheck(0, 0, &now));
        QVERIFY(!now);
        // A disabled check cell refuses the toggle and keeps its check. The same false answers a
        // cell that does not exist, so the result alone does not tell the two apart.
        QVERIFY(!t.toggleCheck(0, 1, &now));
        QVERIFY(t.isChecked(0, 1));
        QVERIFY(!t.toggleCheck(0, 5));
    }

    // The expected values are exactly -1, 0 and 1, so the comparison must not return some other
    // negative or positive number.
    void compareCellTexts_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expected");
        // Compared character by character, "1" is before "9", so "10" is smaller; the integer row
        // below gives the opposite for the same pair.
        QTest::newRow("text 10 before 9") << "10"
                                          << "9" << int(SColumnTypes::SortText) << -1;
        // Ordinal means by character code: "B" is 66 and "a" is 97. A locale-aware or case-blind
        // comparison would put "a" first.
        QTest::newRow("text ordinal case") << "B"
                                           << "a" << int(SColumnTypes::SortText) << -1;
        QTest::newRow("text equal") << "x"
                                    << "x" << int(SColumnTypes::SortText) << 0;
        QTest::newRow("integer 9 before 10") << "9"
                                             << "10" << int(SColumnTypes::SortInteger) << -1;
        QTest::newRow("integer no digits is 0") << "abc"
                                                << "0" << int(SColumnTypes::SortInteger) << 0;
        // Leading blanks are skipped and reading stops at the first character that cannot continue
        // the number, so "  -5kg" is -5, which is below -4.
        QTest::newRow("integer blanks and sign") << "  -5kg"
                                                 << "-4" << int(SColumnTypes::SortInteger) << -1;
        QTest::newRow("integer stops at dot") << "3.9"
                                              << "3" << int(SColumnTypes::SortInteger) << 0;
        QTest::newRow("real fraction") << "2.5"
                                       << "2.25" << int(SColumnTypes::SortReal) << 1;
        // Under SortReal the exponent is read, 1000 against 999. cellSortKey() is stricter and
        // calls the same "1e3" text.
        QTest::newRow("real exponent") << "1e3"
                                       << "999" << int(SColumnTypes::SortReal) << 1;
        QTest::newRow("real prefix") << "12.5元"
                                     << "12.5" << int(SColumnTypes::SortReal) << 0;
        // Separator and padding do not matter: both texts are read as days in March 2024, the 5th
        // before the 7th.
        QTest::newRow("date order") << "2024-03-05"
                                    << "2024/3/7" << int(SColumnTypes::SortDate) << -1;
        QTest::newRow("date under half a second")
            << "2024-03-05 10:00:00"
            << "2024-03-05 10:00:00" << int(SColumnTypes::SortDate) << 0;
        QTest::newRow("date one second") << "2024-03-05 10:00:01"
                                         << "2024-03-05 10:00:00" << int(SColumnTypes::SortDate) << 1;
        QTest::newRow("dates both empty") << ""
                                          << "" << int(SColumnTypes::SortDate) << 0;
        QTest::newRow("reversed") << "a"
                                  << "b" << int(SColumnTypes::SortTextReversed) << 1;
        QTest::newRow("reversed equal") << "a"
                                        << "a" << int(SColumnTypes::SortTextReversed) << 0;
        // A kind outside the known ones makes any pair equal, so sorting by it would leave the
        // rows in their order.
        QTest::newRow("unknown kind") << "a"
                                      << "b" << 9 << 0;
    }
    void compareCellTexts() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, kind);
        QFETCH(int, expected);
        QCOMPARE(velmora::compareCellTexts(a, b, kind), expected);
    }

    void cellSortKey_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("value");
        // The column is declared as int, and QTest requires the streamed type to match it exactly,
        // so the enumerators are turned into ints here.
        const int number = CellSortKey::Number, date = CellSortKey::Date, text = CellSortKey::Text;
        const double day = 86400.0;
        // A date's value is its Julian day in seconds. For 29 February 2024 that is 2460370 *
        // 86400 = 212575968000, far below 2^53, so a double holds each whole second exactly.
        const double feb29 = double(QDate(2024, 2, 29).toJulianDay()) * day;
        QTest::newRow("empty") << "" << int(CellSortKey::Empty) << 0.0;
        QTest::newRow("blanks only") << "  \t " << int(CellSortKey::Empty) << 0.0;
        QTest::newRow("integer") << "42" << number << 42.0;
        QTest::newRow("blanks around") << " 7 " << number << 7.0;
        QTest::newRow("signed fraction") << "-1.5" << number << -1.5;
        QTest::newRow("plus") << "+3" << number << 3.0;
        QTest::newRow("leading point") << ".5" << number << 0.5;
        QTest::newRow("thousands") << "1,000" << number << 1000.0;
        QTest::newRow("thousands twice with fraction") << "-12,345,678.25" << number << -12345678.25;
        // Commas count only as thousands separators: one to three digits, then groups of exactly
        // three. Anything else is text, so "1,5" is not guessed to be 1.5.
        QTest::newRow("group of two") << "1,00" << text << 0.0;
        QTest::newRow("group of four") << "1,0000" << text << 0.0;
        QTest::newRow("four digits before a group") << "1234,567" << text << 0.0;
        QTest::newRow("decimal comma") << "1,5" << text << 0.0;
        QTest::newRow("inf") << "inf" << text << 0.0;
        QTest::newRow("nan") << "nan" << text << 0.0;
        QTest::newRow("exponent") << "1e3" << text << 0.0;
        QTest::newRow("hex") << "0x10" << text << 0.0;
        QTest::newRow("unit after") << "12.5kg" << text << 0.0;
        QTest::newRow("sign alone") << "-" << text << 0.0;
        QTest::newRow("point alone") << "." << text << 0.0;
        // 400 nines exceed the largest double, about 1.8e308. The cell becomes text instead of an
        // infinity that would equal other such cells.
        QTest::newRow("too large for a double") << QString(400, u'9') << text << 0.0;
        QTest::newRow("date dashes") << "2024-02-29" << date << feb29;
        QTest::newRow("date slashes short") << "2024/2/29" << date << feb29;
        QTest::newRow("date dots") << "2024.02.29" << date << feb29;
        // The time of day is added in seconds: 10 * 3600 + 5 * 60 = 36300, and 3607 for 1:00:07 in
        // the next row.
        QTest::newRow("date with time") << "2024-02-29 10:05" << date << feb29 + 36300.0;
        QTest::newRow("date with seconds") << "2024-2-29T1:00:07" << date << feb29 + 3607.0;
        // Both separators of a date must be the same, and the day and time must exist: 2023 is no
        // leap year and there is no hour 25. A failed date falls back to text, not to its leading
        // number.
        QTest::newRow("mixed separators") << "2024-02/29" << text << 0.0;
        QTest::newRow("no such day") << "2023-02-29" << text << 0.0;
        QTest::newRow("bad time") << "2024-02-29 25:00" << text << 0.0;
        QTest::newRow("day first") << "29/02/2024" << text << 0.0;
        // Two parts do not make a date, so this is the plain number 2024.1.
        QTest::newRow("year and month") << "2024.10" << number << 2024.10;
        QTest::newRow("word") << "apple" << text << 0.0;
    }
    void cellSortKey() {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(double, value);
        // Qualified because the test slot has the same name and would hide the function inside
        // this class.
        const CellSortKey key = velmora::cellSortKey(text);
        QCOMPARE(int(key.kind), kind);
        // QCOMPARE on doubles is fuzzy, by about one part in 10^12. For date values near 2.1e11
        // that is some 0.2 seconds, so a result one second off still fails.
        QCOMPARE(key.value, value);
    }

    // A column sorted by its title in both directions: empty cells always
    // last, then the blank row, whatever was typed into it.
    void sortColumn_data() {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("ascending");
        QTest::addColumn<QStringList>("descending");
        QTest::addColumn<int>("kind");
        QTest::newRow("thousands separators")
            << QStringList{"2", "1,000", "0.5", "999", "1,500"}
            << QStringList{"0.5", "2", "999", "1,000", "1,500"}
            << QStringList{"1,500", "1,000", "999", "2", "0.5"} << int(SColumnTypes::SortReal);
        // "inf" and "nan" are text, and one text cell makes the whole column text. That is why
        // "10" comes before "9" here.
        QTest::newRow("inf and nan make text")
            << QStringList{"10", "inf", "9", "nan"} << QStringList{"10", "9", "inf", "nan"}
            << QStringList{"nan", "inf", "9", "10"} << int(SColumnTypes::SortText);
        // A cell of blanks counts as empty. The two empty cells keep their mutual order, "" before
        // " ", in both directions, and do not count against the column being numeric.
        QTest::newRow("empty prices last")
            << QStringList{"3", "", "-1", " ", "0"} << QStringList{"-1", "0", "3", "", " "}
            << QStringList{"3", "0", "-1", "", " "} << int(SColumnTypes::SortReal);
        QTest::newRow("empty texts last")
            << QStringList{"pear", "", "apple"} << QStringList{"apple", "pear", ""}
            << QStringList{"pear", "apple", ""} << int(SColumnTypes::SortText);
        // A date without a time counts as midnight, so "2024/2/29" comes before "2024-02-29
        // 08:00". As text, "2024/10/1" would have come before "2024/2/29".
        QTest::newRow("dates") << QStringList{"2024/10/1", "2024/2/29", "", "2023.12.31", "2024-02-29 08:00"}
                               << QStringList{"2023.12.31", "2024/2/29", "2024-02-29 08:00", "2024/10/1", ""}
                               << QStringList{"2024/10/1", "2024-02-29 08:00", "2024/2/29", "2023.12.31", ""}
                               << int(SColumnTypes::SortDate);
        // Dates and numbers have no common scale, so a mix falls back to text, where "2" is before
        // "5".
        QTest::newRow("dates and numbers make text")
            << QStringList{"2024-01-02", "5"} << QStringList{"2024-01-02", "5"}
            << QStringList{"5", "2024-01-02"} << int(SColumnTypes::SortText);
    }
    void sortColumn() {
        QFETCH(QStringList, cells);
        QFETCH(QStringList, ascending);
        QFETCH(QStringList, descending);
        QFETCH(int, kind);
        CheckedTable t;
        t.insertColumn(0, "value");
        t.insertColumn(1, "name");
        for (const QString& cell : cells)
            t.insertItem(t.itemCount(), cell);
        // The blank row with one cell typed: still the blank row.
        const int blank = t.insertItem(t.itemCount(), "");
        t.setItemText(blank, 1, "typed");
        // Set before any sort, since the checks below expect the row to be known as the blank row
        // despite the text in its second cell.
        t.setRowColor(blank, velmora::kBlankRowColour);
        QCOMPARE(t.sortKindForColumn(0), kind);
        // Both sorts run on the same table, so the descending one starts from the ascending order
        // and not from the inserted one.
        for (const auto& [order, expected] :
             {std::pair{Qt::AscendingOrder, ascending}, std::pair{Qt::DescendingOrder, descending}}) {
            t.sortByColumn(0, order);
            // Leaves out the last row, which is the blank one; it is checked separately at index
            // cells.size().
            QCOMPARE(column(t, 0).mid(0, cells.size()), expected);
            QCOMPARE(t.itemText(int(cells.size()), 1), QString("typed"));
            QVERIFY(t.isBlankRow(int(cells.size())));
        }
        // Sorting by the column the blank row filled leaves it last too.
        t.sortByColumn(1, Qt::DescendingOrder);
        // In column 1 only the blank row has text, so the rule that empty cells go last would by
        // itself bring it to the top. Its place at the end has to come before that rule.
        QVERIFY(t.isBlankRow(int(cells.size())));
    }

    void sortKindOfAColumnWithoutRecord() {
        CheckedTable t;
        t.insertColumn(0, "n");
        t.insertColumn(1, "t");
        // Column 0 holds numbers and one empty cell, which is passed over, so it sorts as real.
        // Column 1 has "b" and "a" beside its numbers and sorts as text.
        const char* rows[][2] = {{"10", "b"}, {"9", "a"}, {"", "10"}, {"-1.5", "9"}};
        for (int r = 0; r < 4; ++r) {
            t.insertItem(r, rows[r][0]);
            t.setItemText(r, 1, rows[r][1]);
        }
        QCOMPARE(t.sortKindForColumn(0), int(SColumnTypes::SortReal));
        QCOMPARE(t.sortKindForColumn(1), int(SColumnTypes::SortText));
        // A kind set for the column wins over the one found from its cells.
        t.setColumnSortType(0, SColumnTypes::SortText);
        QCOMPARE(t.sortKindForColumn(0), int(SColumnTypes::SortText));
    }

    void sortIsStableMovesRecordsAndKeepsEmptyRowsLast() {
        CheckedTable t;
        t.insertColumn(0, "code");
        t.insertColumn(1, "name");
        const char* rows[][2] = {
            {"10", "ten"}, {"9", "nine-a"}, {"", ""}, {"9", "nine-b"}, {"100", "hundred"}};
        for (int r = 0; r < 5; ++r) {
            t.insertItem(r, rows[r][0]);
            t.setItemText(r, 1, rows[r][1]);
            // Colours 1 to 5 name the original rows 0 to 4, so the checks below can tell where
            // each row went, even the empty ones.
            t.setRowColor(r, ColorRef(r + 1));
        }
        t.setCellEditable(4, 1); // "hundred"
        t.insertItem(5, "");     // a blank row appended last, as a goods table ends
        t.setCellEditable(5, 0);
        t.setRowColor(5, 0x6464F0);

        QSignalSpy layout(&t, &QAbstractItemModel::layoutChanged);
        t.sortByColumn(0, Qt::AscendingOrder);
        // Views are told of a sort once, as one layout change, not row by row.
        QCOMPARE(layout.count(), 1);
        // By number: 9, 9, 10, 100. The two nines compare equal, so "nine-a" stays before
        // "nine-b".
        QCOMPARE(column(t, 1), QStringList({"nine-a", "nine-b", "ten", "hundred", "", ""}));
        SColoredRow colour;
        // "hundred" was row 4 with colour 5 and a record in column 1; both must be at row 3 now,
        // and row 4 must not keep the record.
        QVERIFY(t.rowColor(3, &colour));
        QCOMPARE(colour.crBk, ColorRef(5));
        QVERIFY(t.findCellRecord(3, 1));
        QVERIFY(!t.findCellRecord(4, 1));
        // The two empty rows keep their order at the end: the old row 2 first.
        QVERIFY(t.rowColor(4, &colour));
        QCOMPARE(colour.crBk, ColorRef(3));
        QVERIFY(t.rowColor(5, &colour));
        QCOMPARE(colour.crBk, ColorRef(0x6464F0));
        QVERIFY(t.findCellRecord(5, 0));

        t.sortByColumn(0, Qt::DescendingOrder);
        // Descending is not the ascending list turned round: equal rows still keep their order,
        // "nine-a" first, and the empty rows stay at the end.
        QCOMPARE(column(t, 1), QStringList({"hundred", "ten", "nine-a", "nine-b", "", ""}));
        QVERIFY(t.findCellRecord(0, 1));
        QVERIFY(t.rowColor(5, &colour));
        QCOMPARE(colour.crBk, ColorRef(0x6464F0));

        t.sortByColumn(1, Qt::AscendingOrder); // text: "hundred" < "nine-a" < ...
        QCOMPARE(column(t, 0), QStringList({"100", "9", "9", "10", "", ""}));
    }

    void persistentIndexesFollowSortedRows() {
        CheckedTable t;
        t.insertColumn(0, "v");
        for (const char* v : {"c", "a", "b"})
            t.insertItem(t.itemCount(), v);
        // Views keep selection and current cell in such indexes. After the sort "c" is at row 2;
        // an index that was not moved along would still point at row 0 and read "a".
        QPersistentModelIndex at(t.index(0, 0)); // "c"
        t.sortByColumn(0, Qt::AscendingOrder);
        QCOMPARE(at.row(), 2);
        QCOMPARE(at.data().toString(), QString("c"));
    }

    void rowsReachViewsTogether() {
        // Rows a read appends one by one are all in the table at once, and
        // views learn of them in one insert on the beat, or as soon as one
        // asks how many rows there are.
        CheckedTable t;
        t.insertColumn(0, "PLU");
        t.insertColumn(1, "Name");
        QSignalSpy inserted(&t, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&t, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&t, &QAbstractItemModel::rowsRemoved);
        for (int r = 0; r < 50; ++r) {
            // The returned row matches r only because rows still waiting to be announced count as
            // existing for the next insert.
            QCOMPARE(t.insertItem(r, QString::number(r)), r);
            t.setItemText(r, 1, QStringLiteral("n%1").arg(r));
            t.setCellEditable(r, 1);
        }
        QCOMPARE(t.itemCount(), 50);
        QCOMPARE(t.itemText(49, 1), QString("n49"));
        QCOMPARE(t.cellKind(49, 1), int(SEditCtrl::Text));
        // Row 10 becomes "between" and pushes old "10" to 11, where it is deleted. The total stays
        // 50, and "11" is at row 11 again.
        t.insertItem(10, "between"); // among the rows not announced yet
        t.deleteItem(11);            // and one of them goes again
        QCOMPARE(t.itemText(10, 0), QString("between"));
        QCOMPARE(t.itemText(11, 0), QString("11"));
        // Asks for the announced count, as rowCount() would itself announce the rows and spoil the
        // check. Texts, records, inserts and deletes on waiting rows must send no signal, since
        // views do not know these rows yet.
        QCOMPARE(t.announcedRowCount(), 0);
        QVERIFY(inserted.isEmpty() && changed.isEmpty() && removed.isEmpty());
        // QTRY runs the event loop, which lets the announcing timer fire. Arguments 1 and 2 of
        // rowsInserted are the first and last row, so all 50 arrive as 0 to 49.
        QTRY_COMPARE(inserted.size(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 49);
        QCOMPARE(t.announcedRowCount(), 50);

        // An insert among the shown rows is told at once; the rows behind it
        // that are not shown yet stay so, and keep their order.
        t.insertItem(50, "tail");
        t.insertItem(0, "head");
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 0);
        QCOMPARE(t.announcedRowCount(), 51);
        QCOMPARE(t.itemText(51, 0), QString("tail"));
        // Asking is enough to see every row.
        QCOMPARE(t.rowCount(), 52);
        // The call to rowCount() announced the waiting row before answering, as an insert of row
        // 51. A count that included it without the signal would break the model's contract with
        // its views.
        QCOMPARE(inserted.size(), 3);
        QCOMPARE(inserted.at(2).at(1).toInt(), 51);
        QCOMPARE(t.data(t.index(51, 0), Qt::DisplayRole).toString(), QString("tail"));

        // Cleared while rows wait: nothing of them is announced afterwards.
        t.insertItem(52, "late");
        t.deleteAllItems();
        QCOMPARE(t.rowCount(), 0);
        // Waits two announcing intervals, long enough for a timer left running by the cleared row
        // to fire. The count of three inserts must not grow.
        QTest::qWait(2 * GoodsTableModel::kAnnounceMs);
        QCOMPARE(inserted.size(), 3);
    }

    // Short texts live in the cell itself, longer ones as a shared QString;
    // neither may show through the table's calls.
    void recordRowsInOneStep() {
        // A record as a read brings it: texts short and long, each cell
        // editable, at most as many as there are columns; cells past the
        // texts stay empty and without a record.
        CheckedTable t;
        for (int c = 0; c < 4; ++c)
            t.insertColumn(c, QString::number(c));
        const QString longText(40, QLatin1Char('x'));
        // The views do not own their characters, so longText has to live as long as this array is
        // used.
        const QStringView texts[] = {u"1", QStringView(longText), u"", u"four", u"five"};
        // Five texts meet four columns: "five" is dropped and no column is added for it.
        QCOMPARE(t.insertEditableItem(0, texts, 5), 0);
        QCOMPARE(t.insertEditableItem(5, texts, 2), 1); // past the end: appended
        QCOMPARE(t.itemText(0, 1), longText);
        QCOMPARE(t.itemText(0, 3), QString("four"));
        QCOMPARE(t.cellKind(0, 3), int(SEditCtrl::Text));
        QCOMPARE(t.itemText(1, 2), QString());
        // -1 means the cell has no record. Only two texts were passed for this row, so its third
        // cell has neither text nor record.
        QCOMPARE(t.cellKind(1, 2), -1);
        QCOMPARE(t.rowCount(), 2); // announces them

        // Among shown rows it is told at once, whole.
        QSignalSpy inserted(&t, &QAbstractItemModel::rowsInserted);
        QCOMPARE(t.insertEditableItem(1, texts, 4), 1);
        // One signal for the whole row: texts and records are in place by the time it is told, so
        // a view never sees it half filled.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(t.data(t.index(1, 1), Qt::DisplayRole).toString(), longText);
        QCOMPARE(t.itemText(2, 0), QString("1"));

        // Inside a noted action, undo takes the row back and redo returns it.
        velmora::TableEdit edit;
        // Changes are noted into `edit` from here until endNoting(), so it has to stay alive in
        // between.
        t.beginNoting(&edit);
        t.insertEditableItem(0, texts, 4);
        QVERIFY(t.endNoting());
        QCOMPARE(t.itemCount(), 4);
        // Takes the count from 4 back to 3. Reapplying must bring back the texts as well as the
        // row, which the last check reads from column 3.
        t.revertEdit(edit);
        QCOMPARE(t.itemCount(), 3);
        t.reapplyEdit(edit);
        QCOMPARE(t.itemText(0, 3), QString("four"));
    }

    // The lengths 13 to 16 run over the border between the two ways of holding a text. The
    // surrogate pairs are laid so that one ends exactly at unit 14 (12 + 2) and another spans 14
    // and 15 (13 + 2); neither may be torn.
    void cellTextsAroundTheInlineLength_data() {
        QTest::addColumn<QString>("text");
        const QString smile = QString::fromUcs4(U"\U0001F600"); // one character, two UTF-16 units
        QTest::newRow("empty") << QString();
        QTest::newRow("one unit") << QString("7");
        QTest::newRow("13 units") << QString(13, u'a');
        QTest::newRow("14 units") << QString(14, u'b');
        QTest::newRow("15 units") << QString(15, u'c');
        QTest::newRow("16 units") << QString(16, u'd');
        QTest::newRow("14 Chinese") << QString(14, QChar(0x4E2D));
        QTest::newRow("15 Chinese") << QString(15, QChar(0x4E2D));
        QTest::newRow("pair ends at unit 14") << QString(12, u'e') + smile;
        QTest::newRow("pair across units 14 and 15") << QString(13, u'f') + smile;
        QTest::newRow("pairs only") << smile + smile + smile + smile + smile + smile + smile + smile;
        // The escape takes three octal digits, so the text is "1", NUL, "2". The explicit length
        // of 3 is needed because reading would otherwise stop at the NUL.
        QTest::newRow("a NUL inside") << QString::fromLatin1("1\0002", 3);
        QTest::newRow("long") << QString(300, u'g');
    }
    void cellTextsAroundTheInlineLength() {
        QFETCH(QString, text);
        CheckedTable t;
        fill(t, 3, 3);
        // A short, a long and an empty text, so each tested text replaces both ways of storage and
        // is replaced by them again.
        const QString before[] = {QString("12"), QString(40, u'x'), QString()};
        for (const QString& other : before) {
            t.setItemText(1, 1, other);
            t.setItemText(1, 1, text);
            QCOMPARE(t.itemText(1, 1), text);
            QCOMPARE(t.itemText(1, 1).size(), text.size());
            QVERIFY(t.cellText(1, 1) == text);
            QCOMPARE(t.data(t.index(1, 1), Qt::DisplayRole).toString(), text);
            // The tip is cut at kTipChars, which only the longest text here exceeds; the display
            // text above is given whole.
            QCOMPARE(t.data(t.index(1, 1), Qt::ToolTipRole).toString(),
                     text.left(GoodsTableModel::kTipChars));
            t.setItemText(1, 1, other);
            QCOMPARE(t.itemText(1, 1), other);
        }
        t.setItemText(1, 1, text);
        // Columns inserted and removed before it move the cell within its row.
        t.insertColumn(0, "New");
        t.insertColumn(0, "New");
        // Two inserts at 0 take the cell from column 1 to 3, and deleting one of them brings it to
        // 2. Column 2 is then the original column 1, as its neighbours "0,1" and "2,1" show.
        QCOMPARE(t.itemText(1, 3), text);
        t.deleteColumn(1);
        QCOMPARE(t.itemText(1, 2), text);
        QCOMPARE(column(t, 2), QStringList({"0,1", text, "2,1"}));
        // Undo takes back both ways: into the cell and out of it.
        velmora::TableEdit edit;
        // One noted action with three changes: a short text gives way to the tested one, the
        // tested one to a long one, and a short one to another short one.
        t.beginNoting(&edit);
        t.setItemText(0, 2, text);
        t.setItemText(1, 2, QString(20, u'y'));
        t.setItemText(2, 2, "z");
        QVERIFY(t.endNoting());
        t.revertEdit(edit);
        QCOMPARE(column(t, 2), QStringList({"0,1", text, "2,1"}));
        t.reapplyEdit(edit);
        QCOMPARE(column(t, 2), QStringList({text, QString(20, u'y'), "z"}));
    }

    // Compares character addresses, not contents: equal addresses prove that the four cells share
    // one buffer and that reading a cell makes no copy.
    void longTextsStayShared() {
        CheckedTable t;
        fill(t, 4, 2);
        QString name = QString(40, QChar(0x4E2D));
        // constData() does not detach; a call to data() on the non-const string could give it a
        // buffer of its own later.
        const QChar* characters = name.constData();
        for (int r = 0; r < 4; ++r)
            t.setItemText(r, 1, name);
        name = QString(); // the table's cells keep the only references
        t.setItemText(2, 1, "short");
        // Setting the text read from another cell must join that cell's buffer again, not make a
        // second copy of the characters.
        t.setItemText(2, 1, t.itemText(0, 1));
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(t.itemText(r, 1).constData(), characters);
            QCOMPARE(t.cellText(r, 1).data(), characters);
        }
    }

    // Texts at and past the inline length compare by their UTF-16 units
    // whichever way the cell holds them.
    void sortMixesInlineAndSharedTexts() {
        // The inserted order is mixed so that neighbours differ in length and storage. "!" is 0x21
        // and "a" is 0x61, so fourteen a's with "!" come before fifteen a's.
        CheckedTable t;
        t.insertColumn(0, "Name");
        const QString smile = QString::fromUcs4(U"\U0001F600");
        const QStringList texts = {QString(15, u'a'),         QString(13, u'a'),
                                   QString(14, u'a'),         QString(13, u'a') + QChar(0xFFFD),
                                   QString(13, u'a') + smile, QString(),
                                   QString(14, u'a') + u'!'};
        for (int r = 0; r < texts.size(); ++r)
            t.insertItem(r, texts[r]);
        t.sortByColumn(0, Qt::AscendingOrder);
        // The smile's first unit is 0xD83D, below 0xFFFD, so it comes first although its code
        // point U+1F600 is the higher one. The empty text goes last.
        QCOMPARE(column(t, 0), QStringList({QString(13, u'a'), QString(14, u'a'), QString(14, u'a') + u'!',
                                            QString(15, u'a'), QString(13, u'a') + smile,
                                            QString(13, u'a') + QChar(0xFFFD), QString()}));
        // Rows are those after the sort: row 1 is fourteen a's and row 2 the same with "!", so the
        // shorter text, being the beginning of the other, is smaller.
        QCOMPARE(t.compareRows(1, 2, 0), -1);
        QCOMPARE(t.compareRows(4, 5, 0), -1);
    }

    void dataForViewsAndAccessibility() {
        CheckedTable t;
        t.insertColumn(0, "PLU", Qt::AlignRight, 80);
        t.insertItem(0, QString(100, u'x'));
        t.setRowColor(0, 0x6464F0);
        QCOMPARE(t.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("PLU"));
        QCOMPARE(t.data(t.index(0, 0), Qt::DisplayRole).toString().size(), 100);
        // The tip stops at 79 characters while the display text above keeps all 100.
        QCOMPARE(t.data(t.index(0, 0), Qt::ToolTipRole).toString().size(), 79);
        // A ColorRef holds red in its lowest byte, so 0x6464F0 is red 0xF0, green 0x64 and blue
        // 0x64, the reverse of the order in an RGB hex value.
        QCOMPARE(t.data(t.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(0xF0, 0x64, 0x64));
        QCOMPARE(t.columnWidth(0), 80);
    }
};

// No widget is made here, so a core application is enough. It is still needed, as the announcing
// of rows depends on a running event loop.
QTEST_GUILESS_MAIN(TestGoodsTable)
#include "test_goods_table.moc"
