// Qt implementation of the dialog service.
#include "platform/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

namespace vt::platform {

namespace {
QMessageBox::Icon toQt(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

MsgAnswer showBox(void *owner, const std::string &title, const std::string &text, MsgIcon icon, MsgButtons buttons) {
    const bool question = buttons != MsgButtons::Ok;
    QMessageBox box(toQt(icon), QString::fromStdString(title), QString::fromStdString(text),
                    question ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, static_cast<QWidget *>(owner));
    if (buttons == MsgButtons::YesNoDefaultNo) box.setDefaultButton(QMessageBox::No);
    int r = box.exec();
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    return r == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}
}  // namespace

MsgAnswer QtDialogs::messageBox(void *owner, const std::string &title, const std::string &text, MsgIcon icon,
                                MsgButtons buttons) {
    if (!qApp || QThread::currentThread() == qApp->thread()) return showBox(owner, title, text, icon, buttons);
    MsgAnswer answer = MsgAnswer::Ok;
    QMetaObject::invokeMethod(
        qApp, [&] { answer = showBox(owner, title, text, icon, buttons); }, Qt::BlockingQueuedConnection);
    return answer;
}

namespace {
// "Pliki *.txt|*.txt" -> "Pliki *.txt (*.txt)"
QString qtFilter(const std::string &filter) {
    QString f = QString::fromStdString(filter);
    if (int bar = f.indexOf('|'); bar >= 0) f = f.left(bar) + " (" + f.mid(bar + 1) + ")";
    return f;
}
}  // namespace

std::vector<std::string> QtDialogs::openFileNames(void *owner, const OpenFilesRequest &request) {
    auto *parent = static_cast<QWidget *>(owner);
    const QString directory = QString::fromStdString(request.directory), filter = qtFilter(request.filter);
    QStringList chosen;
    if (request.multiple)
        chosen = QFileDialog::getOpenFileNames(parent, QString(), directory, filter);
    else if (QString one = QFileDialog::getOpenFileName(parent, QString(), directory, filter); !one.isEmpty())
        chosen = {one};
    std::vector<std::string> paths;
    for (const QString &p : chosen) paths.push_back(p.toStdString());
    return paths;
}

std::optional<std::string> QtDialogs::saveFileName(void *owner, const SaveFileRequest &request) {
    const QString filter = qtFilter(request.filter);
    QString start = QString::fromStdString(request.directory);
    if (!request.proposedName.empty())
        start = start.isEmpty() ? QString::fromStdString(request.proposedName)
                                : start + "/" + QString::fromStdString(request.proposedName);
    QString path = QFileDialog::getSaveFileName(static_cast<QWidget *>(owner), QString(), start, filter);
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace vt::platform
