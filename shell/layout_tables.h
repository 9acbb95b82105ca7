// The main window's design as data: places, sizes, texts and item lists of the
// components, read by BuildLayout and the start-up steps. Only layout.cpp
// includes this header.
#pragma once

#include <QRect>
#include <span>

#include "calibration/calibration_rules.h"
#include "protocol/settings_rules.h"
#include "shell/vt_cmd.h"
#include "text/window_texts.h"

namespace vt::layout {

using Form = TVtConfMainForm;
using Handler = void (Form::*)();

// A component: its member and its name in the design (also its object name).
template <class T>
struct Named {
    T *Form::*member;
    const char *name;
};
#define VT_N(component) \
    { &Form::component, #component }

// ---- Window ------------------------------------------------------------------

// The design's window is 325 x 520 with its frame; its client area, which is
// what Qt's fixed size sets, is 309 x 481 and the tab control fills it.
inline constexpr int kClientWidth = 309;
inline constexpr int kClientHeight = 481;
// Under the tab control, two lines about the link (Label78): what a connect
// programmed, or who holds the dosimeter. The window is that much taller.
inline constexpr QRect kLinkLinePlace{4, kClientHeight, kClientWidth - 8, 30};
inline constexpr int kWindowHeight = kClientHeight + 30;

// Parents of the components: the window's client, the tab sheets, the group boxes.
enum class In { Client, Tab0, Tab1, Tab2, Tab3, Tab4, GB4, GB2, GB1, GB3, GB7, GB5, GB6, GB8, GB9 };

struct TabRow {
    Named<QWidget> sheet;
    const char *caption;
};
inline constexpr TabRow kTabs[] = {
    {VT_N(TabSheet1), "Ustawienia"}, {VT_N(TabSheet2), "Zegar"},  {VT_N(TabSheet3), "Kalibracja"},
    {VT_N(TabSheet4), "Informacje"}, {VT_N(TabSheet5), "Pomiar"},
};

// ---- Status strips ---------------------------------------------------------

struct StripRow {
    Named<TJvLED> state;
    Named<QLabel> elapsed;
    Named<TJvLED> tx, rx;
};
// Index = tab index.
inline constexpr StripRow kStrips[kTabCount] = {
    {VT_N(JvLED1), VT_N(Label69), VT_N(JvLED2), VT_N(JvLED3)},
    {VT_N(JvLED9), VT_N(Label72), VT_N(JvLED8), VT_N(JvLED7)},
    {VT_N(JvLED12), VT_N(Label73), VT_N(JvLED11), VT_N(JvLED10)},
    {VT_N(JvLED15), VT_N(Label74), VT_N(JvLED14), VT_N(JvLED13)},
    {VT_N(JvLED18), VT_N(Label77), VT_N(JvLED19), VT_N(JvLED20)},
};
// Same places on every tab.
inline constexpr int kStripStateX = 2, kStripLedY = 431;
inline constexpr int kStripElapsedX = 24, kStripElapsedY = 433, kStripElapsedW = 62, kStripElapsedH = 13;
inline constexpr int kStripTxX = 88, kStripRxX = 104;
inline constexpr const char *kStripStateHint = "Stan pomiaru";
inline constexpr const char *kStripTxHint = "Tx";
inline constexpr const char *kStripRxHint = "Rx";

// ---- Group boxes -------------------------------------------------------------

struct GroupRow {
    Named<QGroupBox> member;
    In parent;
    int x, y, w, h;
    const char *caption;
    bool startText;  // caption set again by ApplyStartTexts
};
// y = -5 hides the top frame line under the tab's edge.
inline constexpr GroupRow kGroups[] = {
    {VT_N(GroupBox4), In::Tab0, 0, -5, 307, 150, "", true},
    {VT_N(GroupBox2), In::Tab0, 0, 145, 307, 91, " Loger ", true},
    {VT_N(GroupBox1), In::Tab0, 0, 235, 307, 89, " Pomiar ", true},
    {VT_N(GroupBox3), In::Tab0, 0, 324, 307, 97, " Poziomy wyzwalaczy ", true},
    {VT_N(GroupBox7), In::Tab1, 0, -5, 307, 426, "", true},
    {VT_N(GroupBox5), In::Tab2, 0, -5, 307, 426, "", false},
    {VT_N(GroupBox6), In::Tab3, 0, -5, 307, 206, "", false},
    {VT_N(GroupBox8), In::Tab3, 0, 201, 307, 112, "", false},
    {VT_N(GroupBox9), In::Tab3, 0, 313, 307, 108, "", false},
};
inline constexpr int kGroupWidth = 307;

// ---- Labels --------------------------------------------------------------------

enum LabelFlag : unsigned {
    StartText = 1u << 0,  // caption set again by ApplyStartTexts
    Bold = 1u << 1,
    AlignRight = 1u << 2,
    HiddenAtStart = 1u << 3,
};
// w = 0: as wide as the parent allows from x (labels size to their text, and
// their text changes at run time); h = 0: the height of the label's font.
struct LabelRow {
    Named<QLabel> member;
    In parent;
    int x, y, w, h;
    const char *text;
    unsigned flags;
};

// Left-column label widths: up to the control of the row.
inline constexpr int kGap = 2;
inline constexpr int kGb4LabelW = 127 - 10 - kGap;
inline constexpr int kTriggerLabelW = 192 - 10 - kGap;
inline constexpr int kInfoLabelW = 104 - 10 - kGap;
inline constexpr int kInfoFieldLabelW = 192 - 104 - kGap;

// Texts of this program's own maker (fixed, our choice).
inline constexpr const char *kMakerName = "VtConf Project";
inline constexpr const char *kMakerWebUrl = "https://www.example.org/";
inline constexpr const char *kMakerWebText = "www.example.org";
inline constexpr const char *kMakerMail = "vtconf@example.org";

inline constexpr const char *kBatteryText = "Stan akumulatora";
inline constexpr const char *kOverloadLabelPrefix = "- ";
inline constexpr const char *kOverloadHintPrefix = "Ovr ";
inline constexpr const char *kOverload1s = "za okres 1 sek";
inline constexpr const char *kOverloadTotal = "od początku pomiaru";

inline constexpr unsigned B = Bold;
inline constexpr unsigned S = StartText;
inline constexpr unsigned H = HiddenAtStart;

// Label75 and Label76 are built from their parts (kOverloadLabels) and are not here.
inline constexpr LabelRow kLabels[] = {
    // Tab 0 "Ustawienia".
    {VT_N(Label6), In::GB4, 10, 13, kGb4LabelW, 0, "Charakterystyka", S},
    {VT_N(Label7), In::GB4, 10, 35, kGb4LabelW, 0, "Stala czasowa", S},
    {VT_N(Label8), In::GB4, 10, 56, kGb4LabelW, 0, "Interwał historii", S},
    {VT_N(Label9), In::GB4, 10, 79, kGb4LabelW, 0, "Czas pomiaru", S},
    {VT_N(Label10), In::GB4, 10, 101, kGb4LabelW, 0, "Czas startu pomiaru", S},
    {VT_N(Label20), In::GB4, 10, 123, kGb4LabelW, 0, "Start pomiaru", S},
    {VT_N(Label18), In::GB2, 10, 20, kTriggerLabelW, 0, "Rodzaj wyzwalania startu", S},
    {VT_N(Label14), In::GB2, 10, 44, kTriggerLabelW, 0, "Rodzaj wyzwalania zatrzymania", S},
    {VT_N(Label19), In::GB2, 10, 66, kTriggerLabelW, 0, "Źródło start/stopu logera", S},
    {VT_N(Label25), In::GB1, 10, 18, kTriggerLabelW, 0, "Rodzaj wyzwalania startu", S},
    {VT_N(Label12), In::GB1, 10, 42, kTriggerLabelW, 0, "Rodzaj wyzwalania zatrzymania", S},
    {VT_N(Label22), In::GB1, 10, 66, kTriggerLabelW, 0, "Źródło startu/stopu pomiaru", S},
    {VT_N(Label16), In::GB3, 234, 25, 54, 24, "20 dB", B | AlignRight},
    // Tab 1 "Zegar".
    {VT_N(Label28), In::GB7, 10, 13, kGb4LabelW, 0, "Data zegara", S},
    {VT_N(Label29), In::GB7, 10, 35, kGb4LabelW, 0, "Czas zegara", S},
    // Tab 2 "Kalibracja": rows 1 to 5 of the live display (letter, subscript, value, unit).
    {VT_N(Label4), In::GB5, 8, 11, 0, 0, "L", B},
    {VT_N(Label5), In::GB5, 28, 22, 0, 0, "AFeq1", B},
    {VT_N(Label1), In::GB5, 80, 44, 143, 45, kLevelPlaceholder, B},
    {VT_N(Label2), In::GB5, 230, 44, 0, 0, "dB", B},
    {VT_N(Label50), In::GB5, 8, 91, 0, 0, "L", B},
    {VT_N(Label11), In::GB5, 28, 102, 0, 0, "Ref", B},
    {VT_N(Label56), In::GB5, 80, 124, 143, 45, kLevelPlaceholder, B},
    {VT_N(Label55), In::GB5, 230, 124, 0, 0, "dB", B},
    {VT_N(Label57), In::GB5, 8, 171, 0, 0, "L", B},
    {VT_N(Label58), In::GB5, 28, 182, 0, 0, "AFmx", B},
    {VT_N(Label59), In::GB5, 80, 204, 143, 0, kLevelPlaceholder, B},
    {VT_N(Label60), In::GB5, 230, 204, 0, 0, "dB", B},
    {VT_N(Label65), In::GB5, 8, 251, 0, 0, "L", B},
    {VT_N(Label62), In::GB5, 28, 262, 0, 0, "CPk", B},
    {VT_N(Label63), In::GB5, 80, 284, 143, 0, kLevelPlaceholder, B},
    {VT_N(Label64), In::GB5, 230, 284, 0, 0, "dB", B},
    {VT_N(Label61), In::GB5, 8, 331, 0, 0, "O", B},
    {VT_N(Label66), In::GB5, 34, 342, 0, 0, "vr", B},
    // The dose value ends where its unit begins.
    {VT_N(Label67), In::GB5, 30, 369, 169, 45, kExposurePlaceholder, B | AlignRight},
    {VT_N(Label68), In::GB5, 200, 369, 0, 45, "", B},
    {VT_N(Label70), In::GB5, 8, 384, 0, 0, kBatteryText, B | S},
    // Tab 3 "Informacje": device state and memory.
    {VT_N(Label3), In::GB6, 10, 16, kInfoLabelW, 0, "Stan ładowarki", S},
    {VT_N(Label15), In::GB6, 104, 16, 0, 0, kUnknownText, S},
    {VT_N(Label23), In::GB6, 10, 32, kInfoLabelW, 0, "Temp. ogniw", S},
    {VT_N(Label26), In::GB6, 104, 32, 0, 0, kUnknownText, S},
    {VT_N(Label21), In::GB6, 10, 64, kInfoLabelW, 0, "Pamięć", S},
    {VT_N(Label31), In::GB6, 104, 64, 0, 0, kUnknownText, S},
    {VT_N(Label32), In::GB6, 104, 80, kInfoFieldLabelW, 0, "System plików:", H},
    {VT_N(Label42), In::GB6, 192, 80, 0, 0, "FAT32", H},
    {VT_N(Label33), In::GB6, 104, 96, kInfoFieldLabelW, 0, "Rozmiar:", H},
    {VT_N(Label47), In::GB6, 192, 96, 0, 0, "MB", H},
    {VT_N(Label17), In::GB6, 10, 144, kInfoLabelW, 0, "Stan urządzenia", S},
    {VT_N(Label24), In::GB6, 104, 144, 0, 0, kUnknownText, S},
    // The serial number as the caption and the records show it, above the firmware.
    {VT_N(Label79), In::GB6, 10, 168, kInfoLabelW, 0, "Numer seryjny", S},
    {VT_N(Label80), In::GB6, 104, 168, 166 - 104 - kGap, 0, kNoSerialText, 0},
    {VT_N(Label34), In::GB6, 10, 184, kInfoLabelW, 0, "Firmware", S},
    {VT_N(Label35), In::GB6, 104, 184, 0, 0, kUnknownText, S},
    // Maker.
    {VT_N(Label40), In::GB8, 10, 16, kInfoLabelW, 0, "Producent", S},
    {VT_N(Label41), In::GB8, 10, 43, kInfoLabelW, 0, "Producent info", S},
    {VT_N(Label43), In::GB8, 104, 16, 0, 0, kMakerName, 0},
    {VT_N(Label45), In::GB8, 104, 43, 0, 0, "PL 00-000 Przykładowo", 0},
    {VT_N(Label37), In::GB8, 104, 59, 0, 0, "ul. Przykładowa 1", 0},
    {VT_N(Label44), In::GB8, 104, 75, 0, 0, "tel. +48 00 000 00 00", 0},
    // Program.
    {VT_N(Label27), In::GB9, 10, 16, kInfoLabelW, 0, "Program", 0},
    {VT_N(Label30), In::GB9, 10, 32, kInfoLabelW, 0, "Program info", 0},
    {VT_N(Label38), In::GB9, 10, 52, kInfoLabelW, 0, "Autor", 0},
    {VT_N(Label39), In::GB9, 10, 68, kInfoLabelW, 0, "Autor info", 0},
    {VT_N(Label36), In::GB9, 104, 16, 0, 0, "VtConf", 0},
    {VT_N(Label48), In::GB9, 104, 32, 0, 0, "Wersja 2.05", 0},
    {VT_N(Label46), In::GB9, 104, 52, 0, 0, kMakerName, 0},
    {VT_N(Label49), In::GB9, 104, 85, 0, 0, "2024, Przykładowo", 0},
};

// Clickable links: text shown, target.
struct LinkRow {
    Named<QLabel> member;
    In parent;
    int x, y, w, h;
    const char *text;
    const char *href;
};
inline constexpr LinkRow kLinks[] = {
    {VT_N(JvLinkLabel1), In::GB8, 104, 91, 0, 0, kMakerWebText, kMakerWebUrl},
    {VT_N(JvLinkLabel2), In::GB9, 104, 68, 193, 13, kMakerMail, "mailto:vtconf@example.org"},
};

// The two overload lamps of tab 2 with their labels ("- " + text) and hints ("Ovr " + text).
struct OverloadRow {
    Named<TJvLED> led;
    Named<QLabel> label;
    int ledX, ledY, labelX, labelY;
    const char *text;
};
inline constexpr OverloadRow kOverloads[] = {
    {VT_N(JvLED16), VT_N(Label75), 106, 369, 128, 371, kOverload1s},
    {VT_N(JvLED17), VT_N(Label76), 106, 385, 128, 387, kOverloadTotal},
};

// ---- Item lists --------------------------------------------------------------

// The settings lists' items are the editor's rules (protocol/settings_rules.h).
inline constexpr const char *kWindowItems[] = {"Okno 1", "Okno 2", "Okno 3"};

struct ComboRow {
    Named<QComboBox> member;
    In parent;
    int x, y, w, h;
    std::span<const char *const> items;
    Handler change;
    // Settings lists: editable, refilled by ApplyStartTexts, showing their first
    // item with none selected. The live-view selectors start on their first item.
    bool settingsList;
};
inline constexpr int kComboH = 21;
inline constexpr ComboRow kCombos[] = {
    {VT_N(ComboBox1), In::GB4, 127, 9, 161, kComboH, kWeightingItems, &Form::ComboBox1Change, true},
    {VT_N(ComboBox2), In::GB4, 127, 31, 161, kComboH, kTimeConstantItems, &Form::ComboBox2Change, true},
    {VT_N(ComboBox3), In::GB4, 127, 53, 161, kComboH, kHistoryItems, &Form::ComboBox3Change, true},
    {VT_N(ComboBox4), In::GB4, 127, 119, 162, kComboH, kStartModeItems, &Form::ComboBox4Change, true},
    {VT_N(ComboBox10), In::GB2, 192, 14, 97, kComboH, kTriggerItems, &Form::ComboBox10Change, true},
    {VT_N(ComboBox6), In::GB2, 192, 38, 97, kComboH, kTriggerItems, &Form::ComboBox6Change, true},
    {VT_N(ComboBox11), In::GB2, 192, 62, 97, kComboH, kSourceItems, &Form::ComboBox11Change, true},
    {VT_N(ComboBox9), In::GB1, 192, 14, 97, kComboH, kTriggerItems, &Form::ComboBox9Change, true},
    {VT_N(ComboBox7), In::GB1, 192, 38, 97, kComboH, kTriggerItems, &Form::ComboBox7Change, true},
    {VT_N(ComboBox8), In::GB1, 192, 62, 97, kComboH, kSourceItems, &Form::ComboBox8Change, true},
    {VT_N(ComboBox12), In::GB3, 10, 28, 169, kComboH, kLevelItems, &Form::ComboBox12Change, true},
    {VT_N(ComboBox15), In::GB5, 120, 13, 63, kComboH, kWindowItems, &Form::ComboBox15Change, false},
    {VT_N(ComboBox13), In::GB5, 190, 13, 41, kComboH, kWeightingItems, &Form::ComboBox13Change, false},
    {VT_N(ComboBox14), In::GB5, 238, 13, 57, kComboH, kTimeConstantItems, &Form::ComboBox14Change, false},
};

// ---- Buttons -------------------------------------------------------------------

struct ButtonRow {
    Named<QPushButton> member;
    In parent;
    int x, y, w, h;
    const char *caption;
    Handler click;
};
// All disabled at start; their captions are start texts.
inline constexpr ButtonRow kButtons[] = {
    {VT_N(Button2), In::Client, 171, 452, 65, 23, kReadCaption, &Form::Button2Click},
    {VT_N(Button3), In::Client, 241, 452, 65, 23, kProgramCaption, &Form::Button3Click},
    {VT_N(Button1), In::GB6, 230, 112, 57, 20, "Formatuj", &Form::Button1Click},
    {VT_N(Button4), In::GB6, 166, 160, 57, 20, "Zatrzymaj", &Form::Button4Click},
    {VT_N(Button5), In::GB6, 230, 160, 57, 20, "Uruchom", &Form::Button5Click},
};

// ---- Calibration instructions ------------------------------------------------

inline constexpr const char *kCalibrationHelp[] = {
    "1. Podłącz urządzenie do portu usb komputera",
    "   i w razie potrzeby zmień tryb pracy interfejsu",
    "   usb dozymetru. ",
    "2. Wprowadź poziom odniesienia kalibratora w ",
    "   pole Lref.",
    "3. Nałóż kalibrator na mikrofon po czym włącz",
    "   go.",
    "4. Odczekaj czas potrzebny na stablizację",
    "   ciśnienia kalibratora.",
    "5. Naciśnij przycisk \"Start\".",
    "6. Kalibracja zakończy się automatycznie.",
    " ",
    "Poprawna kalibracja powinna zrównać poziom",
    "Laf z poziomem Lref z odchyłką ± 0.02 dB.",
    "",
    "",
};

// ---- Single controls -------------------------------------------------------------

// Places of the controls that occur once (x, y, width, height in their parent).
inline constexpr QRect kEdit7Place{127, 75, 25, 21};             // GroupBox4
inline constexpr QRect kUpDown7Place{152, 75, 15, 21};           // GroupBox4
inline constexpr QRect kDateTimePicker3Place{167, 75, 122, 21};  // GroupBox4
inline constexpr QRect kDateTimePicker2Place{127, 97, 162, 21};  // GroupBox4
inline constexpr QRect kScrollBar1Place{10, 57, 277, 16};        // GroupBox3
inline constexpr QRect kDateTimePicker4Place{127, 9, 161, 21};   // GroupBox7
inline constexpr QRect kDateTimePicker5Place{127, 31, 161, 21};  // GroupBox7
inline constexpr QRect kJvSpinEdit1Place{80, 126, 147, 21};      // GroupBox5; grows with its font
inline constexpr QRect kMemo1Place{8, 180, 289, 136};            // GroupBox5; the check's group below
inline constexpr QRect kProgressBar1Place{8, 400, 289, 17};      // GroupBox5
// GroupBox6: the design gives no height; centred on "Formatuj" beside it.
inline constexpr QRect kJvWaitingGradient1Place{104, 117, 121, 10};
inline constexpr QRect kStringGrid1Place{0, 0, 309, 425};  // TabSheet5

// ---- Other settings editor values -------------------------------------------

inline constexpr int kDaysMin = 0, kDaysMax = 100;
// The level scroll bar starts on item 0 of the level selector.
inline constexpr int kLevelMin = kLevelMinimum, kLevelMax = kLevelSelector[0].maximum;
inline constexpr int kDurationHour = 8, kStartHour = 7;
inline constexpr const char *kTimeFormat = "HH:mm:ss";

// Lref input of the calibration.
inline constexpr double kLrefMin = kLrefMinimumDb, kLrefMax = kLrefMaximumDb, kLrefStep = 0.01, kLrefStart = 94.0;
inline constexpr int kLrefDecimals = 2;

// Results grid.
inline constexpr int kGridColumnWidths[] = {22, 55, 55, 55, 55, 55};
inline constexpr int kGridRowHeight = 18;
inline constexpr int kGridDataRowsAtStart = 1;  // plus the heading row

// ---- Fonts ---------------------------------------------------------------------

inline constexpr const char *kDefaultFontFamily = "MS Sans Serif";
inline constexpr int kDefaultFontPt = 8;
inline constexpr const char *kLevelFontFamily = "Verdana";

#undef VT_N

}  // namespace vt::layout
