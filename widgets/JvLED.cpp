// Round lamp: a shaded disc in the current colour with a dark rim.
#include "widgets/JvLED.h"

#include <QPainter>
#include <QRadialGradient>

namespace vt {

TJvLED::TJvLED(QWidget *parent) : QWidget(parent) {
    resize(kDefaultSize, kDefaultSize);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TJvLED::setStatus(bool on) {
    if (status_ == on) return;
    status_ = on;
    update();
}

void TJvLED::setColorOn(const QColor &c) {
    colorOn_ = c;
    update();
}

void TJvLED::setColorOff(const QColor &c) {
    colorOff_ = c;
    update();
}

void TJvLED::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height()) - 2;
    const QRectF disc((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const QColor base = status_ ? colorOn_ : colorOff_;
    // Highlight toward the top left, as a lit glass dome.
    QRadialGradient shade(disc.center() - QPointF(side / 5, side / 5), side * 0.7);
    shade.setColorAt(0.0, base.lighter(170));
    shade.setColorAt(1.0, base.darker(status_ ? 110 : 130));
    p.setBrush(shade);
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    p.drawEllipse(disc);
}

}  // namespace vt
