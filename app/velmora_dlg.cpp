// SPDX-License-Identifier: MIT
#include "app/velmora_dlg.h"

#include "app/about_dlg.h"
#include "app/dialog_font.h"
#include "app/dialog_transfer_window.h"
#include "app/scales_window.h"
#include "link/serial_ports.h"
#include "res/resources.h"
#include "settings/settings.h"
#include "widgets/accessible_combo_box.h"
#include "widgets/ipv4_address_edit.h"
#include "widgets/toolbar_ex.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTranslator>
#include <algorithm>
#include <cmath>

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <windows.h>
#endif

namespace velmora {
namespace {

// The window's questions (string table).
constexpr int kAskStopToClose = 501;
constexpr int kAskStopForLanguage = 502;
constexpr int kAskCloseUnwritten = 503;

// The port field's number as the C library's atoi reads it: leading blanks
// and a sign, then digits up to the first other character; none give 0.
int leadingNumber(const QString& text) {
    int i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > 0x80000000LL)
            value = 0x80000000LL; // saturate; the port only keeps its low 16 bits
    }
    if (negative)
        value = -value;
    return int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The ten toolbar pictures in image-list order.
const char* const kToolbarImages[] = {"import",         "write_goods", "read_goods", "write_variables",
                                      "read_variables", "read_data",   "delete",     "export",
                                      "language",       "scales"};

// A button of the toolbar: the command it sends, its text (a string id), its
// picture (an index in kToolbarImages) and whether it drops a menu down.
struct CommandButton {
    Command command;
    int text;
    int image;
    bool dropDown;
};

const CommandButton kToolbarButtons[] = {
    {Command::ImportFile, 103, 0, false},     {Command::WriteGoods, 104, 1, false},
    {Command::ReadGoods, 105, 2, false},      {Command::GoodsFormat, 118, 2, false},
    {Command::WriteVariables, 111, 3, false}, {Command::ReadVariables, 110, 4, false},
    {Command::ReadData, 106, 5, false},       {Command::DeleteRow, 113, 6, false},
    {Command::ScaleDelete, 117, 6, false},    {Command::Export, 102, 7, true},
    {Command::Language, 107, 8, true},        {Command::Scales, 120, 9, false},
};

#ifdef Q_OS_WIN
// Windows has a system menu to extend: the About item goes there as well,
// with the command id 16, and its WM_SYSCOMMAND opens the about box.
class SystemMenuAbout : public QObject, public QAbstractNativeEventFilter {
public:
    SystemMenuAbout(CVelmoraDlg* dlg, const QString& text) : QObject(dlg), m_dlg(dlg) {
        HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(dlg->winId()), FALSE);
        if (menu) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, int(Command::About), reinterpret_cast<const wchar_t*>(text.utf16()));
        }
        qApp->installNativeEventFilter(this);
    }
    ~SystemMenuAbout() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_SYSCOMMAND || msg->hwnd != reinterpret_cast<HWND>(m_dlg->winId()) ||
            (msg->wParam & 0xFFF0) != int(Command::About))
            return false;
        m_dlg->OnSysCommand(int(msg->wParam));
        return true;
    }

private:
    CVelmoraDlg* m_dlg;
};
#endif

} // namespace

