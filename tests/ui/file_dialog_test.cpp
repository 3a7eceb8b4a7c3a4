// The file dialog as the shop sees it where Qt draws it: in Arabic, opened in the folder it was
// given with the proposed name filled in, the filter's patterns reading left to right inside
// the Arabic caption, and every column of the file list wide enough for its heading.
#include "ui/ask_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QImage>
#include <QLabel>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace rf;

namespace {

// A line of text as a right-to-left label draws it.
QImage drawn(const QString& text) {
    QLabel label(text);
    label.setLayoutDirection(Qt::RightToLeft);
    label.setFixedSize(400, 30);
    return label.grab().toImage();
}

TEST(FileDialog, PatternsReadLeftToRightInsideTheArabicCaption) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows draws its own dialog";
#endif
    const QString caption = u"نسخة احتياطية "_qs;
    // the patterns set apart as a left-to-right island: how they must read
    const QString apart = caption + QChar(0x2066) + u"(*.db)"_qs + QChar(0x2069);
    // bare, they come out backwards: "(db.*)"
    EXPECT_NE(drawn(caption + u"(*.db)"_qs), drawn(apart));
    const QString shown = filter_for_right_to_left(caption + u"(*.db);;كل الملفات (*.*)"_qs);
    EXPECT_EQ(drawn(shown.section(u";;"_qs, 0, 0)), drawn(apart));
    EXPECT_EQ(shown.section(u";;"_qs, 1, 1),
              filter_for_right_to_left(u"كل الملفات (*.*)"_qs)); // each entry on its own
    // applied twice it stays as it was
    EXPECT_EQ(filter_for_right_to_left(shown), shown);
}

TEST(FileDialog, OpensInTheGivenFolderWithTheNameAndReadableColumns) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile f(folder.filePath(u"backup_2026-12-18_long_name_of_a_backup_file.db"_qs));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QScopedPointer<QFileDialog> d(make_file_dialog(
        nullptr, u"حفظ نسخة احتياطية"_qs, folder.filePath(u"backup_2026-12-18.db"_qs),
        u"قاعدة بيانات (*.db)"_qs, true));
    d->show();
    QApplication::processEvents();
    EXPECT_EQ(QDir(d->directory()), QDir(folder.path()));
    auto* name = d->findChild<QLineEdit*>(u"fileNameEdit"_qs);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), u"backup_2026-12-18.db");
    auto* types = d->findChild<QComboBox*>(u"fileTypeCombo"_qs);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->currentText(), filter_for_right_to_left(u"قاعدة بيانات (*.db)"_qs));

#ifndef Q_OS_WIN // Windows draws its own dialog
    auto* files = d->findChild<QTreeView*>(u"treeView"_qs);
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(files->isVisible());
    const QHeaderView* header = files->header();
    const QFontMetrics metrics(header->font());
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c)) continue;
        const QString caption =
            files->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        SCOPED_TRACE(caption.toStdString());
        EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(caption));
    }
    // the name column takes the room and the list never scrolls sideways
    EXPECT_FALSE(files->horizontalScrollBar()->isVisible());
    EXPECT_GE(header->sectionSize(0),
              QFontMetrics(files->font())
                  .horizontalAdvance(u"backup_2026-12-18_long_name_of_a_backup_file.db"_qs));
#endif
}

} // namespace
