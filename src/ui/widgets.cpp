/*
 * Builds the small controls that windows are put together from, a modal question with large
 * buttons, and the logo and gradient pictures. Help texts go from FIELD_HELP by key through
 * help_label() into both a hover tip and a dialog. The logo comes from one .ico file, read by Qt
 * first and by the ICO parser here if that yields nothing, then kept by size. Gradients are worked
 * out as a list of coloured bands, which the painting code fills in order.
 */
#include "ui/widgets.h"

#include "data/session.h"
#include "ledger/labels.h"
#include "platform/paths.h"
#include "ui/ask_dialogs.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtEndian>
#include <cmath>

namespace rf {

// help_label() looks texts up here by key, and an unknown key gives an empty text. The wording
// quotes rules of the program, such as a re-order level of 5 for a field left empty, and must be
// kept in step with them by hand.
const QHash<QString, QString> FIELD_HELP = {
    {QStringLiteral("code"),
     QStringLiteral("الباركود المطبوع على العبوة. امسحه بالماسح الضوئي (الباركود سكانر) ويُكتب "
                    "تلقائياً. إذا لم يكن للصنف باركود فاتركه فارغاً وسينشئ البرنامج له كوداً "
                    "تلقائياً.")},
    {QStringLiteral("name"),
     QStringLiteral("اسم الصنف كما سيظهر في الفاتورة. الأفضل كتابة الحجم معه، مثال: بيبسي علبة "
                    "330 مل.")},
    {QStringLiteral("cat"),
     QStringLiteral("مجموعة الصنف (مشروبات، سناكس، ألبان...). تسهّل البحث والتقارير. اختياري، "
                    "ويمكنك كتابة تصنيف جديد دون إضافته مسبقاً.")},
    {QStringLiteral("unit"),
     QStringLiteral("وحدة البيع: قطعة، علبة، كرتونة، كيلو... إذا لم تكن متأكداً فاتركها "
                    "\"قطعة\".")},
    {BUY,
     QStringLiteral("السعر الذي تشتري به الصنف من المورد. يحسب البرنامج ربحك منه. إذا لم تعرفه "
                    "فاكتب 0.")},
    {QStringLiteral("sell"), QStringLiteral("السعر الذي تبيع به الصنف للزبون.")},
    {QStringLiteral("minq"),
     QStringLiteral("عندما ينزل رصيد الصنف إلى هذا الرقم أو أقل، يظهر باللون الأحمر وفي لوحة "
                    "التحكم وتقرير النواقص لتطلبه من المورد. إذا تركته فارغاً يصبح 5. اكتب رقماً "
                    "أكبر للأصناف سريعة البيع.")},
    {QStringLiteral("expected"),
     QStringLiteral("هذا هو الرقم الذي حسبه البرنامج: كم من النقد يُفترض أن يكون في الصندوق "
                    "الآن (عهدة أول اليوم + المبيعات النقدية - المرتجعات والمصروفات). لا تكتبه، "
                    "بل قارنه بما عددته.")},
    {QStringLiteral("float"),
     QStringLiteral("المبلغ (الفكّة) الذي كان في الصندوق صباحاً قبل أول عملية بيع. إذا كان "
                    "الصندوق فارغاً فاكتب 0.")},
    {QStringLiteral("counted"),
     QStringLiteral("عُدّ كل النقد الموجود في الصندوق الآن (أوراق وفكّة) واكتب المجموع. "
                    "المدفوعات بغير النقد (بطاقة، محافظ إلكترونية، تحويل...) لا تُعدّ هنا. "
                    "بعدها سيظهر لك: مضبوط، أو زيادة، أو عجز.")},
    {QStringLiteral("closenote"),
     QStringLiteral("اكتب السبب إذا كان هناك عجز أو زيادة، مثلاً: هناك مرتجع، أو مصروف مدفوع. "
                    "وإذا كان هناك مرتجع فاترك فاتورته في الصندوق.")},
    {QStringLiteral("qty"),
     QStringLiteral("عدد القطع الموجودة فعلاً في المخزن الآن (اعدّها). بعد ذلك يتحرك الرصيد "
                    "تلقائياً مع كل بيع وشراء. تكتبه مرة واحدة فقط عند إضافة الصنف. إذا لم تكن "
                    "تعرفه فاكتب 0.")},
};

// Only the start of the caption counts: one that begins with the word for delete, save or add gets
// the matching look, and the same word further in has no effect. An empty result leaves the plain
// button look.
QString btn_style(const QString& caption) {
    if (caption.startsWith(u"حذف")) return QStringLiteral("Danger");
    if (caption.startsWith(u"حفظ")) return QStringLiteral("Success");
    if (caption.startsWith(u"إضافة")) return QStringLiteral("Accent");
    return {};
}

// A style passed in wins over the one derived from the caption.
QPushButton* make_button(QWidget* parent, const QString& caption, std::function<void()> action,
                 const QString& style) {
    auto* b = new QPushButton(caption, parent);
    const QString s = style.isEmpty() ? btn_style(caption) : style;
    if (!s.isEmpty()) set_style(b, s);
    b->setCursor(Qt::PointingHandCursor);
    // An empty std::function throws when called, so it is not connected at all.
    if (action) QObject::connect(b, &QPushButton::clicked, b, std::move(action));
    return b;
}

// The popup has no parent widget, so nothing else would remove it if the widget goes away while
// the mouse is still over it.
Tip::~Tip() {
    if (pop_) pop_->close();
}

// The widget is the parent, so a Tip made with a bare `new` lives exactly as long as the widget it
// explains, unless it is deleted earlier.
Tip::Tip(QWidget* w, QString text) : QObject(w), w_(w), text_(std::move(text)) {
    // an event filter adds to the widget's own handling instead of replacing it
    w->installEventFilter(this);
}

// The popup extends to the left, its right edge 24 pixels past the widget's left edge: a widget at
// 500 and a popup 322 wide give x = 202. The result is then held between 0 and 6 pixels short of
// the screen width. The lower bound is applied last, so a popup wider than the screen starts at 0.
QPoint Tip::place(const QRect& widget, int pw, int screen_w) {
    int x = widget.left() - pw + 24;
    x = std::max(0, std::min(x, screen_w - pw - 6));
    return {x, widget.top() + 24};
}

bool Tip::eventFilter(QObject* o, QEvent* e) {
    if (o != w_) return false;
    // The check on pop_ keeps a repeated Enter from opening a second popup.
    if (e->type() == QEvent::Enter && !pop_) {
        auto* label = new QLabel(text_);
        label->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        // Closing the popup also deletes it, so the close() calls here and in the destructor are
        // all the cleanup it needs.
        label->setAttribute(Qt::WA_DeleteOnClose);
        label->setLayoutDirection(Qt::RightToLeft);
        // In a right-to-left layout a plain AlignRight is mirrored to the left; AlignAbsolute
        // keeps it at the physical right.
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        label->setWordWrap(true);
        label->setStyleSheet(
            QStringLiteral("QLabel{background:#fffbe6;color:#1f2937;border:1px solid "
                           "#1f2937;font-family:'%1';font-size:10pt;padding:8px 10px;}")
                .arg(font_family()));
        // lines wrap at 300 design pixels; a short text gets a popup just its size
        QFont f(font_family());
        f.setPointSize(10);
        const QFontMetrics fm(f);
        int natural = 0;
        for (const QString& line : text_.split(u'\n'))
            natural = std::max(natural, fm.horizontalAdvance(line));
        // The 22 covers the sheet's padding of 10 and border of 1 on both sides. At scale 1 a
        // widest line of 150 gives 152 + 22 = 174, and a line of 500 gives 300 + 22 = 322.
        label->setFixedWidth(std::min(natural + 2, int(300 * session().display_scale)) + 22);
        // With the width fixed, this settles the height for the wrapped text. It comes before
        // place(), which needs the final width.
        label->adjustSize();
        const QRect r(w_->mapToGlobal(QPoint(0, 0)), w_->size());
        const QScreen* scr = w_->screen();
        const int sw = scr ? scr->geometry().width() : 1920;
        label->move(place(r, label->width(), sw));
        label->show();
        pop_ = label;
    } else if (e->type() == QEvent::Leave && pop_) {
        pop_->close();
        pop_ = nullptr;
    }
    return false;
}

// Measured in the widget's font at the time of the call, so set the font first. An average
// character of 7 pixels and n = 10 give 94.
void width_in_chars(QWidget* w, int n) {
    w->setFixedWidth(QFontMetrics(w->font()).averageCharWidth() * n + 24);
}

// The widget grows and shrinks with its layout between the two widths; its vertical policy is left
// alone.
void flexible_chars(QWidget* w, int least, int most) {
    const int unit = QFontMetrics(w->font()).averageCharWidth();
    w->setMinimumWidth(unit * least + 24);
    w->setMaximumWidth(unit * most + 24);
    w->setSizePolicy(QSizePolicy::Expanding, w->sizePolicy().verticalPolicy());
}

QLabel* styled_label(const QString& text, QWidget* parent, const QString& css) {
    auto* l = new QLabel(text, parent);
    if (!css.isEmpty()) l->setStyleSheet(css);
    return l;
}

QWidget* help_label(QWidget* parent, const QString& caption, const QString& key) {
    auto* row = new QWidget(parent);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    auto* cap = new QLabel(caption, row);
    auto* badge = new QPushButton(QStringLiteral("؟"), row);
    badge->setCursor(Qt::WhatsThisCursor);
    badge->setFixedWidth(QFontMetrics(badge->font()).horizontalAdvance(QStringLiteral("؟؟")) + 8);
    badge->setStyleSheet(QStringLiteral("QPushButton{background:#94a3b8;color:white;font-size:8pt;"
                                        "font-weight:bold;padding:0 2px;border:none;}"));
    const QString text = FIELD_HELP.value(key);
    // The badge owns the tip, so no pointer to it is kept.
    new Tip(badge, text);
    // The window is asked for at the click, since the row may be placed in its final window only
    // after this function returns. With the row as context, the connection ends when the row is
    // destroyed.
    QObject::connect(badge, &QPushButton::clicked, row, [row, caption, text] {
        DialogAsk(row->window()).info(caption, text); // Arabic captions on its button
    });
    lay->addWidget(cap);
    lay->addWidget(badge);
    lay->addStretch();
    return row;
}

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
}