CVelmoraDlg::CVelmoraDlg(const UiLanguage& language, WindowServices services, QWidget* parent)
    : QDialog(parent), m_language(language), m_services(std::move(services)) {
    setObjectName(QStringLiteral("CVelmoraDlg"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    m_strings.load(m_language.id);
    loadQtTranslations();
    // Combo boxes tell accessibility what they are, their entry apart.
    installAccessibleComboBoxes();
    if (!m_layout.load(resources::mainLayoutPath(m_language.id)))
        m_layout.load(resources::mainLayoutPath(language_ids::English));

    QFont font;
    font.setFamilies(dialogFontFamilies(m_language.id));
    font.setPointSize(m_layout.fontPoints);
    setFont(font);
    m_units = DialogUnits::forFont(font);
    setLocale(m_language.locale);

    buildFromLayout();
    // Every Enter key of the window is swallowed before a control sees it,
    // so Enter neither closes the window nor presses a button.
    qApp->installEventFilter(this);
}

CVelmoraDlg::~CVelmoraDlg() {
    // The Scales window goes first, while this window is still whole: an
    // action it stopped on the way out lets go of the table held here.
    delete m_scalesWindow;
    m_scalesWindow = nullptr;
    qApp->removeEventFilter(this);
    if (m_qtTranslator)
        QCoreApplication::removeTranslator(m_qtTranslator.get());
    // An editor still open in the grid commits when the children go; the
    // window is no longer there to hear of it.
    if (m_grid)
        m_grid->disconnect(this);
}

void CVelmoraDlg::loadQtTranslations() {
    // Qt's own words (the file dialogs, the message boxes' buttons, the
    // editors' context menus) in the window's language, from the
    // translations Qt installs beside itself. English needs none; without
    // the files they stay English.
    const char* name = m_language.id == language_ids::SimplifiedChinese    ? "qtbase_zh_CN"
                       : m_language.id == language_ids::TraditionalChinese ? "qtbase_zh_TW"
                                                                           : nullptr;
    if (!name)
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLatin1String(name), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(translator.get());
    m_qtTranslator = std::move(translator);
}

QWidget* CVelmoraDlg::createControl(const LayoutControl& c) {
    QWidget* w = nullptr;
    if (c.kind == QLatin1String("combo")) {
        auto* combo = new QComboBox(this);
        combo->addItems(c.items);
        w = combo;
    } else if (c.kind == QLatin1String("grid")) {
        w = new GoodsGrid(this);
    } else if (c.kind == QLatin1String("static") || c.kind == QLatin1String("hint")) {
        auto* label = new QLabel(c.text, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (c.kind == QLatin1String("hint")) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, QColor(255, 0, 0));
            label->setPalette(p);
        }
        w = label;
    } else if (c.kind == QLatin1String("date")) {
        auto* date = new QDateEdit(QDate::currentDate(), this);
        date->setCalendarPopup(true);
        date->setLocale(m_language.locale);
        date->setDisplayFormat(m_language.locale.dateFormat(QLocale::ShortFormat));
        w = date;
    } else if (c.kind == QLatin1String("radio")) {
        w = new QRadioButton(c.text, this);
    } else if (c.kind == QLatin1String("edit")) {
        w = new QLineEdit(this);
    } else if (c.kind == QLatin1String("button")) {
        auto* button = new QPushButton(c.text, this);
        button->setAutoDefault(false);
        w = button;
    } else if (c.kind == QLatin1String("ipv4")) {
        w = new Ipv4AddressEdit(this);
    } else {
        w = new QWidget(this);
    }
    QRect rect = m_units.toPixels(c.rect);
    // A list's layout height includes its dropped-down part; the closed box
    // keeps the height the style gives it.
    if (qobject_cast<QComboBox*>(w))
        rect.setHeight(w->sizeHint().height());
    w->setGeometry(rect);
    if (c.id > 0)
        w->setObjectName(QStringLiteral("c%1").arg(c.id));
    // Labels and buttons keep their text as what a screen reader reads; any
    // other control is named by what it is ("Serial port"), in the window's
    // language, and its value (the port chosen, the date) is told apart from
    // that. The description says what the control is for.
    w->setAccessibleDescription(c.description);
    if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w))
        w->setAccessibleName(c.name.isEmpty() ? c.description : c.name);
    return w;
}

