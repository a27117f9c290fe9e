// SPDX-License-Identifier: MIT
#pragma once
// Anchoring of child controls to the edges of a resizable window: every
// registered control moves and grows by fixed percentages of how much the
// parent's client area has changed since Init. Each resize starts again from
// the rectangles recorded at registration, so no rounding accumulates.

#include <QPointer>
#include <QWidget>
#include <vector>

namespace velmora {

struct CONTROLTAG {
    QPointer<QWidget> pWnd;
    // Left, top, right and bottom in the parent's client coordinates when the
    // control was registered (right and bottom exclusive, as a Windows RECT).
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int nMoveX = 0; // percent of the width change by which the control moves right
    int nMoveY = 0; // percent of the height change by which it moves down
    int nSizeX = 0; // percent of the width change by which it grows wider
    int nSizeY = 0; // percent of the height change by which it grows taller
};

// The share of a change that one anchored edge takes: int32 arithmetic that
// truncates toward zero, so 50% of 15 is 7 and 50% of -15 is -7.
inline int anchorShare(int change, int percent) {
    return change * percent / 100;
}

class CAnchorLayout {
public:
    // Starts tracking the parent's client area from its present size and
    // forgets every registered control.
    void Init(QWidget* parent);
    // Registers a control with its present rectangle in the parent's client
    // coordinates.
    void AddControl(QWidget* control, int moveX, int moveY, int sizeX, int sizeY);
    // Fits the registered controls to a client area of cx by cy pixels; false
    // before Init or when the parent is gone. Controls destroyed since their
    // registration are skipped.
    bool Resize(int cx, int cy);

    const std::vector<CONTROLTAG>& tags() const { return m_tags; }

private:
    QPointer<QWidget> m_pParent;
    bool m_initialised = false;
    int m_cxStart = 0;
    int m_cyStart = 0;
    std::vector<CONTROLTAG> m_tags;
};

} // namespace velmora
