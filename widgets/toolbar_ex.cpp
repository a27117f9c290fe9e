// SPDX-License-Identifier: MIT
#include "widgets/toolbar_ex.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace velmora {
namespace {

// A toolbar button whose arrow part (for a drop-down button) asks the toolbar
// to open the popup, so the toolbar alone decides where its menus appear.
class ToolBarButton : public QToolButton {
public:
    ToolBarButton(CToolBarEx* bar, int id) : QToolButton(bar), m_bar(bar), m_id(id) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && popupMode() == QToolButton::MenuButtonPopup) {
            QStyleOptionToolButton option;
            initStyleOption(&option);
            const QRect arrow =
                style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, this);
            if (arrow.contains(event->position().toPoint())) {
                m_bar->onDropDown(m_id);
                return;
            }
        }
        QToolButton::mousePressEvent(event);
    }

    // From the keyboard, Down, Alt+Down or F4 opens a drop-down button's
    // popup, so the Export and Language menus need no mouse.
    void keyPressEvent(QKeyEvent* event) override {
        if (popupMode() == QToolButton::MenuButtonPopup &&
            (event->key() == Qt::Key_Down || event->key() == Qt::Key_F4)) {
            m_bar->onDropDown(m_id);
            return;
        }
        QToolButton::keyPressEvent(event);
    }

private:
    CToolBarEx* m_bar;
    int m_id;
};

} // namespace

const QColor& CToolBarEx::backgroundColour() {
    static const QColor colour(243, 243, 250);
    return colour;
}

const QColor& CToolBarEx::lineColour() {
    static const QColor colour(172, 168, 153);
    return colour;
}

CToolBarEx::CToolBarEx(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("toolbar"));
    // Click focus so that a press can pull the focus away from an open cell
    // editor, which then writes its text back before the command runs.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The buttons that do not fit a narrow window go behind this arrow.
    m_overflow = new QToolButton(this);
    m_overflow->setObjectName(QStringLiteral("overflow"));
    m_overflow->setArrowType(Qt::DownArrow);
    m_overflow->setAutoRaise(true);
    m_overflow->setPopupMode(QToolButton::InstantPopup);
    m_overflow->setAccessibleName(tr("More commands"));
    m_overflow->setAccessibleDescription(tr("The toolbar buttons that do not fit the window"));
    m_overflowMenu = new QMenu(this);
    m_overflow->setMenu(m_overflowMenu);
    connect(m_overflowMenu, &QMenu::aboutToShow, this, &CToolBarEx::fillOverflowMenu);
    m_overflow->hide();
}

CToolBarEx::~CToolBarEx() = default;

void CToolBarEx::AddButton(int id, int style, int image, const QString& text) {
    if (m_count >= MaxEntries)
        return;
    Entry& button = m_entries[size_t(m_count++)];
    button.nID = id;
    button.nStyle = style;
    button.nImage = image;
    button.strText = text;
    button.pMenu.reset();
    if (m_count >= MaxEntries)
        return;
    Entry& gap = m_entries[size_t(m_count++)];
    gap.nID = 0;
    gap.nStyle = Separator;
    gap.nImage = GapWidth;
    gap.strText.clear();
    gap.pMenu.reset();
}

bool CToolBarEx::AttachDropDownMenu(int n, const QMenu* menu) {
    if (n < 0 || !menu)
        return false;
    int seen = 0;
    for (int i = 0; i < m_count; ++i) {
        Entry& e = m_entries[size_t(i)];
        if (e.nStyle == Separator)
            continue;
        if (seen++ != n)
            continue;
        auto copy = std::make_unique<QMenu>();
        for (const QAction* item : menu->actions()) {
            if (item->isSeparator())
                continue;
            QAction* action = copy->addAction(item->text());
            action->setData(item->data());
            // The item sends its command however it is chosen: from the
            // arrow's popup, from Qt's own menu of the button (which the
            // accessibility interface opens), from the overflow menu, or by
            // triggering the action itself.
            const int id = item->data().toInt();
            connect(action, &QAction::triggered, this, [this, id] { emit command(id); });
        }
        e.pMenu = std::move(copy);
        return true;
    }
    return false;
}