void CVelmoraDlg::buildFromLayout() {
    for (const LayoutControl& c : m_layout.controls) {
        QWidget* w = createControl(c);
        m_controls.emplace_back(w, &c);
        if (c.id > 0)
            m_byId[c.id] = w;
    }
    setScreenTabOrder();
    m_portList = qobject_cast<QComboBox*>(GetDlgItem(ids::PortList));
    m_baudList = qobject_cast<QComboBox*>(GetDlgItem(ids::BaudList));
    m_grid = qobject_cast<GoodsGrid*>(GetDlgItem(ids::Grid));
    m_status = qobject_cast<QLabel*>(GetDlgItem(ids::Status));
    m_startDate = qobject_cast<QDateEdit*>(GetDlgItem(ids::StartDate));
    m_endDate = qobject_cast<QDateEdit*>(GetDlgItem(ids::EndDate));
    m_hint = qobject_cast<QLabel*>(GetDlgItem(ids::Hint));
    m_comm = qobject_cast<QRadioButton*>(GetDlgItem(ids::Comm));
    m_net = qobject_cast<QRadioButton*>(GetDlgItem(ids::Net));
    m_portField = qobject_cast<QLineEdit*>(GetDlgItem(ids::PortField));
    m_search = qobject_cast<QPushButton*>(GetDlgItem(ids::Search));
    m_foundList = qobject_cast<QComboBox*>(GetDlgItem(ids::FoundList));
    m_address = qobject_cast<Ipv4AddressEdit*>(GetDlgItem(ids::Address));
    m_localList = qobject_cast<QComboBox*>(GetDlgItem(ids::LocalList));
    m_continue = qobject_cast<QPushButton*>(GetDlgItem(ids::Continue));
    m_refresh = qobject_cast<QPushButton*>(GetDlgItem(ids::Refresh));
    Q_ASSERT(m_portList && m_baudList && m_grid && m_status && m_startDate && m_endDate && m_hint && m_comm &&
             m_net && m_portField && m_search && m_foundList && m_address && m_localList && m_continue &&
             m_refresh);

    // The port list also takes a device path typed into it (a pseudo-terminal,
    // a ser2net client, any device the system does not list); it never adds
    // what is typed to the list nor completes it from the entries.
    m_portList->setEditable(true);
    m_portList->setInsertPolicy(QComboBox::NoInsert);
    m_portList->setCompleter(nullptr);
    // A TCP port is 1 to 65535: the field takes no other number as typed
    // (the open checks again, for a text set any other way).
    m_portField->setValidator(new QIntValidator(1, 65535, m_portField));

    fitTexts();
    resize(m_units.toPixels(m_layout.size));

    m_statusText = m_status->text(); // the layout's, until a status is set
    connect(m_refresh, &QPushButton::clicked, this, &CVelmoraDlg::refreshPorts);
    connect(m_search, &QPushButton::clicked, this, &CVelmoraDlg::searchScales);
    connect(m_continue, &QPushButton::clicked, this, &CVelmoraDlg::onContinueButton);
    connect(m_foundList, qOverload<int>(&QComboBox::activated), this, [this](int) { onScaleSelected(); });
    connect(m_grid, &GoodsGrid::cellChanged, this, [this](int row, int) { OnCellChanged(row); });
}

namespace {

using PlacedControl = std::pair<QWidget*, const LayoutControl*>;

// The layout's rows of controls, top to bottom: the controls whose tops lie
// within a few dialog units of the row's first one, in the layout's order.
std::vector<std::vector<PlacedControl>> layoutRows(std::vector<PlacedControl> controls) {
    std::stable_sort(controls.begin(), controls.end(),
                     [](const auto& a, const auto& b) { return a.second->rect.y() < b.second->rect.y(); });
    constexpr int kRowSpread = 5; // dialog units
    std::vector<std::vector<PlacedControl>> rows;
    int rowTop = 0;
    for (const PlacedControl& control : controls) {
        if (rows.empty() || control.second->rect.y() - rowTop > kRowSpread) {
            rows.emplace_back();
            rowTop = control.second->rect.y();
        }
        rows.back().push_back(control);
    }
    return rows;
}

} // namespace

