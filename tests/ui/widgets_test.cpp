#include "data/session.h"
#include "ui/theme.h"
#include "ui/tree.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QtEndian>

using namespace rf;

namespace {

QStringList column(Tree* t, int c) {
    QStringList out;
    for (int i = 0; i < t->rows(); ++i)
        out << t->cell(i, c);
    return out;
}

TEST(Tables, NumbersBeforeTextsAndEachColumnItsOwnDirection) {
    QWidget w;
    Tree* t = make_tree(&w, {u"الاسم"_qs, u"القيمة"_qs});
    fill(t, {{u"ب"_qs, u"1,250"_qs}, {u"أ"_qs, u"300"_qs}, {u"ج"_qs, u"اسم"_qs}},
         [](const Row& r) { return r[0].to_text() == u"أ" ? u"low"_qs : QString(); });
    EXPECT_EQ(t->tags(0).last(), u"even");
    EXPECT_EQ(t->tags(1).last(), u"odd");
    sort_tree(t, u"القيمة"_qs);
    EXPECT_EQ(column(t, 1), (QStringList{u"300"_qs, u"1,250"_qs, u"اسم"_qs}));
    sort_tree(t, u"القيمة"_qs);
    EXPECT_EQ(column(t, 1), (QStringList{u"اسم"_qs, u"1,250"_qs, u"300"_qs}));
    // another column starts ascending whatever the first one did
    sort_tree(t, u"الاسم"_qs);
    EXPECT_EQ(column(t, 0), (QStringList{u"أ"_qs, u"ب"_qs, u"ج"_qs}));
    // stripes restart from the top; the red tag stays with its row
    EXPECT_TRUE(t->tags(0).contains(u"low"));
    EXPECT_TRUE(t->tags(0).contains(u"even"));
    EXPECT_TRUE(t->tags(1).contains(u"odd"));
    const auto fg = t->model()->data(t->model()->index(0, 0), Qt::ForegroundRole).value<QColor>();
    EXPECT_EQ(fg, QColor(0xc1, 0x12, 0x1f));
    const auto bg = t->model()->data(t->model()->index(1, 0), Qt::BackgroundRole).value<QColor>();
    EXPECT_EQ(bg, QColor(0xf3, 0xf6, 0xfb));
}

TEST(Tables, SortIsStableAndCellsUseTheCellFormat) {
    QWidget w;
    Tree* t = make_tree(&w, {u"أ"_qs, u"ب"_qs});
    fill(t, {{qint64(1), 5.0}, {qint64(2), 5.0}, {qint64(3), 1500.5}, {qint64(4), Value()}});
    EXPECT_EQ(column(t, 1), (QStringList{u"5"_qs, u"5"_qs, u"1,500.50"_qs, u""_qs}));
    sort_tree(t, u"ب"_qs);
    sort_tree(t, u"ب"_qs); // descending: equal keys keep their order
    EXPECT_EQ(column(t, 0), (QStringList{u"4"_qs, u"3"_qs, u"1"_qs, u"2"_qs}));
}

TEST(Tables, TheWidestColumnFillsTheRoomAndFiguresStayLeftToRight) {
    QWidget w;
    w.setLayoutDirection(Qt::RightToLeft);
    Tree* t = make_tree(&w, {u"م"_qs, u"الاسم"_qs, u"الرصيد"_qs}, {40, 200, 110});
    fill(t, {{qint64(1), u"أحمد"_qs, -295.1}});
    w.resize(1000, 400);
    w.show();
    const auto room_used = [t] {
        int used = 0;
        for (int c = 0; c < t->model()->columnCount(); ++c)
            used += t->columnWidth(c);
        return used;
    };
    for (const int width : {900, 600, 420}) {
        SCOPED_TRACE(width);
        t->resize(width, 300);
        QApplication::processEvents();
        ASSERT_LT(t->viewport()->width(), width);
        ASSERT_GT(t->viewport()->width(), width - 20);
        // the rows reach the scroll bar; figures keep their width
        EXPECT_EQ(room_used(), t->viewport()->width());
        EXPECT_EQ(t->columnWidth(0), 40);
        EXPECT_EQ(t->columnWidth(2), 110);
    }
    // narrower than the columns as set: the name gives up a third, then the others give up
    // width down to their headings, and the rows still end at the scroll bar
    t->resize(250, 300);
    QApplication::processEvents();
    EXPECT_EQ(t->columnWidth(1), 133);
    EXPECT_EQ(room_used(), t->viewport()->width());
    EXPECT_LT(t->columnWidth(0), 40);
    EXPECT_LT(t->columnWidth(2), 110);
    for (const int c : {0, 2})
        EXPECT_GE(t->columnWidth(c), t->heading_width(c)) << c;
    // a column hidden and shown again keeps its width as set, not the narrowed one
    t->setColumnHidden(0, true);
    t->resize(900, 300);
    QApplication::processEvents();
    t->setColumnHidden(0, false);
    QApplication::processEvents();
    EXPECT_EQ(t->columnWidth(0), 40);
    EXPECT_EQ(t->columnWidth(2), 110);
    // too narrow for the headings: they stay whole and the table scrolls
    t->resize(150, 300);
    QApplication::processEvents();
    EXPECT_EQ(t->columnWidth(0), t->heading_width(0));
    EXPECT_EQ(t->columnWidth(1), 133);
    EXPECT_EQ(t->columnWidth(2), t->heading_width(2));
    EXPECT_GT(room_used(), t->viewport()->width());

    // a negative figure keeps its sign in front inside the right-to-left table
    QStyleOptionViewItem option;
    option.initFrom(t);
    const auto* cells = dynamic_cast<const CellDirection*>(t->itemDelegate());
    ASSERT_NE(cells, nullptr);
    const auto direction_of = [&](int column) {
        QStyleOptionViewItem o = option;
        o.direction = Qt::RightToLeft;
        cells->initStyleOption(&o, t->model()->index(0, column));
        return o.direction;
    };
    EXPECT_EQ(direction_of(2), Qt::LeftToRight);
    EXPECT_EQ(direction_of(1), Qt::RightToLeft);
}

TEST(Tables, AColumnSetNarrowerThanItsHeadingShowsItWhole) {
    QWidget w;
    Tree* t = make_tree(&w, {u"الاسم"_qs, u"الرصيد الحالي"_qs}, {200, 20});
    w.resize(600, 300);
    w.show();
    QApplication::processEvents();
    const int heading = QFontMetrics(t->header()->font()).horizontalAdvance(u"الرصيد الحالي"_qs);
    EXPECT_GE(t->columnWidth(1), heading);
    EXPECT_EQ(t->columnWidth(1), t->heading_width(1));
}

TEST(Labels, DatesAndSignedFiguresAreDrawnAsWritten) {
    // A label with a bare negative figure and one with the figure set apart look the same once
    // the theme draws every label: before the theme they differ ("295.10-").
    const QString bare = u"الرصيد -295.10"_qs;
    const QString apart = u"الرصيد "_qs + QChar(0x202A) + u"-295.10"_qs + QChar(0x202C);
    const auto picture = [](const QString& text) {
        QLabel label(text);
        label.setLayoutDirection(Qt::RightToLeft);
        label.setFixedSize(220, 40);
        return label.grab().toImage();
    };
    EXPECT_NE(picture(bare), picture(apart));
    theme(nullptr);
    EXPECT_EQ(picture(bare), picture(apart));
}

TEST(TableCells, SignedFiguresAreDrawnAsWritten) {
    // a cell of a right-to-left table draws a figure as the same figure set apart left to
    // right: "-1", never "1-", on the dashboard as on the products page
    theme(nullptr);
    const auto picture = [](const QString& text) {
        Tree t(nullptr, {u"الرصيد"_qs});
        t.setHeaderHidden(true);
        t.setColumnWidth(0, 160);
        t.setFixedSize(164, 40);
        fill(&t, {{Value(text)}});
        return t.viewport()->grab().toImage();
    };
    const auto apart = [](const QString& figure) {
        return QChar(0x2066) + figure + QChar(0x2069);
    };
    for (const QString& figure : {u"-1"_qs, u"-1,250.50"_qs, u"2026-12-18"_qs}) {
        SCOPED_TRACE(figure.toStdString());
        EXPECT_EQ(picture(figure), picture(apart(figure)));
        // inside Arabic words too
        EXPECT_EQ(picture(u"الرصيد "_qs + figure), picture(u"الرصيد "_qs + apart(figure)));
    }
}

TEST(TableCells, ACellCutShortShowsItsWholeTextAsATip) {
    Tree t(nullptr, {u"التاريخ"_qs, u"الطرف"_qs});
    fill(&t, {{Value(u"2026-03-01 10:15"_qs), Value(u"نقدي"_qs)}});
    t.resize(900, 120);
    t.show();
    // the tip the cell shows when the mouse rests on it, or none
    const auto tip_over = [&t](int column) {
        const QModelIndex index = t.model()->index(0, column);
        const QRect cell = t.visualRect(index);
        QHelpEvent e(QEvent::ToolTip, cell.center(), t.viewport()->mapToGlobal(cell.center()));
        QStyleOptionViewItem option;
        option.initFrom(t.viewport());
        option.rect = cell;
        option.font = t.font();
        option.fontMetrics = QFontMetrics(t.font());
        return t.itemDelegate()->helpEvent(&e, &t, option, index) ? QToolTip::text() : QString();
    };
    const QFontMetrics metrics(t.font());
    t.setColumnWidth(0, metrics.horizontalAdvance(u"2026-03"_qs));
    EXPECT_EQ(tip_over(0), u"2026-03-01 10:15");
    // read whole: no tip
    t.setColumnWidth(0, metrics.horizontalAdvance(u"2026-03-01 10:15"_qs) + 80);
    t.setColumnWidth(1, metrics.horizontalAdvance(u"نقدي"_qs) + 80);
    EXPECT_EQ(tip_over(0), QString());
    EXPECT_EQ(tip_over(1), QString());
}

#ifndef Q_OS_WIN // the Windows program carries its catalogue in its own folder
TEST(Translation, TheFileDialogsOwnWordsAreArabic) {
    load_arabic_translation(QString());
    EXPECT_EQ(QCoreApplication::translate("QFileSystemModel", "Name"), u"الاسم"_qs);
}
#endif

TEST(Buttons, StyleFollowsTheCaptionsBeginning) {
    const struct {
        const char16_t* caption;
        const char* style;
    } cases[] = {{u"حذف", "Danger"}, {u"حفظ الصنف", "Success"}, {u"إضافة مصروف", "Accent"},
                 {u"تعديل", ""},     {u"تسجيل دفعة", ""},       {u"✚ إضافة", ""},
                 {u"زر حذف", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(btn_style(QString::fromUtf16(c.caption)), QString::fromLatin1(c.style));
}

TEST(Geometry, ScaledSizesAndTooltipPlacement) {
    session().display_scale = 1.25;
    EXPECT_EQ(geo(460, 270), u"575x337");
    session().display_scale = 1.0;
    // near the right edge it stays on the screen; near the left it starts at 0
    EXPECT_EQ(Tip::place(QRect(1900, 100, 20, 20), 300, 1920), QPoint(1614, 124));
    EXPECT_EQ(Tip::place(QRect(10, 100, 20, 20), 300, 1920), QPoint(0, 124));
    EXPECT_EQ(Tip::place(QRect(800, 50, 20, 20), 300, 1920), QPoint(524, 74));
}

TEST(Choose, ReturnsTheOptionOrNone) {
    const QList<Choice> opts{{u"نقداً"_qs, Tone::good}, {u"آجل"_qs, Tone::caution}};
    for (const char* button : {"option0", "option1", "back", "escape"}) {
        QTimer::singleShot(0, [button] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            if (QByteArray(button) == "escape")
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
        const auto r = choose(nullptr, u"الدفع"_qs, u"؟"_qs, opts);
        if (QByteArray(button) == "option0")
            EXPECT_EQ(r, 0);
        else if (QByteArray(button) == "option1")
            EXPECT_EQ(r, 1);
        else
            EXPECT_EQ(r, std::nullopt) << button;
    }
}

QByteArray ico_with_png(int w) {
    QImage img(w, w, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    QByteArray ico(6 + 16, '\0');
    ico[2] = 1;
    ico[4] = 1;
    ico[6] = char(w == 256 ? 0 : w);
    ico[7] = char(w == 256 ? 0 : w);
    qToLittleEndian<quint32>(quint32(png.size()), ico.data() + 6 + 8);
    qToLittleEndian<quint32>(22, ico.data() + 6 + 12);
    return ico + png;
}

TEST(Logo, PngEntryIsThinnedByWholeSteps) {
    const QByteArray ico = ico_with_png(256);
    EXPECT_EQ(ico_png_logo(ico, 46).width(), 43);
    EXPECT_EQ(ico_png_logo(ico, 150).width(), 128);
    EXPECT_EQ(ico_png_logo(ico, 256).width(), 256);
    EXPECT_TRUE(ico_png_logo(QByteArray(100, 'x'), 46).isNull());
    EXPECT_TRUE(ico_png_logo(ico.left(30), 46).isNull()); // entry points past the end
}

TEST(Gradient, BandsCoverTheHeightTopToBottom) {
    const auto bands = gradient_bands(100, 300, u"#000000"_qs, u"#ffffff"_qs);
    ASSERT_EQ(bands.size(), 120u);
    EXPECT_EQ(bands.front().color, QColor(0, 0, 0));
    EXPECT_EQ(bands.back().color, QColor(255, 255, 255));
    EXPECT_EQ(bands.back().rect.bottom() + 1, 301);
    EXPECT_LT(bands[60].color.red(), 128); // slow near the top
    EXPECT_EQ(gradient_bands(10, 1, u"#000000"_qs, u"#ffffff"_qs).size(), 2u);
}

} // namespace