// A press that slides off the label before the release does not count as a click.
void ClickLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

// Blocks until the dialog closes and gives the position of the chosen option in `options`. The
// back button, Escape and closing the window all leave it without a value, so callers must tell
// that apart from option 0.
std::optional<int> choose(QWidget* parent, const QString& title, const QString& text,
                          const QList<Choice>& options) {
    QDialog d(parent ? parent->window() : nullptr);
    d.setWindowTitle(title);
    d.setLayoutDirection(Qt::RightToLeft);
    d.setStyleSheet(QStringLiteral("QDialog{background:%1;}").arg(BG));
    d.setFixedWidth(int(440 * session().display_scale));
    auto* lay = new QVBoxLayout(&d);
    auto* msg = new QLabel(text, &d);
    msg->setWordWrap(true);
    msg->setAlignment(Qt::AlignCenter);
    msg->setMaximumWidth(int(400 * session().display_scale));
    msg->setStyleSheet(QStringLiteral("font-size:13pt;font-weight:bold;color:#1f2937;"));
    lay->addWidget(msg);
    std::optional<int> picked;
    for (int i = 0; i < options.size(); ++i) {
        const auto [bg, down] = button_tone_colors(options[i].tone);
        // a button's own caption does not wrap, so a label inside carries it
        auto* b = new QPushButton(&d);
        b->setObjectName(QStringLiteral("option%1").arg(i));
        // The application sheet paints labels in the window background, so the caption needs a
        // transparent one to let the button's colour through.
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;padding:0;}"
                                        "QPushButton:pressed,QPushButton:hover{background:%2;}"
                                        "QLabel{background:transparent;color:white;}")
                             .arg(bg, down));
        auto* cap = new QLabel(options[i].label, b);
        QFont big(font_family(), 14);
        big.setBold(true);
        cap->setFont(big); // set before the height is measured below
        cap->setWordWrap(true);
        cap->setAlignment(Qt::AlignCenter);
        // Without this the label would take the mouse events itself, and a press on the caption
        // would not reach the button.
        cap->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* bl = new QVBoxLayout(b);
        bl->setContentsMargins(12, 12, 12, 12);
        bl->addWidget(cap);
        const int wrap = int(380 * session().display_scale);
        cap->setFixedWidth(wrap);
        // The button does not follow the height of its wrapped caption by itself, so it is given
        // here: the caption at its fixed width plus the layout's margins of 12 above and below.
        b->setMinimumHeight(cap->heightForWidth(wrap) + 24);
        b->setAutoDefault(false); // Return must not pick an option by itself
        b->setCursor(Qt::PointingHandCursor);
        // Capturing the local dialog and result by reference works because exec() below does not
        // return until the dialog has ended.
        QObject::connect(b, &QPushButton::clicked, &d, [&d, &picked, i] {
            picked = i;
            d.accept();
        });
        lay->addWidget(b);
    }
    auto* back = new QPushButton(QStringLiteral("رجوع"), &d);
    back->setObjectName(QStringLiteral("back"));
    back->setStyleSheet(QStringLiteral("QPushButton{background:#e2e8f0;font-size:11pt;}"));
    back->setAutoDefault(false);
    QObject::connect(back, &QPushButton::clicked, &d, &QDialog::reject);
    lay->addWidget(back);
    d.exec();
    return picked;
}

