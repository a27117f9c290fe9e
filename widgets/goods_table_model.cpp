#include "widgets/goods_table_model.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

QColor ColorFromRef(ColorRef ref) {
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

ColorRef RefFromColor(const QColor& color) {
    return ColorRef(color.red()) | (ColorRef(color.green()) << 8) | (ColorRef(color.blue()) << 16);
}

QDateTime ParseCellDate(const QString& raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return {};
    static const char* const kDateTimeForms[] = {
        "yyyy-M-d H:m:s", "yyyy/M/d H:m:s", "yyyy.M.d H:m:s", "yyyy-M-d H:m", "yyyy/M/d H:m",
        "yyyy-M-dTH:m:s", "yyyy-M-d",       "yyyy/M/d",       "yyyy.M.d",
    };
    for (const char* form : kDateTimeForms) {
        QDateTime dt = QDateTime::fromString(text, QLatin1String(form));
        if (dt.isValid())
            return dt;
    }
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

bool IsCSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// The C library's decimal text-to-int reading: leading blanks and a sign, then
// digits up to the first other character; no digits gives 0. Saturates instead
// of overflowing.
long long LeadingInteger(const QString& s) {
    int i = 0;
    const int n = s.size();
    while (i < n && IsCSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        if (value < std::numeric_limits<long long>::max() / 10)
            value = value * 10 + (s[i].unicode() - u'0');
    }
    value = negative ? -value : value;
    return std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// The C library's text-to-double reading of the longest numeric prefix, always
// with '.' as the decimal point whatever the process locale.
double LeadingReal(const QString& s) {
    int i = 0;
    const int n = s.size();
    while (i < n && IsCSpace(s[i]))
        ++i;
    const int start = i;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    int digits = 0;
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
    const double v = QLocale::c().toDouble(QStringView(s).mid(start, i - start), &ok);
    return ok ? v : 0.0;
}

template <typename T> int Sign3(T a, T b) {
    if (a == b)
        return 0;
    return a < b ? -1 : 1;
}

int CompareDates(const QString& a, const QString& b) {
    const QDateTime da = ParseCellDate(a);
    const QDateTime db = ParseCellDate(b);
    if (!da.isValid() && !db.isValid())
        return 0;
    if (da.isValid() && db.isValid()) {
        const qint64 ms = da.msecsTo(db);
        if (ms > -500 && ms < 500)
            return 0;
        return ms > 0 ? -1 : 1;
    }
    // An empty or unreadable date sorts before any real one.
    return da.isValid() ? 1 : -1;
}

} // namespace

int CompareCellTexts(const QString& a, const QString& b, int sortKind) {
    switch (sortKind) {
    case SColumnTypes::SortText: {
        const int c = a.compare(b, Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case SColumnTypes::SortInteger:
        return Sign3(LeadingInteger(a), LeadingInteger(b));
    case SColumnTypes::SortReal:
        return Sign3(LeadingReal(a), LeadingReal(b));
    case SColumnTypes::SortDate:
        return CompareDates(a, b);
    case SColumnTypes::SortTextReversed: {
        const int c = a.compare(b, Qt::CaseSensitive);
        return c == 0 ? 0 : (c > 0 ? -1 : 1);
    }
    default:
        return 0;
    }
}

GoodsTableModel::GoodsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

GoodsTableModel::~GoodsTableModel() {
    for (auto& row : m_rows)
        DestroyRowWindows(*row);
}

// ---------------------------------------------------------------- columns

int GoodsTableModel::InsertColumn(int col, const QString& title, Qt::Alignment alignment, int width) {
    if (col < 0)
        return -1;
    col = std::min(col, GetColumnCount());
    beginInsertColumns(QModelIndex(), col, col);
    m_columns.insert(m_columns.begin() + col, Column{title, alignment, std::max(0, width)});
    for (auto& row : m_rows) {
        row->cells.insert(row->cells.begin() + col, Cell());
        if (row->extras)
            for (CellExtra& e : *row->extras) {
                if (e.col >= col)
                    ++e.col;
                if (e.lastCol >= col && e.lastCol > 0)
                    ++e.lastCol;
            }
    }
    endInsertColumns();
    return col;
}

bool GoodsTableModel::DeleteColumn(int col) {
    if (col < 0 || col >= GetColumnCount())
        return false;
    beginRemoveColumns(QModelIndex(), col, col);
    m_columns.erase(m_columns.begin() + col);
    for (auto& row : m_rows) {
        DropExtra(*row, col);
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
    return true;
}

QString GoodsTableModel::GetColumnTitle(int col) const {
    return col >= 0 && col < GetColumnCount() ? m_columns[col].title : QString();
}

int GoodsTableModel::GetColumnWidth(int col) const {
    return col >= 0 && col < GetColumnCount() ? m_columns[col].width : 0;
}

Qt::Alignment GoodsTableModel::GetColumnAlignment(int col) const {
    return col >= 0 && col < GetColumnCount() ? m_columns[col].alignment : Qt::AlignLeft;
}

void GoodsTableModel::SetColumnWidth(int col, int width) {
    if (col >= 0 && col < GetColumnCount())
        m_columns[col].width = std::max(0, width);
}

// ---------------------------------------------------------------- rows and cells

GoodsTableModel::Cell* GoodsTableModel::CellAt(int row, int col) {
    if (row < 0 || row >= GetItemCount() || col < 0)
        return nullptr;
    auto& cells = m_rows[row]->cells;
    return col < int(cells.size()) ? &cells[col] : nullptr;
}

const GoodsTableModel::Cell* GoodsTableModel::CellAt(int row, int col) const {
    return const_cast<GoodsTableModel*>(this)->CellAt(row, col);
}

const QString* GoodsTableModel::CellText(int row, int col) const {
    const Cell* c = CellAt(row, col);
    return c ? &c->text : nullptr;
}

int GoodsTableModel::InsertItem(int row, const QString& text) {
    if (row < 0)
        return -1;
    row = std::min(row, GetItemCount());
    auto fresh = std::make_unique<Row>();
    fresh->cells.resize(m_columns.size());
    if (!fresh->cells.empty())
        fresh->cells[0].text = text;
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(m_rows.begin() + row, std::move(fresh));
    endInsertRows();
    return row;
}

bool GoodsTableModel::SetItemText(int row, int col, const QString& text) {
    Cell* c = CellAt(row, col);
    if (!c)
        return false;
    c->text = text;
    const QModelIndex at = createIndex(row, col);
    emit dataChanged(at, at, {Qt::DisplayRole});
    return true;
}

QString GoodsTableModel::GetItemText(int row, int col) const {
    const Cell* c = CellAt(row, col);
    return c ? c->text : QString();
}

bool GoodsTableModel::DeleteItem(int row) {
    if (row < 0 || row >= GetItemCount())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    std::unique_ptr<Row> gone = std::move(m_rows[row]);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    DestroyRowWindows(*gone);
    return true;
}

bool GoodsTableModel::DeleteAllItems() {
    beginResetModel();
    std::vector<std::unique_ptr<Row>> gone;
    gone.swap(m_rows);
    endResetModel();
    for (auto& row : gone)
        DestroyRowWindows(*row);
    return true;
}

// ---------------------------------------------------------------- records

GoodsTableModel::CellExtra* GoodsTableModel::ExtraAt(int row, int col) const {
    if (row < 0 || row >= GetItemCount() || !m_rows[row]->extras)
        return nullptr;
    for (CellExtra& e : *m_rows[row]->extras)
        if (e.col == col)
            return &e;
    return nullptr;
}

void GoodsTableModel::DropExtra(Row& row, int col) {
    if (!row.extras)
        return;
    auto& extras = *row.extras;
    for (auto it = extras.begin(); it != extras.end(); ++it) {
        if (it->col == col) {
            delete it->window.data();
            extras.erase(it);
            break;
        }
    }
    if (extras.empty())
        row.extras.reset();
}

void GoodsTableModel::DestroyRowWindows(Row& row) {
    if (!row.extras)
        return;
    for (CellExtra& e : *row.extras)
        delete e.window.data();
    row.extras.reset();
}

bool GoodsTableModel::RemoveCellRecord(int row, int col) {
    Cell* c = CellAt(row, col);
    if (!c || c->kind < 0)
        return false;
    const bool hadWindow = c->kind == SEditCtrl::Window;
    DropExtra(*m_rows[row], col);
    c->kind = -1;
    c->checked = 0;
    c->disabled = 0;
    if (hadWindow)
        emit cellWindowChanged(row, col, nullptr);
    return true;
}

bool GoodsTableModel::SetCellEditable(int row, int col) {
    Cell* c = CellAt(row, col);
    if (!c)
        return false;
    if (c->kind >= 0 && (c->kind == SEditCtrl::Window || m_rows[row]->extras))
        RemoveCellRecord(row, col);
    c->kind = SEditCtrl::Text;
    c->checked = 0;
    c->disabled = 0;
    return true;
}

bool GoodsTableModel::SetCellRecord(const SEditCtrl& rec) {
    Cell* c = CellAt(rec.nRow, rec.nCol);
    if (!c)
        return false;
    RemoveCellRecord(rec.nRow, rec.nCol);
    c->kind = qint8(std::clamp(rec.nType, -128, 127));
    if (c->kind < 0) // an unknown kind is still a record; keep it distinct from "none"
        c->kind = 127;
    c->checked = rec.bChecked == 1;
    c->disabled = rec.bDisabled == 1;
    if (rec.nLastCol != 0 || !rec.strList.isEmpty() || rec.pCtrl) {
        Row& row = *m_rows[rec.nRow];
        if (!row.extras)
            row.extras = std::make_unique<std::vector<CellExtra>>();
        row.extras->push_back(CellExtra{rec.nCol, rec.nLastCol, rec.strList, rec.pCtrl});
    }
    if (rec.nType == SEditCtrl::Window && rec.pCtrl)
        emit cellWindowChanged(rec.nRow, rec.nCol, rec.pCtrl);
    return true;
}

bool GoodsTableModel::FindCellRecord(int row, int col, SEditCtrl* out) const {
    const Cell* c = CellAt(row, col);
    if (!c || c->kind < 0)
        return false;
    if (out) {
        *out = SEditCtrl();
        out->nRow = row;
        out->nCol = col;
        out->nType = c->kind == 127 ? 127 : c->kind;
        out->bChecked = c->checked;
        out->bDisabled = c->disabled;
        if (const CellExtra* e = ExtraAt(row, col)) {
            out->nLastCol = e->lastCol;
            out->strList = e->list;
            out->pCtrl = e->window.data();
        }
    }
    return true;
}

int GoodsTableModel::CellKind(int row, int col) const {
    const Cell* c = CellAt(row, col);
    return c ? c->kind : -1;
}

bool GoodsTableModel::ToggleCheck(int row, int col, bool* checkedNow) {
    Cell* c = CellAt(row, col);
    if (!c || c->kind != SEditCtrl::Check || c->disabled)
        return false;
    c->checked = !c->checked;
    if (checkedNow)
        *checkedNow = c->checked;
    return true;
}

bool GoodsTableModel::IsChecked(int row, int col) const {
    const Cell* c = CellAt(row, col);
    return c && c->checked;
}

bool GoodsTableModel::IsCheckDisabled(int row, int col) const {
    const Cell* c = CellAt(row, col);
    return c && c->disabled;
}

bool GoodsTableModel::SetRowColor(int row, ColorRef background) {
    if (row < 0 || row >= GetItemCount())
        return false;
    Row& r = *m_rows[row];
    r.colored = true;
    r.crText = 0;
    r.crBk = background;
    if (!m_columns.empty())
        emit dataChanged(createIndex(row, 0), createIndex(row, GetColumnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
    return true;
}

bool GoodsTableModel::GetRowColor(int row, SColoredRow* out) const {
    if (row < 0 || row >= GetItemCount() || !m_rows[row]->colored)
        return false;
    if (out)
        *out = SColoredRow{row, m_rows[row]->crText, m_rows[row]->crBk};
    return true;
}

// ---------------------------------------------------------------- sorting

void GoodsTableModel::SetColumnSortType(int col, int sortKind) {
    for (SColumnTypes& t : m_columnTypes)
        if (t.nCol == col) {
            t.nType = sortKind;
            return;
        }
    m_columnTypes.push_back(SColumnTypes{sortKind, col});
}

int GoodsTableModel::SortKindForColumn(int col) const {
    for (const SColumnTypes& t : m_columnTypes)
        if (t.nCol == col)
            return t.nType;
    bool any = false;
    for (const auto& row : m_rows) {
        if (col < 0 || col >= int(row->cells.size()))
            continue;
        const QString& text = row->cells[col].text;
        if (text.isEmpty())
            continue;
        bool ok = false;
        QLocale::c().toDouble(QStringView(text).trimmed(), &ok);
        if (!ok)
            return SColumnTypes::SortText;
        any = true;
    }
    return any ? SColumnTypes::SortReal : SColumnTypes::SortText;
}

int GoodsTableModel::CompareRows(int row1, int row2, int col) const {
    if (row1 == row2)
        return 0;
    if (row1 < 0 || row2 < 0 || row1 >= GetItemCount() || row2 >= GetItemCount())
        return 0;
    return CompareCellTexts(GetItemText(row1, col), GetItemText(row2, col), SortKindForColumn(col));
}

bool GoodsTableModel::RowIsEmpty(const Row& row) const {
    for (const Cell& c : row.cells)
        if (!c.text.isEmpty())
            return false;
    return true;
}

void GoodsTableModel::SortByColumn(int col, Qt::SortOrder order) {
    if (col < 0 || col >= GetColumnCount() || m_rows.size() < 2)
        return;
    const int kind = SortKindForColumn(col);
    const int n = GetItemCount();

    // Keys are worked out once per row: the numeric kinds parse each text once
    // instead of twice per comparison.
    std::vector<int> order_(n);
    std::vector<int> filled;
    std::vector<int> empty;
    filled.reserve(n);
    for (int i = 0; i < n; ++i)
        (RowIsEmpty(*m_rows[i]) ? empty : filled).push_back(i);

    const bool descending = order == Qt::DescendingOrder;
    auto textOf = [&](int r) -> const QString& { return m_rows[r]->cells[col].text; };
    if (kind == SColumnTypes::SortInteger || kind == SColumnTypes::SortReal) {
        std::vector<double> key(n);
        for (int r : filled) {
            const QString& t = textOf(r);
            key[r] = kind == SColumnTypes::SortInteger ? double(LeadingInteger(t)) : LeadingReal(t);
        }
        std::stable_sort(filled.begin(), filled.end(),
                         [&](int a, int b) { return descending ? key[b] < key[a] : key[a] < key[b]; });
    } else {
        std::stable_sort(filled.begin(), filled.end(), [&](int a, int b) {
            const int c = CompareCellTexts(textOf(a), textOf(b), kind);
            return descending ? c > 0 : c < 0;
        });
    }
    filled.insert(filled.end(), empty.begin(), empty.end());

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(n);
    std::vector<std::unique_ptr<Row>> sorted(n);
    for (int i = 0; i < n; ++i) {
        newRowOf[filled[i]] = i;
        sorted[i] = std::move(m_rows[filled[i]]);
    }
    m_rows.swap(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& idx : before)
        after.push_back(idx.isValid() ? createIndex(newRowOf[idx.row()], idx.column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---------------------------------------------------------------- Qt model interface

int GoodsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : GetItemCount();
}

int GoodsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : GetColumnCount();
}

QVariant GoodsTableModel::data(const QModelIndex& index, int role) const {
    const Cell* c = CellAt(index.row(), index.column());
    if (!c)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return c->text;
    case Qt::ToolTipRole:
        return c->text.left(kTipChars);
    case Qt::TextAlignmentRole:
        return int(GetColumnAlignment(index.column()) | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (m_rows[index.row()]->colored)
            return ColorFromRef(m_rows[index.row()]->crBk);
        return {};
    case Qt::ForegroundRole:
        if (m_rows[index.row()]->colored)
            return ColorFromRef(m_rows[index.row()]->crText);
        return {};
    case Qt::CheckStateRole:
        if (c->kind == SEditCtrl::Check)
            return c->checked ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

QVariant GoodsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= GetColumnCount())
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
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace velmora