void CToolBarEx::ApplyButtons() {
    for (QWidget* w : m_positions)
        delete w;
    m_positions.clear();

    auto addGap = [this](int width) {
        auto* gap = new QWidget(this);
        gap->setFixedSize(width, m_buttonSize.height());
        gap->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_positions.push_back(gap);
    };

    if (m_count > 0 && m_entries[size_t(m_count - 1)].nStyle == Separator)
        addGap(m_entries[size_t(m_count - 1)].nImage);
    else
        addGap(0);

    for (int i = 0; i < m_count; ++i) {
        Entry& e = m_entries[size_t(i)];
        if (e.nStyle == Separator) {
            addGap(e.nImage);
            continue;
        }
        auto* button = new ToolBarButton(this, e.nID);
        button->setObjectName(QStringLiteral("command%1").arg(e.nID));
        if (!e.strText.isEmpty())
            button->setText(e.strText);
        button->setProperty("commandId", e.nID);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFixedSize(m_buttonSize);
        button->setIconSize(m_imageSize);
        if (e.nImage >= 0 && size_t(e.nImage) < m_images.size())
            button->setIcon(m_images[size_t(e.nImage)]);
        button->setAccessibleDescription(e.nStyle == DropDown ? tr("Toolbar button with a drop-down menu")
                                                              : tr("Toolbar button"));
        if (e.nStyle == DropDown) {
            button->setPopupMode(QToolButton::MenuButtonPopup);
            // The menu is only set so that the style draws the arrow; the
            // arrow's press is handled by onDropDown.
            if (e.pMenu)
                button->setMenu(e.pMenu.get());
        }
        button->installEventFilter(this);
        const int id = e.nID;
        connect(button, &QToolButton::clicked, this, [this, id] { emit command(id); });
        m_positions.push_back(button);
    }
    fitCaptions();
    placePositions();
    updateGeometry();
}

void CToolBarEx::setSizes(const QSize& button, const QSize& image) {
    m_buttonSize = button;
    m_imageSize = image;
    for (QWidget* w : m_positions) {
        if (auto* b = qobject_cast<QToolButton*>(w)) {
            b->setFixedSize(button);
            b->setIconSize(image);
        } else {
            w->setFixedHeight(button.height());
        }
    }
    fitCaptions();
    placePositions();
    updateGeometry();
}

void CToolBarEx::setBorders(int left, int top, int right, int bottom) {
    m_borders = QMargins(left, top, right, bottom);
    placePositions();
    updateGeometry();
}

void CToolBarEx::fitCaptions() {
    // A caption wider than its button (the machine's font can be wider than
    // the one the sizes were chosen for) needs a smaller font, half a point
    // at a time, down to 6 points. All captions take the font the widest one
    // needs, so no single button looks different from its neighbours.
    QFont f = font();
    double points = f.pointSizeF();
    const int room = m_buttonSize.width() - 4;
    auto widest = [&] {
        int w = 0;
        for (QWidget* p : m_positions)
            if (auto* b = qobject_cast<QToolButton*>(p))
                w = std::max(w, QFontMetrics(f).horizontalAdvance(b->text()));
        return w;
    };
    while (widest() > room && points > 6.0) {
        points -= 0.5;
        f.setPointSizeF(points);
    }
    for (QWidget* p : m_positions)
        if (auto* b = qobject_cast<QToolButton*>(p))
            b->setFont(f);
}

void CToolBarEx::resizeEvent(QResizeEvent*) {
    placePositions();
}

int CToolBarEx::neededWidth(const QToolButton* button) const {
    // The picture and the caption with the style's margins (and a drop-down
    // button's arrow), never more than the toolbar's button size.
    const int caption = button->fontMetrics().horizontalAdvance(button->text()) + 4;
    return std::min(m_buttonSize.width(), std::max(button->sizeHint().width(), caption));
}

void CToolBarEx::placePositions() {
    // Left to right, every button as wide as the toolbar's button size when
    // they all fit. When they do not, the widest give up room first, each
    // down to what its picture and caption need, so a window narrower than
    // the sizes were chosen for still shows every command. Only when that is
    // not enough do the ones from the first that does not fit on go behind
    // the overflow arrow at the right end: a button is either shown whole or
    // not at all, never drawn over its neighbour.
    const int top = m_borders.top();
    const int right = width() - m_borders.right();
    std::vector<int> needs;
    int gaps = 0;
    for (QWidget* w : m_positions) {
        if (auto* b = qobject_cast<QToolButton*>(w))
            needs.push_back(neededWidth(b));
        else
            gaps += w->width();
    }
    const int room = right - m_borders.left() - gaps;
    const auto widthAt = [&](int common) {
        int sum = 0;
        for (int need : needs)
            sum += std::max(need, common);
        return sum;
    };
    // The widest common width the buttons can have (each at least its need).
    int common = m_buttonSize.width();
    if (widthAt(common) > room) {
        int low = 0, high = common;
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            if (widthAt(mid) <= room)
                low = mid;
            else
                high = mid - 1;
        }
        common = low;
    }
    size_t n = 0;
    for (QWidget* w : m_positions)
        if (auto* b = qobject_cast<QToolButton*>(w)) {
            const int wide = std::max(needs[n++], common);
            if (b->width() != wide || b->height() != m_buttonSize.height())
                b->setFixedSize(wide, m_buttonSize.height());
        }

    int total = m_borders.left();
    for (QWidget* w : m_positions)
        total += w->width();
    const bool overflows = total > right;
    const int arrowWidth = std::max(16, m_buttonSize.width() / 3);
    const int limit = overflows ? right - arrowWidth : right;
    int x = m_borders.left();
    m_hidden.clear();
    bool full = false;
    for (QWidget* w : m_positions) {
        full = full || x + w->width() > limit;
        if (full) {
            w->hide();
            if (auto* b = qobject_cast<QToolButton*>(w))
                m_hidden.push_back(b);
            continue;
        }
        w->move(x, top);
        w->show();
        x += w->width();
    }
    m_overflow->setVisible(overflows);
    if (overflows) {
        m_overflow->setGeometry(std::max(m_borders.left(), right - arrowWidth), top, arrowWidth,
                                m_buttonSize.height());
        m_overflow->raise();
    }
}

