#pragma once
// Shared building blocks: buttons, tooltips, field captions with help, the question dialog,
// the program logo and the gradient background.
#include "data/ask.h"

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;
class QPushButton;

namespace rf {

extern const QHash<QString, QString> FIELD_HELP;

// The style a caption gets when none is given: "حذف" Danger, "حفظ" Success, "إضافة" Accent.
QString btn_style(const QString& caption);
QPushButton* make_button(QWidget* parent, const QString& caption, std::function<void()> action,
                 const QString& style = {});

// A tooltip that opens at once when the pointer enters and closes when it leaves.
class Tip : public QObject {
    Q_OBJECT
  public:
    Tip(QWidget* w, QString text);
    ~Tip() override; // a popup open when its widget closes with it
    QWidget* popup() const { return pop_; }
    // Where a popup of width pw opens for a widget at `widget` on a screen `screen_w` wide.
    static QPoint place(const QRect& widget, int pw, int screen_w);

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    QWidget* w_;
    QString text_;
    QPointer<QWidget> pop_;
};

// Fixes a field's width to `n` average characters of its font.
void width_in_chars(QWidget* w, int n);
// A field that takes the room its row has, from `least` characters up to `most`.
void flexible_chars(QWidget* w, int least, int most);
// A label with its own style sheet (none when `css` is empty).
QLabel* styled_label(const QString& text, QWidget* parent, const QString& css = {});

QWidget* help_label(QWidget* parent, const QString& caption, const QString& key);

// A text that acts when clicked (links, toggles, segments), with the hand cursor.
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ClickLabel(const QString& text, QWidget* parent = nullptr);
  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The question dialog with large option buttons; index of the chosen option or none.
std::optional<int> choose(QWidget* parent, const QString& title, const QString& text,
                          const QList<Choice>& options);

// The program logo at about `size` pixels, or a null pixmap.
QPixmap app_logo(double size);
// The icon file the logo and window icons come from.
QString icon_path();
// The widest PNG entry of an .ico file, thinned by keeping every k-th pixel.
QImage ico_png_logo(const QByteArray& ico, int size);

struct Band {
    QRect rect;
    QColor color;
};
std::vector<Band> gradient_bands(int w, int h, const QString& top, const QString& bottom);
// Paints the vertical gradient of gradient_bands with `p`.
void paint_gradient(QPainter& p, int w, int h, const QString& top, const QString& bottom);

// A widget whose background is a vertical gradient, repainted at every size.
class GradientWidget : public QWidget {
  public:
    GradientWidget(QString top, QString bottom, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString top_, bottom_;
};

} // namespace rf
