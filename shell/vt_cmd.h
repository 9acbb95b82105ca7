// The one main window of the program. Its components are named as in the
// window's design; its behaviour lives in handlers defined in the .cpp files of
// the subsystem that owns each (shell/, usblink/, protocol/, status/,
// calibration/, results/). Handlers stay short and call plain rule functions.
#pragma once

#include <QMainWindow>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protocol/DeviceSettings.h"
#include "protocol/settings_rules.h"
#include "process/process.h"

class QCloseEvent;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRect;
class QScrollBar;
class QTabWidget;
class QTableWidget;
class QTimeEdit;
class QTimer;
class QToolButton;
class QWidget;

namespace vt {

class TInputGate;
class TJvLED;
class TJvWaitingGradient;
class TUpDown;
class TVt40Port;
class FormatMemoryThread;
class TLevelHistoryForm;
class TCalibrationHistoryForm;
struct ClockValue;
struct CheckSetup;
namespace records {
class Recorder;
class DepartmentWorker;
struct CalibrationEvent;
}  // namespace records

// The one main window; set before its constructor body runs so that code
// reached from the constructor and every port callback can find it.
class TVtConfMainForm;
extern TVtConfMainForm *VtConfMainForm;

// One status strip: the same four elements at the foot of every tab.
struct StatusStrip {
    TJvLED *State = nullptr;    // "Stan pomiaru"
    QLabel *Elapsed = nullptr;  // "0.00:00:00"
    TJvLED *Tx = nullptr;
    TJvLED *Rx = nullptr;
};

class TVtConfMainForm : public QMainWindow {
public:
    explicit TVtConfMainForm(QWidget *owner = nullptr);
    ~TVtConfMainForm() override;

    // ---- Fields besides the controls ------------------------------------
    int32_t PreviousTabIndex = -1;
    float LevelOffset = 0.0f;  // dB, copied from the record at every connect
    TVt40Port *Port = nullptr;
    FormatMemoryThread *Worker = nullptr;  // null until the formatting worker exists
    bool TabEntryRetry = false;
    bool LiveModeOn = false;
    int LiveWindow = -1;
    bool CalibrationRunning = false;
    bool RestorePending = false;
    bool LevelsEdited = false;
    uint8_t lastDeviceState = 0;
    bool WorkerBusy() const;  // the formatting worker is formatting
    void StopWorker();        // asks the worker to end and waits for it
    void CreateWorker();      // the formatting worker, waiting for its first request
    void WaitForFormatJob();  // a format under way ends first; the window stays alive meanwhile

    // ---- Components --------------------------------------------------------
    QTimer *UsbInitTimer1 = nullptr;
    QTimer *RtcTimer1 = nullptr;
    QTimer *MeterResultsTimer1 = nullptr;

    QWidget *Client = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr, *TabSheet4 = nullptr,
            *TabSheet5 = nullptr;
    QPushButton *Button2 = nullptr, *Button3 = nullptr;
    QLabel *Label78 = nullptr;  // under the tabs: what a connect programmed, or who holds the device

    // Status strips of tabs 0 to 4.
    TJvLED *JvLED1 = nullptr, *JvLED2 = nullptr, *JvLED3 = nullptr;
    TJvLED *JvLED7 = nullptr, *JvLED8 = nullptr, *JvLED9 = nullptr;
    TJvLED *JvLED10 = nullptr, *JvLED11 = nullptr, *JvLED12 = nullptr;
    TJvLED *JvLED13 = nullptr, *JvLED14 = nullptr, *JvLED15 = nullptr;
    TJvLED *JvLED18 = nullptr, *JvLED19 = nullptr, *JvLED20 = nullptr;
    QLabel *Label69 = nullptr, *Label72 = nullptr, *Label73 = nullptr, *Label74 = nullptr, *Label77 = nullptr;
    std::array<StatusStrip, 5> Strips{};

