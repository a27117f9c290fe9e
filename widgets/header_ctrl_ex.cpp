// SPDX-License-Identifier: MIT
#include "widgets/header_ctrl_ex.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyleOptionHeader>

namespace {

// What of a title can show: its first four lines, each cut after lineChars
// characters (a character that takes room takes a pixel at least), with an
// ellipsis where something was left out. Only that much of the title is
// looked at, so a title as long as a book (a workbook's long text in the
// title row) costs no more to measure or paint than a short one, and the
// header never grows taller than four lines. *cut is false, and the title
// comes back as it is, when nothing was left out.
QString shownTitle(const QString& title, qsizetype lineChars, bool* cut) {
    constexpr int kMaxLines = 4;
    *cut = false;
    if (title.size() <= lineChars && title.count(u'\n') < kMaxLines)
        return title;
    QString out;
    qsizetype pos = 0;
    for (int lines = 0; lines < kMaxLines; ++lines) {
        const QStringView rest = QStringView(title).mid(pos);
        const QStringView window = rest.left(lineChars + 1);
        const qsizetype lf = window.indexOf(u'\n');
        if (lines > 0)
            out += u'\n';
        if (lf < 0) {
            out += window.left(lineChars);
            if (rest.size() > lineChars) {
                out += QChar(0x2026);
                *cut = true;
            }
            return out;
        }
        out += window.left(lf);
        pos += lf + 1;
    }
    out += QChar(0x2026); // more lines follow
    *cut = true;
    return out;
}

constexpr qsizetype kMeasuredTitleChars = 256;

} // namespace

CHeaderCtrlEx::CHeaderCtrlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false); // the arrow is drawn here, with the state kept here
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMouseTracking(true);
    setTextElideMode(Qt::ElideRight);
}

QSize CHeaderCtrlEx::sectionSizeFromContents(int logicalIndex) const {
    bool cut = false;
    const QString title =
        shownTitle(model() ? model()->headerData(logicalIndex, orientation()).toString() : QString(),
                   kMeasuredTitleChars, &cut);
    const auto known = m_titleSizes.constFind(title);
    if (known != m_titleSizes.constEnd())
        return *known;
    QSize size;
    if (!cut) {
        size = QHeaderView::sectionSizeFromContents(logicalIndex);
    } else {
        // As the header measures a title, but only the part that can show.
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.section = logicalIndex;
        QFont bold = font();
        bold.setBold(true);
        opt.fontMetrics = QFontMetrics(bold);
        opt.text = title;
        size = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    }
    if (m_titleSizes.size() >= 4096)
        m_titleSizes.clear(); // a table with ever new titles keeps no more than this
    m_titleSizes.insert(title, size);
    return size;
}

void CHeaderCtrlEx::changeEvent(QEvent* e) {
    // Dropped before the base class handles the event, so a size it asks for meanwhile is measured
    // anew.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        m_titleSizes.clear();
    QHeaderView::changeEvent(e);
}

int CHeaderCtrlEx::sortState(int col) const {
    // m_sortColumn is -1 when nothing is sorted, so without the first test column -1 would report
    // a direction.
    if (col < 0 || col != m_sortColumn)
        return 0;
    return m_sortAscending ? 1 : -1;
}

void CHeaderCtrlEx::setSortColumn(int col, bool ascending) {
    m_sortColumn = col;
    m_sortAscending = ascending;
    viewport()->update();
}

void CHeaderCtrlEx::clearSortState() {
    m_sortColumn = -1;
    m_sortAscending = true;
    viewport()->update();
}

QRect CHeaderCtrlEx::sortArrowRect(const QRect& section, bool pressed) const {
    // Right and bottom are exclusive here, as the platform draws rectangles.
    int left = section.x() + 5;
    int top = section.y() + 5;
    int right = section.x() + section.width() - 5;
    int bottom = section.y() + section.height() - 5;
    // The arrow's box is a square as wide as the section is high, less the margins. A 100 by 24
    // section at the origin gives right 95, bottom 19 and left 81; shrink is int(1.876) = 1, so
    // the result is 14 by 12 at (81, 6). Pressed, right and bottom grow after left is fixed: 15 by
    // 11 at (81, 7).
    left = right - (bottom - top);
    if (pressed) {
        ++right;
        ++bottom;
    }
    const int shrink = int(0.134 * (right - left));
    top += shrink;
    bottom -= shrink;
    if (right <= left || bottom <= top)
        return {};
    return QRect(left, top, right - left, bottom - top);
}

