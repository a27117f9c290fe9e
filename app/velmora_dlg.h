// SPDX-License-Identifier: MIT
#pragma once
// The main window: one resizable dialog with the toolbar, the two rows of
// controls that choose and configure the scale link, the date range for the
// sales data and the goods table.
//
// The window is built from the layout of its language (res/layouts) and the
// string table of that language. Command handlers of the transfers live in
// velmora_dlg_transfers.cpp, those of the goods files in velmora_dlg_files.cpp.

#include "app/commands.h"
#include "app/dialog_layout.h"
#include "app/goods_grid.h"
#include "app/scales_host.h"
#include "app/string_table.h"
#include "app/transfer_dialog.h"
#include "app/window_services.h"
#include "fleet/fleet_table.h"
#include "link/scale_search.h"
#include "settings/language.h"
#include "widgets/anchor_layout.h"

#include <QDialog>
#include <QList>
#include <QSize>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTranslator;

namespace velmora {

class CToolBarEx;
class DialogTransferWindow;
class ScalesWindow;
class Ipv4AddressEdit;
class TransferController;

// Control ids of dialog 102.
namespace ids {
inline constexpr int PortList = 1000;
inline constexpr int BaudList = 1001;
inline constexpr int Grid = 1002;
inline constexpr int Status = 1003;
inline constexpr int StartDate = 1004;
inline constexpr int EndDate = 1005;
inline constexpr int Hint = 1006;
inline constexpr int Comm = 1009;
inline constexpr int Net = 1010;
inline constexpr int PortField = 1011;
inline constexpr int Search = 1012;
inline constexpr int FoundList = 1013;
inline constexpr int Address = 1014;
inline constexpr int LocalList = 1015;
inline constexpr int Continue = 1016;
inline constexpr int Refresh = 1017;
} // namespace ids

struct StartLink;

class CVelmoraDlg : public QDialog, private TransferDialog, private ScalesHost {
    Q_OBJECT
public:
    CVelmoraDlg(const UiLanguage& language, WindowServices services = WindowServices::system(),
                QWidget* parent = nullptr);
    ~CVelmoraDlg() override;

    // Builds everything the layout does not hold; false when the toolbar
    // could not be made, which ends the program.
    bool OnInitDialog();
    // Chooses the link of the command line in the window's controls
    // (start_link.cpp); the settings keep it once a transfer opened it.
    void chooseLink(const StartLink& link);

    // The scale factor of the display: 1.0, 1.25, 1.5 ... from the pixels
    // per inch, never below 1.0.
    static double scaleFactorFromDpi(int dpiX, int dpiY);
    double scaleFactor() const { return m_scaleFactor; }

    // The handlers of the window's controls and commands. A command goes
    // straight to what carries it out: the transfer controller, the goods
    // files, the language; one the window has no handler for (the Language
    // button itself, which only opens its menu) is reported by
    // unhandledCommand.
    void onCommand(Command command);
    void onLanguageCommand(Command command);
    void restartIfRequested();
    void OnCellChanged(int row);
    void appendBlankRow();
    void refreshPorts();
    // The device path the port list names: a /dev/serial/by-id entry or the
    // text typed into its field; empty for an entry that stands for a port
    // number.
    QString chosenPortPath() const;
    void searchScales();
    void onScaleSelected();
    void OnSysCommand(int id);
    void MakeRoomForToolbar();

    // Transfers (velmora_dlg_transfers.cpp).
    void CloseLink();
    // The transfer state and the window's side of it, made on first use.
    DialogTransferWindow& transferWindow();
    TransferController& transfers();

    // Goods files (velmora_dlg_files.cpp).
    // Reads a file into the goods table; true when it was read.
    bool ImportFile();
    // Saves the goods table to a workbook; true when a file was written.
    bool ExportGrid(const QString& proposedName, bool skipKeylessRows, bool numbersAsNumbers);

    int language() const { return m_language.id; }
    const StringTable& strings() const override { return m_strings; }
    const DialogLayout& layout() const { return m_layout; }
    const DialogUnits& units() const { return m_units; }
    QWidget* GetDlgItem(int id) const;
    // Every control the layout made, in tab order, with its layout record.
    const std::vector<std::pair<QWidget*, const LayoutControl*>>& layoutControls() const {
        return m_controls;
    }
    CToolBarEx* toolBar() const { return m_toolBar; }
    GoodsGrid* grid() const override { return m_grid; }
    bool restartRequested() const { return m_restart; }
    const QList<Ipv4>& foundScaleList() const override { return m_foundScales; }
    // The part of a control's width that its text cannot use (a radio
    // button's indicator, a push button's margins).
    static int textChrome(const QWidget* control);
    // The menu offered by a right click on the window and by F1.
    QMenu* windowMenu() const { return m_windowMenu; }

    // The status text as last set, whole; the control may show it shortened.
    QString statusText() const { return m_statusText; }

    // True when the table holds changes the scale has not taken: it differs
    // (in anything but the order of its rows) from the table as it was last
    // read, imported or written.
    bool hasUnwrittenChanges() const override;
    // A question with Yes and No; true for Yes.
    bool askYesNo(const QString& question) override;
    const WindowServices& services() const override { return m_services; }

