/*
 * Turns the questions of the Ask interface into modal Qt dialogs that read right to left. The
 * messages and yes/no questions build on box(), the text and password prompts on prepare(), and
 * the two file questions on pick_file(), which runs the dialog that make_file_dialog() sets up.
 * Each call blocks until the user answers. Where an answer can be withheld, a cancelled dialog
 * returns nullopt, which callers must keep apart from an empty text or a false.
 */
#include "ui/ask_dialogs.h"

#include "platform/paths.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

namespace rf {

namespace {

const QString OK = QStringLiteral("موافق");

} // namespace

// Works entry by entry, so each caption in a list joined with ";;" gets its own mark. In "Data
// (*.db)" the bracket is at index 5, and the mark U+202A goes in there, between the space and the
// bracket. The last bracket is used because the caption may hold brackets of its own. An entry
// without a bracket, or starting with its only one, is unchanged, and so is one already marked,
// which makes a second call harmless.
QString filter_for_right_to_left(const QString& filter) {
    QStringList entries = filter.split(QStringLiteral(";;"));
    for (QString& entry : entries) {
        // the patterns as a left-to-right run to the end of the line, so "(*.db)" reads whole
        // inside an Arabic caption (the dialog reads them from the brackets at the end)
        const qsizetype open = entry.lastIndexOf(u'(');
        if (open > 0 && entry[open - 1] != QChar(0x202A)) entry.insert(open, QChar(0x202A));
    }
    return entries.join(QStringLiteral(";;"));
}

// The dialog is returned without being run, and the caller deletes it; a parent, if given, would
// otherwise keep it until its own end.
QFileDialog* make_file_dialog(QWidget* parent, const QString& title, const QString& place,
                              const QString& filter, bool saving) {
    auto* d = new QFileDialog(parent, title, place, filter_for_right_to_left(filter));
    // Set before the other properties, because Qt expects the choice between native and own dialog
    // to be made first.
    if (!platform::system_file_dialogs()) d->setOption(QFileDialog::DontUseNativeDialog);
    d->setLayoutDirection(Qt::RightToLeft);
    d->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet, while opening accepts only a file that
    // does.
    d->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    d->setViewMode(QFileDialog::Detail);
    d->setLabelText(QFileDialog::LookIn, QStringLiteral("المجلد:"));
    d->setLabelText(QFileDialog::FileName, QStringLiteral("اسم الملف:"));
    d->setLabelText(QFileDialog::FileType, QStringLiteral("نوع الملف:"));
    d->setLabelText(QFileDialog::Accept, saving ? QStringLiteral("حفظ") : QStringLiteral("فتح"));
    d->setLabelText(QFileDialog::Reject, QStringLiteral("إلغاء"));
    d->resize(geo_size(860, 520));
    // Qt's own dialog: names take the room, size, type and date as wide as they need
    if (auto* files = d->findChild<QTreeView*>()) {
        QHeaderView* header = files->header();
        // Otherwise the last column would also stretch and take room from the names.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Comes after the call for all columns, which would overwrite this exception for column 0.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    return d;
}

namespace {

// The scoped pointer deletes the dialog on every way out. Only a path is returned; nothing is
// opened or written here.
std::optional<QString> pick_file(QWidget* parent, const QString& title, const QString& place,
                                 const QString& filter, bool saving) {
    QScopedPointer<QFileDialog> d(make_file_dialog(parent, title, place, filter, saving));
    // The empty check also protects first(), which must not be called on an empty list.
    if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty()) return std::nullopt;
    return d->selectedFiles().first();
}

const QString YES = QStringLiteral("نعم");
const QString NO = QStringLiteral("لا");
const QString CANCEL = QStringLiteral("إلغاء");

// Standard buttons would carry English captions without a translation file; Arabic captions
// are set on each button instead.
QMessageBox* box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                 const QString& text) {
    auto* b = new QMessageBox(icon, title, text, QMessageBox::NoButton, parent);
    b->setLayoutDirection(Qt::RightToLeft);
    // Texts may contain names with "<" or "&"; as plain text they appear as written.
    b->setTextFormat(Qt::PlainText);
    return b;
}

// With a single button, Escape and the window's close button count as pressing it, so no escape
// button has to be named.
void message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    QScopedPointer<QMessageBox> b(box(parent, icon, title, text));
    b->addButton(OK, QMessageBox::AcceptRole);
    b->exec();
}

