// The level history chart's painting and its scrolling and zooming.
#include "widgets/level_chart.h"

#include "exposure/level_chart_painter.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace vt {

namespace {

constexpr double kWheelZoomStep = 0.8;  // per wheel notch
constexpr double kKeyPanFraction = 0.1;

}  // namespace

TLevelChart::TLevelChart(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(
        QString::fromUtf8("Kółko myszy: powiększenie; przeciąganie lub strzałki: przewijanie; "
                          "End lub podwójne kliknięcie: bieżące wartości"));
}

void TLevelChart::setHistory(const LevelHistory *history) {
    history_ = history;
    if (history_ && !history_->seconds.empty()) view_.newest(history_->seconds.newest().timeMs);
    update();
}

void TLevelChart::secondAdded() {
    if (history_ && !history_->seconds.empty()) view_.newest(history_->seconds.newest().timeMs);
    update();
}

void TLevelChart::setFrozen(bool frozen) {
    frozen_ = frozen;
    update();
}

void TLevelChart::setStale(std::optional<int64_t> silentMs) {
    staleMs_ = silentMs;
    update();
}

void TLevelChart::setPeakLines(bool on) {
    peakLines_ = on;
    update();
}

void TLevelChart::followNewest() {
    view_.followNewest(history_ && !history_->seconds.empty() ? history_->seconds.newest().timeMs : view_.endMs - 1000);
    viewChanged();
}

void TLevelChart::viewChanged() {
    update();
    if (onViewChanged) onViewChanged();
}

QRect TLevelChart::plotRect(QSize size) const { return levelChartPlotRect(QRect(QPoint(0, 0), size)); }

void TLevelChart::paintChart(QPainter &p, QSize size) const {
    LevelChartScene scene;
    scene.ring = history_ ? &history_->seconds : nullptr;
    scene.view = view_;
    scene.frozen = frozen_;
    scene.staleForMs = staleMs_;
    scene.peakLines = peakLines_;
    scene.font = font();
    paintLevelChart(p, QRect(QPoint(0, 0), size), scene);
}

QImage TLevelChart::picture(QSize size) const {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paintChart(p, size);
    return image;
}

void TLevelChart::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintChart(p, size());
}

void TLevelChart::wheelEvent(QWheelEvent *event) {
    const QPoint d = event->angleDelta();
    const QRect plot = plotRect(size());
    if (d.x() != 0 || (event->modifiers() & Qt::ShiftModifier)) {
        const int notches = d.x() != 0 ? d.x() : d.y();
        view_.pan(-kKeyPanFraction * notches / 120.0);
    } else if (d.y() != 0) {
        const double anchor = (event->position().x() - plot.left()) / double(plot.width());
        view_.zoom(std::pow(kWheelZoomStep, d.y() / 120.0), anchor);
    }
    event->accept();
    viewChanged();
}

void TLevelChart::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    dragX_ = int(event->position().x());
    dragEndMs_ = view_.endMs;
}

void TLevelChart::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging_) return;
    const int dx = int(event->position().x()) - dragX_;
    if (dx == 0) return;
    view_.endMs = dragEndMs_ - int64_t(double(dx) * double(view_.spanMs) / plotRect(size()).width());
    view_.follow = false;
    viewChanged();
}

void TLevelChart::mouseReleaseEvent(QMouseEvent *) { dragging_ = false; }

void TLevelChart::mouseDoubleClickEvent(QMouseEvent *) { followNewest(); }

void TLevelChart::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Left: view_.pan(-kKeyPanFraction); break;
    case Qt::Key_Right: view_.pan(kKeyPanFraction); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: view_.zoom(kWheelZoomStep, 1.0); break;
    case Qt::Key_Minus: view_.zoom(1.0 / kWheelZoomStep, 1.0); break;
    case Qt::Key_End: followNewest(); return;
    default: QWidget::keyPressEvent(event); return;
    }
    viewChanged();
}

}  // namespace vt