    // The Scales window (app/scales_window.h): opened by the "Scales"
    // command, one at a time, kept until the window goes.
    void openScalesWindow();
    ScalesWindow* scalesWindow() const { return m_scalesWindow; }
    // What the Scales window takes from the window and gives back
    // (ScalesHost, velmora_dlg_scales.cpp).
    bool transferRunning() const override;
    TableKind tableKind() override;
    // The TCP port the port field names; 55555 when it names none.
    int scalePort() const override;
    int languageCodePage() const override { return m_language.codePage; }
    void commitEdit() override;
    // The goods table as it is now, the blank row included.
    fleet::FleetTable fleetTable() const override;
    // While the Scales window sends or compares the table, it holds still
    // exactly as during a transfer of the window, and the window's own
    // transfer commands, Continue, Import and the language are off.
    void holdTableForScales(bool held) override;
    bool tableHeldForScales() const { return m_heldForScales; }
    // A table the Scales window read from a scale replaces the grid's.
    void takeTableFromScale(const fleet::FleetTable& table) override;

signals:
    // A command reached the window that it does not handle (20008).
    void unhandledCommand(int id);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFromLayout();
    QWidget* createControl(const LayoutControl& control);
    void setScreenTabOrder();
    void loadQtTranslations();
    void fitTexts();
    double pointsToFit(QWidget* control, double points) const;
    // Narrow windows: the rows of controls as the designed window places
    // them, the narrowest width they can take, and their places at a width.
    void recordHomeGeometry();
    void fitScreen();
    int narrowestRowWidth() const;
    void fitControlRows(int width);
    void showStatusText();
    void buildToolBar();
    bool isEnterForWindow(QObject* watched) const;
    // Asks before the window goes while a transfer runs (and stops it) or
    // with changes not written; false when the operator keeps the window.
    bool mayClose();
    size_t tableFingerprint() const;
    void tableInSync();

    UiLanguage m_language;
    WindowServices m_services;
    StringTable m_strings;
    std::unique_ptr<QTranslator> m_qtTranslator; // Qt's own words in the window's language
    DialogLayout m_layout;
    DialogUnits m_units;
    double m_scaleFactor = 1.0;
    bool m_restart = false;
    bool m_initialised = false;
    bool m_fileWork = false;  // an import or export is under way
    size_t m_syncedTable = 0; // tableFingerprint() of the table last in step with the scale or a file

    std::map<int, QWidget*> m_byId;
    std::vector<std::pair<QWidget*, const LayoutControl*>> m_controls;
    struct HomePlace {
        QWidget* control = nullptr;
        QRect home;           // its place in the designed window
        int minimumWidth = 0; // how narrow it may become
    };
    std::vector<std::vector<HomePlace>> m_controlRows; // each left to right
    // The narrowest gap between two controls of a narrowed row, dialog units.
    static constexpr int kNarrowGap = 3;
    QComboBox* m_portList = nullptr;
    QComboBox* m_baudList = nullptr;
    GoodsGrid* m_grid = nullptr;
    QLabel* m_status = nullptr;
    QString m_statusText; // whole, as set
    QDateEdit* m_startDate = nullptr;
    QDateEdit* m_endDate = nullptr;
    QLabel* m_hint = nullptr;
    QRadioButton* m_comm = nullptr;
    QRadioButton* m_net = nullptr;
    QLineEdit* m_portField = nullptr;
    QPushButton* m_search = nullptr;
    QComboBox* m_foundList = nullptr;
    Ipv4AddressEdit* m_address = nullptr;
    QComboBox* m_localList = nullptr;
    QPushButton* m_continue = nullptr;
    QString m_continueText; // its own text while it reads "Stop"
    QPushButton* m_refresh = nullptr;
    CToolBarEx* m_toolBar = nullptr;
    QMenu* m_windowMenu = nullptr;
    std::vector<QIcon> m_images;
    CAnchorLayout m_anchor;

    // Serial port discovery and the remembered list indexes.
    QStringList m_foundPortNames;
    QList<int> m_foundPortNumbers;
    int m_portIndex = 0;
    // The port list: its first entries stand for port numbers 1, 2 ...; the
    // /dev/serial/by-id links follow them; and a path typed into its field
    // is opened as it is. The path of the last serial open by path ("PORTPATH").
    int m_numberedPorts = 0;
    QString m_portPath;
    int m_baudIndex = 1;
    QList<Ipv4> m_localAddresses;
    QList<Ipv4> m_foundScales;

    // TransferDialog: the window's side of the transfers
    // (velmora_dlg_transfers.cpp).
    bool serialLinkChosen() const override;
    void setSerialLinkChoosable(bool choosable) override;
    SerialChoice serialChoice() const override;
    void rememberSerialChoice(const SerialChoice& choice) override;
    std::array<uint8_t, 4> scaleAddress() const override;
    QString scalePortText() const override;
    void setCommandEnabled(Command command, bool enabled) override;
    bool isCommandEnabled(Command command) const override;
    void setStatus(const QString& text) override;
    void repaintStatus() override;
    void showContinue(bool visible) override;
    void showStop(bool shown) override;
    // The Continue button: Continue, or, while a link opens, Stop.
    void onContinueButton();
    void showMessage(const QString& caption, const QString& text) override;
    QDate startDate() const override;
    QDate endDate() const override;
    int codePage() const override;
    void holdTable(bool held) override;

    // ScalesHost: the Scales window stands beside this window.
    QWidget* hostWindow() override { return this; }
    ScalesWindow* m_scalesWindow = nullptr;
    bool m_heldForScales = false;

    // The links and the transfer controller (a child object).
    DialogTransferWindow* m_transfers = nullptr;
};

} // namespace velmora
