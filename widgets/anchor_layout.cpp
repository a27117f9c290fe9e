// SPDX-License-Identifier: MIT
#include "widgets/anchor_layout.h"

namespace velmora {

void CAnchorLayout::Init(QWidget* parent) {
    m_pParent = parent;
    m_initialised = parent != nullptr;
    m_cxStart = parent ? parent->width() : 0;
    m_cyStart = parent ? parent->height() : 0;
    m_tags.clear();
}

void CAnchorLayout::AddControl(QWidget* control, int moveX, int moveY, int sizeX, int sizeY) {
    if (!control)
        return;
    CONTROLTAG tag;
    tag.pWnd = control;
    QRect rect = control->geometry();
    // A control that is not a direct child is measured through the screen, so
    // its rectangle is always in the parent's client coordinates.
    if (m_pParent && control->parentWidget() != m_pParent) {
        const QPoint topLeft = m_pParent->mapFromGlobal(control->mapToGlobal(QPoint(0, 0)));
        rect = QRect(topLeft, control->size());
    }
    tag.left = rect.x();
    tag.top = rect.y();
    tag.right = rect.x() + rect.width();
    tag.bottom = rect.y() + rect.height();
    tag.nMoveX = moveX;
    tag.nMoveY = moveY;
    tag.nSizeX = sizeX;
    tag.nSizeY = sizeY;
    m_tags.push_back(tag);
}

bool CAnchorLayout::Resize(int cx, int cy) {
    if (!m_initialised || !m_pParent)
        return false;
    const int dx = cx - m_cxStart;
    const int dy = cy - m_cyStart;
    for (const CONTROLTAG& tag : m_tags) {
        if (!tag.pWnd)
            continue;
        const int x = tag.left + anchorShare(dx, tag.nMoveX);
        const int y = tag.top + anchorShare(dy, tag.nMoveY);
        const int width = (tag.right - tag.left) + anchorShare(dx, tag.nSizeX);
        const int height = (tag.bottom - tag.top) + anchorShare(dy, tag.nSizeY);
        tag.pWnd->setGeometry(x, y, width, height);
    }
    // Qt composes the parent and its children in one back buffer, so a single
    // update of the parent paints everything once without flicker.
    m_pParent->update();
    return true;
}

} // namespace velmora
