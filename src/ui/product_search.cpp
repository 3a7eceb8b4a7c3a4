#include "ui/product_search.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QSignalBlocker>

namespace rf {

CatalogueModel::CatalogueModel(const Catalogue& catalogue, QObject* parent)
    : QAbstractListModel(parent), catalogue_(catalogue) {}

int CatalogueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant CatalogueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= shown_.size()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return catalogue_.entry(shown_[size_t(index.row())]);
    return {};
}

void CatalogueModel::narrow(const QString& typed) {
    beginResetModel();
    typed_ = typed;
    shown_ = catalogue_.matching(typed);
    seen_version_ = catalogue_.version();
    endResetModel();
}

void CatalogueModel::follow_catalogue() {
    if (seen_version_ != catalogue_.version()) narrow(typed_);
}

ProductSearch::ProductSearch(QWidget* parent, Catalogue& catalogue)
    : QComboBox(parent), catalogue_(catalogue), model_(new CatalogueModel(catalogue, this)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(15);
    // measuring every entry for the box's width would read the whole catalogue at first show
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(18);
    setModel(model_);
    if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);
    lineEdit()->installEventFilter(this);
}

void ProductSearch::sync() {
    if (catalogue_.will_read_all()) {
        // a whole catalogue after a restore or an import takes a moment
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        catalogue_.sync();
    } else {
        catalogue_.sync();
    }
    const QString typed = currentText();
    const int pos = lineEdit()->cursorPosition();
    {
        QSignalBlocker block(this);
        model_->follow_catalogue();
    }
    if (currentText() != typed) {
        setEditText(typed);
        lineEdit()->setCursorPosition(pos);
    }
}

const ProdRow* ProductSearch::chosen() const {
    const auto slot = catalogue_.slot_of_entry(currentText());
    return slot ? &catalogue_.product(*slot) : nullptr;
}

std::vector<int> ProductSearch::matches() const {
    return catalogue_.matching(currentText());
}

void ProductSearch::narrow() {
    QLineEdit* edit = lineEdit();
    const QString text = edit->text();
    const int pos = edit->cursorPosition();
    {
        QSignalBlocker block(this);
        model_->narrow(text);
    }
    // narrowing the list must not replace what the user is typing
    setEditText(text);
    edit->setCursorPosition(pos);
}

void ProductSearch::clear_search() {
    {
        QSignalBlocker block(this);
        model_->narrow(QString());
    }
    setEditText(QString());
}

void ProductSearch::choose(qint64 product_id) {
    if (const auto slot = catalogue_.slot_of_id(product_id)) setEditText(catalogue_.entry(*slot));
}

bool ProductSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::KeyRelease) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Shift:
        case Qt::Key_Control:
            break;
        default:
            narrow();
        }
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace rf