void CVelmoraDlg::setScreenTabOrder() {
    // Tab goes over the window as it is read: row by row from the top, each
    // row from left to right, whatever order the layout lists the controls
    // in; so the link's fields come before the dates, and the goods table,
    // below them all, comes last. A row is the controls whose tops lie within
    // a few dialog units of its first one. The address field takes the focus
    // in its four octet fields, left to right.
    std::vector<PlacedControl> order;
    for (auto& row : layoutRows(m_controls)) {
        std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) {
            return a.second->rect.x() < b.second->rect.x();
        });
        order.insert(order.end(), row.begin(), row.end());
    }
    QWidget* previous = nullptr;
    for (const PlacedControl& control : order) {
        QWidget* w = control.first;
        QList<QWidget*> stops;
        if (auto* address = qobject_cast<Ipv4AddressEdit*>(w)) {
            for (int f = 0; f < 4; ++f)
                stops << address->field(f);
        } else if (w->focusPolicy() != Qt::NoFocus) {
            stops << w;
        }
        for (QWidget* stop : stops) {
            if (previous)
                setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

void CVelmoraDlg::fitTexts() {
    // The dialog font of this machine can be wider than the one the layouts
    // were drawn with. A label, radio button or push button whose text would
    // be cut needs a smaller font, half a point at a time, down to 6 points,
    // so every word stays readable at its place in the layout. The controls
    // of one row of the layout (their tops within a few dialog units) all take
    // the font the tightest of them needs, so no single word looks smaller
    // than its neighbours.
    const double dialogPoints = font().pointSizeF();
    std::vector<PlacedControl> controls;
    for (const auto& control : m_controls)
        if (control.first != m_grid)
            controls.push_back(control);
    for (const auto& row : layoutRows(controls)) {
        double points = dialogPoints;
        for (const auto& [w, c] : row)
            points = std::min(points, pointsToFit(w, points));
        if (points == dialogPoints)
            continue;
        QFont f = font();
        f.setPointSizeF(points);
        for (const auto& [w, c] : row)
            w->setFont(f);
    }
}

double CVelmoraDlg::pointsToFit(QWidget* w, double points) const {
    // The points at which the control's text fits it, from `points` down.
    QString text;
    int chrome = 0;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        text = button->text();
        chrome = textChrome(button);
    }
    if (text.isEmpty())
        return points;
    QFont f = font();
    f.setPointSizeF(points);
    while (QFontMetrics(f).horizontalAdvance(text) + chrome > w->width() && points > 6.0) {
        points -= 0.5;
        f.setPointSizeF(points);
    }
    return points;
}

void CVelmoraDlg::recordHomeGeometry() {
    // The rows of controls as the layout places them (tops within a few
    // dialog units, as fitTexts groups them), each left to right, with the
    // places and widths the designed window gives them.
    m_controlRows.clear();
    std::vector<PlacedControl> controls;
    for (const auto& control : m_controls)
        if (control.first != m_grid)
            controls.push_back(control);
    for (const auto& row : layoutRows(controls)) {
        m_controlRows.emplace_back();
        for (const auto& [w, c] : row) {
            HomePlace place;
            place.control = w;
            place.home = w->geometry();
            // Lists and the status give up width first; a list keeps room for a
            // short entry, the status for a word or two (it is elided).
            if (qobject_cast<QComboBox*>(w) || w == m_status)
                place.minimumWidth =
                    std::min(place.home.width(), std::max(place.home.width() / 2, m_units.x(40)));
            else
                place.minimumWidth = place.home.width();
            m_controlRows.back().push_back(place);
        }
    }
    for (auto& row : m_controlRows)
        std::stable_sort(row.begin(), row.end(),
                         [](const HomePlace& a, const HomePlace& b) { return a.home.x() < b.home.x(); });
}

int CVelmoraDlg::narrowestRowWidth() const {
    int widest = 0;
    const int gap = m_units.x(kNarrowGap);
    for (const auto& row : m_controlRows) {
        int right = 0;
        for (size_t i = 0; i < row.size(); ++i) {
            const HomePlace& p = row[i];
            right = i == 0 ? p.home.x()
                           : right + std::min(gap, std::max(0, p.home.x() - row[i - 1].home.right() - 1));
            right += p.minimumWidth;
        }
        widest = std::max(widest, right);
    }
    return widest;
}

void CVelmoraDlg::fitControlRows(int width) {
    // At the designed width and wider every control stays where the layout
    // put it. Narrower, a row that would pass the right edge first narrows
    // its lists and the status, each by its share of what it can give, and
    // then closes the wider gaps between its controls down to a few dialog
    // units, so every control stays in the window and none covers another.
    const int gap = m_units.x(kNarrowGap);
    for (const auto& row : m_controlRows) {
        if (row.empty())
            continue;
        const int naturalRight = row.back().home.x() + row.back().home.width();
        int over = naturalRight - width;
        if (over <= 0) {
            for (const HomePlace& p : row)
                if (p.control->geometry() != p.home)
                    p.control->setGeometry(p.home);
            continue;
        }
        int slack = 0;
        for (const HomePlace& p : row)
            slack += p.home.width() - p.minimumWidth;
        const int shrink = std::min(over, slack);
        std::vector<int> widths;
        int taken = 0;
        for (const HomePlace& p : row) {
            const int give = slack > 0 ? int(qint64(shrink) * (p.home.width() - p.minimumWidth) / slack) : 0;
            taken += give;
            widths.push_back(p.home.width() - give);
        }
        // What the rounding left goes to the first that can still give.
        for (size_t i = 0; i < row.size() && taken < shrink; ++i) {
            const int more = std::min(shrink - taken, widths[i] - row[i].minimumWidth);
            widths[i] -= more;
            taken += more;
        }
        over -= taken;
        std::vector<int> gaps(row.size(), 0);
        for (size_t i = 1; i < row.size(); ++i)
            gaps[i] = std::max(0, row[i].home.x() - (row[i - 1].home.x() + row[i - 1].home.width()));
        // The widest gaps close first, none below the narrow gap.
        while (over > 0) {
            size_t widest = 0;
            for (size_t i = 1; i < row.size(); ++i)
                if (widest == 0 || gaps[i] > gaps[widest])
                    widest = i;
            if (widest == 0 || gaps[widest] <= gap)
                break;
            --gaps[widest];
            --over;
        }
        int x = row.front().home.x();
        for (size_t i = 0; i < row.size(); ++i) {
            x += gaps[i];
            const QRect place(x, row[i].home.y(), widths[i], row[i].home.height());
            if (row[i].control->geometry() != place)
                row[i].control->setGeometry(place);
            x += widths[i];
        }
    }
}

int CVelmoraDlg::textChrome(const QWidget* control) {
    const QStyle* style = control->style();
    if (qobject_cast<const QRadioButton*>(control))
        return style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, control) +
               style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, control);
    if (qobject_cast<const QPushButton*>(control))
        return style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control);
    return 0;
}

