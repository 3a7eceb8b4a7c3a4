#pragma once
// The questions of core operations as message boxes and input dialogs, right to left.
#include "data/ask.h"

class QFileDialog;
class QWidget;

namespace rf {

// A file filter ("نسخة احتياطية (*.db);;…") whose patterns read left to right inside its Arabic
// caption.
QString filter_for_right_to_left(const QString& filter);
// The file dialog as the shop sees it, not yet shown: Windows' own on Windows, Qt's elsewhere, in
// Arabic, starting at `place` (a folder, or a file proposed in its folder).
QFileDialog* make_file_dialog(QWidget* parent, const QString& title, const QString& place,
                              const QString& filter, bool saving);

class DialogAsk : public Ask {
  public:
    // `parent` owns the dialogs; it may be a hidden window (the recovery at start has no main
    // window yet).
    explicit DialogAsk(QWidget* parent = nullptr) : parent_(parent) {}

    void warn(const QString& title, const QString& text) override;
    void error(const QString& title, const QString& text) override;
    void info(const QString& title, const QString& text) override;
    bool yes_no(const QString& title, const QString& text) override;
    std::optional<bool> yes_no_cancel(const QString& title, const QString& text) override;
    std::optional<int> choose(const QString& title, const QString& text,
                              const QList<Choice>& options) override;
    std::optional<QString> password(const QString& title, const QString& prompt) override;
    std::optional<QString> text(const QString& title, const QString& prompt,
                                const QString& initial = {}) override;
    std::optional<QString> open_file(const QString& title, const QString& dir,
                                     const QString& filter) override;
    std::optional<QString> save_file(const QString& title, const QString& proposed,
                                     const QString& filter) override;

  private:
    QWidget* parent_;
};

} // namespace rf