void prepare(QInputDialog& d, const QString& title, const QString& label) {
    d.setLayoutDirection(Qt::RightToLeft);
    d.setWindowTitle(title);
    // Set before the loop below, which can only reach labels that already exist.
    d.setLabelText(label);
    // the prompt may carry a product's or a customer's name: never read it as markup
    for (QLabel* l : d.findChildren<QLabel*>())
        l->setTextFormat(Qt::PlainText);
    d.setOkButtonText(OK);
    d.setCancelButtonText(CANCEL);
}

} // namespace

void DialogAsk::warn(const QString& title, const QString& text) {
    message(parent_, QMessageBox::Warning, title, text);
}

void DialogAsk::error(const QString& title, const QString& text) {
    message(parent_, QMessageBox::Critical, title, text);
}

void DialogAsk::info(const QString& title, const QString& text) {
    message(parent_, QMessageBox::Information, title, text);
}

// True comes only from a click on the yes button; Escape and closing the window count as no.
bool DialogAsk::yes_no(const QString& title, const QString& text) {
    QScopedPointer<QMessageBox> b(box(parent_, QMessageBox::Question, title, text));
    QPushButton* yes = b->addButton(YES, QMessageBox::YesRole);
    QPushButton* no = b->addButton(NO, QMessageBox::NoRole);
    // Return, pressed by a hurried hand or ending a scan, gives the answer that changes nothing
    b->setDefaultButton(no);
    b->setEscapeButton(no);
    b->exec();
    return b->clickedButton() == yes;
}

// Three answers: true for yes, false for no, nullopt for cancel, Escape or closing. Testing the
// result as a plain condition only tells whether there was an answer, so a "no" passes it too.
std::optional<bool> DialogAsk::yes_no_cancel(const QString& title, const QString& text) {
    QScopedPointer<QMessageBox> b(box(parent_, QMessageBox::Question, title, text));
    QPushButton* yes = b->addButton(YES, QMessageBox::YesRole);
    QPushButton* no = b->addButton(NO, QMessageBox::NoRole);
    QPushButton* cancel = b->addButton(CANCEL, QMessageBox::RejectRole);
    b->setDefaultButton(cancel);
    b->setEscapeButton(cancel);
    b->exec();
    if (b->clickedButton() == yes) return true;
    if (b->clickedButton() == no) return false;
    return std::nullopt;
}

// The rf:: prefix is needed: inside the class a bare choose finds this method, which takes no
// parent, and hides the free function.
std::optional<int> DialogAsk::choose(const QString& title, const QString& text,
                                     const QList<Choice>& options) {
    // the question dialog with large, plainly worded buttons
    return rf::choose(parent_, title, text, options);
}

// Confirming an empty field returns an empty string, while cancelling returns nullopt.
std::optional<QString> DialogAsk::password(const QString& title, const QString& prompt) {
    QInputDialog d(parent_);
    prepare(d, title, prompt);
    d.setInputMode(QInputDialog::TextInput);
    d.setTextEchoMode(QLineEdit::Password);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.textValue();
}

// The field starts with the initial text, so confirming at once returns it unchanged.
std::optional<QString> DialogAsk::text(const QString& title, const QString& prompt,
                                       const QString& initial) {
    QInputDialog d(parent_);
    prepare(d, title, prompt);
    d.setInputMode(QInputDialog::TextInput);
    d.setTextValue(initial);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.textValue();
}

std::optional<QString> DialogAsk::open_file(const QString& title, const QString& dir,
                                            const QString& filter) {
    return pick_file(parent_, title, dir, filter, false);
}

// The proposed path goes to the dialog as its starting place, so it can carry a suggested file
// name as well as a folder.
std::optional<QString> DialogAsk::save_file(const QString& title, const QString& proposed,
                                            const QString& filter) {
    return pick_file(parent_, title, proposed, filter, true);
}

} // namespace rf
