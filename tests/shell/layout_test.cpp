// The main window as built: every component's kind, place, texts, values,
// visibility, enabling and font, checked against the window's design, and the
// wiring that tells user actions from programmatic changes.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <cstring>

#include "calibration/calibration_records.h"
#include "results/ResultsTable.h"
#include "tests/support/layout_fixture.h"
#include "usblink/TVt40Port.h"
#include "widgets/JvLED.h"
#include "widgets/JvWaitingGradient.h"
#include "widgets/up_down.h"

namespace vt {
namespace {

using Form = TVtConfMainForm;
using Get = QWidget *(*)(const Form &);

enum class Vis { Shown, Hidden, ServiceOnly };

// The design of one component. w or h 0: sized by its text or font, not checked.
struct Design {
    const char *name;
    Get get;
    const char *parent;  // object name of the parent widget
    int tab;             // tab index, -1 for the window's client
    int x, y, w, h;
    const char *state;  // kind and state, see describe()
    Vis vis;
    bool enabled;
    const char *font;  // "family points [bold]", or null: the control keeps its own font
};

#define C(component) #component, [](const Form &f) -> QWidget * { return f.component; }

constexpr Vis S = Vis::Shown, H = Vis::Hidden, SVC = Vis::ServiceOnly;
constexpr const char *MS = "MS Sans Serif 8";
constexpr const char *MSB = "MS Sans Serif 8 bold";

// clang-format off
const Design kDesign[] = {
    // Command buttons over the tab control.
    {C(Button2), "Client", -1, 171, 452, 65, 23, "button:Odczytaj", S, false, MS},
    {C(Button3), "Client", -1, 241, 452, 65, 23, "button:Programuj", S, false, MS},
    // Status strips.
    {C(JvLED1), "TabSheet1", 0, 2, 431, 17, 17, "led:off Stan pomiaru on=#ff0000 off=inactive", S, true, nullptr},
    {C(Label69), "TabSheet1", 0, 24, 433, 62, 13, "label:0.00:00:00", S, true, MSB},
    {C(JvLED2), "TabSheet1", 0, 88, 431, 17, 17, "led:off Tx on=#00ff00 off=info", S, true, nullptr},
    {C(JvLED3), "TabSheet1", 0, 104, 431, 17, 17, "led:off Rx on=#00ff00 off=info", S, true, nullptr},
    {C(JvLED9), "TabSheet2", 1, 2, 431, 17, 17, "led:off Stan pomiaru on=#ff0000 off=inactive", S, true, nullptr},
    {C(Label72), "TabSheet2", 1, 24, 433, 62, 13, "label:0.00:00:00", S, true, MSB},
    {C(JvLED8), "TabSheet2", 1, 88, 431, 17, 17, "led:off Tx on=#00ff00 off=info", S, true, nullptr},
    {C(JvLED7), "TabSheet2", 1, 104, 431, 17, 17, "led:off Rx on=#00ff00 off=info", S, true, nullptr},
    {C(JvLED12), "TabSheet3", 2, 2, 431, 17, 17, "led:off Stan pomiaru on=#ff0000 off=inactive", S, true, nullptr},
    {C(Label73), "TabSheet3", 2, 24, 433, 62, 13, "label:0.00:00:00", S, true, MSB},
    {C(JvLED11), "TabSheet3", 2, 88, 431, 17, 17, "led:off Tx on=#00ff00 off=info", S, true, nullptr},
    {C(JvLED10), "TabSheet3", 2, 104, 431, 17, 17, "led:off Rx on=#00ff00 off=info", S, true, nullptr},
    {C(JvLED15), "TabSheet4", 3, 2, 431, 17, 17, "led:off Stan pomiaru on=#ff0000 off=inactive", S, true, nullptr},
    {C(Label74), "TabSheet4", 3, 24, 433, 62, 13, "label:0.00:00:00", S, true, MSB},
    {C(JvLED14), "TabSheet4", 3, 88, 431, 17, 17, "led:off Tx on=#00ff00 off=info", S, true, nullptr},
    {C(JvLED13), "TabSheet4", 3, 104, 431, 17, 17, "led:off Rx on=#00ff00 off=info", S, true, nullptr},
    {C(JvLED18), "TabSheet5", 4, 2, 431, 17, 17, "led:off Stan pomiaru on=#ff0000 off=inactive", S, true, nullptr},
    {C(Label77), "TabSheet5", 4, 24, 433, 62, 13, "label:0.00:00:00", S, true, MSB},
    {C(JvLED19), "TabSheet5", 4, 88, 431, 17, 17, "led:off Tx on=#00ff00 off=info", S, true, nullptr},
    {C(JvLED20), "TabSheet5", 4, 104, 431, 17, 17, "led:off Rx on=#00ff00 off=info", S, true, nullptr},

    // Tab 0 "Ustawienia".
    {C(GroupBox4), "TabSheet1", 0, 0, -5, 307, 150, "group:", S, true, MS},
    {C(Label6), "GroupBox4", 0, 10, 13, 0, 0, "label:Charakterystyka", S, true, MS},
    {C(ComboBox1), "GroupBox4", 0, 127, 9, 161, 21, "combo:A|C|Z = A #-1 editable", S, true, MS},
    {C(Label7), "GroupBox4", 0, 10, 35, 0, 0, "label:Stala czasowa", S, true, MS},
    {C(ComboBox2), "GroupBox4", 0, 127, 31, 161, 21, "combo:Fast|Slow|Impuls = Fast #-1 editable", S, true, MS},
    {C(Label8), "GroupBox4", 0, 10, 56, 0, 0, "label:Interwał historii", S, true, MS},
    {C(ComboBox3), "GroupBox4", 0, 127, 53, 161, 21,
     "combo:Historia wyłączona|1s|5s|15s|1min = Historia wyłączona #-1 editable", S, true, MS},
    {C(Label9), "GroupBox4", 0, 10, 79, 0, 0, "label:Czas pomiaru", S, true, MS},
    {C(Edit7), "GroupBox4", 0, 127, 75, 25, 21, "edit:0", S, true, MS},
    {C(UpDown7), "GroupBox4", 0, 152, 75, 15, 21, "updown:0..100 nowrap Edit7", S, true, nullptr},
    {C(DateTimePicker3), "GroupBox4", 0, 167, 75, 122, 21, "time:HH:mm:ss 08:00:00", S, true, MS},
    {C(Label10), "GroupBox4", 0, 10, 101, 0, 0, "label:Czas startu pomiaru", S, true, MS},
    {C(DateTimePicker2), "GroupBox4", 0, 127, 97, 162, 21, "time:HH:mm:ss 07:00:00", S, true, MS},
    {C(Label20), "GroupBox4", 0, 10, 123, 0, 0, "label:Start pomiaru", S, true, MS},
    {C(ComboBox4), "GroupBox4", 0, 127, 119, 162, 21,
     "combo:Wyłączony|Jeden raz (data-czas)|Wyzwalacz auto startu|Przycisk = Wyłączony #-1 editable", S, true, MS},
    {C(GroupBox2), "TabSheet1", 0, 0, 145, 307, 91, "group: Loger ", S, true, MS},
    {C(Label18), "GroupBox2", 0, 10, 20, 0, 0, "label:Rodzaj wyzwalania startu", S, true, MS},
    {C(ComboBox10), "GroupBox2", 0, 192, 14, 97, 21, "combo:Wyłączony|Poziom+|Poziom- = Wyłączony #-1 editable", S, true, MS},
    {C(Label14), "GroupBox2", 0, 10, 44, 0, 0, "label:Rodzaj wyzwalania zatrzymania", S, true, MS},
    {C(ComboBox6), "GroupBox2", 0, 192, 38, 97, 21, "combo:Wyłączony|Poziom+|Poziom- = Wyłączony #-1 editable", S, true, MS},
    {C(Label19), "GroupBox2", 0, 10, 66, 0, 0, "label:Źródło start/stopu logera", S, true, MS},
    {C(ComboBox11), "GroupBox2", 0, 192, 62, 97, 21, "combo:RMS|Pik = RMS #-1 editable", S, true, MS},
    {C(GroupBox1), "TabSheet1", 0, 0, 235, 307, 89, "group: Pomiar ", S, true, MS},
    {C(Label25), "GroupBox1", 0, 10, 18, 0, 0, "label:Rodzaj wyzwalania startu", S, true, MS},
    {C(ComboBox9), "GroupBox1", 0, 192, 14, 97, 21, "combo:Wyłączony|Poziom+|Poziom- = Wyłączony #-1 editable", S, true, MS},
    {C(Label12), "GroupBox1", 0, 10, 42, 0, 0, "label:Rodzaj wyzwalania zatrzymania", S, true, MS},
    {C(ComboBox7), "GroupBox1", 0, 192, 38, 97, 21, "combo:Wyłączony|Poziom+|Poziom- = Wyłączony #-1 editable", S, true, MS},
    {C(Label22), "GroupBox1", 0, 10, 66, 0, 0, "label:Źródło startu/stopu pomiaru", S, true, MS},
    {C(ComboBox8), "GroupBox1", 0, 192, 62, 97, 21, "combo:RMS|Pik = RMS #-1 editable", S, true, MS},
    {C(GroupBox3), "TabSheet1", 0, 0, 324, 307, 97, "group: Poziomy wyzwalaczy ", S, true, MS},
    {C(ComboBox12), "GroupBox3", 0, 10, 28, 169, 21,
     "combo:Poziom startu logera|Poziom zatrzymania logera|Minimalny poziom w logach|Poziom startu pomiaru|"
     "Poziom zatrzymania pomiaru = Poziom startu logera #-1 editable", S, true, MS},
    // Right-aligned: keeps the design's right edge (234 + 54), may reach further left.
    {C(Label16), "GroupBox3", 0, 234, 25, 54, 24, "label:20 dB right", S, true, "Verdana 14 bold"},
    {C(ScrollBar1), "GroupBox3", 0, 10, 57, 277, 16, "scroll:horizontal 20..140 = 20 step 1 page 1", S, true, nullptr},

    // Tab 1 "Zegar".
    {C(GroupBox7), "TabSheet2", 1, 0, -5, 307, 426, "group:", S, true, MS},
    {C(Label28), "GroupBox7", 1, 10, 13, 0, 0, "label:Data zegara", S, true, MS},
    {C(DateTimePicker4), "GroupBox7", 1, 127, 9, 161, 21, "date:dd.MM.yyyy popup today", S, true, MS},
    {C(Label29), "GroupBox7", 1, 10, 35, 0, 0, "label:Czas zegara", S, true, MS},
    {C(DateTimePicker5), "GroupBox7", 1, 127, 31, 161, 21, "time:HH:mm:ss", S, true, MS},

    // Tab 2 "Kalibracja".
    {C(GroupBox5), "TabSheet3", 2, 0, -5, 307, 426, "group:", S, true, MS},
    {C(ComboBox15), "GroupBox5", 2, 120, 13, 63, 21, "combo:Okno 1|Okno 2|Okno 3 = Okno 1 #0", SVC, true, MS},
    {C(ComboBox13), "GroupBox5", 2, 190, 13, 41, 21, "combo:A|C|Z = A #0", SVC, true, MS},
    {C(ComboBox14), "GroupBox5", 2, 238, 13, 57, 21, "combo:Fast|Slow|Impuls = Fast #0", SVC, true, MS},
    {C(Label4), "GroupBox5", 2, 8, 11, 0, 0, "label:L", S, true, "Verdana 24 bold"},
    {C(Label5), "GroupBox5", 2, 28, 22, 0, 0, "label:AFeq1", S, true, "Verdana 16 bold"},
    {C(Label1), "GroupBox5", 2, 80, 44, 143, 45, "label:___.__", S, true, "Verdana 28 bold"},
    {C(Label2), "GroupBox5", 2, 230, 44, 0, 0, "label:dB", S, true, "Verdana 28 bold"},
    {C(Label50), "GroupBox5", 2, 8, 91, 0, 0, "label:L", S, true, "Verdana 24 bold"},
    {C(Label11), "GroupBox5", 2, 28, 102, 0, 0, "label:Ref", S, true, "Verdana 16 bold"},
    {C(JvSpinEdit1), "GroupBox5", 2, 80, 126, 147, 0, "spin:93.50..94.50 step 0.01 = 94.00 right", S, true,
     "Verdana 26 bold"},
    {C(Label56), "GroupBox5", 2, 80, 124, 143, 45, "label:___.__", H, true, "Verdana 28 bold"},
    {C(Label55), "GroupBox5", 2, 230, 124, 0, 0, "label:dB", S, true, "Verdana 28 bold"},
    {C(Label57), "GroupBox5", 2, 8, 171, 0, 0, "label:L", H, true, "Verdana 24 bold"},
    {C(Label58), "GroupBox5", 2, 28, 182, 0, 0, "label:AFmx", H, true, "Verdana 16 bold"},
    {C(Label59), "GroupBox5", 2, 80, 204, 0, 0, "label:___.__", H, true, "Verdana 28 bold"},
    {C(Label60), "GroupBox5", 2, 230, 204, 0, 0, "label:dB", H, true, "Verdana 28 bold"},
    {C(Label65), "GroupBox5", 2, 8, 251, 0, 0, "label:L", H, true, "Verdana 24 bold"},
    {C(Label62), "GroupBox5", 2, 28, 262, 0, 0, "label:CPk", H, true, "Verdana 16 bold"},
    {C(Label63), "GroupBox5", 2, 80, 284, 0, 0, "label:___.__", H, true, "Verdana 28 bold"},
    {C(Label64), "GroupBox5", 2, 230, 284, 0, 0, "label:dB", H, true, "Verdana 28 bold"},
    {C(Label61), "GroupBox5", 2, 8, 331, 0, 0, "label:O", H, true, "Verdana 24 bold"},
    {C(Label66), "GroupBox5", 2, 34, 342, 0, 0, "label:vr", H, true, "Verdana 16 bold"},
    {C(JvLED16), "GroupBox5", 2, 106, 369, 17, 17, "led:off Ovr za okres 1 sek on=#ff0000", H, true, nullptr},
    {C(Label75), "GroupBox5", 2, 128, 371, 0, 0, "label:- za okres 1 sek", H, true, MSB},
    {C(JvLED17), "GroupBox5", 2, 106, 385, 17, 17, "led:off Ovr od początku pomiaru on=#ff0000", H, true, nullptr},
    {C(Label76), "GroupBox5", 2, 128, 387, 0, 0, "label:- od początku pomiaru", H, true, MSB},
    {C(Label67), "GroupBox5", 2, 30, 369, 169, 45, "label:___.___ right", H, true, "Verdana 28 bold"},
    {C(Label68), "GroupBox5", 2, 200, 369, 0, 45, "label:", H, true, "Verdana 28 bold"},
    // Shorter than the design's 201: the check's group stands below it, and
    // the check's lines follow the sixteen of the calibration.
    {C(Memo1), "GroupBox5", 2, 8, 180, 289, 136, "memo:readonly 25 lines", S, true, MSB},
    {C(Label70), "GroupBox5", 2, 8, 384, 0, 0, "label:Stan akumulatora hint=Stan akumulatora", S, true, MSB},
    {C(ProgressBar1), "GroupBox5", 2, 8, 400, 289, 17, "progress:0..100 = 0 hint=Stan akumulatora", S, true, nullptr},

    // Tab 3 "Informacje".
    {C(GroupBox6), "TabSheet4", 3, 0, -5, 307, 206, "group:", S, true, MS},
    {C(Label3), "GroupBox6", 3, 10, 16, 0, 0, "label:Stan ładowarki", S, true, MS},
    {C(Label15), "GroupBox6", 3, 104, 16, 0, 0, "label:Trwa pobieranie informacji ...", S, true, MS},
    {C(Label23), "GroupBox6", 3, 10, 32, 0, 0, "label:Temp. ogniw", S, true, MS},
    {C(Label26), "GroupBox6", 3, 104, 32, 0, 0, "label:Trwa pobieranie informacji ...", S, true, MS},
    {C(Label21), "GroupBox6", 3, 10, 64, 0, 0, "label:Pamięć", S, true, MS},
    {C(Label31), "GroupBox6", 3, 104, 64, 0, 0, "label:Trwa pobieranie informacji ...", S, true, MS},
    {C(Label32), "GroupBox6", 3, 104, 80, 0, 0, "label:System plików:", H, true, MS},
    {C(Label42), "GroupBox6", 3, 192, 80, 0, 0, "label:FAT32", H, true, MS},
    {C(Label33), "GroupBox6", 3, 104, 96, 0, 0, "label:Rozmiar:", H, true, MS},
    {C(Label47), "GroupBox6", 3, 192, 96, 0, 0, "label:MB", H, true, MS},
    {C(JvWaitingGradient1), "GroupBox6", 3, 104, 117, 121, 0, "gradient:width 100 end #800000 every 30 ms stopped", H,
     true, nullptr},
    {C(Button1), "GroupBox6", 3, 230, 112, 57, 20, "button:Formatuj", S, false, MS},
    {C(Label17), "GroupBox6", 3, 10, 144, 0, 0, "label:Stan urządzenia", S, true, MS},
    {C(Label24), "GroupBox6", 3, 104, 144, 0, 0, "label:Trwa pobieranie informacji ...", S, true, MS},
    {C(Button4), "GroupBox6", 3, 166, 160, 57, 20, "button:Zatrzymaj", S, false, MS},
    {C(Button5), "GroupBox6", 3, 230, 160, 57, 20, "button:Uruchom", S, false, MS},
    {C(Label34), "GroupBox6", 3, 10, 184, 0, 0, "label:Firmware", S, true, MS},
    {C(Label35), "GroupBox6", 3, 104, 184, 0, 0, "label:Trwa pobieranie informacji ...", S, true, MS},
    {C(GroupBox8), "TabSheet4", 3, 0, 201, 307, 112, "group:", S, true, MS},
    {C(Label40), "GroupBox8", 3, 10, 16, 0, 0, "label:Producent", S, true, MS},
    {C(Label41), "GroupBox8", 3, 10, 43, 0, 0, "label:Producent info", S, true, MS},
    {C(Label43), "GroupBox8", 3, 104, 16, 0, 0, "label:VtConf Project", S, true, MS},
    {C(Label45), "GroupBox8", 3, 104, 43, 0, 0, "label:PL 00-000 Przykładowo", S, true, MS},
    {C(Label37), "GroupBox8", 3, 104, 59, 0, 0, "label:ul. Przykładowa 1", S, true, MS},
    {C(Label44), "GroupBox8", 3, 104, 75, 0, 0, "label:tel. +48 00 000 00 00", S, true, MS},
    {C(JvLinkLabel1), "GroupBox8", 3, 104, 91, 0, 0, "link:www.example.org -> https://www.example.org/", S, true, MS},
    {C(GroupBox9), "TabSheet4", 3, 0, 313, 307, 108, "group:", S, true, MS},
    {C(Label27), "GroupBox9", 3, 10, 16, 0, 0, "label:Program", S, true, MS},
    {C(Label30), "GroupBox9", 3, 10, 32, 0, 0, "label:Program info", S, true, MS},
    {C(Label38), "GroupBox9", 3, 10, 52, 0, 0, "label:Autor", S, true, MS},
    {C(Label39), "GroupBox9", 3, 10, 68, 0, 0, "label:Autor info", S, true, MS},
    {C(Label36), "GroupBox9", 3, 104, 16, 0, 0, "label:VtConf", S, true, MS},
    {C(Label48), "GroupBox9", 3, 104, 32, 0, 0, "label:Wersja 2.05", S, true, MS},
    {C(Label46), "GroupBox9", 3, 104, 52, 0, 0, "label:VtConf Project", S, true, MS},
    {C(JvLinkLabel2), "GroupBox9", 3, 104, 68, 193, 13, "link:vtconf@example.org -> mailto:vtconf@example.org", S, true,
     MS},
    {C(Label49), "GroupBox9", 3, 104, 85, 0, 0, "label:2024, Przykładowo", S, true, MS},

    // Tab 4 "Pomiar".
    {C(StringGrid1), "TabSheet5", 4, 0, 0, 309, 425,
     "grid:22,55,55,55,55,55 rows 1 of 18 px, heading Lp.|Leq|Splmn|Splmx|Peak|Ovr of 18 px, grid, rows, "
     "read-only, vertical only, no fixed column", S, true, MS},
};
// clang-format on

// The three timers of the design: period and whether they run from the start.
struct TimerDesign {
    const char *name;
    QTimer *Form::*timer;
    int intervalMs;
    bool running;
};
const TimerDesign kTimers[] = {
    {"UsbInitTimer1", &Form::UsbInitTimer1, 3000, true},
    {"RtcTimer1", &Form::RtcTimer1, 1000, true},
    {"MeterResultsTimer1", &Form::MeterResultsTimer1, 1000, false},
};
#undef C

QString hex(const QColor &c) { return c.name(); }

// The kind of a component and the state that the design fixes, as one text.
QString describe(QWidget *w) {
    if (auto *b = qobject_cast<QPushButton *>(w)) return "button:" + b->text();
    if (auto *g = qobject_cast<QGroupBox *>(w)) return "group:" + g->title();
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->openExternalLinks()) {
            const auto m = QRegularExpression(R"re(<a href="([^"]*)">(.*)</a>)re").match(l->text());
            return "link:" + m.captured(2) + " -> " + m.captured(1);
        }
        QString s = "label:" + l->text();
        if (l->alignment() & Qt::AlignRight) s += " right";
        if (!l->toolTip().isEmpty()) s += " hint=" + l->toolTip();
        return s;
    }
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
        return QStringLiteral("combo:%1 = %2 #%3%4")
            .arg(items.join('|'), c->currentText())
            .arg(c->currentIndex())
            .arg(c->isEditable() ? " editable" : "");
    }
    if (auto *e = qobject_cast<QLineEdit *>(w)) return "edit:" + e->text();
    if (auto *u = qobject_cast<TUpDown *>(w))
        return QStringLiteral("updown:%1..%2 %3 %4")
            .arg(u->minimum())
            .arg(u->maximum())
            .arg(u->wrap() ? "wrap" : "nowrap", u->associate() ? u->associate()->objectName() : "none");
    if (auto *d = qobject_cast<QDateEdit *>(w))
        return QStringLiteral("date:%1 %2 %3")
            .arg(d->displayFormat(), d->calendarPopup() ? "popup" : "no-popup",
                 d->date() == QDate::currentDate() ? "today" : d->date().toString());
    if (auto *t = qobject_cast<QTimeEdit *>(w)) {
        QString s = "time:" + t->displayFormat();
        if (t->objectName() != "DateTimePicker5") s += " " + t->time().toString("HH:mm:ss");
        return s;
    }
    if (auto *s = qobject_cast<QScrollBar *>(w))
        return QStringLiteral("scroll:%1 %2..%3 = %4 step %5 page %6")
            .arg(s->orientation() == Qt::Horizontal ? "horizontal" : "vertical")
            .arg(s->minimum())
            .arg(s->maximum())
            .arg(s->value())
            .arg(s->singleStep())
            .arg(s->pageStep());
    if (auto *d = qobject_cast<QDoubleSpinBox *>(w))
        return QStringLiteral("spin:%1..%2 step %3 = %4%5")
            .arg(d->minimum(), 0, 'f', 2)
            .arg(d->maximum(), 0, 'f', 2)
            .arg(d->singleStep(), 0, 'f', 2)
            .arg(d->text())
            .arg(d->alignment() & Qt::AlignRight ? " right" : "");
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return QStringLiteral("memo:%1 %2 lines%3")
            .arg(m->isReadOnly() ? "readonly" : "editable")
            .arg(m->blockCount())
            .arg(m->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? " no scroll bar" : "");
    if (auto *p = qobject_cast<QProgressBar *>(w))
        return QStringLiteral("progress:%1..%2 = %3 hint=%4")
            .arg(p->minimum())
            .arg(p->maximum())
            .arg(p->value())
            .arg(p->toolTip());
    if (auto *g = qobject_cast<QTableWidget *>(w)) {
        QStringList widths, headings;
        for (int c = 0; c < g->columnCount(); ++c) {
            widths << QString::number(g->columnWidth(c));
            headings << (g->horizontalHeaderItem(c) ? g->horizontalHeaderItem(c)->text() : "?");
        }
        const bool readOnly = g->editTriggers() == QAbstractItemView::NoEditTriggers;
        const bool verticalOnly = g->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                                  g->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        return QStringLiteral("grid:%1 rows %2 of %3 px, heading %4 of %5 px, %6, %7, %8, %9, %10")
            .arg(widths.join(','))
            .arg(g->rowCount())
            .arg(g->verticalHeader()->defaultSectionSize())
            .arg(headings.join('|'))
            .arg(g->horizontalHeader()->height())
            .arg(g->showGrid() ? "grid" : "no grid",
                 g->selectionBehavior() == QAbstractItemView::SelectRows ? "rows" : "cells",
                 readOnly ? "read-only" : "editable", verticalOnly ? "vertical only" : "both scroll bars",
                 g->verticalHeader()->isHidden() ? "no fixed column" : "fixed column");
    }
    if (auto *l = dynamic_cast<TJvLED *>(w)) {
        QString s = QStringLiteral("led:%1 %2 on=%3").arg(l->status() ? "on" : "off", l->toolTip(), hex(l->colorOn()));
        const QPalette &p = l->palette();
        if (l->colorOff() == p.color(QPalette::ToolTipBase))
            s += " off=info";
        else if (l->colorOff() == p.color(QPalette::Disabled, QPalette::WindowText))
            s += " off=inactive";
        return s;
    }
    if (auto *g = dynamic_cast<TJvWaitingGradient *>(w))
        return QStringLiteral("gradient:width %1 end %2 every %3 ms %4")
            .arg(g->gradientWidth())
            .arg(hex(g->endColor()))
            .arg(g->interval())
            .arg(g->running() ? "running" : "stopped");
    return "unknown:" + QString::fromLatin1(w->metaObject()->className());
}

QString describeFont(const QWidget *w) {
    const QFont f = w->font();
    return QStringLiteral("%1 %2%3").arg(f.family()).arg(f.pointSize()).arg(f.bold() ? " bold" : "");
}

// Checks every component of the design on a freshly built window.
void checkDesign(const Form &form, bool serviceMode) {
    for (const Design &d : kDesign) {
        SCOPED_TRACE(d.name);
        QWidget *w = d.get(form);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), d.name);
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), d.parent);
        QWidget *home = d.tab < 0 ? form.Client : form.PageControl1->widget(d.tab);
        EXPECT_TRUE(home->isAncestorOf(w)) << "on tab " << d.tab;

        const QRect g = w->geometry();
        if (std::strcmp(d.name, "Label16") == 0) {
            EXPECT_EQ(g.x() + g.width(), d.x + d.w) << "right edge";
            EXPECT_LE(g.x(), d.x);
        } else {
            EXPECT_EQ(g.x(), d.x);
            if (d.w) {
                EXPECT_EQ(g.width(), d.w);
            }
        }
        EXPECT_EQ(g.y(), d.y);
        if (d.h) {
            EXPECT_EQ(g.height(), d.h);
        }

        EXPECT_EQ(describe(w).toStdString(), d.state);
        const bool visible = d.vis == Vis::Shown || (d.vis == Vis::ServiceOnly && serviceMode);
        EXPECT_EQ(w->isVisibleTo(home), visible);
        EXPECT_EQ(w->isEnabled(), d.enabled);
        if (d.font) {
            EXPECT_EQ(describeFont(w).toStdString(), d.font);
        }
    }
}

