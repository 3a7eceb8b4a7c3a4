/*
 * Shows the guide's sections and moves between them. List choices, search, the stepping buttons,
 * links and F1 all end in show_section, which sets current_, lines up the list and calls render.
 * results_ holds guide indexes in the order of the list's rows, so fill_list has to follow each
 * change of results_ before a row is chosen. typed_ is set with the results, because render marks
 * its matches in the section on show.
 */
#include "help/help_screen.h"

#include "data/session.h"
#include "data/settings.h"
#include "ledger/journal.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextFrame>
#include <QUrl>
#include <QVBoxLayout>

namespace rf {

namespace {

// A link is written as this scheme and the section's index, such as guide:4, and link_clicked
// reads the same form back.
const QString LINK_SCHEME = QStringLiteral("guide");

// In a right-to-left layout Qt swaps left and right alignment; AlignAbsolute keeps AlignRight at
// the real right edge.
QTextBlockFormat block_format(int above, int below) {
    QTextBlockFormat f;
    f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    f.setLayoutDirection(Qt::RightToLeft);
    f.setTopMargin(above);
    f.setBottomMargin(below);
    return f;
}

// The look of each kind of line; every line keeps 3 pixels above and below unless its own
// style says more.
void styles_of(LineKind kind, QTextBlockFormat& block, QTextCharFormat& chars) {
    // The defaults come first. A heading or link then replaces the whole block format and so loses
    // the right margin of 6, while steps, tips and warnings change single values and keep it.
    block = block_format(3, 3);
    block.setRightMargin(6);
    chars = QTextCharFormat();
    chars.setFontPointSize(12);
    switch (kind) {
    case LineKind::heading:
        block = block_format(16, 4);
        chars.setFontPointSize(13);
        chars.setFontWeight(QFont::Bold);
        chars.setForeground(QColor(0xb4, 0x53, 0x09));
        break;
    case LineKind::link:
        block = block_format(4, 4);
        chars.setForeground(QColor(0x1d, 0x4e, 0xd8));
        chars.setFontUnderline(true);
        chars.setFontWeight(QFont::Bold);
        break;
    case LineKind::step:
        block.setTopMargin(5);
        block.setBottomMargin(5);
        block.setLeftMargin(4);
        block.setBackground(QColor(0xf1, 0xf5, 0xf9));
        break;
    case LineKind::tip:
        block.setTopMargin(6);
        block.setBottomMargin(6);
        block.setBackground(QColor(0xec, 0xfd, 0xf5));
        chars.setForeground(QColor(0x06, 0x5f, 0x46));
        break;
    case LineKind::warning:
        block.setTopMargin(6);
        block.setBottomMargin(6);
        block.setBackground(QColor(0xfe, 0xf2, 0xf2));
        chars.setForeground(QColor(0x99, 0x1b, 0x1b));
        break;
    case LineKind::normal:
        break;
    }
}

} // namespace

// guide_ is made before the body runs, since the list's width is measured from its titles. The
// first section is shown last, when every widget that show_section touches exists.
HelpScreen::HelpScreen(QWidget* parent, const QString& role) : Page(parent), guide_(role) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(12);