QWidget* CVelmoraDlg::GetDlgItem(int id) const {
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

double CVelmoraDlg::scaleFactorFromDpi(int dpiX, int dpiY) {
    const int average = (dpiX + dpiY) / 2;
    const double factor = 1.0 + 0.25 * ((average - 96) / 24);
    return factor < 1.0 ? 1.0 : factor;
}

bool CVelmoraDlg::OnInitDialog() {
    // The About item: in the window's context menu and under F1 everywhere
    // (most desktops have no system menu a program can extend), and in the
    // system menu on Windows.
    m_windowMenu = new QMenu(this);
    const QString about = m_strings.text(101);
    if (!about.isEmpty()) {
        QAction* item = m_windowMenu->addAction(about);
        connect(item, &QAction::triggered, this, [this] { OnSysCommand(int(Command::About)); });
        auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
        connect(f1, &QShortcut::activated, this, [this] { OnSysCommand(int(Command::About)); });
#ifdef Q_OS_WIN
        new SystemMenuAbout(this, about);
#endif
    }

    setWindowIcon(QIcon(resources::iconPath(QStringLiteral("velmora"))));

    m_portIndex = settings::port.get();
    m_portPath = settings::portPath.get();
    m_baudIndex = settings::baud.get();
    refreshPorts();

    const int connectIp = settings::connectIp.get();
    int ipPort = settings::ipPort.get();
    if (ipPort < 1 || ipPort > 65535)
        ipPort = settings::ipPort.defaultValue();
    m_portField->setText(QString::number(ipPort));

    const int mode = settings::linkMode.get();
    (mode == 0 ? m_comm : m_net)->setChecked(true);

    m_address->setAddress(unpackAddress(connectIp));

    m_images.clear();
    for (const char* name : kToolbarImages)
        m_images.emplace_back(resources::iconPath(QString::fromLatin1(name)));

    const auto dpi = m_services.screenDpi ? m_services.screenDpi() : qMakePair(96, 96);
    m_scaleFactor = scaleFactorFromDpi(dpi.first, dpi.second);

    buildToolBar();
    if (!m_toolBar)
        return false;
    MakeRoomForToolbar();

    m_localAddresses = listLocalAddresses();
    m_localList->clear();
    for (const Ipv4 a : m_localAddresses)
        m_localList->addItem(formatIpv4(a));
    const int search = settings::searchAddress.get();
    m_localList->setCurrentIndex(search >= 0 && search < m_localList->count() ? search : -1);

    m_continue->hide();

    // The window may not become smaller than the controls need: every control
    // of the layout stays in view (the Continue button at the right end too),
    // in rows narrowed as far as their lists and gaps allow, and the grid
    // keeps its titles and a few rows.
    recordHomeGeometry();
    const int minWidth = narrowestRowWidth();
    int minHeight = 0;
    for (const auto& control : m_controls)
        if (control.first != m_grid)
            minHeight = std::max(minHeight, control.first->geometry().bottom() + 1);
    const int gridRows = 3;
    const int gridMinimum = m_grid->horizontalHeader()->sizeHint().height() +
                            gridRows * m_grid->defaultRowHeight() + 2 * m_grid->frameWidth() +
                            m_grid->horizontalScrollBar()->sizeHint().height();
    minHeight = std::max(minHeight, m_grid->y() + gridMinimum);
    setMinimumSize(std::min(minWidth, width()), std::min(minHeight, height()));

    m_anchor.Init(this);
    m_anchor.AddControl(m_toolBar, 0, 0, 100, 0);
    m_anchor.AddControl(m_grid, 0, 0, 100, 100);
    fitScreen();
    tableInSync();
    m_initialised = true;
    return true;
}

void CVelmoraDlg::fitScreen() {
    // A window larger than the room its screen has (the layout is about
    // 1,000 pixels wide, a shop's screen may have 1024 or, at 200%, 960)
    // starts as large as that room allows, with the frame and title bar the
    // desktop adds, but never below its minimum; its rows of controls narrow
    // to it.
    if (!m_services.availableScreen)
        return;
    const QSize room = m_services.availableScreen();
    if (room.isEmpty())
        return;
    const QSize frame(16, 40);
    const int w = std::max(minimumWidth(), std::min(width(), room.width() - frame.width()));
    const int h = std::max(minimumHeight(), std::min(height(), room.height() - frame.height()));
    if (w != width() || h != height())
        resize(w, h);
}

void CVelmoraDlg::buildToolBar() {
    m_toolBar = new CToolBarEx(this);
    m_toolBar->setAccessibleName(QStringLiteral("Toolbar"));
    m_toolBar->setAccessibleDescription(QStringLiteral("Commands for the scale and the goods table"));
    m_toolBar->setImageList(m_images);
    for (const CommandButton& b : kToolbarButtons)
        m_toolBar->AddButton(int(b.command), b.dropDown ? CToolBarEx::DropDown : CToolBarEx::Button, b.image,
                             m_strings.text(b.text));

    QMenu languages;
    languages.addAction(QStringLiteral("简体中文"))->setData(int(Command::SimplifiedChinese));
    languages.addAction(QStringLiteral("繁体中文"))->setData(int(Command::TraditionalChinese));
    languages.addAction(QStringLiteral("English"))->setData(int(Command::English));
    m_toolBar->AttachDropDownMenu(10, &languages);
    QMenu exports;
    exports.addAction(m_strings.text(119))->setData(int(Command::ExportNumbers));
    m_toolBar->AttachDropDownMenu(9, &exports);

    m_toolBar->ApplyButtons();
    m_toolBar->setSizes(QSize(int(80 * m_scaleFactor), int(55 * m_scaleFactor)), QSize(32, 32));
    m_toolBar->setBorders(2, 2, 2, 2);
    connect(m_toolBar, &CToolBarEx::command, this, [this](int id) {
        if (const std::optional<Command> command = commandFromId(id))
            onCommand(*command);
        else
            emit unhandledCommand(id);
    });
}

void CVelmoraDlg::MakeRoomForToolbar() {
    // The toolbar docks along the top over the full width; everything the
    // layout placed moves down by its height and the window grows by as much.
    const int dy = m_toolBar->sizeHint().height();
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        w->move(w->x(), w->y() + dy);
    }
    resize(width(), height() + dy);
    m_toolBar->setGeometry(0, 0, width(), dy);
}