QRect CHeaderCtrlEx::titleRect(int logicalIndex, const QRect& section) const {
    int right = section.x() + section.width();
    // In a 100 by 24 section at the origin the arrow starts at 81, so the title runs from 5 to 75,
    // 70 pixels wide; with no arrow it gets 90.
    if (sortState(logicalIndex) != 0 && bShowSortArrow) {
        // The title's space ends one pixel left of the arrow's square.
        const int arrowLeft = (section.x() + section.width() - 5) - (section.height() - 10);
        right = arrowLeft - 1;
    }
    const int left = section.x() + 5;
    right -= 5;
    return QRect(left, section.y(), std::max(0, right - left), section.height());
}

void CHeaderCtrlEx::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid())
        return;
    const bool pressed = logicalIndex == m_pressed;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    opt.state |= QStyle::State_Raised;
    if (isEnabled())
        opt.state |= QStyle::State_Enabled;
    if (pressed)
        opt.state |= QStyle::State_Sunken;
    else if (logicalIndex == m_hover)
        opt.state |= QStyle::State_MouseOver;
    opt.sortIndicator = QStyleOptionHeader::None;
    opt.text.clear();
    // The platform's border and background of the item, pressed and hot states included.
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

    const int state = sortState(logicalIndex);
    if (state != 0 && bShowSortArrow) {
        QStyleOptionHeader arrow = opt;
        arrow.rect = sortArrowRect(rect, pressed);
        // Ascending points up, as list headers show it (checked by the drawing test).
        arrow.sortIndicator = state > 0 ? QStyleOptionHeader::SortUp : QStyleOptionHeader::SortDown;
        if (arrow.rect.isValid())
            style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }

    if (!model())
        return;
    const QString title = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    if (title.isEmpty())
        return;
    QVariant alignValue = model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
    Qt::Alignment horizontal =
        alignValue.isValid() ? Qt::Alignment(alignValue.toInt()) & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
    if (horizontal == 0)
        horizontal = Qt::AlignLeft;
    const QRect space = titleRect(logicalIndex, rect);
    if (space.width() <= 0)
        return;
    bool cut = false;
    const QString text = shownTitle(title, qsizetype(space.width()) + 16, &cut);
    painter->save();
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->setClipRect(rect);
    const QFontMetrics fm(font());
    QString shown = text;
    shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    shown.replace(QLatin1String("&&"), QLatin1String("&"));
    if (!cut && fm.horizontalAdvance(shown) <= space.width() && !text.contains(u'\n')) {
        painter->drawText(
            space, int(horizontal | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine), text);
    } else {
        // Too wide: the text starts at the top, ampersands shown as they are,
        // each of its own lines cut with an ellipsis.
        QStringList lines = text.split(u'\n');
        for (QString& line : lines)
            line = fm.elidedText(line, Qt::ElideRight, space.width());
        painter->drawText(space, int(horizontal | Qt::AlignTop), lines.join(u'\n'));
    }
    painter->restore();
}

void CHeaderCtrlEx::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        m_pressed = logicalIndexAt(e->position().toPoint());
    QHeaderView::mousePressEvent(e);
}

void CHeaderCtrlEx::mouseReleaseEvent(QMouseEvent* e) {
    // Cleared before the base class runs, since that can emit sectionClicked and a slot that
    // repaints should find the section released.
    m_pressed = -1;
    QHeaderView::mouseReleaseEvent(e);
    viewport()->update();
}

void CHeaderCtrlEx::mouseMoveEvent(QMouseEvent* e) {
    const int hover = logicalIndexAt(e->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        viewport()->update();
    }
    QHeaderView::mouseMoveEvent(e);
}

void CHeaderCtrlEx::leaveEvent(QEvent* e) {
    m_hover = -1;
    viewport()->update();
    QHeaderView::leaveEvent(e);
}
