// Lays the report's document out on A4 pages: heading, sections and tables
// kept whole on a page, the charts across the page width, the signature
// line, and a footer with what the report is of and the page number.
#include "report/report_pdf.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace vt::report {

namespace {

constexpr int kDpi = 300;
constexpr double kLabelColumn = 0.38;  // share of the width for a row's caption
const QColor kRuleColour(150, 150, 150);
const QColor kQuietColour(90, 90, 90);
const QColor kHeaderFill(232, 232, 232);
constexpr double kTablePoints = 8.0;

double mm(double v) { return v * kDpi / 25.4; }
QString qs(const std::string &s) { return QString::fromStdString(s); }

QFont font(double points, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    // No ligatures: "ff" stays two letters for whoever copies or searches the text.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// One pass over the document: measures only (to count the pages), or paints.
class Layout {
public:
    Layout(QPainter &p, QRectF page, const Document &doc, const std::vector<ChartPainter> &charts, QPdfWriter *writer,
           int pages)
        : p_(p), page_(page), doc_(doc), charts_(charts), writer_(writer), pages_(pages) {}

    int run() {
        text(doc_.heading, font(16, true));
        if (!doc_.title.empty()) text(doc_.title, font(12));
        text(doc_.generated, font(7.5), kQuietColour);
        rule();
        for (const Section &s : doc_.before) section(s);
        charts();
        for (const Section &s : doc_.after) section(s);
        signature();
        footer();
        return page_no_;
    }

private:
    bool painting() const { return writer_ != nullptr; }

    double height(const std::string &t, const QFont &f, double width) const {
        return QFontMetricsF(f, p_.device()).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, qs(t)).height();
    }

    void newPage() {
        footer();
        if (painting()) writer_->newPage();
        ++page_no_;
        y_ = 0;
    }
    // Room for `h` more on this page, or a new page (unless the page is empty).
    void need(double h) {
        if (y_ > 0 && y_ + h > page_.height()) newPage();
    }

    void text(const std::string &t, const QFont &f, QColor colour = Qt::black, double indent = 0) {
        const double w = page_.width() - indent;
        const double h = height(t, f, w);
        need(h);
        if (painting()) {
            p_.setFont(f);
            p_.setPen(colour);
            p_.drawText(QRectF(page_.left() + indent, page_.top() + y_, w, h), Qt::TextWordWrap, qs(t));
        }
        y_ += h + mm(0.8);
    }

    void rule() {
        if (painting()) {
            p_.setPen(QPen(kRuleColour, mm(0.25)));
            p_.drawLine(QPointF(page_.left(), page_.top() + y_), QPointF(page_.right(), page_.top() + y_));
        }
        y_ += mm(2.5);
    }

    double rowHeight(const Row &r) const {
        const double lw = page_.width() * kLabelColumn;
        return std::max(height(r.label, font(9), lw - mm(3)), height(r.value, font(9, r.emphasis), page_.width() - lw));
    }

    double sectionHeight(const Section &s) const {
        double h = height(s.heading, font(11, true), page_.width()) + mm(1.5);
        for (const Row &r : s.rows) h += rowHeight(r) + mm(0.6);
        for (const Table &t : s.tables) h += tableHeight(t);
        for (const std::string &n : s.notes) h += height(n, font(8.5), page_.width() - mm(4)) + mm(0.8);
        return h + mm(3);
    }

    // ---- tables ----

    // The left edge and width of each column (shares of the page width).
    std::vector<std::pair<double, double>> columns(const Table &t) const {
        const std::size_t n = std::max<std::size_t>(t.columns.size(), 1);
        double total = 0;
        for (std::size_t i = 0; i < n; ++i) total += i < t.widths.size() ? t.widths[i] : 1.0;
        std::vector<std::pair<double, double>> out;
        double x = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double w = page_.width() * (i < t.widths.size() ? t.widths[i] : 1.0) / total;
            out.push_back({x, w});
            x += w;
        }
        return out;
    }
    // A cell's rectangle: from its column to the next cell's, the last cell of
    // a short line to the table's right edge.
    static std::pair<double, double> cellSpan(const std::vector<std::pair<double, double>> &cols, std::size_t i,
                                              std::size_t cells) {
        const double left = cols[i].first;
        const double right = i + 1 == cells ? cols.back().first + cols.back().second : cols[i].first + cols[i].second;
        return {left, right - left};
    }
    double lineHeight(const Table &t, const std::vector<std::string> &cells, bool bold) const {
        const auto cols = columns(t);
        double h = 0;
        for (std::size_t i = 0; i < cells.size() && i < cols.size(); ++i)
            h = std::max(h, height(cells[i], font(kTablePoints, bold), cellSpan(cols, i, cells.size()).second - mm(2)));
        return h + mm(1.2);
    }
    double tableHeight(const Table &t) const {
        double h = lineHeight(t, t.columns, true);
        for (const TableRow &r : t.rows) h += lineHeight(t, r.cells, r.emphasis);
        return h + mm(2.5);
    }
    void tableLine(const Table &t, const std::vector<std::string> &cells, bool bold, bool header) {
        const double h = lineHeight(t, cells, bold);
        if (painting()) {
            const auto cols = columns(t);
            const double top = page_.top() + y_;
            if (header) p_.fillRect(QRectF(page_.left(), top, page_.width(), h), kHeaderFill);
            p_.setFont(font(kTablePoints, bold));
            p_.setPen(Qt::black);
            for (std::size_t i = 0; i < cells.size() && i < cols.size(); ++i) {
                const auto [x, w] = cellSpan(cols, i, cells.size());
                const bool spans = i + 1 == cells.size() && cells.size() < cols.size();
                const bool right = i < t.align.size() && t.align[i] == 'r' && !spans;
                p_.drawText(QRectF(page_.left() + x + mm(1), top + mm(0.6), w - mm(2), h - mm(0.6)),
                            Qt::TextWordWrap | (right ? Qt::AlignRight : Qt::AlignLeft), qs(cells[i]));
            }
            p_.setPen(QPen(kRuleColour, mm(0.15)));
            p_.drawLine(QPointF(page_.left(), top + h), QPointF(page_.right(), top + h));
        }
        y_ += h;
    }
    void table(const Table &t) {
        need(std::min(tableHeight(t), page_.height()));
        tableLine(t, t.columns, true, true);
        for (const TableRow &r : t.rows) {
            // A table taller than a page goes on with its header again.
            if (y_ > 0 && y_ + lineHeight(t, r.cells, r.emphasis) > page_.height()) {
                newPage();
                tableLine(t, t.columns, true, true);
            }
            tableLine(t, r.cells, r.emphasis, false);
        }
        y_ += mm(2.5);
    }

