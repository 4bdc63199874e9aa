#include <app/lut_clashes.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

// The texts are the main window's and are translated in its context.

// Both .cube files of a pattern have one name: two locations on one folder
// that write different sizes would leave only the one written last. A linked
// folder is the same folder.
QString cube_size_clash(std::vector<output_cube> const& outputs)
{
    QStringList folders;
    for (output_cube const& output : outputs) {
        QFileInfo const info(output.folder);
        QString const canonical = info.canonicalFilePath();
        folders.append(canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical);
    }
    for (int i = 0; i < folders.size(); ++i) {
        int const points = outputs[i].points;
        if (points == 0)
            continue;
        for (int j = i + 1; j < folders.size(); ++j) {
            int const other = outputs[j].points;
            if (other == 0 || other == points || folders[i] != folders[j])
                continue;
            // Named as the fields show them: the folder both lead to may be
            // one the user never typed.
            QString const shown = QDir::toNativeSeparators(outputs[i].folder);
            QString const shown_other = QDir::toNativeSeparators(outputs[j].folder);
            if (shown == shown_other)
                return QCoreApplication::translate(
                           "MainWindow",
                           "Output %1 and output %2 both export to %3, one as cube %4 and the other as cube %5, so "
                           "one .cube file would overwrite the other. Please select the same cube format in both "
                           "outputs, or different folders, before converting filters")
                    .arg(QString::number(i + 1), QString::number(j + 1), shown, QString::number(points),
                         QString::number(other));
            return QCoreApplication::translate(
                       "MainWindow",
                       "Output %1 (%2) and output %3 (%4) both export to %5, one as cube %6 and the other as "
                       "cube %7, so one .cube file would overwrite the other. Please select the same cube "
                       "format in both outputs, or different folders, before converting filters")
                .arg(QString::number(i + 1), shown, QString::number(j + 1), shown_other,
                     QDir::toNativeSeparators(folders[i]), QString::number(points), QString::number(other));
        }
    }
    return QString();
}

// A pattern's LUT files are named after it without its suffix: of two
// patterns of one such name, the one converted last would replace the LUTs of
// the other. Names that differ in case only are names of their own, as the
// LUT files' are.
QString lut_name_clash(QStringList const& chosen)
{
    QStringList names; // in the order first chosen
    QHash<QString, QStringList> patterns;
    for (QString const& path : chosen) {
        QString const name = QFileInfo(path).completeBaseName();
        if (!patterns.contains(name))
            names.append(name);
        patterns[name].append(path);
    }
    QStringList groups;
    for (QString const& name : qAsConst(names)) {
        QStringList const& paths = patterns[name];
        if (paths.size() < 2)
            continue;
        // The file names say it all, unless typed paths chose one name in
        // two folders.
        QStringList shown;
        for (QString const& path : paths)
            shown.append(QFileInfo(path).fileName());
        if (shown.removeDuplicates() > 0) {
            shown.clear();
            for (QString const& path : paths)
                shown.append(QDir::toNativeSeparators(path));
        }
        groups.append(QCoreApplication::translate("MainWindow", "LUTs named %1 from %2")
                          .arg(name, shown.join(QStringLiteral(", "))));
    }
    if (groups.isEmpty())
        return QString();
    return QCoreApplication::translate(
               "MainWindow",
               "Some of the chosen patterns would write LUTs of one name, so the LUTs of one would overwrite "
               "those of another:\n%1\nPlease rename them, or choose only one of each, before converting "
               "filters")
        .arg(groups.join(QLatin1Char('\n')));
}
