/*
 * Shows a touch keypad around one text field and turns what that field holds into a quantity. Pad
 * keys, presets and the hardware keyboard all edit the same field, so the number exists only as
 * text until done_pressed parses it. The fresh_ flag decides whether the next pad key starts a new
 * number or extends the one shown. qty_pad runs the dialog modally and reads chosen only after it
 * was accepted.
 */
#include "sales/qty_pad_dialog.h"

#include "data/session.h"
#include "ledger/money.h"
#include "ui/ask_dialogs.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace rf {

namespace {

constexpr int LONGEST = 8; // characters a quantity may have on the pad

QPushButton* pad_key(QWidget* parent, const QString& caption, const QString& css,
                     std::function<void()> action) {
    auto* b = make_button(parent, caption, std::move(action));
    b->setStyleSheet(css);
    b->setFocusPolicy(Qt::NoFocus); // the field keeps the keyboard, so Return still answers
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A floor only, since the expanding policy lets the key grow with the window. At a display
    // scale of 1.25 it is int(42.5), so 42 pixels.
    b->setMinimumHeight(int(34 * session().display_scale));
    return b;
}

} // namespace

QtyPad::QtyPad(QWidget* parent, const QString& product_name, double current)
    : QDialog(parent ? parent->window() : nullptr) {
    setObjectName(QStringLiteral("qty_pad"));
    setWindowTitle(QStringLiteral("الكمية"));
    setLayoutDirection(Qt::RightToLeft);
    setStyleSheet(QStringLiteral("QDialog{background:%1;}").arg(BG));
    // as tall as the screen allows: 690 points does not fit a 768-pixel screen at 125%
    QSize size = geo_size(380, 690);
    // Keeps 60 pixels of the usable height free: with 728 available the pad is at most 668 high.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size.setHeight(std::min(size.height(), screen->availableGeometry().height() - 60));
    resize(size);

    auto* lay = new QVBoxLayout(this);
    auto* name = new QLabel(product_name, this);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("color:%1;font-size:13pt;font-weight:bold;").arg(NAVY));
    lay->addWidget(name);
    lay->addWidget(new QLabel(QStringLiteral("الكمية"), this));
    field = new QLineEdit(format_number(current, false), this);
    field->setObjectName(QStringLiteral("pad_value"));
    field->setAlignment(Qt::AlignCenter);
    field->setMaxLength(LONGEST);
    field->setStyleSheet(QStringLiteral("font-size:30pt;font-weight:bold;"));
    // With the text selected, the first key of a hardware keyboard replaces the quantity too, as
    // fresh_ does for the pad's own keys.
    field->selectAll();
    // textEdited fires for typing in the field but not for setText, so press and preset have to
    // clear fresh_ themselves.
    connect(field, &QLineEdit::textEdited, this, [this] { fresh_ = false; });
    connect(field, &QLineEdit::returnPressed, this, &QtyPad::done_pressed);
    lay->addWidget(field);

    auto* presets = new QHBoxLayout;
    for (const int n : {2, 3, 5, 10, 12})
        presets->addWidget(pad_key(
            this, QString::number(n),
            QStringLiteral("QPushButton{background:#fde7c3;font-size:14pt;font-weight:bold;}"),
            [this, n] { preset(n); }));
    lay->addLayout(presets);

    auto* keys = new QGridLayout;
    const QStringList captions = {u"7"_qs, u"8"_qs, u"9"_qs, u"4"_qs, u"5"_qs, u"6"_qs,
                                  u"1"_qs, u"2"_qs, u"3"_qs, u"."_qs, u"0"_qs, u"⌫"_qs};
    // The captions fill the grid row by row. For "4", i is 3, which gives row 1 and column 2; a
    // right-to-left layout puts column 0 on the right, so column 2 is the leftmost.
    for (int i = 0; i < captions.size(); ++i) {
        auto* key = pad_key(
            this, captions[i],
            QStringLiteral("QPushButton{background:#e2e8f0;font-size:20pt;font-weight:bold;}"
                           "QPushButton:pressed{background:#cbd5e1;}"),
            [this, k = captions[i]] { press(k); });
        // 7 8 9 read from the left as on every keypad, whatever the page's direction
        keys->addWidget(key, i / 3, 2 - i % 3);
    }
    lay->addLayout(keys, 1);
    auto* ok = pad_key(this, QStringLiteral("✔ تم"),
                       QStringLiteral("QPushButton{background:#1a936f;color:white;font-size:16pt;"
                                      "font-weight:bold;}"),
                       [this] { done_pressed(); });
    lay->addWidget(ok);
    field->setFocus();
}

// Builds the new text from the old one and writes it back whole. If the pad opened on 5, the key 7
// gives "7" and a second 7 gives "77". A backspace as the first key empties the field, because the
// text already starts out empty.
void QtyPad::press(const QString& key) {
    QString text = fresh_ ? QString() : field->text();
    fresh_ = false;
    if (key == u"⌫")
        text.chop(1);
    else if (key == u".") {
        if (!text.contains(QLatin1Char('.'))) text += text.isEmpty() ? u"0."_qs : u"."_qs;
    } else
        text += key;
    // Cuts the text at the limit, so a digit pressed on a full field changes nothing.
    field->setText(text.left(LONGEST));
    field->setFocus();
}

// Replaces the whole text whatever was typed before. The fresh state ends here, so a digit pressed
// next is appended to the preset.
void QtyPad::preset(double value) {
    fresh_ = false;
    field->setText(format_number(value, false));
    field->setFocus();
}

// Reached from both the OK key and Return in the field. Text that gives no figure and a figure of
// zero or less get the same warning, and the text is then selected so the next typing replaces it.
void QtyPad::done_pressed() {
    const auto v = typed_figure(field->text(), MAX_QTY);
    // Written as a negated "greater than" so that a NaN, which compares false with everything, is
    // refused as well.
    if (!v || !(*v > 0)) {
        DialogAsk(this).warn(QStringLiteral("الكمية"), QStringLiteral("اكتب كمية أكبر من صفر."));
        field->setFocus();
        field->selectAll();
        return;
    }
    // Must be set before accept, because qty_pad reads it as soon as exec returns.
    chosen = *v;
    accept();
}

std::optional<double> qty_pad(QWidget* parent, const QString& product_name, double current) {
    QtyPad pad(parent, product_name, current);
    if (pad.exec() != QDialog::Accepted) return std::nullopt;
    return pad.chosen;
}

} // namespace rf
