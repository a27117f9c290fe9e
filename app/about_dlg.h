// SPDX-License-Identifier: MIT
#pragma once
// The about box. It exists in simplified Chinese only and shows in Chinese
// whatever the window's language.

#include "app/dialog_layout.h"

#include <QDialog>

namespace velmora {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    const DialogLayout& layout() const { return m_layout; }

private:
    DialogLayout m_layout;
};

} // namespace velmora
