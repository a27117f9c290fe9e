// SPDX-License-Identifier: MIT
#pragma once
// What the Scales window's parts say to the operator, and the string ids of
// their texts: the status line under the list, a message (shown in the
// status line too) and a yes/no question. Messages and questions go through
// the main window's services, so tests answer them as they answer the main
// window's own.

#include <QString>

class QLabel;
class QWidget;

namespace velmora {

class ScalesHost;

// String ids of the Scales window.
namespace scales_text {
constexpr int kTitle = 700, kListTab = 701, kHistoryTab = 702;
constexpr int kName = 710; // then group, link, address, port or baud (711-714)
constexpr int kAdd = 720, kRemove = 721, kUndo = 722, kRedo = 723, kOpen = 724, kSaveAs = 725,
              kAddFound = 726, kCheckGroup = 727, kAllScales = 728, kNoScale = 729;
constexpr int kActionTexts[] = {730, 731, 732, 733, 734};
constexpr int kStop = 735, kCopy = 736, kExport = 737;
constexpr int kEqual = 740, kDiffer = 741, kInterrupted = 742;
constexpr int kAskSync = 750, kAskClose = 751, kAskCloseProgram = 752, kChooseOne = 753,
              kAskReplaceTable = 754, kListUnusable = 755, kCellRefused = 756, kSaveFailed = 757,
              kNothingChecked = 758, kNoGoodsTable = 759, kNoVariablesTable = 760, kMainBusy = 761;
constexpr int kResult = 716, kScale = 771, kCommand = 772;
constexpr int kAll = 773, kDone = 774, kFailed = 775, kFrom = 776, kTo = 777, kRefresh = 778;
constexpr int kDifferences = 780, kScaleOnly = 781, kTableOnly = 782, kDiffers = 783, kKey = 784,
              kDifference = 785, kFields = 786, kTitles = 787;
} // namespace scales_text

class ScalesNotices {
public:
    // The status line is made here, a child of window, for the window to
    // place; messages carry window's title.
    ScalesNotices(ScalesHost& main, QWidget& window);

    QString text(int id) const;
    QLabel* statusLabel() const { return m_status; }
    void setStatus(const QString& text);
    // The message in the status line and in a message box.
    void tell(const QString& message);
    bool ask(const QString& question);

private:
    ScalesHost& m_main;
    QWidget& m_window;
    QLabel* m_status;
};

} // namespace velmora