    // Tab 0 "Ustawienia".
    QGroupBox *GroupBox4 = nullptr, *GroupBox2 = nullptr, *GroupBox1 = nullptr, *GroupBox3 = nullptr;
    QLabel *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr,
           *Label20 = nullptr, *Label18 = nullptr, *Label14 = nullptr, *Label19 = nullptr, *Label25 = nullptr,
           *Label12 = nullptr, *Label22 = nullptr, *Label16 = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr, *ComboBox4 = nullptr,
              *ComboBox6 = nullptr, *ComboBox7 = nullptr, *ComboBox8 = nullptr, *ComboBox9 = nullptr,
              *ComboBox10 = nullptr, *ComboBox11 = nullptr, *ComboBox12 = nullptr;
    QLineEdit *Edit7 = nullptr;
    TUpDown *UpDown7 = nullptr;
    QTimeEdit *DateTimePicker3 = nullptr, *DateTimePicker2 = nullptr;
    QScrollBar *ScrollBar1 = nullptr;

    // Tab 1 "Zegar".
    QGroupBox *GroupBox7 = nullptr;
    QLabel *Label28 = nullptr, *Label29 = nullptr;
    QDateEdit *DateTimePicker4 = nullptr;
    QTimeEdit *DateTimePicker5 = nullptr;

    // Tab 2 "Kalibracja".
    QGroupBox *GroupBox5 = nullptr;
    QComboBox *ComboBox15 = nullptr, *ComboBox13 = nullptr, *ComboBox14 = nullptr;
    QLabel *Label4 = nullptr, *Label5 = nullptr, *Label1 = nullptr, *Label2 = nullptr;
    QLabel *Label50 = nullptr, *Label11 = nullptr, *Label56 = nullptr, *Label55 = nullptr;
    QDoubleSpinBox *JvSpinEdit1 = nullptr;
    QLabel *Label57 = nullptr, *Label58 = nullptr, *Label59 = nullptr, *Label60 = nullptr;
    QLabel *Label65 = nullptr, *Label62 = nullptr, *Label63 = nullptr, *Label64 = nullptr;
    QLabel *Label61 = nullptr, *Label66 = nullptr, *Label75 = nullptr, *Label76 = nullptr;
    TJvLED *JvLED16 = nullptr, *JvLED17 = nullptr;
    QLabel *Label67 = nullptr, *Label68 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *Label70 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

    // Tab 3 "Informacje".
    QGroupBox *GroupBox6 = nullptr, *GroupBox8 = nullptr, *GroupBox9 = nullptr;
    QLabel *Label3 = nullptr, *Label15 = nullptr, *Label23 = nullptr, *Label26 = nullptr, *Label21 = nullptr,
           *Label31 = nullptr, *Label32 = nullptr, *Label42 = nullptr, *Label33 = nullptr, *Label47 = nullptr,
           *Label17 = nullptr, *Label24 = nullptr, *Label34 = nullptr, *Label35 = nullptr;
    QLabel *Label79 = nullptr, *Label80 = nullptr;  // "Numer seryjny" and the connected device's
    TJvWaitingGradient *JvWaitingGradient1 = nullptr;
    QPushButton *Button1 = nullptr, *Button4 = nullptr, *Button5 = nullptr;
    QLabel *Label40 = nullptr, *Label41 = nullptr, *Label43 = nullptr, *Label45 = nullptr, *Label37 = nullptr,
           *Label44 = nullptr, *JvLinkLabel1 = nullptr;
    QLabel *Label27 = nullptr, *Label30 = nullptr, *Label38 = nullptr, *Label39 = nullptr, *Label36 = nullptr,
           *Label48 = nullptr, *Label46 = nullptr, *JvLinkLabel2 = nullptr, *Label49 = nullptr;

    // Tab 4 "Pomiar".
    QTableWidget *StringGrid1 = nullptr;

    // ---- Application shell: lifecycle (shell/vt_cmd.cpp) --------------------
    void FormClose();
    void FormDestroy();
    void UsbInitTimer1Timer();

    // ---- Layout and texts (shell/layout.cpp) ---------------------------------
    void BuildLayout();
    void ApplyStartTexts();
    void ApplyStartVisibility();
    void ApplyFonts();
    void ShowTab(int index, bool visible);
    bool TabShown(int index) const;
    int ActiveTab() const;         // -1 when none
    void SetActiveTab(int index);  // programmatic: does not run PageControl1Change
    // "Disabling" the tab control: the user can neither leave the tab nor use
    // its controls, and the page keeps its look.
    void EnablePageControl(bool on);
    bool PageControlEnabled() const;
    TInputGate *PageControl1Gate = nullptr;

