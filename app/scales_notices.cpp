// SPDX-License-Identifier: MIT
#include "app/scales_notices.h"

#include "app/scales_host.h"
#include "app/string_table.h"
#include "app/window_services.h"

#include <QLabel>
#include <QMessageBox>

namespace velmora {

ScalesNotices::ScalesNotices(ScalesHost& main, QWidget& window)
    : m_main(main), m_window(window), m_status(new QLabel(&window)) {
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
}

QString ScalesNotices::text(int id) const {
    return m_main.strings().text(id);
}

void ScalesNotices::setStatus(const QString& status) {
    m_status->setText(status);
}

void ScalesNotices::tell(const QString& message) {
    setStatus(message);
    const WindowServices& services = m_main.services();
    if (services.messageBox)
        services.messageBox(m_window.windowTitle(), message);
    else
        QMessageBox::information(&m_window, m_window.windowTitle(), message);
}

bool ScalesNotices::ask(const QString& question) {
    return m_main.askYesNo(question);
}

} // namespace velmora
