// The settings file "ustawienia.vtu" in the start directory: the first 40
// bytes of the settings record.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include "protocol/settings_rules.h"
#include "process/process.h"
#include "shell/vt_cmd.h"

namespace vt {

namespace {
QDir startDirectory() { return QDir(QFile::decodeName(QByteArray::fromStdString(StartDirectory))); }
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
    const std::optional<DeviceSettings> record =
        settingsFromFile(reinterpret_cast<const uint8_t *>(data.constData()), std::size_t(data.size()));
    if (!record) return;
    Settings = *record;
    ShowSettings(Settings);
}

void TVtConfMainForm::SaveSettingsFile() {
    const QString path = startDirectory().filePath(QString::fromLatin1(kSettingsFileName));
    const std::array<uint8_t, kSettingsFileSize> bytes = settingsFileBytes(Settings);
    const char *data = reinterpret_cast<const char *>(bytes.data());
    const qint64 size = qint64(bytes.size());
    {
        QFile present(path);
        if (present.open(QIODevice::ReadOnly)) {
            const QByteArray old = present.read(size + 1);
            if (keepSettingsFile(Settings, reinterpret_cast<const uint8_t *>(old.constData()),
                                 std::size_t(old.size())))
                return;
        }
    }
    // QSaveFile writes a temporary file beside the old one and renames it over
    // it only on commit, so a crash never leaves a truncated settings file.
    // Unbuffered, so that a short write (a full disk) shows here and the old
    // file stays. Errors are not reported.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (file.write(data, size) != size) {
            file.cancelWriting();
            return;
        }
        file.commit();
        return;
    }
    // No temporary file in the start directory (a read-only folder): an
    // existing, writable file is rewritten in place rather than never updated.
    QFile inPlace(path);
    if (!inPlace.exists() || !inPlace.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return;
    if (inPlace.write(data, size) == size) inPlace.resize(size);
}

}  // namespace vt