void CToolBarEx::fillOverflowMenu() {
    // The submenus of the last time go with the menu's items; the popups'
    // own items in them stay with their popups.
    for (QMenu* sub : m_overflowMenu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        delete sub;
    m_overflowMenu->clear();
    for (QToolButton* b : m_hidden) {
        const int id = b->property("commandId").toInt();
        QMenu* popup = nullptr;
        for (int i = 0; i < m_count; ++i)
            if (m_entries[size_t(i)].nID == id && m_entries[size_t(i)].pMenu)
                popup = m_entries[size_t(i)].pMenu.get();
        if (!popup) {
            QAction* a = m_overflowMenu->addAction(b->icon(), b->text());
            a->setEnabled(b->isEnabled());
            connect(a, &QAction::triggered, this, [this, id] { emit command(id); });
            continue;
        }
        // A drop-down button: its own command first, then its popup's items.
        QMenu* sub = m_overflowMenu->addMenu(b->icon(), b->text());
        sub->setEnabled(b->isEnabled());
        QAction* own = sub->addAction(b->text());
        connect(own, &QAction::triggered, this, [this, id] { emit command(id); });
        sub->addSeparator();
        sub->addActions(popup->actions());
    }
}

QToolButton* CToolBarEx::buttonForCommand(int id) const {
    for (QWidget* w : m_positions) {
        auto* b = qobject_cast<QToolButton*>(w);
        if (b && b->property("commandId").toInt() == id)
            return b;
    }
    return nullptr;
}

void CToolBarEx::enableButton(int id, bool enable) {
    if (QToolButton* b = buttonForCommand(id))
        b->setEnabled(enable);
}

bool CToolBarEx::isButtonEnabled(int id) const {
    QToolButton* b = buttonForCommand(id);
    return b && b->isEnabled();
}

void CToolBarEx::onDropDown(int id) {
    QToolButton* button = buttonForCommand(id);
    if (!button)
        return;
    for (int i = 0; i < m_count; ++i) {
        Entry& e = m_entries[size_t(i)];
        if (e.nID != id || !e.pMenu)
            continue;
        const QPoint corner = button->mapToGlobal(QPoint(0, button->height()));
        button->setDown(true);
        e.pMenu->exec(corner); // the chosen item sends its command itself
        button->setDown(false);
    }
}

QSize CToolBarEx::sizeHint() const {
    const QMargins& m = m_borders;
    // Every button at the toolbar's button size.
    int width = m.left() + m.right();
    for (QWidget* w : m_positions)
        width += qobject_cast<QToolButton*>(w) ? m_buttonSize.width() : w->minimumWidth();
    return QSize(width, m_buttonSize.height() + m.top() + m.bottom());
}

QSize CToolBarEx::minimumSizeHint() const {
    const QMargins& m = m_borders;
    return QSize(0, m_buttonSize.height() + m.top() + m.bottom());
}

QList<QToolButton*> CToolBarEx::overflowedButtons() const {
    return QList<QToolButton*>(m_hidden.begin(), m_hidden.end());
}

void CToolBarEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), backgroundColour());
    // An etched line near the top and a grey line along the bottom.
    painter.setPen(lineColour());
    painter.drawLine(0, 2, w - 1, 2);
    painter.setPen(Qt::white);
    painter.drawLine(0, 3, w - 1, 3);
    painter.setPen(lineColour());
    painter.drawLine(0, h - 1, w - 1, h - 1);
}

bool CToolBarEx::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