using test::ConnectedLayoutTest;
using test::LayoutTest;

class ServiceLayoutTest : public test::WindowTest {
protected:
    bool serviceMode() const override { return true; }
};

TEST_F(LayoutTest, ComponentsFollowTheDesign) { checkDesign(*form, false); }

TEST_F(ServiceLayoutTest, ComponentsFollowTheDesignInServiceMode) { checkDesign(*form, true); }

TEST_F(LayoutTest, TimersFollowTheDesign) {
    // The fixture stops the timers it drives by hand: a window of its own.
    DestroyWindow();
    form = std::make_unique<Form>();
    for (const TimerDesign &t : kTimers) {
        SCOPED_TRACE(t.name);
        QTimer *timer = form.get()->*t.timer;
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), t.intervalMs);
        EXPECT_EQ(timer->isActive(), t.running);
        EXPECT_FALSE(timer->isSingleShot());
    }
}

TEST_F(LayoutTest, WindowHasAFixedSizeAndNoMaximiseBox) {
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->size(), QSize(309, 481 + 30)) << "the design's client area and the link line under it";
    EXPECT_EQ(form->PageControl1->geometry(), QRect(0, 0, 309, 481));
    EXPECT_EQ(form->Label78->geometry(), QRect(4, 481, 301, 30));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form->windowTitle(), "VtConf : Szukam urządzenia...");
}