    void section(const Section &s) {
        need(std::min(sectionHeight(s), page_.height()));
        text(s.heading, font(11, true));
        y_ += mm(0.7);
        const double lw = page_.width() * kLabelColumn;
        for (const Row &r : s.rows) {
            const double h = rowHeight(r);
            need(h);
            if (painting()) {
                p_.setPen(kQuietColour);
                p_.setFont(font(9));
                p_.drawText(QRectF(page_.left(), page_.top() + y_, lw - mm(3), h), Qt::TextWordWrap, qs(r.label));
                p_.setPen(Qt::black);
                p_.setFont(font(9, r.emphasis));
                p_.drawText(QRectF(page_.left() + lw, page_.top() + y_, page_.width() - lw, h), Qt::TextWordWrap,
                            qs(r.value));
            }
            y_ += h + mm(0.6);
        }
        if (!s.tables.empty()) y_ += mm(1);
        for (const Table &t : s.tables) table(t);
        for (const std::string &n : s.notes) text(n, font(8.5), Qt::black, mm(4));
        y_ += mm(2.2);
    }

    // The charts under one heading, each with its caption above it; the
    // heading stays with the first chart.
    void charts() {
        const double h = mm(doc_.chartHeightMm);
        const double headingHeight = height(doc_.chartHeading, font(11, true), page_.width());
        for (std::size_t i = 0; i < charts_.size(); ++i) {
            const std::string caption = i < doc_.chartCaptions.size() ? doc_.chartCaptions[i] : std::string();
            const double captionHeight = caption.empty() ? 0 : height(caption, font(8.5), page_.width()) + mm(0.8);
            need((i == 0 ? headingHeight + mm(0.8) : 0) + captionHeight + h + mm(4));
            if (i == 0) text(doc_.chartHeading, font(11, true));
            if (!caption.empty()) text(caption, font(8.5));
            if (painting() && charts_[i]) {
                // The chart paints in its own units, scaled to the page width.
                const double scale = page_.width() / kChartUnits.width();
                p_.save();
                p_.translate(page_.left(), page_.top() + y_);
                p_.scale(scale, scale);
                p_.setClipRect(QRectF(0, 0, kChartUnits.width(), h / scale));
                QFont f = font(8);
                f.setPixelSize(11);
                p_.setFont(f);
                charts_[i](p_, QSize(kChartUnits.width(), int(h / scale)));
                p_.restore();
            }
            y_ += h + mm(4);
        }
    }

