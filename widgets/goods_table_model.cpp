// SPDX-License-Identifier: MIT
#include "widgets/goods_table_model.h"

#include "widgets/cell_sort_key.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace velmora {

// Stores a grid's table as rows of compact cells and serves it to Qt views, with sorting, editor
// records per cell and edits that can be undone. Views know the first m_announced rows; rows added
// behind them wait until announceRows reports them together, on a timer or when something needs
// them. Setters note a step in the current TableEdit and change the table through the put, take
// and apply helpers, which revertEdit and reapplyEdit use again. What cannot be noted goes to
// structureChanged, which voids the history.
QColor colorFromRef(ColorRef ref) {
    // Red is in the lowest byte: 0x102030 gives red 0x30, green 0x20 and blue 0x10.
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

QDateTime parseCellDate(const QString& raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return {};
    static const char* const kDateTimeForms[] = {
        "yyyy-M-d H:m:s", "yyyy/M/d H:m:s", "yyyy.M.d H:m:s", "yyyy-M-d H:m", "yyyy/M/d H:m",
        "yyyy-M-dTH:m:s", "yyyy-M-d",       "yyyy/M/d",       "yyyy.M.d",
    };
    // The fixed forms come before the locale's, so "2024-3-5" is 5 March for every user.
    // fromString has to match the whole text, so a form with a time does not take a bare date; a
    // date alone gives midnight.
    for (const char* form : kDateTimeForms) {
        QDateTime dt = QDateTime::fromString(text, QLatin1String(form));
        if (dt.isValid())
            return dt;
    }
    // A text such as "3/4/2024" gets here, and the default locale decides which part is the month.
    const QLocale locale;
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QDateTime dt = locale.toDateTime(text, type);
        if (dt.isValid())
            return dt;
        QDate d = locale.toDate(text, type);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    return {};
}

namespace {

bool isCSpace(QChar c) {
    // The blanks of C's isspace in the "C" locale. QChar::isSpace would also take a no-break
    // space.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// The C library's decimal text-to-int reading: leading blanks and a sign, then
// digits up to the first other character; no digits gives 0. Saturates instead
// of overflowing.
long long leadingInteger(QStringView s) {
    int i = 0;
    const int n = int(s.size());
    while (i < n && isCSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        // Further digits are dropped once value nears the end of its range. By then it is far
        // beyond an int, so the clamp below still gives the right limit: "99999999999" becomes
        // 2147483647, and "-12abc" is -12.
        if (value < std::numeric_limits<long long>::max() / 10)
            value = value * 10 + (s[i].unicode() - u'0');
    }
    value = negative ? -value : value;
    return std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// The C library's text-to-double reading of the longest numeric prefix, always
// with '.' as the decimal point whatever the process locale.
double leadingReal(QStringView s) {
    int i = 0;
    const int n = int(s.size());
    while (i < n && isCSpace(s[i]))
        ++i;
    const int start = i;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    int digits = 0;
    // isDigit also accepts digits of other scripts; the bound of 128 leaves the ASCII ones.
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && s[i] >= u'0' && s[i] <= u'9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    // An exponent counts only with a digit in it. j runs ahead while i stays before the "e", so
    // "1e3" reads as 1000 and "2em" as 2.
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        int j = i + 1;
        if (j < n && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        if (j < n && s[j] >= u'0' && s[j] <= u'9') {
            while (j < n && s[j] >= u'0' && s[j] <= u'9')
                ++j;
            i = j;
        }
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(s.mid(start, i - start), &ok);
    return ok ? v : 0.0;
}

template <typename T> int sign3(T a, T b) {
    if (a == b)
        return 0;
    return a < b ? -1 : 1;
}

int compareDates(QStringView a, QStringView b) {
    const QDateTime da = parseCellDate(a.toString());
    const QDateTime db = parseCellDate(b.toString());
    // Two unreadable dates are equal, which leaves their rows in the order they had.
    if (!da.isValid() && !db.isValid())
        return 0;
    if (da.isValid() && db.isValid()) {
        const qint64 ms = da.msecsTo(db);
        // Less than half a second apart counts as the same moment. msecsTo is positive when the
        // first date is the earlier one: 10:00:00 against 10:00:01 gives 1000 and so -1.
        if (ms > -500 && ms < 500)
            return 0;
        return ms > 0 ? -1 : 1;
    }
    // An empty or unreadable date sorts before any real one.
    return da.isValid() ? 1 : -1;
}

} // namespace

int compareCellTexts(QStringView a, QStringView b, int sortKind) {
    // Cells that share one text (a workbook's shared string) are equal
    // without reading it: a long one would cost its length per comparison.
    if (a.data() == b.data() && a.size() == b.size())
        return 0;
    switch (sortKind) {
    case SColumnTypes::SortText: {
        const int c = a.compare(b, Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case SColumnTypes::SortInteger:
        return sign3(leadingInteger(a), leadingInteger(b));
    case SColumnTypes::SortReal:
        return sign3(leadingReal(a), leadingReal(b));
    case SColumnTypes::SortDate:
        return compareDates(a, b);
    case SColumnTypes::SortTextReversed: {
        const int c = a.compare(b, Qt::CaseSensitive);
        return c == 0 ? 0 : (c > 0 ? -1 : 1);
    }
    // An unknown kind makes all texts equal, so a stable sort by it moves nothing.
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- cells

void GoodsTableModel::Cell::setText(const QString& text) {
    static_assert(sizeof(Cell) <= 32, "a cell keeps its short text in 32 bytes");
    const qsizetype n = text.size();
    if (n <= kInlineUnits) {
        dropHeap();
        std::memmove(m_store, text.constData(), sizeof(char16_t) * size_t(n));
        m_length = quint8(n);
    } else if (onHeap()) {
        heap() = text;
    } else {
        new (m_store) QString(text);
        m_length = kOnHeap;
    }
}

// Does not look at what the cell held, so it is only for a cell that has not yet had a long text;
// the old QString would leak. insertEditableItem uses it on cells it has just made.
void GoodsTableModel::Cell::setFreshText(QStringView text) {
    const qsizetype n = text.size();
    if (n <= kInlineUnits) {
        std::memcpy(m_store, text.utf16(), sizeof(char16_t) * size_t(n));
        m_length = quint8(n);
    } else {
        new (m_store) QString(text.toString());
        m_length = kOnHeap;
    }
}

// ---------------------------------------------------------------- noted edits

struct TableEdit::Step {
    enum Kind { Text, Colour, Bits, InsertRow, RemoveRow, Reorder };
    // The kind decides which of the fields below are filled. Row and col are positions at the
    // moment of the step, so they hold only when the steps are replayed strictly in order.
    Kind kind = Text;
    int row = 0;
    int col = 0;
    QString textBefore, textAfter;
    GoodsTableModel::Colour colourBefore, colourAfter;
    GoodsTableModel::CellBits bitsBefore, bitsAfter;
    // insertRow: the row while it is taken back; RemoveRow: while it is removed.
    std::unique_ptr<GoodsTableModel::Row> held;
    // Indexed by old row: {2, 0, 1} sends row 0 to row 2, row 1 to row 0 and row 2 to row 1.
    std::vector<int> newRowOf; // Reorder
};

// Defined here, where Step is a complete type, since creating and destroying m_steps needs its
// definition.
TableEdit::TableEdit() = default;
TableEdit::~TableEdit() = default;

// Points are (column, row), with the rows as they were numbered at each step. A cell written twice
// is listed twice.
QList<QPoint> TableEdit::changedCells() const {
    QList<QPoint> cells;
    for (const Step& step : m_steps)
        if (step.kind == Step::Text)
            cells.append(QPoint(step.col, step.row));
    return cells;
}

GoodsTableModel::GoodsTableModel(QObject* parent) : QAbstractTableModel(parent) {
    // putRow starts the timer for the first waiting row, so a burst of insertions costs the views
    // one signal instead of one per row.
    m_announceBeat.setSingleShot(true);
    m_announceBeat.setInterval(kAnnounceMs);
    connect(&m_announceBeat, &QTimer::timeout, this, &GoodsTableModel::announceRows);
}

GoodsTableModel::~GoodsTableModel() {
    for (auto& row : m_rows)
        destroyRowWindows(*row);
}

// ---------------------------------------------------------------- columns

int GoodsTableModel::insertColumn(int col, const QString& title, Qt::Alignment alignment, int width) {
    if (col < 0)
        return -1;
    // Column changes are not noted, so noted steps, which name columns by number, could no longer
    // be replayed.
    structureChanged(false);
    col = std::min(col, columnCount());
    const Bracket bracket(*this);
    beginInsertColumns(QModelIndex(), col, col);
    m_columns.insert(m_columns.begin() + col, Column{title, alignment, std::max(0, width)});
    for (auto& row : m_rows) {
        // Each row keeps exactly one cell per column; the sorting code indexes cells[col] without
        // a check of its own.
        row->cells.insert(row->cells.begin() + col, Cell());
        if (row->extras)
            for (CellExtra& e : *row->extras) {
                // Extras name their column by number and have to move along. With a column
                // inserted at 2, a record at 2 reaching to 4 becomes one at 3 reaching to 5. A
                // lastCol of 0 stays 0, the value setCellRecord treats as nothing to store.
                if (e.col >= col)
                    ++e.col;
                if (e.lastCol >= col && e.lastCol > 0)
                    ++e.lastCol;
            }
    }
    endInsertColumns();
    return col;
}

bool GoodsTableModel::deleteColumn(int col) {
    if (col < 0 || col >= columnCount())
        return false;
    structureChanged(false);
    // Cell windows of the column go once the views know the column is gone:
    // a widget destroyed in between would make its view look at the table.
    std::vector<QPointer<QWidget>> windows;
    {
        const Bracket bracket(*this);
        beginRemoveColumns(QModelIndex(), col, col);
        m_columns.erase(m_columns.begin() + col);
        for (auto& row : m_rows) {
            // The window is taken out of the record first, because dropExtra deletes whatever
            // window it still finds there.
            if (CellExtra* e = extraAt(*row, col))
                windows.push_back(std::exchange(e->window, nullptr));
            dropExtra(*row, col);
            row->cells.erase(row->cells.begin() + col);
            if (row->extras)
                for (CellExtra& e : *row->extras) {
                    if (e.col > col)
                        --e.col;
                    if (e.lastCol > col)
                        --e.lastCol;
                }
        }
        endRemoveColumns();
    }
    // Deleting one window can take another with it; the guarded pointer then reads null, and
    // deleting null does nothing.
    for (QPointer<QWidget>& w : windows)
        delete w.data();
    return true;
}

QString GoodsTableModel::columnTitle(int col) const {
    return col >= 0 && col < columnCount() ? m_columns[col].title : QString();
}

int GoodsTableModel::columnWidth(int col) const {
    return col >= 0 && col < columnCount() ? m_columns[col].width : 0;
}

Qt::Alignment GoodsTableModel::columnAlignment(int col) const {
    return col >= 0 && col < columnCount() ? m_columns[col].alignment : Qt::AlignLeft;
}

void GoodsTableModel::setColumnWidth(int col, int width) {
    if (col >= 0 && col < columnCount())
        m_columns[col].width = std::max(0, width);
}

// ---------------------------------------------------------------- rows and cells

GoodsTableModel::Cell* GoodsTableModel::cellAt(int row, int col) {
    // Any position outside the table gives null, and the public methods rely on that as their
    // bounds check. Rows still waiting to be announced are inside.
    if (row < 0 || row >= itemCount() || col < 0)
        return nullptr;
    auto& cells = m_rows[row]->cells;
    return col < int(cells.size()) ? &cells[col] : nullptr;
}

const GoodsTableModel::Cell* GoodsTableModel::cellAt(int row, int col) const {
    return const_cast<GoodsTableModel*>(this)->cellAt(row, col);
}

// The view points into the cell's storage and goes stale once the cell's text changes or its row's
// cells move.
QStringView GoodsTableModel::cellText(int row, int col) const {
    const Cell* c = cellAt(row, col);
    return c ? c->text() : QStringView();
}

int GoodsTableModel::insertItem(int row, const QString& text) {
    if (row < 0)
        return -1;
    auto fresh = std::make_unique<Row>();
    fresh->cells.resize(m_columns.size());
    if (!fresh->cells.empty())
        fresh->cells[0].setText(text);
    return placeNewRow(row, std::move(fresh));
}

// Texts beyond the last column are dropped, and columns beyond count get a default cell. The
// characters are copied during the call, so the caller's buffers need not outlive it.
int GoodsTableModel::insertEditableItem(int row, const QStringView* texts, int count) {
    if (row < 0)
        return -1;
    auto fresh = std::make_unique<Row>();
    fresh->cells.resize(m_columns.size());
    count = std::min(count, columnCount());
    for (int c = 0; c < count; ++c) {
        Cell& cell = fresh->cells[size_t(c)];
        cell.setFreshText(texts[c]);
        cell.kind = SEditCtrl::Text;
    }
    return placeNewRow(row, std::move(fresh));
}

int GoodsTableModel::placeNewRow(int row, std::unique_ptr<Row> fresh) {
    // A position past the end appends: asked for row 99 in a table of 3, the new row is 3, and
    // that number is both noted and returned.
    row = std::min(row, itemCount());
    putRow(row, std::move(fresh));
    // The position is enough to undo an insertion, as the row itself moves into the step when it
    // is taken back. Outside noting, the row numbers in older steps would no longer fit, so the
    // history goes.
    if (noting()) {
        TableEdit::Step step;
        step.kind = TableEdit::Step::InsertRow;
        step.row = row;
        m_noting->m_steps.push_back(std::move(step));
    } else {
        structureChanged(false);
    }
    return row;
}

void GoodsTableModel::putRow(int row, std::unique_ptr<Row> fresh) {
    // With 5 rows announced, a row put at 5 or later joins the waiting ones silently, while one
    // put at 2 lands among rows the views know and must be signalled now.
    if (row >= m_announced) {
        // Among the rows views do not know of yet: they learn of it with them.
        m_rows.insert(m_rows.begin() + row, std::move(fresh));
        // A running timer is not restarted, so steady insertions cannot put the announcement off
        // for ever.
        if (!m_announceBeat.isActive())
            m_announceBeat.start();
        return;
    }
    const Bracket bracket(*this);
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(m_rows.begin() + row, std::move(fresh));
    ++m_announced;
    endInsertRows();
}

std::unique_ptr<GoodsTableModel::Row> GoodsTableModel::takeRow(int row) {
    // Views never heard of a waiting row, so it leaves without a signal and m_announced stays as
    // it is.
    if (!isAnnounced(row)) {
        std::unique_ptr<Row> gone = std::move(m_rows[row]);
        m_rows.erase(m_rows.begin() + row);
        return gone;
    }
    // The row stays readable until the views have let go of it: while
    // rowsAboutToBeRemoved runs, the selection gives it up and tells
    // accessibility, which reads the cell that was selected.
    const Bracket bracket(*this);
    beginRemoveRows(QModelIndex(), row, row);
    std::unique_ptr<Row> gone = std::move(m_rows[row]);
    m_rows.erase(m_rows.begin() + row);
    // Lowered between begin and end, together with the rows, so that rowCount is right when
    // endRemoveRows makes the views look.
    --m_announced;
    endRemoveRows();
    return gone;
}

void GoodsTableModel::announceRows() {
    // Stopped on every path, since a direct call does the timer's work.
    m_announceBeat.stop();
    if (m_announced >= itemCount())
        return;
    const Bracket bracket(*this);
    beginInsertRows(QModelIndex(), m_announced, itemCount() - 1);
    // Raised before endInsertRows, whose listeners ask for the new count.
    m_announced = itemCount();
    endInsertRows();
}

bool GoodsTableModel::setItemText(int row, int col, const QString& text) {
    Cell* c = cellAt(row, col);
    if (!c)
        return false;
    // The old text has to be read before putText replaces it. Writing the same text again adds no
    // step.
    if (noting() && c->text() != text) {
        TableEdit::Step step;
        step.kind = TableEdit::Step::Text;
        step.row = row;
        step.col = col;
        step.textBefore = c->textString();
        step.textAfter = text;
        m_noting->m_steps.push_back(std::move(step));
    }
    putText(row, col, text);
    return true;
}

// The caller has made sure that the cell exists. A waiting row gets its text without dataChanged,
// as views have no index for it yet.
void GoodsTableModel::putText(int row, int col, const QString& text) {
    cellAt(row, col)->setText(text);
    if (isAnnounced(row)) {
        const QModelIndex at = createIndex(row, col);
        emit dataChanged(at, at, {Qt::DisplayRole});
    }
}

QString GoodsTableModel::itemText(int row, int col) const {
    const Cell* c = cellAt(row, col);
    return c ? c->textString() : QString();
}

bool GoodsTableModel::deleteItem(int row) {
    if (row < 0 || row >= itemCount())
        return false;
    // A row with child windows cannot come back: the view lets go of them.
    const bool keep = noting() && !m_rows[row]->extras;
    std::unique_ptr<Row> gone = takeRow(row);
    // The removed row itself moves into the step, so undoing brings back the same cells with their
    // records and colours.
    if (keep) {
        TableEdit::Step step;
        step.kind = TableEdit::Step::RemoveRow;
        step.row = row;
        step.held = std::move(gone);
        m_noting->m_steps.push_back(std::move(step));
        return true;
    }
    structureChanged(false);
    // Only now, with the row out of the table and the views told, are its widgets destroyed; a
    // view that reacts finds a consistent table.
    destroyRowWindows(*gone);
    return true;
}

bool GoodsTableModel::deleteAllItems() {
    structureChanged(false);
    const Bracket bracket(*this);
    beginResetModel();
    std::vector<std::unique_ptr<Row>> gone;
    // The rows leave the table during the reset, but their widgets are destroyed after it, for the
    // same reason as in deleteColumn. Waiting rows go too, unannounced.
    gone.swap(m_rows);
    m_announced = 0;
    m_announceBeat.stop();
    endResetModel();
    for (auto& row : gone)
        destroyRowWindows(*row);
    return true;
}

// ---------------------------------------------------------------- records

GoodsTableModel::CellExtra* GoodsTableModel::extraAt(int row, int col) const {
    if (row < 0 || row >= itemCount())
        return nullptr;
    return extraAt(*m_rows[row], col);
}

// The result points into the row's vector and goes stale when a record is added to or dropped from
// that row.
GoodsTableModel::CellExtra* GoodsTableModel::extraAt(const Row& row, int col) {
    if (!row.extras)
        return nullptr;
    for (CellExtra& e : *row.extras)
        if (e.col == col)
            return &e;
    return nullptr;
}

void GoodsTableModel::dropExtra(Row& row, int col) {
    if (!row.extras)
        return;
    auto& extras = *row.extras;
    for (auto it = extras.begin(); it != extras.end(); ++it) {
        if (it->col == col) {
            delete it->window.data();
            extras.erase(it);
            // A column has at most one extra per row, because setCellRecord removes the old record
            // before it adds one.
            break;
        }
    }
    // The empty vector is released because others read a non-null extras as a sign: deleteItem
    // does not note such a row, and setCellEditable voids the history.
    if (extras.empty())
        row.extras.reset();
}

// The model deletes the widgets laid over its cells. One that has already been destroyed elsewhere
// reads as null here.
void GoodsTableModel::destroyRowWindows(Row& row) {
    if (!row.extras)
        return;
    for (CellExtra& e : *row.extras)
        delete e.window.data();
    row.extras.reset();
}

bool GoodsTableModel::removeCellRecord(int row, int col) {
    Cell* c = cellAt(row, col);
    if (!c || c->kind < 0)
        return false;
    // Remembered because kind is cleared before the signal goes out. By then the window is deleted
    // and the record gone, so a listener that looks the cell up finds no record.
    const bool hadWindow = c->kind == SEditCtrl::Window;
    dropExtra(*m_rows[row], col);
    c->kind = -1;
    c->checked = 0;
    c->disabled = 0;
    if (hadWindow)
        emit cellWindowChanged(row, col, nullptr);
    return true;
}

bool GoodsTableModel::setCellEditable(int row, int col) {
    Cell* c = cellAt(row, col);
    if (!c)
        return false;
    // A plain record in a row without extras is only a few bits, which putBits can note and
    // restore. This branch is for what a step cannot hold.
    if (c->kind >= 0 && (c->kind == SEditCtrl::Window || m_rows[row]->extras)) {
        structureChanged(false); // the old record's list or window cannot be noted
        removeCellRecord(row, col);
    }
    CellBits text;
    text.kind = SEditCtrl::Text;
    putBits(row, col, text);
    return true;
}

GoodsTableModel::CellBits GoodsTableModel::bitsOf(const Cell& c) const {
    CellBits bits;
    bits.kind = c.kind;
    bits.checked = c.checked;
    bits.disabled = c.disabled;
    return bits;
}

// The old bits serve twice: a step is noted only if something differs, and the check state is
// signalled only if it changed on a cell that is or was a check box. The cell must exist.
void GoodsTableModel::putBits(int row, int col, const CellBits& bits) {
    Cell* c = cellAt(row, col);
    const CellBits before = bitsOf(*c);
    if (noting() &&
        (before.kind != bits.kind || before.checked != bits.checked || before.disabled != bits.disabled)) {
        TableEdit::Step step;
        step.kind = TableEdit::Step::Bits;
        step.row = row;
        step.col = col;
        step.bitsBefore = before;
        step.bitsAfter = bits;
        m_noting->m_steps.push_back(std::move(step));
    }
    c->kind = bits.kind;
    c->checked = bits.checked;
    c->disabled = bits.disabled;
    // A check box's state is the cell's value for views and accessibility.
    if (before.checked != bits.checked &&
        (bits.kind == SEditCtrl::Check || before.kind == SEditCtrl::Check) && isAnnounced(row)) {
        const QModelIndex at = createIndex(row, col);
        emit dataChanged(at, at, {Qt::CheckStateRole});
    }
}

bool GoodsTableModel::setCellRecord(const SEditCtrl& rec) {
    Cell* c = cellAt(rec.nRow, rec.nCol);
    if (!c)
        return false;
    structureChanged(false); // records with lists and windows are set up by the program, not noted
    // The old record goes first, along with its window and extra, so records do not pile up on one
    // cell.
    removeCellRecord(rec.nRow, rec.nCol);
    // Fitted into eight bits: 300 is stored as 127. A negative type also ends as 127, because a
    // kind below 0 means that the cell has no record.
    c->kind = qint8(std::clamp(rec.nType, -128, 127));
    if (c->kind < 0) // an unknown kind is still a record; keep it distinct from "none"
        c->kind = 127;
    // Exactly 1 counts as set; any other value is taken as off.
    c->checked = rec.bChecked == 1;
    c->disabled = rec.bDisabled == 1;
    // Kind and flags fit in the cell. Only a record with a last column, a list or a window needs
    // an extra, so other rows allocate nothing for it.
    if (rec.nLastCol != 0 || !rec.strList.isEmpty() || rec.pCtrl) {
        Row& row = *m_rows[rec.nRow];
        if (!row.extras)
            row.extras = std::make_unique<std::vector<CellExtra>>();
        row.extras->push_back(CellExtra{rec.nCol, rec.nLastCol, rec.strList, rec.pCtrl});
    }
    if (rec.nType == SEditCtrl::Window && rec.pCtrl) {
        announceRows(); // the view places the window over the cell now
        emit cellWindowChanged(rec.nRow, rec.nCol, rec.pCtrl);
    }
    return true;
}

bool GoodsTableModel::findCellRecord(int row, int col, SEditCtrl* out) const {
    const Cell* c = cellAt(row, col);
    if (!c || c->kind < 0)
        return false;
    // A null out merely asks whether there is a record. Otherwise it is reset first, so a record
    // without an extra does not keep a list or window from the caller's earlier use.
    if (out) {
        *out = SEditCtrl();
        out->nRow = row;
        out->nCol = col;
        out->nType = c->kind == 127 ? 127 : c->kind;
        out->bChecked = c->checked;
        out->bDisabled = c->disabled;
        if (const CellExtra* e = extraAt(row, col)) {
            out->nLastCol = e->lastCol;
            out->strList = e->list;
            out->pCtrl = e->window.data();
        }
    }
    return true;
}

int GoodsTableModel::cellKind(int row, int col) const {
    const Cell* c = cellAt(row, col);
    return c ? c->kind : -1;
}

bool GoodsTableModel::toggleCheck(int row, int col, bool* checkedNow) {
    Cell* c = cellAt(row, col);
    if (!c || c->kind != SEditCtrl::Check || c->disabled)
        return false;
    // Goes through putBits so that the click is noted and signalled like any other change. When
    // the cell is no check box or is disabled, checkedNow is left untouched.
    CellBits bits = bitsOf(*c);
    bits.checked = !bits.checked;
    putBits(row, col, bits);
    if (checkedNow)
        *checkedNow = c->checked;
    return true;
}

bool GoodsTableModel::isChecked(int row, int col) const {
    const Cell* c = cellAt(row, col);
    return c && c->checked;
}

bool GoodsTableModel::isCheckDisabled(int row, int col) const {
    const Cell* c = cellAt(row, col);
    return c && c->disabled;
}

bool GoodsTableModel::setRowColor(int row, ColorRef background) {
    if (row < 0 || row >= itemCount())
        return false;
    // The text colour is set to 0, which is black, whatever it was before.
    const Colour colour{true, 0, background};
    const Colour before = colourOf(*m_rows[row]);
    // Colouring a row the same way twice adds no second step.
    if (noting() && (!before.colored || before.textColour != 0 || before.backColour != background)) {
        TableEdit::Step step;
        step.kind = TableEdit::Step::Colour;
        step.row = row;
        step.colourBefore = before;
        step.colourAfter = colour;
        m_noting->m_steps.push_back(std::move(step));
    }
    putColour(row, colour);
    return true;
}

GoodsTableModel::Colour GoodsTableModel::colourOf(const Row& r) const {
    return Colour{r.colored, r.textColour, r.backColour};
}

void GoodsTableModel::putColour(int row, const Colour& colour) {
    // A coloured row is repainted at once, so views must know of it.
    announceRows();
    Row& r = *m_rows[row];
    r.colored = colour.colored;
    r.textColour = colour.textColour;
    r.backColour = colour.backColour;
    // Without columns there is no cell to make an index for.
    if (!m_columns.empty())
        emit dataChanged(createIndex(row, 0), createIndex(row, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

bool GoodsTableModel::rowColor(int row, SColoredRow* out) const {
    if (row < 0 || row >= itemCount() || !m_rows[row]->colored)
        return false;
    if (out)
        *out = SColoredRow{row, m_rows[row]->textColour, m_rows[row]->backColour};
    return true;
}

// ---------------------------------------------------------------- sorting

void GoodsTableModel::setColumnSortType(int col, int sortKind) {
    // One record per column: a later call replaces the kind. A column with a record is no longer
    // judged by its cells.
    for (SColumnTypes& t : m_columnTypes)
        if (t.nCol == col) {
            t.nType = sortKind;
            return;
        }
    m_columnTypes.push_back(SColumnTypes{sortKind, col});
}

namespace {

bool isEmptyCell(QStringView text) {
    return text.trimmed().isEmpty();
}

// cellSortKey once per distinct long text: cells that share one text (a
// workbook's shared string in thousands of cells) share its key, found by
// where its characters are, so a long text is read once, not once per cell.
class SortKeys {
public:
    CellSortKey operator()(QStringView text) {
        // Texts below 256 units are simply read each time, without a trip through the hash.
        if (text.size() < 256)
            return cellSortKey(text);
        // Identity is address and length, not content. The keys therefore hold only while the
        // cells keep their texts, and an object of this class should not outlive one pass over the
        // table.
        const auto key = std::make_pair(text.data(), text.size());
        const auto found = m_long.constFind(key);
        return found != m_long.cend() ? *found : *m_long.insert(key, cellSortKey(text));
    }

private:
    QHash<std::pair<const QChar*, qsizetype>, CellSortKey> m_long;
};

} // namespace

int GoodsTableModel::sortKindForColumn(int col) const {
    // A record decides before any cell is read.
    for (const SColumnTypes& t : m_columnTypes)
        if (t.nCol == col)
            return t.nType;
    if (col < 0 || col >= columnCount())
        return SColumnTypes::SortText;
    int kind = CellSortKey::Empty;
    SortKeys keys;
    for (int r = 0; r < itemCount(); ++r) {
        // Blank rows take no part, so their texts cannot turn a column of numbers into text.
        if (isBlankRow(r))
            continue;
        const CellSortKey key = keys(m_rows[r]->cells[col].text());
        if (key.kind == CellSortKey::Empty)
            continue;
        // One text cell settles it, and so does a mix: "5" and "2024-1-2" in one column sort as
        // text.
        if (key.kind == CellSortKey::Text || (kind != CellSortKey::Empty && key.kind != kind))
            return SColumnTypes::SortText;
        kind = key.kind;
    }
    // A column with nothing but empty cells also ends as text.
    return kind == CellSortKey::Number ? SColumnTypes::SortReal
           : kind == CellSortKey::Date ? SColumnTypes::SortDate
                                       : SColumnTypes::SortText;
}

namespace {

// How two non-empty cells of a column compare in an ascending sort. Columns
// without a sort record use the rule of cell_sort_key.h; the kinds a record
// names keep their own comparisons.
struct ColumnOrder {
    int kind = SColumnTypes::SortText;
    // True when the kind was worked out from the cells, false when a record named it. The two
    // cases read numbers differently: "1,000" is a thousand for cellSortKey but 1 for leadingReal.
    bool derived = true;

    int compare(QStringView a, QStringView b) const {
        // A derived kind means that every non-empty cell outside blank rows was read as that kind,
        // so the values can be compared directly: 2 comes before 10, where text would put "10"
        // first.
        if (derived && (kind == SColumnTypes::SortReal || kind == SColumnTypes::SortDate))
            return sign3(cellSortKey(a).value, cellSortKey(b).value);
        if (derived)
            return compareCellTexts(a, b, SColumnTypes::SortText);
        return compareCellTexts(a, b, kind);
    }
};

} // namespace

int GoodsTableModel::compareRows(int row1, int row2, int col) const {
    if (row1 == row2)
        return 0;
    if (row1 < 0 || row2 < 0 || row1 >= itemCount() || row2 >= itemCount())
        return 0;
    const QStringView a = cellText(row1, col);
    const QStringView b = cellText(row2, col);
    const bool emptyA = isEmptyCell(a), emptyB = isEmptyCell(b);
    // An empty cell comes after a filled one, and two empty ones are equal.
    if (emptyA || emptyB)
        return emptyA == emptyB ? 0 : (emptyA ? 1 : -1);
    bool derived = true;
    for (const SColumnTypes& t : m_columnTypes)
        derived = derived && t.nCol != col;
    // Without a record this reads the column again on each call; sortByColumn works the kind out
    // once before it sorts.
    return ColumnOrder{sortKindForColumn(col), derived}.compare(a, b);
}

bool GoodsTableModel::isBlankRow(int row) const {
    if (row < 0 || row >= itemCount())
        return false;
    const Row& r = *m_rows[row];
    // The background colour makes a row blank, not its texts. Such a row is left out when the sort
    // kind is worked out and goes to the end of a sort.
    return r.colored && r.backColour == kBlankRowColour;
}

void GoodsTableModel::sortByColumn(int col, Qt::SortOrder order) {
    if (col < 0 || col >= columnCount() || m_rows.size() < 2)
        return;
    const int n = itemCount();
    bool derived = true;
    for (const SColumnTypes& t : m_columnTypes)
        derived = derived && t.nCol != col;
    const ColumnOrder columnOrder{sortKindForColumn(col), derived};

    // The groups are kept apart so that direction touches only the filled rows. With "3", an empty
    // cell, "1" and a blank row, ascending gives 1, 3, empty, blank, and descending 3, 1, empty,
    // blank.
    std::vector<int> filled, empty, blank;
    filled.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (isBlankRow(i))
            blank.push_back(i);
        else
            (isEmptyCell(m_rows[i]->cells[col].text()) ? empty : filled).push_back(i);
    }

    const bool descending = order == Qt::DescendingOrder;
    auto textOf = [&](int r) { return m_rows[r]->cells[col].text(); };
    if (columnOrder.derived &&
        (columnOrder.kind == SColumnTypes::SortReal || columnOrder.kind == SColumnTypes::SortDate)) {
        // Keys are worked out once per row, not twice per comparison.
        std::vector<double> key(n);
        SortKeys keys;
        // Indexed by row number, not by place in filled; the entries of other rows stay 0 and are
        // not read.
        for (int r : filled)
            key[r] = keys(textOf(r)).value;
        // Descending swaps the operands instead of reversing the result, so rows with equal keys
        // keep their order in both directions.
        std::stable_sort(filled.begin(), filled.end(),
                         [&](int a, int b) { return descending ? key[b] < key[a] : key[a] < key[b]; });
    } else {
        std::stable_sort(filled.begin(), filled.end(), [&](int a, int b) {
            const int c = columnOrder.compare(textOf(a), textOf(b));
            // Strict in both directions: equal texts must give false, or the comparison would not
            // be a valid ordering for stable_sort.
            return descending ? c > 0 : c < 0;
        });
    }
    filled.insert(filled.end(), empty.begin(), empty.end());
    filled.insert(filled.end(), blank.begin(), blank.end());

    // filled now lists old rows in their new order, and this is its inverse: {2, 0, 1} gives {1,
    // 2, 0}, so old row 2 goes to 0, row 0 to 1 and row 1 to 2.
    std::vector<int> newRowOf(n);
    bool moved = false;
    for (int i = 0; i < n; ++i) {
        newRowOf[filled[i]] = i;
        moved = moved || filled[i] != i;
    }
    // A table already in order sends no signal, adds no step and leaves the history alone.
    if (!moved)
        return;
    applyOrder(newRowOf);
    if (noting()) {
        TableEdit::Step step;
        step.kind = TableEdit::Step::Reorder;
        // Moved only after applyOrder has read it.
        step.newRowOf = std::move(newRowOf);
        m_noting->m_steps.push_back(std::move(step));
    } else {
        structureChanged(false);
    }
}

void GoodsTableModel::applyOrder(const std::vector<int>& newRowOf) {
    announceRows(); // a new order moves rows across all of the table
    const int n = itemCount();
    const Bracket bracket(*this);
    // Has to come before the rows move, so that views and proxies can secure what they hold by
    // index.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::unique_ptr<Row>> sorted(n);
    // newRowOf must name each row from 0 to n - 1 exactly once; a repeated target would lose one
    // row and leave a null pointer in another place.
    for (int i = 0; i < n; ++i)
        sorted[newRowOf[i]] = std::move(m_rows[i]);
    m_rows.swap(sorted);
    // Selections and the current cell hang on persistent indexes. Without this mapping they would
    // keep their old row numbers and point at other rows' cells.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& idx : before)
        after.push_back(idx.isValid() ? createIndex(newRowOf[idx.row()], idx.column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---------------------------------------------------------------- undo

void GoodsTableModel::structureChanged(bool noted) {
    // During a replay the history itself makes the change, so it must not be voided by it.
    if (noted || m_replaying)
        return;
    // The running edit now lacks a change and could not be replayed correctly; endNoting passes
    // this on.
    if (m_noting)
        m_notingBroken = true;
    emit historyInvalidated();
}

// The edit is not owned and has to live until endNoting. New steps are added behind any it already
// holds.
void GoodsTableModel::beginNoting(TableEdit* edit) {
    m_noting = edit;
    m_notingBroken = false;
}

// False means that something happened in between that no step records, so the edit must not be
// reverted or reapplied.
bool GoodsTableModel::endNoting() {
    m_noting = nullptr;
    const bool usable = !m_notingBroken;
    m_notingBroken = false;
    return usable;
}

void GoodsTableModel::revertEdit(TableEdit& edit) {
    m_replaying = true;
    // Backwards, because each step's row number is right only once the later steps are undone. If
    // row 2 was inserted and then given a text, the text goes back first and the row is taken out
    // after it.
    for (auto it = edit.m_steps.rbegin(); it != edit.m_steps.rend(); ++it) {
        TableEdit::Step& step = *it;
        switch (step.kind) {
        case TableEdit::Step::Text:
            putText(step.row, step.col, step.textBefore);
            break;
        case TableEdit::Step::Colour:
            putColour(step.row, step.colourBefore);
            break;
        case TableEdit::Step::Bits:
            putBits(step.row, step.col, step.bitsBefore);
            break;
        case TableEdit::Step::InsertRow:
            // held owns the row exactly while it is out of the table, so revertEdit and
            // reapplyEdit have to take turns.
            step.held = takeRow(step.row);
            break;
        case TableEdit::Step::RemoveRow:
            putRow(step.row, std::move(step.held));
            break;
        case TableEdit::Step::Reorder: {
            // The inverse order: newRowOf {1, 2, 0} gives {2, 0, 1}, which sends each row back to
            // where it came from.
            std::vector<int> oldRowOf(step.newRowOf.size());
            for (size_t i = 0; i < step.newRowOf.size(); ++i)
                oldRowOf[size_t(step.newRowOf[i])] = int(i);
            applyOrder(oldRowOf);
            break;
        }
        }
    }
    m_replaying = false;
}

void GoodsTableModel::reapplyEdit(TableEdit& edit) {
    m_replaying = true;
    // Forwards, from the state the table had before the edit, so each row number means what it
    // meant when it was noted.
    for (TableEdit::Step& step : edit.m_steps) {
        switch (step.kind) {
        case TableEdit::Step::Text:
            putText(step.row, step.col, step.textAfter);
            break;
        case TableEdit::Step::Colour:
            putColour(step.row, step.colourAfter);
            break;
        case TableEdit::Step::Bits:
            putBits(step.row, step.col, step.bitsAfter);
            break;
        case TableEdit::Step::InsertRow:
            putRow(step.row, std::move(step.held));
            break;
        case TableEdit::Step::RemoveRow:
            // The row goes back into the step, ready for the next revertEdit.
            step.held = takeRow(step.row);
            break;
        case TableEdit::Step::Reorder:
            applyOrder(step.newRowOf);
            break;
        }
    }
    m_replaying = false;
}

// ---------------------------------------------------------------- Qt model interface

int GoodsTableModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so only the root has rows.
    if (parent.isValid())
        return 0;
    // Whoever asks is about to show or reach the rows: they all go now.
    if (m_bracket == 0 && m_announced < itemCount())
        const_cast<GoodsTableModel*>(this)->announceRows();
    // While m_bracket is not 0 the waiting rows stay out of the count, since a second begin must
    // not start inside an open one. As asking may emit rowsInserted, the model's own loops use
    // itemCount, which includes the waiting rows.
    return m_announced;
}

int GoodsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount();
}

QVariant GoodsTableModel::data(const QModelIndex& index, int role) const {
    const Cell* c = cellAt(index.row(), index.column());
    if (!c)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return c->textString();
    case Qt::ToolTipRole:
        // Cut to kTipChars before it is copied, so hovering over a cell with a huge text stays
        // cheap.
        return c->text().left(kTipChars).toString();
    case Qt::TextAlignmentRole:
        return int(columnAlignment(index.column()) | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (m_rows[index.row()]->colored)
            return colorFromRef(m_rows[index.row()]->backColour);
        return {};
    case Qt::ForegroundRole:
        if (m_rows[index.row()]->colored)
            return colorFromRef(m_rows[index.row()]->textColour);
        return {};
    case Qt::CheckStateRole:
        // An empty answer for other cells matters: views draw a check box wherever this role has a
        // value.
        if (c->kind == SEditCtrl::Check)
            return c->checked ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

QVariant GoodsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers and sections out of range get Qt's default answer.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m_columns[section].title;
    case Qt::TextAlignmentRole:
        return int(m_columns[section].alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags GoodsTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells with an in-place editor; the grid opens them itself (its view
    // has no edit triggers of its own).
    switch (cellKind(index.row(), index.column())) {
    case SEditCtrl::Text:
    case SEditCtrl::MultiLineText:
    case SEditCtrl::RichText:
    case SEditCtrl::DropDown:
    case SEditCtrl::DropList:
    case SEditCtrl::MultiColumnList:
    case SEditCtrl::Date:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    // Check and Window cells end here with those that have no record: they can be selected but
    // have no in-place editor. A check box changes through toggleCheck.
    default:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
}

} // namespace velmora
