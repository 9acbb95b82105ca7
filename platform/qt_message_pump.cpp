// Message pumps for waits on the user-interface thread.
//
// A short wait (the exchange lock, a transfer the device answers at once)
// holds user input back until the exchange is over, as before. A long wait
// (a device that does not answer) must still let the window be closed, and on
// X11 a close request is user input; so that pump lets everything through but
// drops input to the controls, whose handlers would start exchanges of their
// own inside this one.
#include "platform/qt_message_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QThread>

#include "platform/platform.h"

namespace vt::platform {

namespace {

class DropControlInput : public QObject {
public:
    // The event-loop level of the busy pump; -1 when none runs. A modal box
    // that a handler opens inside it runs a loop of its own, which gets its
    // input.
    int level = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (level >= 0 && isControlInput(event->type()) && QThread::currentThread()->loopLevel() == level) return true;
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isControlInput(QEvent::Type type) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: return true;
        default: return false;
        }
    }
};

}  // namespace

void installQtMessagePumps() {
    markUiThread();
    setMessagePump([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    static QPointer<DropControlInput> installed;
    if (installed) return;
    auto *filter = new DropControlInput;  // lives as long as the application
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
    installed = filter;
    setBusyMessagePump([filter] {
        const int outer = filter->level;
        filter->level = QThread::currentThread()->loopLevel();
        // Wakes the dispatcher first: the glib one does not look again at a
        // window-system event that the pump above held back until then.
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        filter->level = outer;
    });
}

}  // namespace vt::platform