    // right column (first in a right-to-left row): caption, search, sections
    auto* side = new QWidget(this);
    auto* sl = new QVBoxLayout(side);
    sl->setContentsMargins(0, 8, 8, 8); // the right margin is at the page's right edge
    sl->setSpacing(6);
    auto* caption = new QLabel(QStringLiteral("🔍 دوّر في الدليل"), side);
    caption->setStyleSheet(QStringLiteral("font-weight:bold;"));
    caption->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    sl->addWidget(caption);
    search_field = new QLineEdit(side);
    search_field->setObjectName(QStringLiteral("help_search"));
    search_field->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    QFont search_font = search_field->font();
    search_font.setPointSize(11);
    search_field->setFont(search_font);
    sl->addWidget(search_field);
    list = new QListWidget(side);
    list->setObjectName(QStringLiteral("help_list"));
    QFont list_font = list->font();
    list_font.setPointSize(11);
    list->setFont(list_font);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral("QListWidget{border:none;}"
                                       "QListWidget::item:selected{background:%1;color:black;}")
                            .arg(GOLD));
    // Both colour groups get the same gold and black, so the chosen row looks alike whether or not
    // its window is the active one.
    QPalette pal = list->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, QColor(GOLD));
        pal.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    list->setPalette(pal);
    // 26 characters as a list box counts them (the width of "0"), and never less than the
    // longest title of the role
    const QFontMetrics metrics(list_font);
    // With a "0" 8 pixels wide this starts at 208; a title 230 wide raises it to 230. The titles
    // are measured with the two leading spaces that fill_list puts before them. The frame, the
    // scrollbar and 12 spare pixels are added after.
    int list_width = metrics.horizontalAdvance(u'0') * 26;
    for (qsizetype i = 0; i < guide_.size(); ++i)
        list_width =
            std::max(list_width, metrics.horizontalAdvance(u"  "_qs + guide_.section(i).title));
    list_width += 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() + 12;
    list->setFixedWidth(list_width);
    // The extra 8 is the right margin of the column's layout; its left margin is 0, so the list
    // fits exactly.
    side->setFixedWidth(list_width + 8);
    sl->addWidget(list, 1);
    lay->addWidget(side);

    // left part: the section above, the stepping bar below
    auto* main = new QWidget(this);
    auto* ml = new QVBoxLayout(main);
    ml->setContentsMargins(0, 8, 0, 8);
    ml->setSpacing(6);
    view = new QTextBrowser(main);
    view->setObjectName(QStringLiteral("help_view"));
    // With links opened by the browser itself, a click would make it try to load guide:4 as a
    // document in place of the section. anchorClicked is still sent, and link_clicked handles it.
    view->setOpenLinks(false);
    view->setOpenExternalLinks(false);
    view->setFrameShape(QFrame::NoFrame);
    view->setLayoutDirection(Qt::RightToLeft); // the scrollbar at the left
    // A scrollbar that is always there keeps the text width the same for short and long sections.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    view->setStyleSheet(QStringLiteral("QTextBrowser{background:white;border:none;}"));
    view->viewport()->setCursor(Qt::ArrowCursor);
    QFont view_font = view->font();
    view_font.setPointSize(12);
    view->setFont(view_font);
    ml->addWidget(view, 1);

    auto* bar = new QHBoxLayout;
    // right to left, the guide reads leftwards as its own links ("←") do: "next" at the left
    // end pointing left, "previous" at the right end pointing right
    next_button = make_button(main, QStringLiteral("القسم التالي ◀"), [this] { step(+1); });
    next_button->setObjectName(QStringLiteral("help_next"));
    previous_button = make_button(main, QStringLiteral("▶ القسم السابق"), [this] { step(-1); });
    previous_button->setObjectName(QStringLiteral("help_previous"));
    position = new QLabel(main);
    position->setObjectName(QStringLiteral("help_position"));
    position->setStyleSheet(QStringLiteral("color:#64748b;font-size:10pt;"));
    position->setAlignment(Qt::AlignCenter);
    bar->addWidget(previous_button);
    bar->addStretch(1);
    bar->addWidget(position);
    bar->addStretch(1);
    bar->addWidget(next_button);
    ml->addLayout(bar);
    lay->addWidget(main, 1);

    // textEdited follows typing. go_to empties the field in code and calls search itself, so it
    // does not count on this signal.
    connect(search_field, &QLineEdit::textEdited, this, [this] { search(); });
    // This signal also comes when code moves the current row, which is why fill_list and
    // show_section block the list's signals.
    connect(list, &QListWidget::currentRowChanged, this, [this] { pick(); });
    connect(view, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { link_clicked(url); });

    // The same state as an empty search: every section is a result and typed_ is empty, so nothing
    // is marked.
    for (qsizetype i = 0; i < guide_.size(); ++i)
        results_.append(i);
    fill_list();
    if (!results_.isEmpty()) show_section(results_.first());
}

void HelpScreen::fill_list() {
    // Clearing and filling can change the current row; unblocked, that would call pick and show a
    // section in the middle of the update. The list is left for show_section to select a row in.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const qsizetype i : std::as_const(results_))
        list->addItem(QStringLiteral("  ") + guide_.section(i).title);
}

void HelpScreen::search() {
    typed_ = search_field->text().trimmed();
    results_ = guide_.search(typed_);
    fill_list();
    if (!results_.isEmpty()) {
        show_section(results_.first());
        return;
    }
    // No result: current_ keeps the last section, but results_ is empty, so step finds no place
    // for it and the buttons do nothing until a search succeeds.
    view->clear();
    QTextBlockFormat block;
    QTextCharFormat chars;
    styles_of(LineKind::normal, block, chars);
    QTextCursor cursor(view->document());
    cursor.setBlockFormat(block);
    cursor.insertText(NO_RESULT, chars);
    position->clear();
}

void HelpScreen::pick() {
    const int row = list->currentRow();
    // The row is -1 when the list has no current line.
    if (row < 0 || row >= results_.size()) return;
    show_section(results_[row], true);
}

void HelpScreen::step(int delta) {
    // The step goes through the results, not the whole guide. With results 2, 5, 9 and section 5
    // on show, +1 goes from place 1 to place 2 and shows 9; another +1 would be place 3 and is
    // ignored.
    const qsizetype at = results_.indexOf(current_);
    if (at < 0) return;
    const qsizetype to = at + delta;
    if (to < 0 || to >= results_.size()) return;
    show_section(results_[to]);
}

void HelpScreen::go_to(const QString& title) {
    search_field->clear();
    // Runs before the title is looked up, because it shows the first section itself. Afterwards
    // results_ holds every section, so the target has a row and a place, and typed_ is empty, so
    // nothing is marked. A title not found leaves the first section on show.
    search();
    if (const qsizetype i = guide_.index_of(title); i >= 0) show_section(i);
}

