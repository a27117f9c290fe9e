// SPDX-License-Identifier: MIT
#include "tools/scale-sim/simtable.h"

#include <QFile>
#include <QSaveFile>

namespace velmora::sim {

// Walks the text once, character by character, with a flag for being inside quotes. Rows are not
// checked against the header, so a row may have fewer or more fields than there are columns. The
// table is filled only after the whole text has parsed; on failure it keeps its old content. error
// may be null.
bool parseCsv(const QByteArray& bytes, SimTable* table, QString* error) {
    QString text = QString::fromUtf8(bytes);
    // A byte order mark left here would become part of the first column name, and a lookup of that
    // name would miss.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;    // inside a quoted field
    bool fieldSeen = false; // the current record has at least one character or separator
    const auto endField = [&] {
        record << field;
        field.clear();
    };
    // Skips blank lines: with no character, quote or comma seen there is nothing to store. A line
    // holding only "" did set fieldSeen, so it gives a record of one empty field, and "a," gives
    // two fields, the second empty.
    const auto endRecord = [&] {
        if (fieldSeen || !field.isEmpty()) {
            endField();
            records << record;
        }
        record.clear();
        field.clear();
        fieldSeen = false;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes, commas and line breaks are plain text; only a quote character has meaning
        // here.
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one quote character: "a""b" reads as a"b. The extra
                // step of i keeps the second quote from closing the field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens a quoted stretch anywhere in a field, not just at its start: ab"c,d" reads
        // as the single field abc,d.
        if (c == QLatin1Char('"')) {
            quoted = true;
            fieldSeen = true;
        } else if (c == QLatin1Char(',')) {
            endField();
            fieldSeen = true;
        } else if (c == QLatin1Char('\n')) {
            endRecord();
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                continue; // CR LF ends the record at the LF
            endRecord();
        } else {
            field += c;
            fieldSeen = true;
        }
    }
    if (quoted) {
        if (error)
            *error = QStringLiteral("a quoted field is not closed");
        return false;
    }
    // Stores a last record that has no line break after it. If the text ended with a line break,
    // this adds nothing.
    endRecord();

    // takeFirst also removes the header from records, so this must come before the rows are
    // assigned.
    table->columns = records.isEmpty() ? QStringList() : records.takeFirst();
    table->rows = records;
    return true;
}

bool readCsvFile(const QString& path, SimTable* table, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    QString why;
    if (!parseCsv(file.readAll(), table, &why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

// Quotes a field only if it holds a comma, a quote or a line break. For example, 5" pan becomes
// "5"" pan". Spaces at the ends need no quotes because parseCsv does not trim.
static QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

static QString csvLine(const QStringList& fields) {
    QStringList out;
    out.reserve(fields.size());
    for (const QString& f : fields)
        out << csvField(f);
    // A record of one empty field must not vanish as a blank line.
    if (out.size() == 1 && out.first().isEmpty())
        return QStringLiteral("\"\"");
    return out.join(QLatin1Char(','));
}

QByteArray toCsv(const SimTable& table) {
    QString text = csvLine(table.columns) + QLatin1Char('\n');
    for (const QStringList& row : table.rows)
        text += csvLine(row) + QLatin1Char('\n');
    return text.toUtf8();
}

bool writeCsvFile(const QString& path, const SimTable& table, QString* error) {
    // Written under a temporary name and renamed, so a reader never sees half a file.
    QSaveFile file(path);
    // The steps stop at the first failure. Until commit succeeds, a file already at this path
    // keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(toCsv(table)) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The second column, Item Code, is the key by which SimScale replaces and deletes goods. Prices
// stay text, so "8.80" keeps its last zero.
SimTable sampleGoods() {
    SimTable t;
    t.columns =
        QStringList{QStringLiteral("PLU"),        QStringLiteral("Item Code"), QStringLiteral("Name"),
                    QStringLiteral("Unit Price"), QStringLiteral("Unit"),      QStringLiteral("Shelf Life"),
                    QStringLiteral("Barcode")};
    struct Item {
        const char* name;
        const char* price;
        const char* unit;
        int days;
    };
    static const Item items[] = {
        {"红富士苹果", "8.80", "kg", 15}, {"Banana", "5.60", "kg", 5},
        {"香梨", "7.20", "kg", 12},       {"Tomatoes, cherry", "12.00", "kg", 7},
        {"西瓜", "2.50", "kg", 10},       {"Seedless Grapes", "18.90", "kg", 6},
        {"猪里脊肉", "32.00", "kg", 3},   {"Beef Brisket", "68.00", "kg", 3},
        {"鸡胸肉", "19.80", "kg", 2},     {"Atlantic Salmon", "128.00", "kg", 2},
        {"大白菜", "1.98", "kg", 7},      {"Carrots", "3.20", "kg", 14},
        {"土豆", "2.80", "kg", 30},       {"Red Onions", "4.50", "kg", 30},
        {"散装大米", "6.50", "kg", 180},  {"Cashew Nuts", "88.00", "kg", 90},
        {"五香牛肉", "98.00", "kg", 5},   {"Cheddar Cheese", "96.00", "kg", 60},
        {"草莓", "29.90", "kg", 3},       {"Whole Chicken", "22.00", "pcs", 3},
    };
    int plu = 1;
    for (const Item& item : items) {
        // The first item gets PLU 1, code 1001 and barcode field 21; the last field then cycles
        // through 22, 20 and 21.
        t.rows << QStringList{QString::number(plu),           QString::number(1000 + plu),
                              QString::fromUtf8(item.name),   QString::fromLatin1(item.price),
                              QString::fromLatin1(item.unit), QString::number(item.days),
                              QString::number(20 + plu % 3)};
        ++plu;
    }
    return t;
}

// SimScale matches variables by the second column, here Name, so the names must stay distinct. The
// footer holds a comma, which exercises the escaping in both CSV and record text.
SimTable sampleVariables() {
    SimTable t;
    t.columns = QStringList{QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Value")};
    t.rows << QStringList{QStringLiteral("1"), QStringLiteral("Shop Name"),
                          QStringLiteral("Velmora 生鲜超市")}
           << QStringList{QStringLiteral("2"), QStringLiteral("Shop Phone"), QStringLiteral("0755-8888 6666")}
           << QStringList{QStringLiteral("3"), QStringLiteral("Label Footer"),
                          QStringLiteral("谢谢惠顾, welcome back")}
           << QStringList{QStringLiteral("4"), QStringLiteral("Tax Rate"), QStringLiteral("9")}
           << QStringList{QStringLiteral("5"), QStringLiteral("Operator"), QStringLiteral("张三")};
    return t;
}

// Everything is computed from the row index, so each run gives the same sales. SimScale finds the
// "Date" column by that name and expects YYYY-MM-DD in it.
SimTable sampleSales() {
    // 30 sales over six dates, five on each: 2024-02-28, 2024-02-29,
    // 2024-03-01, 2024-03-15, 2024-03-31 and 2024-04-01, so ranges across a
    // month end and both ends of March can be tried.
    static const char* const dates[] = {"2024-02-28", "2024-02-29", "2024-03-01",
                                        "2024-03-15", "2024-03-31", "2024-04-01"};
    const SimTable goods = sampleGoods();
    SimTable t;
    t.columns = QStringList{QStringLiteral("No."),        QStringLiteral("Date"),  QStringLiteral("Time"),
                            QStringLiteral("PLU"),        QStringLiteral("Name"),  QStringLiteral("Weight"),
                            QStringLiteral("Unit Price"), QStringLiteral("Amount")};
    // The bound is tied to dates: i / 5 runs from 0 to 5, and a longer loop would read past the
    // array.
    for (int i = 0; i < 30; ++i) {
        // Steps of 7 through 20 goods visit each item once before any repeats, since 7 and 20
        // share no factor.
        const QStringList& item = goods.rows.at((i * 7) % goods.rows.size());
        // Weights stay between 250 and 1999 grams. For i = 1 the item is Beef Brisket at 68.00,
        // with 387 grams: weight "0.387", amount 26.316 written as "26.32", time 09:13:00.
        const int grams = 250 + (i * 137) % 1750;
        const double price = item.at(3).toDouble();
        const double amount = price * grams / 1000.0;
        t.rows << QStringList{QString::number(i + 1),
                              QString::fromLatin1(dates[i / 5]),
                              QStringLiteral("%1:%2:00")
                                  .arg(8 + i % 12, 2, 10, QLatin1Char('0'))
                                  .arg((i * 13) % 60, 2, 10, QLatin1Char('0')),
                              item.at(0),
                              item.at(2),
                              QString::number(grams / 1000.0, 'f', 3),
                              item.at(3),
                              QString::number(amount, 'f', 2)};
    }
    return t;
}

} // namespace velmora::sim
