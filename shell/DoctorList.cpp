/*
 * Pairs doctors with databases by position: readDoctors() reads both control files, pairDoctors()
 * drops the blank lines of each and joins the k-th of one with the k-th of the other. When the
 * counts disagree, doctors stays empty but both counts are kept, and disagreement() builds its
 * message from them.
 */
#include "shell/DoctorList.h"

#include <QDir>

#include "shell/ControlFileReader.h"

namespace quorvel::nastr {

namespace {

struct Entry {
    int line = 0;
    QString text;
};

// The lines that are not blank, trimmed, with their line numbers.
std::vector<Entry> filled(const QStringList& lines)
{
    std::vector<Entry> out;
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines.at(i).trimmed();
        if (!t.isEmpty()) out.push_back({i + 1, t});
    }
    return out;
}

}  // namespace

QString DoctorList::disagreement() const
{
    if (agree()) return {};
    const QString databasesText =
        databases == 1 ? QStringLiteral("една база данни") : QStringLiteral("%1 бази данни").arg(databases);
    return QStringLiteral("Във файла DocName.txt са записани имената на %1 лекари, а във файла nastr.txt – %2. "
                          "Не може да се определи коя база данни на кой лекар е, затова избор на лекар не се "
                          "предлага. Поправете двата файла в папката на програмата: името на всеки лекар на "
                          "реда на неговата база данни.")
        .arg(names)
        .arg(databasesText);
}

QStringList DoctorList::offeredNames(int max) const
{
    QStringList out;
    for (const Doctor& d : doctors) {
        // Tested before each append, so a max of 0 offers nobody and a negative one sets no limit.
        if (max >= 0 && out.size() >= max) break;
        out << d.name;
    }
    return out;
}

QString DoctorList::pathOf(int k) const { return k >= 0 && size_t(k) < doctors.size() ? doctors[size_t(k)].path : QString(); }

int DoctorList::indexOfPath(const QString& path) const
{
    if (path.isEmpty()) return -1;
    for (size_t i = 0; i < doctors.size(); ++i) {
        const QString& p = doctors[i].path;
        // cleanPath folds doubled separators and "." or ".." parts, so "/d//a.gdb" finds
        // "/d/a.gdb"; when two doctors share a path, the first is returned.
        if (p == path || QDir::cleanPath(p) == QDir::cleanPath(path)) return int(i);
    }
    return -1;
}

DoctorList pairDoctors(const QStringList& nameLines, const QStringList& nastrLines)
{
    DoctorList out;
    const std::vector<Entry> names = filled(nameLines);
    // The database lines as shell/DatabaseLines.h takes them, counted past the log-in's forty as well.
    const std::vector<Entry> paths = filled(nastrLines);
    out.names = int(names.size());
    out.databases = int(paths.size());
    if (!out.agree()) return out;
    for (size_t k = 0; k < names.size() && k < paths.size(); ++k)
        out.doctors.push_back({names[k].text, paths[k].text, names[k].line, paths[k].line});
    return out;
}

std::optional<DoctorList> readDoctors()
{
    const std::optional<QStringList> names = ControlFileReader::read(QStringLiteral("DocName.txt"));
    const std::optional<QStringList> paths = ControlFileReader::read(QStringLiteral("nastr.txt"));
    if (!names || !paths) return std::nullopt;
    return pairDoctors(*names, *paths);
}

}  // namespace quorvel::nastr