TEST_F(LayoutTest, TabsHaveTheirCaptionsAndOnlySettingsAndInformationShowAtStart) {
    const char *captions[] = {"Ustawienia", "Zegar", "Kalibracja", "Informacje", "Pomiar"};
    ASSERT_EQ(form->PageControl1->count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(form->PageControl1->tabText(i), captions[i]);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(form->TabShown(i), i == 0 || i == 3) << "tab " << i;
    EXPECT_EQ(form->ActiveTab(), 0);
}

TEST_F(ServiceLayoutTest, TheResultsTabWaitsForADeviceAlsoInServiceMode) {
    EXPECT_FALSE(form->TabShown(4));
    EXPECT_TRUE(form->ComboBox15->isVisibleTo(form->TabSheet3));
}

TEST_F(LayoutTest, StripsTableHoldsTheFiveStrips) {
    const Form &f = *form;
    const StatusStrip expected[] = {{f.JvLED1, f.Label69, f.JvLED2, f.JvLED3},
                                    {f.JvLED9, f.Label72, f.JvLED8, f.JvLED7},
                                    {f.JvLED12, f.Label73, f.JvLED11, f.JvLED10},
                                    {f.JvLED15, f.Label74, f.JvLED14, f.JvLED13},
                                    {f.JvLED18, f.Label77, f.JvLED19, f.JvLED20}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.Strips[i].State, expected[i].State);
        EXPECT_EQ(f.Strips[i].Elapsed, expected[i].Elapsed);
        EXPECT_EQ(f.Strips[i].Tx, expected[i].Tx);
        EXPECT_EQ(f.Strips[i].Rx, expected[i].Rx);
    }
}