void CVelmoraDlg::onCommand(Command command) {
    // While the Scales window sends the table, the commands that would move
    // or replace it wait (their buttons are off; a menu item is not).
    if (m_heldForScales && command != Command::Scales && command != Command::Export &&
        command != Command::ExportNumbers && command != Command::About)
        return;
    switch (command) {
    case Command::ImportFile:
        ImportFile();
        break;
    case Command::WriteGoods:
        transfers().writeGoods();
        break;
    case Command::ReadGoods:
        transfers().readGoods();
        break;
    case Command::WriteVariables:
        transfers().writeVariables();
        break;
    case Command::ReadVariables:
        transfers().readVariables();
        break;
    case Command::ReadData:
        transfers().readData();
        break;
    case Command::GoodsFormat:
        transfers().fetchGoodsFormat();
        break;
    case Command::DeleteRow:
        transfers().deleteSelectedRow();
        break;
    case Command::ScaleDelete:
        transfers().scaleDelete();
        break;
    case Command::Export:
        ExportGrid(QStringLiteral("Data"), true, false);
        break;
    case Command::ExportNumbers:
        ExportGrid(QStringLiteral("Data"), true, true);
        break;
    case Command::SimplifiedChinese:
    case Command::TraditionalChinese:
    case Command::English:
        onLanguageCommand(command);
        break;
    case Command::Scales:
        openScalesWindow();
        break;
    case Command::About:
    case Command::Language:
        emit unhandledCommand(int(command));
        break;
    }
}

