// Texts, tab indexes and key codes that several parts of the window share.
#pragma once

namespace vt {

inline constexpr const char *kSearchingCaption = "VtConf : Szukam urządzenia...";
inline constexpr const char *kUnknownText = "Trwa pobieranie informacji ...";  // a status not known yet
inline constexpr const char *kLevelPlaceholder = "___.__";                     // a level without a value
inline constexpr const char *kExposurePlaceholder = "___.___";                 // an exposure without a value
inline constexpr const char *kElapsedZero = "0.00:00:00";
inline constexpr const char *kReadCaption = "Odczytaj";
inline constexpr const char *kProgramCaption = "Programuj";
inline constexpr const char *kNoSerialText = "—";  // "Numer seryjny" without a device

// Indexes of the five tabs in PageControl1.
enum TabIndex : int { NoTab = -1, TabSettings = 0, TabClock = 1, TabCalibration = 2, TabInfo = 3, TabResults = 4 };
inline constexpr int kTabCount = 5;
// The tabs that run the device in live mode and poll its status every second.
constexpr bool isLiveTab(int tab) { return tab == TabCalibration || tab == TabResults; }

// Character codes of the key-press events of Button3 and the results grid.
inline constexpr int kCharBackspace = 8;
inline constexpr int kCharEnter = 13;
inline constexpr int kCharSpace = 32;

}  // namespace vt