TEST_F(LayoutTest, SettingsListsShowTheirFirstItemWithNoneSelected) {
    EXPECT_EQ(form->ComboBox1->currentText(), "A");
    EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(form->ComboBox12->currentText(), "Poziom startu logera");
    EXPECT_EQ(form->ComboBox12->currentIndex(), -1);
    ASSERT_EQ(form->ComboBox4->count(), 4);
    EXPECT_EQ(form->ComboBox4->itemText(3), "Przycisk");

    // Filled again, a list keeps what it shows but loses its selection.
    form->ComboBox1->setCurrentIndex(1);
    form->ApplyStartTexts();
    EXPECT_EQ(form->ComboBox1->currentText(), "C");
    EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(form->ComboBox1->count(), 3);
}

TEST_F(LayoutTest, CalibrationInstructionsHoldTheirSixteenLinesThenTheChecks) {
    const QStringList lines = form->Memo1->toPlainText().split('\n');
    const std::vector<std::string> check = checkInstructionLinesPl();
    ASSERT_EQ(lines.size(), 16 + qsizetype(check.size()));
    for (std::size_t i = 0; i < check.size(); ++i) EXPECT_EQ(lines[16 + qsizetype(i)].toStdString(), check[i]);
    EXPECT_EQ(lines[16], "Sprawdzenie kalibracji (ramka poniżej)");
    EXPECT_TRUE(lines.join('\n').contains("od Lref o nie więcej niż 0.50 dB.")) << "the check's tolerance";
    EXPECT_EQ(lines[0], "1. Podłącz urządzenie do portu usb komputera");
    EXPECT_EQ(lines[2], "   usb dozymetru. ");
    EXPECT_EQ(lines[3], "2. Wprowadź poziom odniesienia kalibratora w ");
    EXPECT_EQ(lines[9], "5. Naciśnij przycisk \"Start\".");
    EXPECT_EQ(lines[11], " ");
    EXPECT_EQ(lines[13], "Laf z poziomem Lref z odchyłką ± 0.02 dB.");
    EXPECT_EQ(lines[14], "");
    EXPECT_EQ(lines[15], "");
}