void CVelmoraDlg::onLanguageCommand(Command command) {
    // The language restarts the window: a transfer under way is stopped
    // first, and the table on screen goes, so both are asked about (an edit
    // still in its editor included).
    m_grid->commitEdit();
    if (m_scalesWindow && !m_scalesWindow->mayCloseProgram())
        return;
    if (m_transfers && m_transfers->controller().isRunning()) {
        if (!askYesNo(m_strings.text(kAskStopForLanguage)))
            return;
        m_transfers->controller().Stop();
    } else if (hasUnwrittenChanges() && !askYesNo(m_strings.text(kAskCloseUnwritten))) {
        return;
    }
    const int value = command == Command::SimplifiedChinese    ? language_ids::SimplifiedChinese
                      : command == Command::TraditionalChinese ? language_ids::TraditionalChinese
                                                               : language_ids::English;
    settings::language.set(value);
    m_restart = true;
    // Closing is posted, as a window message would be, so the popup that
    // sent the command has returned first.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CVelmoraDlg::restartIfRequested() {
    if (!m_restart)
        return;
    m_restart = false;
    if (m_services.startProgram)
        m_services.startProgram(QCoreApplication::applicationFilePath());
}

bool CVelmoraDlg::askYesNo(const QString& question) {
    QString caption = QCoreApplication::applicationName();
    if (caption.isEmpty())
        caption = m_strings.text(112);
    if (m_services.askYesNo)
        return m_services.askYesNo(caption, question);
    return QMessageBox::question(this, caption, question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

size_t CVelmoraDlg::tableFingerprint() const {
    // Rows are summed, so the order of the rows (a sort) does not count, and
    // rows without any text (the blank row) are left out; the column titles
    // count in their order. Every read and write ends with it, so it reads
    // the cells where they are instead of copying them out.
    const GoodsTableModel& table = *m_grid->table();
    const int columns = table.columnCount();
    QStringList titles;
    for (int c = 0; c < columns; ++c)
        titles << table.columnTitle(c);
    size_t sum = qHash(titles);
    // A long text that many cells share (one shared string of a workbook in
    // thousands of cells) is hashed once, by where its characters are:
    // hashing it again for every cell cost its whole length each time.
    QHash<std::pair<const QChar*, qsizetype>, size_t> longTexts;
    auto hashOf = [&longTexts](QStringView text) {
        if (text.size() < 256)
            return qHash(text);
        const auto key = std::make_pair(text.data(), text.size());
        const auto found = longTexts.constFind(key);
        return found != longTexts.cend() ? *found : *longTexts.insert(key, qHash(text));
    };
    for (int r = 0; r < table.itemCount(); ++r) {
        size_t h = 0x7ab1e;
        bool empty = true;
        for (int c = 0; c < columns; ++c) {
            const QStringView text = table.cellText(r, c);
            empty = empty && text.isEmpty();
            // The length keeps ("ab", "c") apart from ("a", "bc").
            h = qHashMulti(h, hashOf(text), text.size());
        }
        if (empty)
            continue;
        sum += (h ^ (h >> 29)) * size_t(0x9E3779B97F4A7C15ULL);
    }
    return sum;
}

void CVelmoraDlg::tableInSync() {
    m_syncedTable = tableFingerprint();
}

bool CVelmoraDlg::hasUnwrittenChanges() const {
    return tableFingerprint() != m_syncedTable;
}

bool CVelmoraDlg::mayClose() {
    if (m_restart)
        return true; // the language command has asked already
    // Text typed into a cell whose editor is still open is an edit too: it
    // lands in the table before the question is decided.
    m_grid->commitEdit();
    // The Scales window's sends are asked about first: they stop cleanly
    // before the window goes.
    if (m_scalesWindow && !m_scalesWindow->mayCloseProgram())
        return false;
    if (m_transfers && m_transfers->controller().isRunning()) {
        if (!askYesNo(m_strings.text(kAskStopToClose)))
            return false;
        m_transfers->controller().Stop();
        return true;
    }
    return !hasUnwrittenChanges() || askYesNo(m_strings.text(kAskCloseUnwritten));
}

void CVelmoraDlg::closeEvent(QCloseEvent* event) {
    // An import or export under way runs in this window's own calls: the
    // window stays until it is over (its progress dialog has Cancel).
    if (m_fileWork || !mayClose()) {
        event->ignore();
        return;
    }
    restartIfRequested();
    CloseLink();
    QDialog::closeEvent(event);
}

void CVelmoraDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_anchor.Resize(width(), height());
    if (!m_controlRows.empty()) {
        const int statusWidth = m_status->width();
        fitControlRows(width());
        if (m_status->width() != statusWidth && !m_statusText.isEmpty())
            showStatusText(); // elided to its new width
    }
}

void CVelmoraDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (m_windowMenu && !m_windowMenu->isEmpty())
        m_windowMenu->exec(event->globalPos());
}

void CVelmoraDlg::OnSysCommand(int id) {
    if ((id & 0xFFF0) == int(Command::About)) {
        CAboutDlg about(this);
        about.exec();
    }
}