    // ---- Tabs and command buttons (shell/tabs.cpp) ---------------------------
    void PageControl1Change();
    void InfoRefresh();
    void Button2Click();
    void Button3Click();
    void Button3KeyPress(int key);

    // ---- Connection supervision (usblink/supervision.cpp) --------------------
    static void PortConnect();
    static void PortDisconnect(uint8_t showMessage);
    static void PortRxBegin();
    static void PortRxEnd();
    static void PortTxBegin();
    static void PortTxEnd();
    void ConnectHandler();
    void DisconnectHandler(uint8_t showMessage);
    void SetActivity(bool rx, bool on);
    // After a probe: Label78 names the program that holds the dosimeter, or
    // forgets it once the device is free or gone.
    void ShowDeviceHolder();
    bool HolderShown = false;
    void ShowLinkLine(const std::string &text);  // Label78; empty clears it
    // showMessage of a disconnect reported on another thread and not yet run
    // on the user-interface thread; -1 when none.
    std::atomic<int> PendingDisconnect{-1};
    void RunPendingDisconnect();

    // ---- Connecting at once (usblink/hotplug.cpp) ------------------------------
    void StartHotPlugNotification();  // where the driver library reports arrivals
    void StopHotPlugNotification();
    void ProbeNow();  // the hot-plug step at once, where a tick could run now
    bool ProbeMayRunNow() const;
    // An arrival held back (a message box was up): probed at once now.
    void ProbeIfArrived();
    bool ArrivalPending = false;
    // A removal notice: the link to that device ends at once, where a tick could run.
    void DeviceRemoved(const std::string &devicePath);
    void *HotPlugHandle = nullptr;

    // ---- Settings editor, file, device settings, clock (protocol/) ------------
    void ShowSettings(const DeviceSettings &record);
    bool TakeEditorIntoRecord(DeviceSettings &record);  // false: Edit7 not a whole number (already reported)
    void UpdateProgramButton();
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox3Change();
    void ComboBox4Change();
    void ComboBox6Change();
    void ComboBox7Change();
    void ComboBox8Change();
    void ComboBox9Change();
    void ComboBox10Change();
    void ComboBox11Change();
    void Edit7Change();
    void DateTimePicker2Change();
    void DateTimePicker3Change();
    void ComboBox12Change();
    void ScrollBar1Change(int action);
    void ShowSelectedLevel();
    void LoadSettingsFile();
    void SaveSettingsFile();
    void ReadSettingsFromDevice();
    bool ProgramSettings();  // true when the device took the settings
    // Where the editor's values came from, for the line that says what a
    // connect programmed (Label78).
    EditorOrigin EditorFrom = EditorOrigin::StartValues;
    EditorValues EditorFromValues;
    void NoteEditorOrigin(EditorOrigin origin);
    EditorOrigin EditorOriginNow() const;  // Edited when the editor changed since
    // Typed list texts: the item a text names is selected; one that names none
    // goes back to the item selected before, with a hint (settledListItem).
    void ListTyped(QComboBox *box, const QString &typed);
    void SettleTypedList(QComboBox *box);
    void SettleTypedLists();  // every settings list, before its values are taken
    void RtcTimer1Timer();
    void FillClockFields(DeviceSettings &record) const;
    ClockValue CurrentClock() const;  // the clock tab's date and time
    void RestoreAfterLive();

    // ---- Status poll and measurement start/stop (status/) --------------------
    void MeterResultsTimer1Timer();  // the status poll
    void StatusPoll() { MeterResultsTimer1Timer(); }
    void Button4Click();
    void Button5Click();

