/*
 * Shows what cash the drawer should hold for a day or a cashier's shift, compares it with the
 * typed count, and saves and prints the close. Two paths lead to the figures: `load` refills the
 * users, calls `compute` to set `scope_` and `sums_`, then fills the tables, while `diff` renews
 * just the expected cash and the difference as the user types. `save` sends the typed texts to
 * `close_day`, which does its own reckoning, so the figures on screen are a preview and the
 * returned result is what gets reported. The constructor computes nothing: `refresh` has to run
 * before the figures mean anything. The role read at construction decides the date, the users and
 * the scope offered.
 */
#include "till/day_close_screen.h"

#include "data/ask.h"
#include "data/db.h"
#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ledger/money.h"
#include "printing/print.h"
#include "ui/date_field.h"
#include "ui/ask_dialogs.h"
#include "ui/theme.h"
#include "ui/tree.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace rf {

namespace {

// Written by the owner's checkbox and read by `blind_count`: "1" is on, anything else or no stored
// value is off.
const QString BLIND_KEY = QStringLiteral("blind_close");

// The parent owns the returned field. `points` is the font size, larger for the count (16) than
// for the float (13).
QLineEdit* centred(QWidget* parent, int points) {
    auto* e = new QLineEdit(parent);
    e->setAlignment(Qt::AlignCenter);
    e->setStyleSheet(QStringLiteral("font-weight:bold;font-size:%1pt").arg(points));
    return e;
}

} // namespace

