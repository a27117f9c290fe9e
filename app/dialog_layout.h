// SPDX-License-Identifier: MIT
#pragma once
// A dialog layout kept as data in res/layouts: the window's size and its
// controls in tab order, all in dialog units, and the conversion of dialog
// units to pixels through the metrics of the dialog font.

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

namespace velmora {

struct LayoutControl {
    int id = -1;         // -1 for a label without an id
    QString kind;        // combo, grid, static, hint, date, radio, edit, button, ipv4, icon
    QString text;        // the layout's text, empty when it has none
    QRect rect;          // x, y, width, height in dialog units
    QString name;        // what the control is, in the layout's language (accessible name)
    QString description; // what the control is for, for accessibility clients
    QString toolTip;     // shown where the pointer rests on the control, empty for none
    QStringList items;   // fixed entries of a list
    bool group = false;  // first radio button of its group
    bool isDefault = false;
};

struct DialogLayout {
    int dialog = 0;
    int language = 0;
    QSize size; // in dialog units
    QString caption;
    int fontPoints = 9;
    std::vector<LayoutControl> controls;

    // Reads a layout file; false when it cannot be read or is malformed.
    bool load(const QString& path);
    const LayoutControl* find(int id) const;
};

// Dialog units to pixels: horizontal base = the font's average character
// width, vertical base = its height; x px = dlu * base / 4, y px = dlu * base / 8.
class DialogUnits {
public:
    DialogUnits() = default;
    DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}
    static DialogUnits forFont(const QFont& font);

    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }
    int x(int dlu) const;
    int y(int dlu) const;
    QRect toPixels(const QRect& dlu) const;
    QSize toPixels(const QSize& dlu) const;

private:
    int m_baseX = 6;
    int m_baseY = 13;
};

} // namespace velmora
