#pragma once
// Rules of the patient register that several writers share: what a personal number (ЕГН) tells about its
// holder, the codes of the coded PATIENT columns with the captions the card shows for them, the immunisation
// calendar's columns, and the values a newly opened patient starts with. The patient card, the patient-list
// import, the examination window and the repairs at connect all apply the same rules, so they live here as
// plain functions and tables that need no window.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>

namespace quorvel::db {
class Database;
class Table;
}

namespace quorvel::patients {

// Values of SEX and PARENT_SEX: Cyrillic capital letters, never the Latin look-alikes.
inline constexpr QStringView SexMale = u"М";
inline constexpr QStringView SexFemale = u"Ж";

// ---------------------------------------------------------------------------------------------------------
// The personal number
//
// The one place the program asks what a number tells; the examination window and the card ask here, and the
// start-up repairs (below the register) use the rule this forwards to, platform/text/PersonalNumber.

struct EgnFacts {
    bool wellFormed = false;    // exactly ten ASCII digits
    bool checkDigitOk = false;  // the tenth digit is the check digit (IsValidEgn)
    QDate birthDate;            // invalid when the first six digits are no real date
    QString sex;                // "М" or "Ж" (Cyrillic), from the ninth digit (even: М, odd: Ж); empty when not well formed
};

// Birth date from the first six digits read as YY MM DD: month 1-12 -> 1900s, 41-52 -> 2000s;
// any other month, day 0, a day past the month's end (29 February outside leap years included) -> invalid
// date. Only the first six characters are read; they must be ASCII digits. Callers that get no date apply
// their own fallback (the card keeps the picked date, the repairs at connect store 01.01.1999).
QDate birthDateFromEgn(const QString& egn);

// Why a well-formed number gives no birth date that could be real, in a sentence for the user: its first six
// digits are no calendar date (month 13, 31 April, day 0), or the date lies after today. Empty when the number
// gives a real birth date, and for text that is not ten ASCII digits (the number's own checks speak for it).
QString egnBirthDateProblem(const QString& egn, const QDate& today);

// "Ж" when the ninth character is an odd digit, "М" when it is an even one; empty when the text is shorter
// than nine characters or its ninth character is no ASCII digit. Only the ninth character is read, because
// the card checks the sex while the number may still be incomplete and the import reads raw list cells.
QString sexFromEgn(const QString& egn);

// Whether the tenth digit is the check digit of the first nine (ten ASCII digits; the rule of IsValidEgn).
bool egnCheckDigitOk(const QString& egn);

// Everything a number says at once. A text that is not exactly ten ASCII digits says nothing: no date,
// no sex, no valid check digit.
EgnFacts analyseEgn(const QString& egn);

// A foreigner's number (EGN_ENCH or PARENT_EGN_ENCH 1, "ЕНЧ") follows neither the check-digit nor the sex
// rule, so both tests pass for it. For anyone else:
// - the check digit must be right (IsValidEgn);
// - when the number encodes a sex (see sexFromEgn), the sex must be that letter, upper or lower case; an
//   empty sex then does not match.
bool egnCheckDigitAccepted(const QString& egn, bool foreignerNumber);
bool egnSexAccepted(const QString& egn, const QString& sex, bool foreignerNumber);

// A foreigner without a personal number ("чужденци", or a new patient with a foreigner's identifier alone) is kept
// under a substitute number: ten digits beginning with "0000", which no personal number has (its month would be 00),
// the placeholder 0000000000 of older versions included. It means nothing to anybody: no window shows it as a
// personal number, and neither the number's own checks nor the revenue agency's service are asked about it. A
// foreigner's own number ("ЕНЧ", EGN_ENCH 1) is a real number, never a substitute.
bool isSubstituteNumber(const QString& egn, bool foreignerNumber = false);
// A substitute number no patient holds now, from the generator GEN_FOREIGNER_NUM, apart from the patients' keys: a
// number another workstation's patient holds is passed over. Throws db::DbError when the database cannot be asked.
QString newSubstituteNumber(db::Database& db);

// ---------------------------------------------------------------------------------------------------------
// Codes of PATIENT columns

// Flags (EGN_ENCH, NO_EGN, ZOSL, DISPANS, FREE_OFCHARGE, BAD_CONDITION, PARENT_EGN_ENCH, the immunisation
// columns): 1 yes, 0 no; null in rows no writer has touched, which reads as no.
inline constexpr int FlagYes = 1;
inline constexpr int FlagNo = 0;

// PAT_ACTIV
inline constexpr int PatActivRegistered = 1;    // "Записан"
inline constexpr int PatActivUnregistered = 0;  // "Отписан"
inline constexpr int PatActivImporting = 3;     // a mark of an older version's list placement (none is set now)

// ZOSL
inline constexpr int ZoslInsured = 1;    // "Осигурен"
inline constexpr int ZoslUninsured = 0;  // "Неосигурен"

struct CodeCaption {
    int code;
    QStringView caption;
};

// MARRIED_STATUS, codes 1 to 4.
inline constexpr std::array<CodeCaption, 4> MarriedStatusCodes{{
    {1, u"несемеен"},
    {2, u"семеен"},
    {3, u"разведен"},
    {4, u"вдовец"},
}};

// NATIONALITY (citizenship), codes 1 to 4.
inline constexpr std::array<CodeCaption, 4> NationalityCodes{{
    {1, u"българско"},
    {2, u"чуждо"},
    {3, u"спец. статут"},
    {4, u"бежанец"},
}};

// CHOISE_TYPE (kind of choice of doctor), codes 0 to 8 in the order the card lists them.
inline constexpr std::array<CodeCaption, 9> ChoiceTypeCodes{{
    {0, u"Личен избор"},
    {1, u"Личен избор от друг здравен район"},
    {2, u"Избор от родител/ настойник/ попечител"},
    {3, u"Избор от родител/ настойник/ попечител от друг здравен район"},
    {4, u"Чл. 31 (3) дог. по чл.16"},
    {5, u"Чл. 31 (4) военнослужещ"},
    {6, u"Чл. 31 (5) спец. статут"},
    {7, u"Чл. 256 дом. МСУ"},
    {8, u"Няма данни"},
}};

// REGISTRATION_TYPE: Latin letters.
struct TextCodeCaption {
    QStringView code;
    QStringView caption;
};
inline constexpr std::array<TextCodeCaption, 2> RegistrationTypeCodes{{
    {u"A", u"Постоянна регистрация"},
    {u"T", u"Временна регистрация"},
}};

// The caption of a code, empty for a code outside the list.
template <std::size_t N>
QString captionOf(const std::array<CodeCaption, N>& codes, int code)
{
    for (const CodeCaption& c : codes)
        if (c.code == code) return c.caption.toString();
    return {};
}

// Reasons of removal from the registers that the card offers; the columns accept any text.
inline constexpr std::array<QStringView, 8> WomUnregReasons{{
    u"Аборт",
    u"Преждевременно раждане",
    u"Раждане -  42 дни след раждането",
    u"Смяна на лекар",
    u"Летален изход",
    u"Насочване към специалист \"АГ и репродуктивна медицина\"",
    u"Служебно изключване",
    u"Други",
}};
inline constexpr std::array<QStringView, 6> ChUnregReasons{{
    u"Навършване на 18 г.",
    u"Смяна на лекар",
    u"Летален изход",
    u"Насочване към специалист \"Детски болести\" за ЗЗОЛ от 0 до 18 г.",
    u"Служебно изключване",
    u"Други",
}};
inline constexpr std::array<QStringView, 4> ProfilakUnregReasons{{
    u"Смяна на лекар",
    u"Летален изход",
    u"Служебно изключване",
    u"Други",
}};

// ---------------------------------------------------------------------------------------------------------
// Immunisation calendar: 33 slots, each stored in three flag columns.

enum class ImmunisationMark {
    Given,                      // the base column
    TemporaryContraindication,  // base + "_VP"
    PermanentContraindication,  // base + "_TP"
};

struct ImmunisationSlot {
    QStringView column;       // base column
    QStringView age;          // row label
    QStringView vaccination;  // caption; a line break where the card breaks it
};

inline constexpr std::array<ImmunisationSlot, 33> ImmunisationSlots{{
    {u"HEPAT_B_BORN", u"При раждане", u"хепатит B"},
    {u"BCZ_BORN", u"При раждане", u"Туберкулоза (БЦЖ)"},
    {u"HEPAT_B_FIRSTM", u"1 месец", u"хепатит B"},
    {u"POLIOMEL_SECONDM", u"2 месец", u"полиомелит"},
    {u"DTK_SECONDM", u"2 месец", u"ДТК"},
    {u"POLIOMEL_THIRDM", u"3 месец", u"полиомелит"},
    {u"DTK_THIRDM", u"3 месец", u"ДТК"},
    {u"POLIOMEL_FORTHM", u"4 месец", u"полиомелит"},
    {u"DTK_FORTHM", u"4 месец", u"ДТК"},
    {u"HEPAT_B_SIXTM", u"6 месец", u"хепатит B"},
    {u"MANTU_7M_10M", u"7-10 месец", u"Манту при липса\nна белег от БЦЖ"},
    {u"TUBERK_7M_10M", u"7-10 месец", u"Туберкулоза (БЦЖ)"},
    {u"MPR_THRTEENM", u"13 месец", u"МПР"},
    {u"POLIOMEL_FORTHEENM", u"14 месец", u"полиомелит"},
    {u"DTK_24M", u"24 месец", u"ДТК"},
    {u"POLIOMEL_22M_24M", u"22-24 месец", u"полиомелит"},
    {u"POLIOMEL_7YEAR", u"7 години", u"полиомелит"},
    {u"DT_7YEAR", u"7 години", u"ДТ"},
    {u"TUBERK_7YEAR", u"7 години", u"Туберкулоза (БЦЖ)"},
    {u"TUBERK_11YEAR", u"11 години", u"Туберкулоза (БЦЖ)"},
    {u"MP_12YEAR", u"12 години", u"МР"},
    {u"TD_12YEAR", u"12 години", u"ТД"},
    {u"TD_17YEAR", u"17 години", u"ТД"},
    {u"TUBERK_17YEAR", u"17 години", u"Туберкулоза (БЦЖ)"},
    {u"TD_25YEAR", u"25 години", u"ТД"},
    {u"TD_35YEAR", u"35 години", u"ТД"},
    {u"T_45YEAR", u"45 години", u"Т"},
    {u"T_55YEAR", u"55 години", u"Т"},
    {u"T_65YEAR", u"65 години", u"Т"},
    {u"T_75YEAR", u"75 години", u"Т"},
    {u"T_85YEAR", u"85 години", u"Т"},
    {u"T_95YEAR", u"95 години", u"Т"},
    {u"T_105YEAR", u"105 години", u"Т"},
}};

// The column of one slot's mark, e.g. ("DTK_24M", TemporaryContraindication) -> "DTK_24M_VP".
QString immunisationColumn(const ImmunisationSlot& slot, ImmunisationMark mark);
// All 99 immunisation columns, slot by slot (base, _VP, _TP).
QStringList immunisationColumns();

// ---------------------------------------------------------------------------------------------------------
// A new patient

// The data module's Patient table gives every inserted row its key 0, ZOSL 1 and the three number flags 0 (no
// sex: the personal number or the doctor gives it). A patient opened through "Нов пациент" or the examination window's new-patient path is in addition
// registered with the practice (PAT_ACTIV 1), off the dispensary register and not exempt from the fee.
// Sets these three values in the table's insert buffer.
void applyNewPatientDefaults(db::Table& patient);

}  // namespace quorvel::patients