// Builds the widgets and their connections. `cashier_` is fixed here for the life of the screen,
// so a change of role needs a new screen. An `ask` passed in is borrowed and must outlive the
// screen; without one the screen makes and owns a dialog-based one.
DayCloseScreen::DayCloseScreen(QWidget* parent, Ask* ask)
    : Page(parent), ask_(ask), cashier_(session().role == CASHIER) {
    if (!ask_) {
        own_ask_ = std::make_unique<DialogAsk>(this);
        ask_ = own_ask_.get();
    }
    setLayoutDirection(Qt::RightToLeft);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    auto bold = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setStyleSheet(QStringLiteral("font-weight:bold"));
        return l;
    };
    top->addWidget(bold(QStringLiteral("التاريخ:")));
    date = new DateField(today(), this);
    date->setAlignment(Qt::AlignCenter);
    width_in_chars(date, 14);
    // a cashier closes his own shift of today
    date->setReadOnly(cashier_);
    top->addWidget(date);
    top->addWidget(bold(QStringLiteral("المستخدم:")));
    user = new QComboBox(this);
    width_in_chars(user, 18);
    top->addWidget(user);
    top->addWidget(make_button(
        this, QStringLiteral("عرض"),
        [this] {
            // Pressing show pins the date, even when it is today's: after midnight `refresh` keeps
            // it instead of moving to the new day.
            auto_today_ = false;
            load();
        },
        QStringLiteral("Accent")));
    // Setting the text from code does not emit `editingFinished`, so the reload is called here.
    // `auto_today_` goes back to true, and the date follows the calendar again.
    top->addWidget(make_button(this, QStringLiteral("النهارده"), [this] {
        date->setText(today());
        auto_today_ = true;
        load();
    }));
    span = new QLabel(this);
    span->setObjectName(QStringLiteral("span"));
    span->setStyleSheet(QStringLiteral("font-weight:bold;color:%1").arg(NAVY));
    span->setVisible(cashier_);
    top->addStretch();
    root->addLayout(top);
    // a line of its own: two moments do not fit beside the fields on a small screen
    root->addWidget(span);
    // what is saved is computed for the date and user shown: changing either reloads
    connect(date, &QLineEdit::editingFinished, this, [this] {
        // `editingFinished` also fires when the field merely loses focus. The modified flag tells
        // typing from passing through, and clearing it before the load stops the same edit from
        // reloading twice.
        if (date->isModified()) {
            auto_today_ = false;
            date->setModified(false);
            load();
        }
    });
    // `activated` comes from the user's choice alone. `load` clears and refills this box, and with
    // `currentIndexChanged` that refill would call `load` again.
    connect(user, &QComboBox::activated, this, [this] { load(); });

    auto* body = new QHBoxLayout;
    // the summary's fourteen rows whole on a 768-pixel screen: the past closes have a tab of
    // their own instead of the room under it
    auto* sheets = new QTabWidget(this);
    sheets->setObjectName(QStringLiteral("sheets"));
    summary = make_tree(sheets, {QStringLiteral("البند"), QStringLiteral("المبلغ")},
                        {int(330 * session().display_scale), int(140 * session().display_scale)}, 5,
                        QStringLiteral("Big"));
    summary->setObjectName(QStringLiteral("summary"));
    // Row height follows the display scale and is cut to a whole pixel: at scale 1.25, 30 becomes
    // 37.
    summary->setStyleSheet(
        QStringLiteral("QTreeView::item{height:%1px;}").arg(int(30 * session().display_scale)));
    sheets->addTab(summary, QStringLiteral("ملخص الكاش والمبيعات"));
    auto* past = new QWidget(sheets);
    auto* past_layout = new QVBoxLayout(past);
    history = make_tree(
        past,
        {QStringLiteral("التاريخ"), QStringLiteral("المستخدم"), QStringLiteral("المفروض"),
         QStringLiteral("الفعلي"), QStringLiteral("الفرق"), QStringLiteral("وقت القفل")},
        {int(100 * session().display_scale), int(120 * session().display_scale), int(100 * session().display_scale), int(100 * session().display_scale), int(90 * session().display_scale), int(140 * session().display_scale)},
        4);
    history->setObjectName(QStringLiteral("history"));
    past_layout->addWidget(history, 1);
    auto* under_history = new QHBoxLayout;
    // The switch belongs to whoever is not a cashier; `blind` is created nowhere else, so a
    // cashier's screen has no checkbox to reach for.
    if (!cashier_) {
        blind = new QCheckBox(QStringLiteral("عدّ أعمى للكاشير"), past);
        blind->setToolTip(QStringLiteral("الكاشير يكتب العدّ الفعلي قبل أن يرى المبلغ المفروض، "
                                         "ويظهر له الفرق بعد الحفظ."));
        // Set before the signal is connected, so showing the stored choice does not write it back.
        // Later toggles are stored at once, without waiting for a close.
        blind->setChecked(get(BLIND_KEY).value_or(QString()) == u"1");
        connect(blind, &QCheckBox::toggled, this,
                [](bool on) { put(BLIND_KEY, on ? QStringLiteral("1") : QStringLiteral("0")); });
        under_history->addWidget(blind);
    }
    under_history->addStretch();
    under_history->addWidget(
        make_button(past, QStringLiteral("إعادة طباعة القفل المختار"), [this] { reprint_selected(); }));
    past_layout->addLayout(under_history);
    sheets->addTab(past, QStringLiteral("آخر قفلات"));
    body->addWidget(sheets, 1);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    card->setFixedWidth(int(340 * session().display_scale));
    card->setStyleSheet(QStringLiteral("QFrame#card{background:white;border:1px solid #d6dce8;"
                                       "border-top:4px solid %1;}")
                            .arg(GOLD));
    auto* inside = new QVBoxLayout(card);
    inside->setSpacing(3);
    inside->setContentsMargins(8, 6, 8, 6);
    inside->addWidget(
        help_label(card, QStringLiteral("المفروض في الصندوق (كاش)"), QStringLiteral("expected")));
    expected = new QLabel(card);
    expected->setObjectName(QStringLiteral("expected"));
    expected->setAlignment(Qt::AlignCenter);
    expected->setStyleSheet(QStringLiteral("font-weight:bold;font-size:26pt"));
    inside->addWidget(expected);
    inside->addWidget(help_label(card, QStringLiteral("عهدة أول اليوم (فكّة في الصندوق)"),
                                 QStringLiteral("float")));
    float_cash = centred(card, 13);
    // Starts from the stored float, or "0" when none was stored; the user may change it before
    // saving.
    float_cash->setText(get(QStringLiteral("float")).value_or(QStringLiteral("0")));
    inside->addWidget(float_cash);
    inside->addWidget(help_label(card, QStringLiteral("العدّ الفعلي للنقد الموجود في الصندوق"),
                                 QStringLiteral("counted")));
    counted = centred(card, 16);
    inside->addWidget(counted);
    difference = new QLabel(card);
    difference->setObjectName(QStringLiteral("difference"));
    difference->setAlignment(Qt::AlignCenter);
    inside->addWidget(difference);
    warning = new QLabel(card);
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("color:#c1121f"));
    warning->hide();
    inside->addWidget(warning);
    inside->addWidget(help_label(card, QStringLiteral("ملاحظات"), QStringLiteral("closenote")));
    note = new QLineEdit(card);
    note->setAlignment(Qt::AlignRight);
    inside->addWidget(note);
    inside->addWidget(make_button(
        card, QStringLiteral("✔ حفظ القفل"), [this] { save(); }, QStringLiteral("Big.Success")));
    auto* prints = new QHBoxLayout;
    prints->addWidget(make_button(card, QStringLiteral("طباعة الملخص"), [this] { print_summary(receipt_paper()); }));
    prints->addWidget(make_button(card, QStringLiteral("طباعة A4"), [this] { print_summary(QStringLiteral("a4")); }));
    inside->addLayout(prints);
    body->addWidget(card);
    root->addLayout(body, 1);

    // `textEdited` fires for the user's typing and not for `setText` or `clear`, so code that
    // changes these fields must see to `diff` itself, as `save` does through `load`.
    for (QLineEdit* e : {float_cash, counted})
        connect(e, &QLineEdit::textEdited, this, [this] { diff(); });
    connect(counted, &QLineEdit::returnPressed, this, [this] { save(); });
}