    void signature() {
        const double h = mm(16);
        need(h);
        y_ = std::max(y_, page_.height() - h);  // at the foot of the last page
        const double w = page_.width() / double(std::max<std::size_t>(doc_.signature.size(), 1));
        if (painting()) {
            p_.setFont(font(8.5));
            for (std::size_t i = 0; i < doc_.signature.size(); ++i) {
                const double x = page_.left() + w * double(i);
                p_.setPen(QPen(Qt::black, mm(0.2), Qt::DotLine));
                p_.drawLine(QPointF(x, page_.top() + y_ + mm(9)), QPointF(x + w - mm(6), page_.top() + y_ + mm(9)));
                p_.setPen(kQuietColour);
                p_.drawText(QRectF(x, page_.top() + y_ + mm(10), w - mm(6), mm(5)), Qt::AlignLeft,
                            qs(doc_.signature[i]));
            }
        }
        y_ += h;
    }

    void footer() {
        if (!painting() || footed_ == page_no_) return;
        footed_ = page_no_;
        QString t = qs(doc_.pageTemplate);
        t.replace(QStringLiteral("%1"), QString::number(page_no_))
            .replace(QStringLiteral("%2"), QString::number(pages_));
        p_.setFont(font(7.5));
        p_.setPen(kQuietColour);
        const QRectF line(page_.left(), page_.bottom() + mm(3), page_.width(), mm(5));
        p_.drawText(line, Qt::AlignRight, t);
        if (!doc_.footer.empty()) {
            // What the report is of, left, cut in the middle rather than under the page number.
            const QFontMetricsF fm(p_.font(), p_.device());
            const QRectF left = line.adjusted(0, 0, -fm.horizontalAdvance(t) - mm(6), 0);
            p_.drawText(left, Qt::AlignLeft, fm.elidedText(qs(doc_.footer), Qt::ElideMiddle, left.width()));
        }
    }

    QPainter &p_;
    QRectF page_;
    const Document &doc_;
    const std::vector<ChartPainter> &charts_;
    QPdfWriter *writer_;
    int pages_;
    int page_no_ = 1, footed_ = 0;
    double y_ = 0;
};

}  // namespace

QByteArray reportPdfBytes(const Document &doc, const std::vector<ChartPainter> &charts) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kDpi);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 14, 16, 16),
                                         QPageLayout::Millimeter));
        writer.setTitle(qs(doc.heading));
        writer.setCreator(QStringLiteral("VtConf"));
        QPainter p(&writer);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF page(QPointF(0, 0), QSizeF(writer.width(), writer.height() - mm(6)));  // the footer below
        const int pages = Layout(p, page, doc, charts, nullptr, 0).run();
        Layout(p, page, doc, charts, &writer, pages).run();
    }  // the painter and the writer end the file
    buffer.close();
    return bytes;
}

bool saveReportPdf(const Document &doc, const std::vector<ChartPainter> &charts, const std::string &path,
                   std::string &error) {
    const QByteArray bytes = reportPdfBytes(doc, charts);
    // Written as every other file of the programs is.
    errno = 0;
    if (platform::replaceFile(path, std::string_view(bytes.constData(), std::size_t(bytes.size())))) return true;
    error = std::strerror(errno != 0 ? errno : EIO);
    return false;
}

bool saveReportPdf(const Document &doc, const ChartPainter &chart, const std::string &path, std::string &error) {
    return saveReportPdf(doc, std::vector<ChartPainter>{chart}, path, error);
}

}  // namespace vt::report