void HelpScreen::opened_from(const QString& page_key) {
    const bool simple_sale = session().role == CASHIER && get(QStringLiteral("simple_cashier")) == u"1";
    // A page without a section for this role leaves the search and the section on show as they
    // were.
    if (const qsizetype i = guide_.section_for_page(page_key, simple_sale); i >= 0)
        go_to(guide_.section(i).title);
}

void HelpScreen::link_clicked(const QUrl& url) {
    if (url.scheme() != LINK_SCHEME) return;
    bool ok = false;
    // The path of guide:4 is "4". Text that is not a number, or an index outside the guide, is
    // ignored.
    const qsizetype i = url.path().toLongLong(&ok);
    if (ok && i >= 0 && i < guide_.size()) go_to(guide_.section(i).title);
}

void HelpScreen::show_section(qsizetype index, bool from_list) {
    if (index < 0 || index >= guide_.size()) return;
    current_ = index;
    // -1 when the section is not among the results; then the list's selection stays as it is and
    // the position label is emptied.
    const qsizetype place = results_.indexOf(index);
    if (!from_list && place >= 0) {
        // Without the block, setCurrentRow would call pick, and the section would be rendered
        // twice.
        const QSignalBlocker quiet(list);
        list->setCurrentRow(int(place));
        list->scrollToItem(list->item(int(place)));
    }
    render(index);
    // Places count from 0 and the label from 1: the first of 12 results reads "1 / 12".
    position->setText(place < 0 ? QString()
                                : QStringLiteral("%1 / %2").arg(place + 1).arg(results_.size()));
}

void HelpScreen::render(qsizetype index) {
    // Built with text cursors from our own markup: nothing in a section is read as HTML.
    view->clear();
    QTextDocument* doc = view->document();
    // frameFormat returns a copy, so the margins take effect only when it is set back below.
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setLeftMargin(26);
    frame.setRightMargin(26);
    frame.setTopMargin(18);
    frame.setBottomMargin(18);
    doc->rootFrame()->setFrameFormat(frame);

    QTextCursor cursor(doc);
    QTextBlockFormat title_block = block_format(3, 10);
    QTextCharFormat title_chars;
    title_chars.setFontPointSize(18);
    title_chars.setFontWeight(QFont::Bold);
    title_chars.setForeground(QColor(NAVY));
    // An emptied document still has one block, and the title takes it. Starting with insertBlock
    // would leave an empty line on top and move every match below by one place.
    cursor.setBlockFormat(title_block);
    cursor.insertText(guide_.section(index).title, title_chars);

    for (const GuideLine& line : guide_.lines(index)) {
        QTextBlockFormat block;
        QTextCharFormat chars;
        styles_of(line.kind, block, chars);
        // A new block takes one position in the document, as the line break before each line does
        // in the shown text.
        cursor.insertBlock(block, chars);
        if (line.kind == LineKind::link) {
            chars.setAnchor(true);
            // render_body dropped links whose target this role cannot read, so the title is found
            // here and the index is valid for this guide.
            chars.setAnchorHref(LINK_SCHEME + u':' + QString::number(guide_.index_of(line.target)));
            cursor.insertText(line.text, chars);
            continue;
        }
        // The runs stand in order and do not overlap, so one pass is enough. For "a b c" with the
        // run {2, 1} it inserts "a ", then a bold "b", and the rest " c" after the loop.
        qsizetype at = 0;
        for (const TextRange& run : line.bold) {
            cursor.insertText(line.text.mid(at, run.start - at), chars);
            QTextCharFormat bold = chars;
            bold.setFontWeight(QFont::Bold);
            cursor.insertText(line.text.mid(run.start, run.length), bold);
            at = run.start + run.length;
        }
        cursor.insertText(line.text.mid(at), chars);
    }

    // the document holds the section's shown text character for character, so a match there
    // is a place here
    if (!typed_.isEmpty()) {
        QTextCharFormat hit;
        hit.setBackground(QColor(0xfd, 0xe6, 0x8a));
        // With a title of 5 characters, the first line below it starts at 6 in both the shown text
        // and the document, the break taking place 5. Text added to the document alone would shift
        // the marks.
        for (const TextRange& r : find_folded(guide_.shown_text(index), typed_)) {
            QTextCursor mark(doc);
            mark.setPosition(int(r.start));
            mark.setPosition(int(r.start + r.length), QTextCursor::KeepAnchor);
            // Merging adds only the background, so a marked word keeps its size, colour, weight
            // and link.
            mark.mergeCharFormat(hit);
        }
    }
    // A section opens at its top, wherever the one before was scrolled to.
    view->moveCursor(QTextCursor::Start);
    view->verticalScrollBar()->setValue(0);
}

void register_help_page() {
    register_page(QStringLiteral("help"),
                  [](QWidget* parent, const QString&) { return new HelpScreen(parent, session().role); });
}

} // namespace rf