// Defined here, where the dialog class is fully declared, because destroying `own_ask_` needs the
// complete type.
DayCloseScreen::~DayCloseScreen() = default;

// True just for a cashier with the switch on. The setting is read at each call, so the summary,
// the expected cash, the difference and printing all ask the same question at the time they need
// it.
bool DayCloseScreen::blind_count() const {
    return cashier_ && get(BLIND_KEY).value_or(QString()) == u"1";
}

// Narrows the stored paper to a roll width: "58" stays, and all else, a stored "a4" included,
// gives "80". The A4 button passes its own paper and does not come through here.
QString DayCloseScreen::receipt_paper() const {
    const QString paper = get(QStringLiteral("paper")).value_or(QStringLiteral("80"));
    return paper == u"58" ? paper : QStringLiteral("80");
}

// A screen left open at 23:50 and refreshed at 00:10 moves to the new day, unless the owner has
// picked a date himself.
void DayCloseScreen::refresh() {
    // after midnight an untouched date is the new day; a cashier's is always today
    if (auto_today_ || cashier_) date->setText(today());
    load();
}

// Reads the fields into `computed_date_`, `computed_user_`, `scope_` and `sums_`, which must stay
// in step because `save` and `print_summary` rely on them together. On an unreadable date it warns
// and returns false before touching them, so the last good set remains.
bool DayCloseScreen::compute() {
    QString day = date->text();
    if (cashier_) {
        day = today();
    } else {
        const auto typed = read_day(day);
        if (!typed) {
            ask().warn(QStringLiteral("تنبيه"),
                       QStringLiteral("التاريخ غير صحيح: اكتبه بالشكل 2026-01-31."));
            return false;
        }
        day = *typed;
    }
    // Puts back the day as it was read. `setText` also resets the modified flag, so leaving the
    // field afterwards does not start another load.
    date->setText(day);
    // An unreadable float counts as 0 for the showing. Saving is stricter: `close_day` gets the
    // raw text and refuses it.
    const double float_value = read_cash(float_cash->text()).value_or(0);
    computed_date_ = day;
    computed_user_ = user->currentText();
    // a cashier's close is his shift, which may have begun before midnight
    scope_ = cashier_ ? shift_scope(who_name()) : day_scope(day, computed_user_);
    sums_ = close_sums(scope_, float_value);
    span->setText(QStringLiteral("الوردية: ") + scope_.span_text());
    return true;
}

