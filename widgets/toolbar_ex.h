// SPDX-License-Identifier: MIT
#pragma once
// The main window's toolbar: the owner lists its buttons in a table (command,
// style, picture, caption), attaches popup menus to drop-down buttons, and then
// builds the toolbar from the table. The toolbar paints a light background with
// an etched line near its top and takes the keyboard focus on a mouse press,
// so an open cell editor of the grid commits its text before a command runs.
// In a window narrower than its buttons, they first narrow, each down to what
// its picture and caption need; the ones that still do not fit go into the
// menu of an overflow arrow at the right end. Every caption has the same font.

#include <QColor>
#include <QIcon>
#include <QList>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QMenu;
class QToolButton;

namespace velmora {

class CToolBarEx : public QWidget {
    Q_OBJECT
public:
    enum Style { Button = 0, Separator = 1, DropDown = 8 };
    static constexpr int MaxEntries = 100;
    static constexpr int GapWidth = 8; // width of the separator after every button
    static constexpr int ControlId = 0xE800;

    struct Entry {
        int nID = 0;    // command sent on a press; 0 for a separator
        int nStyle = 0; // Style
        int nImage = 0; // picture index; a separator's width in pixels
        QString strText;
        std::unique_ptr<QMenu> pMenu; // the drop-down popup this entry owns
    };

    static const QColor& backgroundColour(); // RGB(243, 243, 250)
    static const QColor& lineColour();       // RGB(172, 168, 153)

    explicit CToolBarEx(QWidget* parent = nullptr);
    ~CToolBarEx() override;

    // Appends the button and a separator after it; ignored on a full table.
    void AddButton(int id, int style, int image, const QString& text);
    // Gives button n (counted from 0, separators not counted) a popup of its
    // own holding copies of the items of menu; false when there is no such
    // button. The caller keeps its menu.
    bool AttachDropDownMenu(int n, const QMenu* menu);
    // Builds the toolbar from the table: a leading gap as wide as the last
    // entry when that is a separator, then every entry in order.
    void ApplyButtons();

    void setImageList(const std::vector<QIcon>& images) { m_images = images; }
    void setSizes(const QSize& button, const QSize& image);
    void setBorders(int left, int top, int right, int bottom);
    void enableButton(int id, bool enable);
    bool isButtonEnabled(int id) const;

    int entryCount() const { return m_count; }
    const Entry& entry(int i) const { return m_entries[size_t(i)]; }
    // The built positions: a button or a gap widget each, in order.
    int positionCount() const { return int(m_positions.size()); }
    QWidget* position(int i) const { return m_positions[size_t(i)]; }
    QToolButton* buttonForCommand(int id) const;
    QSize buttonSize() const { return m_buttonSize; }
    // Opens the popup of the drop-down button with this command, its top-left
    // corner at the button's bottom-left corner; returns when it closes.
    void onDropDown(int id);
    // The buttons that do not fit and are reached through the overflow arrow.
    QList<QToolButton*> overflowedButtons() const;
    QToolButton* overflowButton() const { return m_overflow; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A button or a popup item was chosen.
    void command(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitCaptions();
    int neededWidth(const QToolButton* button) const;
    void placePositions();
    void fillOverflowMenu();

    std::array<Entry, MaxEntries> m_entries;
    int m_count = 0;
    std::vector<QIcon> m_images;
    std::vector<QWidget*> m_positions;
    std::vector<QToolButton*> m_hidden;
    QToolButton* m_overflow = nullptr;
    QMenu* m_overflowMenu = nullptr;
    QMargins m_borders{2, 2, 2, 2};
    QSize m_buttonSize{80, 55};
    QSize m_imageSize{32, 32};
};

} // namespace velmora
