#pragma once
// The one visual language of every window: palette, font, named styles and scale.
#include "data/tone.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <utility>

class QWidget;
class QApplication;

namespace rf {

// Qt's own words (a file dialog's columns, its overwrite question) in Arabic: the catalogue
// beside the program, else the one of the system's Qt. Without either they stay in English.
void load_arabic_translation(const QString& program_folder);

inline const QString NAVY = QStringLiteral("#0e1b33");
inline const QString NAVY2 = QStringLiteral("#182c52");
inline const QString NAVY3 = QStringLiteral("#1d3260");
inline const QString NAVY_HV = QStringLiteral("#142645");
inline const QString GOLD = QStringLiteral("#d6a548");
inline const QString GOLD2 = QStringLiteral("#ecc872");
inline const QString BG = QStringLiteral("#f2f4f8");
inline const QString IVORY = QStringLiteral("#fbfaf6");
inline const QString INK = QStringLiteral("#1b2437");
inline const QString MUTED = QStringLiteral("#6b7690");
inline const QString LINE = QStringLiteral("#d9dfea");

// "Segoe UI" where the system has it, else a family with Arabic glyphs.
QString font_family();
// "Segoe UI Symbol" for the navigation icons, else a family that has the arrows and shapes.
QString symbol_font_family();

// Size text "WxH" of design pixels scaled by the display scale, and the same as a size.
QString geo(int w, int h);
QSize geo_size(int w, int h);

// The colour of text of a tone on a white surface, and on the navy barcode bar.
QString tone_color(Tone tone);
QString bar_tone_color(Tone tone);
// A question's button of a tone: its background, and its background when pressed.
std::pair<QString, QString> button_tone_colors(Tone tone);

// Applies every named style to the application and the main window's background.
void theme(QWidget* main);

// Gives a widget one of the named styles: Accent, Success, Danger, Big.Success, Big,
// Big.Danger, Warn for buttons; Big for tables.
void set_style(QWidget* w, const QString& style);

} // namespace rf