bool CVelmoraDlg::isEnterForWindow(QObject* watched) const {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != this && !isAncestorOf(w)))
        return false;
    // The grid's own cell editors take their Enter (it commits the edit);
    // the grid itself and everything else in the window ignore it.
    if (m_grid && w != m_grid && w != m_grid->viewport() && m_grid->isAncestorOf(w))
        return false;
    return true;
}

bool CVelmoraDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_status && event->type() == QEvent::Resize)
        showStatusText(); // shortened anew to the width it has now
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isEnterForWindow(watched))
            return true;
        // Escape anywhere in the window gives up a connection under way.
        auto* w = qobject_cast<QWidget*>(watched);
        if (key == Qt::Key_Escape && m_transfers && m_transfers->controller().isOpening() && w &&
            (w == this || isAncestorOf(w))) {
            m_transfers->controller().cancelOpening();
            return true;
        }
        // An Escape that no control used reaches the window itself. The
        // operator meant to cancel an edit or a popup, not to end the program
        // and lose the table: it does nothing here (a plain dialog would
        // close).
        if (key == Qt::Key_Escape && watched == this)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CVelmoraDlg::OnCellChanged(int row) {
    if (m_grid->itemText(row, 1).isEmpty() || m_grid->itemText(row, 2).isEmpty())
        return;
    m_grid->setRowColor(row, 0xFFFFFF);
    if (row == m_grid->itemCount() - 1)
        appendBlankRow();
}

void CVelmoraDlg::appendBlankRow() {
    const int columns = m_grid->columnCount();
    const int row = m_grid->itemCount();
    for (int c = 0; c < columns; ++c) {
        if (c == 0)
            m_grid->insertItem(row, QString());
        m_grid->setCellEditable(row, c);
        m_grid->setRowColor(row, kBlankRowColour);
    }
}

void CVelmoraDlg::refreshPorts() {
    setWindowTitle(m_strings.text(112));
    // A path typed but not opened yet survives the refill, as a choice from
    // the list does.
    const QString typed = chosenPortPath();
    const QString path = typed.isEmpty() ? m_portPath : typed;
    m_portList->clear();
    enumeratePorts(m_foundPortNames, m_foundPortNumbers);
    const QStringList numbered = portListEntries(m_foundPortNames, m_foundPortNumbers);
    m_numberedPorts = int(numbered.size());
    m_portList->addItems(numbered);
    m_portList->addItems(SerialPortDirectory::instance().byIdLinks());
    m_portList->setCurrentIndex(m_portIndex >= 0 && m_portIndex < m_numberedPorts ? m_portIndex : -1);
    if (!path.isEmpty()) {
        const int listed = m_portList->findText(path, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (listed >= m_numberedPorts)
            m_portList->setCurrentIndex(listed);
        else
            m_portList->setEditText(path);
    }
    m_baudList->setCurrentIndex(m_baudIndex >= 0 && m_baudIndex < m_baudList->count() ? m_baudIndex : -1);
}

QString CVelmoraDlg::chosenPortPath() const {
    const int index = m_portList->currentIndex();
    const QString text = m_portList->currentText();
    if (index >= 0 && text == m_portList->itemText(index))
        return index < m_numberedPorts ? QString() : text;
    return text.trimmed();
}

void CVelmoraDlg::searchScales() {
    // The window keeps handling input while the probes run; a second press of
    // Search is ignored until the running search has finished, so two
    // searches never share the list of found scales.
    if (scanRunning())
        return;
    const QString portText = m_portField->text();
    const int index = m_localList->currentIndex();
    m_foundScales.clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    settings::searchAddress.set(index);
    if (index < 0 || index >= m_localAddresses.size()) {
        QApplication::restoreOverrideCursor();
        return;
    }
    scanNetwork(leadingNumber(portText), m_localAddresses[index], m_foundScales);
    QApplication::restoreOverrideCursor();
    m_foundList->clear();
    for (const Ipv4 a : m_foundScales)
        m_foundList->addItem(formatIpv4(a));
    if (!m_foundScales.empty()) {
        m_foundList->setCurrentIndex(0);
        onScaleSelected();
    }
}

void CVelmoraDlg::onScaleSelected() {
    if (m_foundScales.empty())
        return;
    const int index = m_foundList->currentIndex();
    if (index < 0 || index >= m_foundScales.size())
        return;
    m_address->setValue(m_foundScales[index]);
}

} // namespace velmora
