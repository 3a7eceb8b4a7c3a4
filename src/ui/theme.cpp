/*
 * Gives the application its look: theme() puts one font, one proxy style and one style sheet in
 * place, and further functions hand out colours by tone. Named looks hang on the rfStyle property:
 * the sheet holds a rule for each name, and set_style() writes a name on a widget. Pixel sizes
 * take session().display_scale as it stands at the call, so a new scale reaches the row heights in
 * the sheet only when theme() runs again.
 */
#include "ui/theme.h"

#include "data/session.h"
#include "ledger/money.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <QFontDatabase>
#include <QProxyStyle>
#include <QStyle>
#include <QWidget>

namespace rf {

// The first family in the list that is installed wins, and the answer is kept for the life of the
// process, so a font added later goes unnoticed. QFontDatabase needs the application object, so
// the first call must come after it is created.
QString font_family() {
    static const QString family = [] {
        const QStringList have = QFontDatabase::families();
        for (const char* f : {"Segoe UI", "Noto Sans Arabic UI", "Noto Sans Arabic", "Noto Sans"})
            if (have.contains(QLatin1String(f))) return QString::fromLatin1(f);
        return QApplication::font().family();
    }();
    return family;
}

QString symbol_font_family() {
    static const QString family = [] {
        const QStringList have = QFontDatabase::families();
        for (const char* f : {"Segoe UI Symbol", "DejaVu Sans", "Noto Sans Symbols2"})
            if (have.contains(QLatin1String(f))) return QString::fromLatin1(f);
        return font_family();
    }();
    return family;
}

QString geo(int w, int h) {
    const QSize s = geo_size(w, h);
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// The cast drops the fraction: at a scale of 1.25 a width of 33 gives 41, not 41.25.
QSize geo_size(int w, int h) {
    return QSize(int(w * session().display_scale), int(h * session().display_scale));
}

// The sheet's [rfStyle] selectors are matched when a widget is polished, and a changed property
// alone does not repeat that. Without the unpolish and polish a widget already on screen would
// keep its old look.
void set_style(QWidget* w, const QString& style) {
    w->setProperty("rfStyle", style);
    w->style()->unpolish(w);
    w->style()->polish(w);
}

namespace {

// button style: background, hover/pressed, text, padding (h, v), font size
struct ButtonLook {
    const char* name;
    const char* bg;
    const char* hover;
    const char* fg;
    int ph, pv, pt;
};

QString button_rules() {
    // The selectors compare the whole name, so "Big.Success" takes nothing from "Big" and each row
    // must be complete.
    const ButtonLook looks[] = {
        {"Accent", "#0e1b33", "#182c52", "white", 16, 8, 10},
        {"Success", "#1a936f", "#147a5c", "white", 16, 8, 10},
        {"Danger", "#c1121f", "#9d0f19", "white", 16, 8, 10},
        {"Big.Success", "#1a936f", "#147a5c", "white", 14, 14, 14},
        {"Big", "#e2e8f0", "#cbd5e1", "#1f2937", 14, 12, 13},
        {"Big.Danger", "#c1121f", "#9d0f19", "white", 14, 12, 13},
        {"Warn", "#fde7c3", "#f9cf8b", "#7c4a03", 8, 8, 10},
    };
    QString css;
    for (const ButtonLook& b : looks) {
        // The first arg call fills %1 to %3 together; each later one fills the lowest number left:
        // %4 vertical padding, %5 horizontal padding, %6 font size, %7 hover colour. CSS wants the
        // vertical padding first, hence pv before ph although the struct holds them the other way
        // round.
        css +=
            QStringLiteral("QPushButton[rfStyle=\"%1\"]{background:%2;color:%3;padding:%4px %5px;"
                           "font-size:%6pt;}"
                           "QPushButton[rfStyle=\"%1\"]:hover,QPushButton[rfStyle=\"%1\"]:pressed"
                           "{background:%7;}")
                .arg(QLatin1String(b.name), QLatin1String(b.bg), QLatin1String(b.fg))
                .arg(b.pv)
                .arg(b.ph)
                .arg(b.pt)
                .arg(QLatin1String(b.hover));
    }
    return css;
}

// Every caption, label and message of a right-to-left window is drawn with its dates and signed
// figures as left-to-right runs: one place instead of every sentence that quotes a figure.
class FiguresLeftToRight : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    // The text is changed only on its way to the painter, so a widget's own text() stays as it was
    // set.
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                      bool enabled, const QString& text,
                      QPalette::ColorRole role = QPalette::NoRole) const override {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled,
                                  keep_figures_left_to_right(text), role);
    }
};

} // namespace

