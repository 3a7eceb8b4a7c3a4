#include "data/file_places.h"

#include "data/ask.h"
#include "data/session.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>

namespace rf {

namespace {

QString key_of(FilePlace place) {
    switch (place) {
    case FilePlace::spreadsheet_out: return QStringLiteral("folders/spreadsheet_out");
    case FilePlace::spreadsheet_in: return QStringLiteral("folders/spreadsheet_in");
    case FilePlace::backup_copy: return QStringLiteral("folders/backup_copy");
    case FilePlace::backup_restore: return QStringLiteral("folders/backup_restore");
    }
    return {};
}

// Per computer and per user, beside the shop's data: a folder on this computer's disk means
// nothing to another counter. Without a data folder (a tool, a test) they live for the run.
QHash<QString, QString>& remembered_for_this_run() {
    static QHash<QString, QString> folders;
    return folders;
}

QString places_file() {
    if (session().data_folder.isEmpty()) return {};
    return QDir(session().data_folder).filePath(QStringLiteral("folders.ini"));
}

QString remembered(FilePlace place) {
    const QString file = places_file();
    if (file.isEmpty()) return remembered_for_this_run().value(key_of(place));
    return QSettings(file, QSettings::IniFormat).value(key_of(place)).toString();
}

} // namespace

QString start_folder(FilePlace place, const QString& suited) {
    // a flash drive taken out, a folder deleted since: the next choice
    for (const QString& folder : {remembered(place), suited})
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return QDir::cleanPath(folder);
    return platform::documents_folder();
}

void remember_folder(FilePlace place, const QString& chosen_file) {
    if (chosen_file.isEmpty()) return;
    const QString folder = QFileInfo(chosen_file).absolutePath();
    if (!QFileInfo(folder).isDir()) return;
    const QString file = places_file();
    if (file.isEmpty()) {
        remembered_for_this_run().insert(key_of(place), folder);
        return;
    }
    // only a hint: a file that cannot be written costs the next dialog its start folder
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(key_of(place), folder);
    settings.sync();
}

std::optional<QString> ask_save_path(Ask& ask, FilePlace place, const QString& title,
                                     const QString& name, const QString& filter) {
    const auto chosen = ask.save_file(title, QDir(start_folder(place)).filePath(name), filter);
    if (chosen && !chosen->isEmpty()) remember_folder(place, *chosen);
    return chosen;
}

std::optional<QString> ask_open_path(Ask& ask, FilePlace place, const QString& title,
                                     const QString& filter, const QString& suited) {
    const auto chosen = ask.open_file(title, start_folder(place, suited), filter);
    if (chosen && !chosen->isEmpty()) remember_folder(place, *chosen);
    return chosen;
}

QString saved_in_folder(const QString& file) {
    return QStringLiteral("\nفي المجلد:\n") +
           QDir::toNativeSeparators(QFileInfo(file).absolutePath());
}

} // namespace rf