// Refills the whole screen and returns false when the date could not be read, leaving the tables
// as they were.
bool DayCloseScreen::load() {
    // Refilling the box loses the selection, so it is kept by name. A user no longer in the list
    // falls back to the first entry, which for the owner is everyone.
    const QString chosen = user->currentText();
    user->clear();
    user->addItems(cashier_ ? QStringList{who_name()} : close_users());
    const int at = user->findText(chosen);
    user->setCurrentIndex(at < 0 ? 0 : at);
    user->setEnabled(!cashier_);
    if (!compute()) return false;

    // In a blind count the summary is neither shown nor filled, since its rows would let the
    // cashier work out the expected cash before counting.
    const bool hidden = blind_count();
    summary->setVisible(!hidden);
    if (!hidden) {
        std::vector<TreeModel::Line> lines;
        for (const auto& [label, value] :
             summary_rows(sums_, computed_date_, !cashier_ && computed_user_ == ALL_USERS))
            lines.push_back(
                {{label, cell_text(value)}, {value}, {QString(), stripe(lines.size())}});
        summary->model_()->set_lines(std::move(lines));
    }
    // These payments are left out of the expected cash, so a drawer can differ from it by up to
    // their sum without a counting error.
    warning->setVisible(sums_.orphan_count > 0);
    warning->setText(QStringLiteral("تنبيه: %1 دفعة نقدية (%2) لأطراف محذوفة في هذا اليوم، غير "
                                    "محسوبة في المفروض. راجعها في الصندوق.")
                         .arg(sums_.orphan_count)
                         .arg(format_money(sums_.orphan_cash)));

    std::vector<TreeModel::Line> past;
    // A cashier sees his own closes, the owner everyone's. The closing's id, `r[0]`, is not
    // displayed but carried as the line's value, where `reprint_selected` finds it.
    for (const Row& r : closings_history(cashier_ ? who_name() : QString()))
        past.push_back(
            {{r[1].to_text(), r[2].to_text(), format_money(r[3]), format_money(r[4]), format_money(r[5]), r[6].to_text()},
             {r[0]},
             {QString(), stripe(past.size())}});
    history->model_()->set_lines(std::move(past));
    // Last, because it needs the new `scope_` and `sums_`, and because `save` counts on it to
    // clear the old difference.
    diff();
    return true;
}

// Renews the expected cash and the difference without reloading the tables. It relies on the
// `scope_` left by the last `compute`, not on the date and user now in the fields.
void DayCloseScreen::diff() {
    // the expected cash follows the float as it is typed
    if (read_cash(float_cash->text()) || float_cash->text().trimmed().isEmpty())
        sums_.expected = close_sums(scope_, read_cash(float_cash->text()).value_or(0)).expected;
    const bool hidden = blind_count();
    expected->setText(hidden ? QStringLiteral("يظهر بعد الحفظ") : format_money(sums_.expected));
    const QString typed = counted->text().trimmed();
    const auto count = read_cash(typed);
    // In a blind count this also skips the hint for unreadable text; the cashier learns of it when
    // `close_day` refuses the count.
    if (typed.isEmpty() || hidden) {
        difference->clear();
        return;
    }
    if (!count) {
        difference->setText(QStringLiteral("اكتب العدّ رقماً"));
        difference->setStyleSheet(QStringLiteral("font-weight:bold;font-size:14pt;color:#c1121f"));
        return;
    }
    // The expected cash is rounded first, so fractions too small to be counted make no difference.
    // Counted 1000 against 980 gives 20, a surplus; 970 gives -10, a shortage.
    const DiffText d = diff_text(*count - round_money(sums_.expected));
    difference->setText(d.text);
    difference->setStyleSheet(
        QStringLiteral("font-weight:bold;font-size:18pt;color:%1").arg(tone_color(d.tone)));
}