    // ---- Live levels and calibration (calibration/) ---------------------------
    void EnterLiveMode();
    void RenderLiveLevels();
    void blankLiveLabels();  // the level and exposure labels show their placeholders
    void ShowLiveWindow();
    void SendLiveMode();
    void RunCalibration();
    void ComboBox13Change();
    void ComboBox14Change();
    void ComboBox15Change();
    void ComboBox13DropDown();
    void ComboBox14DropDown();
    void ComboBox15DropDown();
    void LiveSelectorClosed(unsigned changesAtDropDown);  // a list closed: restarts the poll if nothing changed
    void ConnectLiveView();                               // the selectors' drop-down events
    void ApplyCalibration(double measured, double target);
    unsigned LiveSelectorChanges = 0;  // counts the selectors' change handlers
    // Test seam: runs on every turn of the calibration wait.
    std::function<void()> CalibrationWaitHook;

    // ---- Results and device memory (results/) ---------------------------------
    void AppendResultsRow();
    void ExportResults();
    void DeleteResultsRow();
    void ShowMemoryInfo(bool showFields, bool setButton = true);
    void Button1Click();
    void SetUpResultsGrid();  // headings, and cells drawn from the table
    void StringGrid1DrawCell(QPainter *canvas, int col, int row, const QRect &rect);  // row 0: headings
    void StringGrid1KeyPress(int key);

    // ---- Level history window (exposure/level_history_window.cpp) ----------
    TLevelHistoryForm *LevelHistoryForm = nullptr;  // made at the first live start or opening
    QToolButton *SpeedButton1 = nullptr;            // opens it from "Kalibracja"
    QToolButton *SpeedButton2 = nullptr;            // opens it from "Pomiar"
    void CreateLevelHistoryControls();
    void LevelHistoryOpen();
    TLevelHistoryForm *LevelHistory();  // the window, made when first needed
    void LevelHistoryStart();           // live mode started: the device's history records
    void LevelHistoryAddSecond();       // a good status reply in state 1
    void LevelHistoryBreak();           // weighting, time constant or live window changed: a new segment
    void LevelHistoryFreeze();          // live mode ended or the link was lost

    // ---- Calibration records (calibration/calibration_records_window.cpp) ----
    inline static std::string RecordsOption;      // --records PATH; empty: VTCONF_RECORDS or the default
    std::unique_ptr<records::Recorder> Recorder;  // opened at the first record
    records::Recorder &Records();
    // Sends to the department store and reads its history, on a thread of its
    // own; null when the records name none.
    std::unique_ptr<records::DepartmentWorker> Department;
    int HistoryRequest = 0;                         // the newest department history asked for
    void StartDepartment();                         // at start: what waits is sent
    void StopDepartment();                          // before the window goes
    std::string DeviceFirmware;                     // read once per connection, for the records
    QGroupBox *GroupBox10 = nullptr;                // "Sprawdzenie kalibracji": shown with window 1
    QLabel *Label81 = nullptr;                      // "Lref" of the check
    QDoubleSpinBox *JvSpinEdit2 = nullptr;          // the check's Lref (90 to 125 dB)
    QPushButton *Button6 = nullptr;                 // "Sprawdź"
    QPushButton *Button7 = nullptr;                 // "Historia" (Ctrl+K)
    QLabel *Label82 = nullptr;                      // the check's progress, else the device's last check
    std::shared_ptr<const CheckSetup> ActiveCheck;  // the check under way
    TCalibrationHistoryForm *CalibrationHistoryForm = nullptr;
    void CreateCalibrationRecordControls();
    void RecordConnect();                            // the firmware read, a sighting of the connected device
    void NoteFirmware(const std::string &firmware);  // cp1250 text read from the device
    bool EnsureFirmware();                           // false: the link went down reading it
    bool RecordEvent(records::CalibrationEvent &e);  // false: not kept (warning shown once)
    void RecordsWarning();
    void RunCheck();                   // Button6: measure only, write nothing
    void ShowLastCheck();              // Label82: the connected device's last check
    void ShowCheckProgress();          // Label82 while a check waits
    void CalibrationHistoryOpen();     // Button7
    std::string RecordSerial() const;  // the connected device's serial as shown
    // The calibration wait (run and check): true when a level is ready;
    // giveUpSeconds 0 waits without a limit.
    bool WaitForCalibrationLevel(uint32_t giveUpSeconds);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ConnectEvents();
    bool destroyed_ = false;
    bool closing_ = false;  // FormClose is waiting for a format job
    bool closed_ = false;   // after FormClose no timer tick reaches the device
};

}  // namespace vt