TEST_F(LayoutTest, OnlyTheUsersTabSelectionRaisesTheTabChange) {
    form->show();
    QSignalSpy changes(form->PageControl1, &QTabWidget::currentChanged);
    form->SetActiveTab(3);
    EXPECT_EQ(form->ActiveTab(), 3);
    form->ShowTab(3, false);  // hiding the active tab moves the selection
    EXPECT_NE(form->ActiveTab(), 3);
    EXPECT_GE(form->ActiveTab(), 0);
    form->ShowTab(3, true);
    form->SetActiveTab(0);
    EXPECT_EQ(changes.count(), 0);

    QTabBar *bar = form->PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(form->PreviousTabIndex, 3) << "the tab change ran";
}

TEST_F(ConnectedLayoutTest, APollDoesNotChangeHowTheLiveTabLooks) {
    vdosim_set_calibrator(94.0);
    test::Dialogs().queueAnswer(platform::MsgAnswer::Yes);
    form->SetActiveTab(2);
    form->PageControl1Change();
    form->show();
    // The levels settle on the steady tone, and the battery bar shows once the
    // run is older than 2 s.
    for (int i = 0; i < 3; ++i) form->StatusPoll();
    ASSERT_TRUE(form->PageControlEnabled());

    QImage during;
    bool lockedDuring = false;
    // Runs at the first message pumping inside the poll's exchange.
    QMetaObject::invokeMethod(
        form.get(),
        [&] {
            lockedDuring = !form->PageControlEnabled();
            during = form->GroupBox5->grab().toImage();
        },
        Qt::QueuedConnection);
    form->StatusPoll();
    ASSERT_TRUE(lockedDuring) << "the grab was taken inside the poll";
    EXPECT_TRUE(form->PageControlEnabled());
    EXPECT_EQ(during, form->GroupBox5->grab().toImage());

    // Locked, the tab control keeps the user on the tab and off its controls.
    form->EnablePageControl(false);
    QTabBar *bar = form->PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(form->ActiveTab(), 2);
    const int window = form->LiveWindow;
    QTest::mouseClick(form->Memo1->viewport(), Qt::LeftButton);
    QTest::keyClick(form->JvSpinEdit1, Qt::Key_Up);
    EXPECT_EQ(form->JvSpinEdit1->value(), 94.0);
    EXPECT_EQ(form->LiveWindow, window);
    form->EnablePageControl(true);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(form->ActiveTab(), 0);
}