// Saves what is on screen, or shows it anew and stops. Every early return keeps the typed count
// and note, so the user can correct and press again.
void DayCloseScreen::save() {
    if (counted->text().trimmed().isEmpty()) {
        counted->setFocus();
        ask().warn(QStringLiteral("القفل"),
                   QStringLiteral("اكتب العدّ الفعلي للنقد الموجود في الصندوق أولاً."));
        return;
    }
    // the date or user typed since the last showing is what gets closed: show it first
    if (!cashier_ && (read_day(date->text()).value_or(QString()) != computed_date_ ||
                      user->currentText() != computed_user_)) {
        load();
        ask().warn(QStringLiteral("القفل"),
                   QStringLiteral("تغيّر التاريخ أو المستخدم، فأُعيد حساب الملخص. راجعه ثم "
                                  "احفظ."));
        return;
    }
    CloseResult r;
    try {
        // The texts go over as typed, because `close_day` reads them strictly and must be able to
        // refuse them. It also computes the expected cash again, so the result may differ from the
        // figure shown if records were added meanwhile.
        r = close_day(computed_date_, computed_user_, float_cash->text(), counted->text(),
                      note->text());
    } catch (const Refusal& e) {
        ask().warn(QStringLiteral("القفل"), e.msg);
        return;
    } catch (const DbError& e) {
        ask().error(QStringLiteral("خطأ"), QStringLiteral("القفل متسجّلش.\n") + explain_db_error(e));
        return;
    }
    // Cleared before the load, so that `diff` finds no count and empties the difference line.
    counted->clear();
    note->clear();
    load();
    // Built from `r`, not from `sums_`: the load above has already replaced those sums, and for a
    // cashier they now describe what follows the session just closed.
    QString text = QStringLiteral("اتسجّل قفل %1.\n").arg(r.date);
    if (!r.span.isEmpty()) text += QStringLiteral("الوردية: ") + r.span + u'\n';
    // The moment a blind count is revealed: the close is recorded, so the cashier can no longer
    // fit his count to the expected cash.
    if (blind_count())
        text += QStringLiteral("المفروض: ") + format_money(r.expected) + QStringLiteral("\nالعدّ: ") +
                format_money(r.counted) + u'\n';
    // A surplus gets an explicit plus, so 20 reads as +20; zero gets no sign.
    text +=
        QStringLiteral("الفرق: ") + (r.diff > 0 ? QStringLiteral("+") : QString()) + format_money(r.diff);
    ask().info(QStringLiteral("تم القفل"), text);
}

// Prints the current figures without saving a close. In a blind count it refuses, since the sheet
// carries the expected cash.
void DayCloseScreen::print_summary(const QString& paper) {
    if (blind_count()) {
        ask().info(QStringLiteral("طباعة"), QStringLiteral("احفظ القفل أولاً، ثم اطبعه من آخر "
                                                           "قفلات."));
        return;
    }
    // Sums again before printing, so records added since the last load are in the sheet; an
    // unreadable date has already been warned about and stops the printing.
    if (!compute()) return;
    CloseSheet sheet;
    sheet.date = computed_date_;
    sheet.who = computed_user_;
    sheet.span = scope_.span_text();
    // The profit rows need both the owner's screen and the choice of all users, the same condition
    // as in `load`, so paper and screen list the same rows.
    sheet.rows = summary_rows(sums_, computed_date_, !cashier_ && computed_user_ == ALL_USERS);
    sheet.expected = sums_.expected;
    sheet.counted = counted->text().trimmed().isEmpty() ? QStringLiteral("-") : counted->text();
    sheet.diff = difference->text();
    try {
        open_printed_page(write_tmp_html(close_html(sheet, paper)), false);
    } catch (const Refusal& r) {
        ask().error(QStringLiteral("خطأ"), QStringLiteral("تعذّرت الطباعة.\n") + r.msg);
    }
}

// Prints the close picked in the history, the way open to a cashier under a blind count. The sheet
// is built from the saved id, not from the date, user or float now on screen.
void DayCloseScreen::reprint_selected() {
    const Row r = history->selected();
    if (r.empty()) {
        ask().info(QStringLiteral("طباعة"), QStringLiteral("اختر القفل من الجدول أولاً."));
        return;
    }
    try {
        // The id stored as the line's value in `load`. The profit rows are asked for whenever the
        // user is not a cashier.
        const CloseSheet sheet = saved_close_sheet(r[0].to_int(), !cashier_);
        open_printed_page(write_tmp_html(close_html(sheet, receipt_paper())), false);
    } catch (const Refusal& e) {
        ask().error(QStringLiteral("خطأ"), QStringLiteral("تعذّرت الطباعة.\n") + e.msg);
    }
}

// Ties the "close" page name to this screen. No `Ask` is passed, so a screen opened this way makes
// its own dialogs; the page's text argument is ignored.
void register_day_close_page() {
    register_page(QStringLiteral("close"),
                  [](QWidget* parent, const QString&) { return new DayCloseScreen(parent); });
}

} // namespace rf
