// The settings file "ustawienia.vtu" in the start directory: the first 40
// bytes of the settings record.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <string_view>

#include "platform/platform.h"
#include "protocol/settings_rules.h"
#include "process/process.h"
#include "shell/vt_cmd.h"

namespace vt {

namespace {
// StartDirectory is UTF-8 on every system, as the platform layer gives it.
QDir startDirectory() { return QDir(QString::fromStdString(StartDirectory)); }
}  // namespace

void TVtConfMainForm::LoadSettingsFile() {
    const QDir dir = startDirectory();
    // Only ordinary files count: QDir::Files without Hidden and System.
    if (dir.entryList({QString::fromLatin1(kSettingsFilePattern)}, QDir::Files).isEmpty()) return;
    QFile file(dir.filePath(QString::fromLatin1(kSettingsFileName)));
    if (!file.open(QIODevice::ReadOnly) || file.size() != qint64(kSettingsFileSize)) return;
    // One byte more than needed, so a file that grew since the size check is refused.
    const QByteArray data = file.read(qint64(kSettingsFileSize) + 1);
    file.close();
    const std::optional<DeviceSettings> record = settingsFromFile(reinterpret_cast<const uint8_t *>(data.constData()),
                                                                  std::size_t(data.size()));
    if (!record) return;
    Settings = *record;
    ShowSettings(Settings);
    NoteEditorOrigin(EditorOrigin::SettingsFile);
}

void TVtConfMainForm::SaveSettingsFile() {
    const QString path = startDirectory().filePath(QString::fromLatin1(kSettingsFileName));
    const std::array<uint8_t, kSettingsFileSize> bytes = settingsFileBytes(Settings);
    {
        QFile present(path);
        if (present.open(QIODevice::ReadOnly)) {
            const QByteArray old = present.read(qint64(bytes.size()) + 1);
            if (keepSettingsFile(Settings, reinterpret_cast<const uint8_t *>(old.constData()), std::size_t(old.size())))
                return;
        }
    }
    // As every file the programs write: the new bytes whole or the old file
    // as it was. Errors are not reported.
    (void)platform::replaceFile(path.toStdString(),
                                std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

}  // namespace vt
