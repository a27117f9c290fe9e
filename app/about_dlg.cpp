// SPDX-License-Identifier: MIT
#include "app/about_dlg.h"

#include "app/dialog_font.h"
#include "res/resources.h"
#include "settings/language.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace velmora {

// Builds the about box from a layout file: the font is settled first, then its metrics turn the
// layout's dialog units into pixels for the controls and for the window itself. The controls are
// children of the dialog, which deletes them, and a click on a button closes it as accepted.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CAboutDlg"));
    m_layout.load(resources::aboutLayoutPath());
    QFont font;
    font.setFamilies(dialogFontFamilies(language_ids::SimplifiedChinese));
    font.setPointSize(m_layout.fontPoints);
    setFont(font);
    // Measured from the font the controls inherit, so their rectangles scale with their text.
    const DialogUnits units = DialogUnits::forFont(font);
    setWindowTitle(m_layout.caption);
    const QIcon icon(resources::iconPath(QStringLiteral("velmora")));
    setWindowIcon(icon);
    for (const LayoutControl& c : m_layout.controls) {
        QWidget* w = nullptr;
        const QRect rect = units.toPixels(c.rect);
        if (c.kind == QLatin1String("icon")) {
            auto* picture = new QLabel(this);
            // The shorter side keeps the square picture inside its rectangle: 20 by 18 pixels asks
            // for 18 by 18.
            const int side = qMin(rect.width(), rect.height());
            picture->setPixmap(icon.pixmap(side, side));
            w = picture;
        } else if (c.kind == QLatin1String("button")) {
            auto* ok = new QPushButton(c.text, this);
            ok->setDefault(c.isDefault);
            connect(ok, &QPushButton::clicked, this, &QDialog::accept);
            w = ok;
        } else {
            auto* label = new QLabel(c.text, this);
            label->setTextFormat(Qt::PlainText);
            w = label;
        }
        w->setGeometry(rect);
        w->setAccessibleDescription(c.description);
        w->setToolTip(c.toolTip);
    }
    setFixedSize(units.toPixels(m_layout.size));
}

} // namespace velmora