QString icon_path() {
    return QDir(platform::program_dir()).filePath(QStringLiteral("resources/icon.ico"));
}

// Takes the widest PNG entry of an icon file and thins it out to roughly the asked size. Entries
// in other formats are skipped; with no usable entry, or a size of 0 or less, the image is null.
QImage ico_png_logo(const QByteArray& ico, int size) {
    if (ico.size() < 6 || size <= 0) return {};
    const auto* d = reinterpret_cast<const uchar*>(ico.constData());
    const int count = qFromLittleEndian<quint16>(d + 4);
    static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    int best_w = -1;
    QByteArray best;
    for (int i = 0; i < count; ++i) {
        const qsizetype e = 6 + qsizetype(i) * 16;
        // The count comes from the file and may promise more 16-byte entries than there are bytes.
        if (e + 16 > ico.size()) break;
        // One byte cannot hold 256, so the format writes it as 0.
        const int w = d[e] == 0 ? 256 : d[e];
        const quint32 len = qFromLittleEndian<quint32>(d + e + 8);
        const quint32 off = qFromLittleEndian<quint32>(d + e + 12);
        // Both numbers are widened before adding, so on a 64-bit build two large values cannot
        // wrap round and pass the check. Anything shorter than the 8-byte signature cannot be a
        // PNG.
        if (qsizetype(off) + qsizetype(len) > ico.size() || len < 8) continue;
        const QByteArray data = ico.mid(off, len);
        // Among entries of equal width the first is kept.
        if (!data.startsWith(png) || w <= best_w) continue;
        best_w = w;
        best = data;
    }
    if (best.isEmpty()) return {};
    QImage img = QImage::fromData(best, "PNG");
    if (img.isNull()) return {};
    // every k-th pixel, k = width / size rounded half to even
    const int k = std::max(1, int(std::nearbyint(double(img.width()) / size)));
    // The result is only near the asked size. For 256 pixels and a size of 48, k is 5 and the
    // output is (256 + 4) / 5 = 52 pixels wide; when k is 1 the image comes back at its own size.
    if (k == 1) return img;
    // Rounding up keeps the last partial step, and the source position stays inside: column 51 of
    // 52 reads pixel 255 of 256.
    QImage out((img.width() + k - 1) / k, (img.height() + k - 1) / k, QImage::Format_ARGB32);
    // In a palette format setPixel() would expect an index, so both images use plain ARGB.
    const QImage src = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, src.pixel(x * k, y * k));
    return out;
}