void load_arabic_translation(const QString& program_folder) {
    // Static because installTranslator() does not take ownership: a local translator would be
    // destroyed on return and its words would go with it.
    static QTranslator qt_words;
    for (const QString& folder :
         {QDir(program_folder).filePath(QStringLiteral("translations")),
          QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (qt_words.load(QStringLiteral("qtbase_ar"), folder)) {
            QCoreApplication::installTranslator(&qt_words);
            return;
        }
}

void theme(QWidget* main) {
    // Given a name, the proxy creates its own base style of that kind; setStyle() takes ownership
    // of the proxy.
    if (!dynamic_cast<FiguresLeftToRight*>(QApplication::style()))
        QApplication::setStyle(new FiguresLeftToRight(QApplication::style()->name()));
    QFont font(font_family(), 10);
    QApplication::setFont(font);
    // make_tree() works out a table's least height from the same 32 and 38, so the numbers must
    // change in both places.
    const int row = int(32 * session().display_scale);
    const int big_row = int(38 * session().display_scale);
    // The placeholders are filled in number order, so the order of the arg calls is fixed: %1 to
    // %5 are the family, INK, BG, GOLD and NAVY, %6 and %7 the two row heights, %8 to %10 GOLD2,
    // NAVY2 and LINE. A new placeholder in the middle shifts every value after it.
    QString css =
        QStringLiteral(
            // the family and size come from the application font, so setFont still works
            "QWidget{color:%2;}"
            "QWidget:disabled,QMenu::item:disabled{color:#9aa3b5;}"
            "QMenu{background:white;border:1px solid %10;padding:4px 0;}"
            "QMenu::item{padding:6px 24px;background:transparent;}"
            "QMenu::item:selected:!disabled{background:#f4e6c3;color:%5;}"
            "QMenu::separator{height:1px;background:%10;margin:4px 8px;}"
            "QMainWindow,QDialog,QFrame,QLabel,QTabWidget,QWidget#page{background:%3;}"
            "QTabWidget::pane{border:none;background:%3;}"
            "QTabBar::tab{font-size:11pt;font-weight:bold;padding:9px 18px;background:#e4e9f2;"
            "color:#475569;border:none;}"
            "QTabBar::tab:selected{background:%4;color:%5;}"
            "QTabBar::tab:hover:!selected{background:#d3dbe9;}"
            "QPushButton{padding:8px 16px;font-size:10pt;font-weight:bold;background:#e5e9f1;"
            "color:%2;border:none;}"
            "QPushButton:hover,QPushButton:pressed{background:#d3dae7;}"
            "QTreeView{background:white;border:none;font-size:10pt;color:%2;"
            "selection-background-color:#f4e6c3;selection-color:%5;}"
            "QTreeView::item{height:%6px;}"
            "QTreeView::item:selected{background:#f4e6c3;color:%5;}"
            "QTreeView[rfStyle=\"Big\"]{font-size:12pt;}"
            "QTreeView[rfStyle=\"Big\"]::item{height:%7px;}"
            "QTreeView[rfStyle=\"Big\"] QHeaderView::section{font-size:11pt;}"
            "QHeaderView::section{background:%5;color:%8;font-weight:bold;padding:9px;border:none;}"
            "QHeaderView::section:hover{background:%9;}"
            "QLineEdit,QComboBox,QSpinBox,QDoubleSpinBox,QPlainTextEdit,QTextEdit{padding:7px;"
            "background:white;border:1px solid %10;}"
            "QLineEdit:focus,QComboBox:focus,QPlainTextEdit:focus,QTextEdit:focus{border:1px solid "
            "%4;}"
            "QComboBox QAbstractItemView{font-family:'%1';font-size:10pt;background:white;"
            "selection-background-color:%4;}"
            "QScrollBar{background:%3;border:1px solid %3;}"
            "QScrollBar::handle{background:#c9d1e0;border:none;}"
            "QScrollBar::handle:hover{background:#aab4c8;}"
            "QScrollBar::add-page,QScrollBar::sub-page{background:%3;}"
            "QScrollBar::add-line,QScrollBar::sub-line{background:#c9d1e0;border:none;"
            "width:14px;height:14px;}"
            "QScrollBar::add-line:hover,QScrollBar::sub-line:hover{background:#aab4c8;}"
            "QScrollBar::add-line:vertical{subcontrol-position:bottom;subcontrol-origin:margin;}"
            "QScrollBar::sub-line:vertical{subcontrol-position:top;subcontrol-origin:margin;}"
            "QScrollBar::add-line:horizontal{subcontrol-position:right;subcontrol-origin:margin;}"
            "QScrollBar::sub-line:horizontal{subcontrol-position:left;subcontrol-origin:margin;}"
            "QScrollBar::up-arrow{image:url(:/rf/arrow_up.png);width:10px;height:10px;}"
            "QScrollBar::down-arrow{image:url(:/rf/arrow_down.png);width:10px;height:10px;}"
            "QScrollBar::left-arrow{image:url(:/rf/arrow_left.png);width:10px;height:10px;}"
            "QScrollBar::right-arrow{image:url(:/rf/arrow_right.png);width:10px;height:10px;}"
            "QScrollBar:vertical{margin:14px 0;}QScrollBar:horizontal{margin:0 14px;}"
            "QScrollBar:vertical{width:14px;}QScrollBar:horizontal{height:14px;}"
            "QScrollBar::handle:vertical{min-height:24px;}QScrollBar::handle:horizontal{min-width:"
            "24px;}")
            .arg(font_family(), INK, BG, GOLD, NAVY)
            .arg(row)
            .arg(big_row)
            .arg(GOLD2, NAVY2, LINE);
    // The attribute selector makes these rules outrank the plain QPushButton ones. What they leave
    // out, such as the bold text and the missing border, still comes from the plain rule.
    css += button_rules();
    qApp->setStyleSheet(css);
    // A null main is allowed; only the application-wide parts are set then.
    if (main) main->setStyleSheet(QStringLiteral("QMainWindow{background:%1;}").arg(BG));
}

// There is no default case, so a compiler that checks switches can point out a tone added without
// a colour. Tone::plain leaves the switch for the grey at the end.
QString tone_color(Tone tone) {
    switch (tone) {
    case Tone::good:
        return QStringLiteral("#047857");
    case Tone::caution:
        return QStringLiteral("#b45309");
    case Tone::bad:
        return QStringLiteral("#c1121f");
    case Tone::faint:
        return QStringLiteral("#94a3b8");
    case Tone::accent:
        return GOLD;
    case Tone::plain:
        break;
    }
    return QStringLiteral("#667085");
}

// Caution and bad share one light red here, while accent, faint and plain all take the default
// grey.
QString bar_tone_color(Tone tone) {
    switch (tone) {
    case Tone::good:
        return QStringLiteral("#7bdcb5");
    case Tone::bad:
    case Tone::caution:
        return QStringLiteral("#ff9b9b");
    default:
        return QStringLiteral("#cbd5e1");
    }
}

// The pair for good repeats the colours of the "Success" look in button_rules(), so change both
// together. Tones without a case of their own, bad among them, get the navy pair.
std::pair<QString, QString> button_tone_colors(Tone tone) {
    switch (tone) {
    case Tone::good:
        return {QStringLiteral("#1a936f"), QStringLiteral("#147a5c")};
    case Tone::caution:
        return {QStringLiteral("#d97706"), QStringLiteral("#b45309")};
    default:
        return {NAVY, NAVY2};
    }
}

} // namespace rf
