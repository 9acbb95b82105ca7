// Up-down buttons: two stacked arrow buttons that step the bound edit's number.
#include "widgets/up_down.h"

#include <QLineEdit>
#include <QToolButton>

namespace vt {

TUpDown::TUpDown(QWidget *parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {up_, down_}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    resize(15, 21);
}

void TUpDown::setAssociate(QLineEdit *edit) { associate_ = edit; }

void TUpDown::setRange(int min, int max) {
    min_ = min;
    max_ = qMax(min, max);
    position_ = qBound(min_, position_, max_);
}

int TUpDown::position() const {
    if (associate_) {
        bool ok = false;
        const int n = associate_->text().trimmed().toInt(&ok);
        if (ok) return n;
    }
    return position_;
}

void TUpDown::stepBy(int delta) {
    const int from = qBound(min_, position(), max_);
    int to = from + delta;
    if (to > max_) to = wrap_ ? min_ : max_;
    if (to < min_) to = wrap_ ? max_ : min_;
    const bool textDiffers = associate_ && associate_->text() != QString::number(to);
    if (to == from && !textDiffers) return;  // at a bound: nothing changes
    position_ = to;
    if (associate_) associate_->setText(QString::number(to));
    emit positionChanged(to);
}

void TUpDown::resizeEvent(QResizeEvent *) {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace vt