QPixmap app_logo(double size) {
    static QHash<int, QPixmap> cache;
    const int px = int(size);
    // Sizes are cut to whole pixels, so 48.2 and 48.9 share one entry.
    if (auto it = cache.constFind(px); it != cache.constEnd()) return *it;
    QPixmap out;
    QFile f(icon_path());
    if (px > 0 && f.open(QIODevice::ReadOnly)) {
        const QByteArray data = f.readAll();
        // Qt reads .ico and resamples smoothly; the PNG entries alone are the fallback.
        QImageReader r(f.fileName(), "ico");
        QImage largest;
        for (int i = 0; i < r.imageCount(); ++i) {
            r.jumpToImage(i);
            const QImage img = r.read();
            // An icon file holds the same picture in several sizes; scaling down from the widest
            // keeps the most detail.
            if (!img.isNull() && img.width() > largest.width()) largest = img;
        }
        // This way gives exactly px by px, stretching a picture that is not square, while the
        // fallback gives only a nearby size.
        if (!largest.isNull())
            out = QPixmap::fromImage(
                largest.convertToFormat(QImage::Format_RGBA8888)
                    .scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        else if (const QImage img = ico_png_logo(data, px); !img.isNull())
            out = QPixmap::fromImage(img);
    }
    // A failed read is kept too, so an icon file that appears later is not picked up for this size
    // until the program restarts.
    cache.insert(px, out);
    return out;
}

std::vector<Band> gradient_bands(int w, int h, const QString& top, const QString& bottom) {
    const QColor a(top), b(bottom);
    // One band for every two pixels of height, within limits: 100 pixels give 50 bands and 600
    // give 120. At least 2 are needed because the next step divides by n - 1.
    const int n = std::clamp(h / 2, 2, 120);
    std::vector<Band> bands;
    for (int i = 0; i < n; ++i) {
        // Runs from 0 at the first band to 1 at the last, so both end colours are met exactly. The
        // exponent holds the upper part near the top colour: halfway down, t is about 0.31.
        const double t = std::pow(double(i) / (n - 1), 1.7);
        auto ch = [t](int x, int y) { return int(std::floor(x + (y - x) * t)); };
        const QColor c(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()));
        const int y0 = h * i / n;
        // Each band reaches one pixel into the next, which is then painted over it, so the bands
        // must be filled from top to bottom. With h = 250 the first covers rows 0 to 2 and the
        // second starts at row 2.
        const int y1 = h * (i + 1) / n + 1;
        bands.push_back({QRect(0, y0, w, y1 - y0), c});
    }
    return bands;
}

GradientWidget::GradientWidget(QString top, QString bottom, QWidget* parent)
    : QWidget(parent), top_(std::move(top)), bottom_(std::move(bottom)) {
    // Tells Qt not to clear the area before painting, so paintEvent() must cover every pixel, as
    // the bands do.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void paint_gradient(QPainter& p, int w, int h, const QString& top, const QString& bottom) {
    for (const Band& b : gradient_bands(w, h, top, bottom))
        p.fillRect(b.rect, b.color);
}

void GradientWidget::paintEvent(QPaintEvent*) {
    // painted first, so every child lies above the bands
    QPainter p(this);
    paint_gradient(p, width(), height(), top_, bottom_);
}

} // namespace rf