TEST_F(ConnectedLayoutTest, UpDownStepsAreUserEditsOfTheDays) {
    const int days = form->Edit7->text().toInt();
    form->UpDown7->stepUp();
    EXPECT_EQ(form->Edit7->text(), QString::number(days + 1));
    EXPECT_TRUE(form->Button3->isEnabled());
    form->UpDown7->stepDown();
    EXPECT_EQ(form->Edit7->text(), QString::number(days));
    EXPECT_FALSE(form->Button3->isEnabled());

    // No wrap at the ends of 0..100.
    form->Edit7->setText("100");
    form->UpDown7->stepUp();
    EXPECT_EQ(form->Edit7->text(), "100");
    form->Edit7->setText("0");
    form->UpDown7->stepDown();
    EXPECT_EQ(form->Edit7->text(), "0");
}

TEST_F(ConnectedLayoutTest, ListChoicesByTheUserReachTheEditorButCodeDoesNot) {
    const int before = form->ComboBox1->currentIndex();
    const int other = before == 2 ? 1 : 2;
    form->ComboBox1->setCurrentIndex(other);
    EXPECT_FALSE(form->Button3->isEnabled()) << "code's change runs no handler";

    form->ComboBox1->setCurrentIndex(before);
    QTest::keyClick(form->ComboBox1, before == 2 ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_NE(form->ComboBox1->currentIndex(), before);
    EXPECT_TRUE(form->Button3->isEnabled());
}

TEST_F(ConnectedLayoutTest, TypingIntoASettingsListSelectsThatItemOrKeepsTheSelection) {
    QComboBox *box = form->ComboBox1;  // the device's record has A
    ASSERT_EQ(box->currentIndex(), 0);
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), "c");
    EXPECT_EQ(box->currentIndex(), 1) << "the item of that text, letter case aside";
    EXPECT_EQ(box->currentText(), "c");
    EXPECT_TRUE(form->Button3->isEnabled());
    QTest::keyClicks(box->lineEdit(), "x");
    EXPECT_EQ(box->currentIndex(), 0) << "a text that is no item keeps the item selected before the typing";
    EXPECT_EQ(box->currentText(), "cx");
    EXPECT_FALSE(form->Button3->isEnabled()) << "nothing but what the list holds is programmed";
    emit box->lineEdit()->editingFinished();
    EXPECT_EQ(box->currentText(), "A") << "the text goes back once the typing is over";
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), "Z");
    EXPECT_EQ(box->currentIndex(), 2);
    emit box->lineEdit()->editingFinished();
    EXPECT_EQ(box->currentText(), "Z");
    EXPECT_TRUE(form->Button3->isEnabled());
}

