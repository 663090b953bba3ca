#pragma once
// The one generator of a practice's data that the benchmarks fill their databases from: the ICD-10 codes with
// names made of real words, in the order and grouping of the real list, so that searches and cache refills meet
// text of realistic length and spread.

#include <QChar>
#include <QLatin1Char>
#include <QString>
#include <iterator>

namespace quorvel::bench {

inline constexpr int kFullIcdCodes = 12000;

inline const char* const kNouns[] = {"Хипертония", "Бронхит",   "Артроза",  "Гастрит",   "Дерматит",  "Колит",  "Нефрит",
                                     "Миокардит",  "Тонзилит",  "Синузит",  "Пневмония", "Анемия",    "Язва",   "Невралгия",
                                     "Мигрена",    "Тиреоидит", "Хепатит",  "Цистит",    "Фарингит",  "Отит",   "Конюнктивит",
                                     "Остеопороза", "Кардиомиопатия", "Полиневропатия", "Стенокардия", "Тахикардия"};
inline const char* const kAdjectives[] = {"остър", "хроничен", "вторичен", "първичен", "рецидивиращ", "алергичен", "вирусен",
                                          "бактериален", "токсичен", "дегенеративен", "есенциален", "вроден"};
inline const char* const kQualifiers[] = {"неуточнен", "с усложнения", "без усложнения", "на лявата страна",
                                          "на дясната страна", "двустранен", "при деца", "в бременността", "с обостряне",
                                          "некласифициран другаде"};

struct IcdCode {
    QString code;  // A00.0 ... in order
    QString name;
    int group;     // 0 for the codes of letter A, 1 for B ...
};

// The i-th code of the generated list: a thousand codes a letter.
inline IcdCode icdCode(int i)
{
    const int letter = i / 1000, number = (i / 10) % 100, sub = i % 10;
    return {QStringLiteral("%1%2.%3").arg(QChar(u'A' + letter)).arg(number, 2, 10, QLatin1Char('0')).arg(sub),
            QString::fromUtf8(kNouns[(i / 7) % std::size(kNouns)]) + QLatin1Char(' ') +
                QString::fromUtf8(kAdjectives[(i / 3) % std::size(kAdjectives)]) + QStringLiteral(", ") +
                QString::fromUtf8(kQualifiers[i % std::size(kQualifiers)]),
            letter};
}

}  // namespace quorvel::bench