TEST_F(ConnectedLayoutTest, ScrollBarHandlerSeesTheNewPositionOfAUserMove) {
    form->ComboBox12->setCurrentIndex(0);
    form->ShowSelectedLevel();
    const int start = form->ScrollBar1->value();
    const uint32_t recordBefore = Settings.get(SettingsField::LoggerStartLevel);

    form->ScrollBar1->setValue(start == 140 ? 139 : start + 1);  // code: not an edit
    EXPECT_EQ(Settings.get(SettingsField::LoggerStartLevel), recordBefore);
    EXPECT_FALSE(form->LevelsEdited);
    form->ScrollBar1->setValue(start);

    form->ScrollBar1->triggerAction(QAbstractSlider::SliderToMinimum);
    form->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(form->ScrollBar1->value(), 21);
    EXPECT_EQ(form->Label16->text(), "21 dB");
    EXPECT_EQ(Settings.get(SettingsField::LoggerStartLevel), 21u);
    EXPECT_TRUE(form->LevelsEdited);
    EXPECT_TRUE(form->Button3->isEnabled());
}

TEST_F(ConnectedLayoutTest, AnArrowAtTheEndOfTheRangeIsNoEdit) {
    form->ComboBox12->setCurrentIndex(0);
    Settings.set(SettingsField::LoggerStartLevel, 20);
    form->ShowSelectedLevel();
    form->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(form->ScrollBar1->value(), 20);
    EXPECT_FALSE(form->LevelsEdited);
}

TEST_F(ConnectedLayoutTest, DurationRoundingCorrectsItsPickerOnce) {
    form->ComboBox3->setCurrentIndex(2);  // "5s"
    form->DateTimePicker3->setTime(QTime(1, 0, 2));
    EXPECT_EQ(form->DateTimePicker3->time(), QTime(1, 0, 5));
}

TEST_F(LayoutTest, KeysOnTheRightButton) {
    QSignalSpy presses(form->Button3, &QPushButton::clicked);
    QTest::keyClick(form->Button3, Qt::Key_Return);
    EXPECT_EQ(presses.count(), 0) << "a disabled button takes no keys";
    form->Button3->setEnabled(true);
    QTest::keyClick(form->Button3, Qt::Key_A);
    EXPECT_EQ(presses.count(), 0) << "other keys do not press it";
    QTest::keyClick(form->Button3, Qt::Key_Return);
    EXPECT_EQ(presses.count(), 1) << "Enter presses the focused button, as Space does";
}

}  // namespace
}  // namespace vt
