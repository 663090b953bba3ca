/*
 * Supplies the behaviour of the window's fields as constant tables keyed by control name, plus two
 * lookups by name. Each table sits in a function-local static: it is built on the first call, and
 * callers share one const reference that stays valid until the program shuts down. memoLengthOf
 * scans its short table on each call, while helpTopicOf copies the long topic table into a hash
 * once and searches that. Both match the whole name, case included, and answer 0 for a name they
 * do not hold. Renaming a control therefore means renaming it in each table that lists it.
 */
#include "examination/FieldConventions.h"

#include <QHash>

namespace quorvel::FieldConventions {

namespace {

// The messages are Cyrillic, so they need a UTF-8 conversion such as QString::fromUtf8. The
// QLatin1String used for the ASCII control names would garble them. The compiler joins the pieces
// of each literal, so the space at the end of a piece is part of the sentence: without it "Ако "
// and "желаете" would run together.
const char* const kSheetNumber =
    "Номерът на амбулаторния лист се поставя от програмата когато натиснете бутона 'Запис' в амбулаторния лист. Ако "
    "желаете да поставите друг номер внимавайте да не дублирате листи!";
// Shared by the four fields of MED_NAP_1, 2, 5 and 6, so a change of wording here reaches all of
// them.
const char* const kConsultationNumber =
    "Номерът на направлението за СИМП се поставя от програмата когато натиснете бутона 'Запис' в амбулаторния лист. "
    "Ако желаете да поставите друг номер внимавайте да не дублирате листи!";
// Shared by the six NAP_OBSERV fields.
const char* const kTestNumber =
    "Номерът на направлението за МДД се поставя от програмата когато натиснете бутона 'Запис' в амбулаторния лист. "
    "Ако желаете да поставите друг номер внимавайте да не дублирате листи!";
// Goes with MED_NAP_3 and MED_NAP_4 only. The other MED_NAP columns take the consultation text.
const char* const kHighSpecNumber =
    "Номерът на направлението за ВСД се поставя от програмата когато натиснете бутона 'Запис' в амбулаторния лист. "
    "Ако желаете да поставите друг номер внимавайте да не дублирате листи!";
const char* const kExpertiseNumber =
    "Номерът на направлението за медицинска експретиза се поставя от програмата когато натиснете бутона 'Запис' в "
    "амбулаторния лист. Ако желаете да поставите друг номер внимавайте да не дублирате листи!";
const char* const kSickLeaveNumber =
    "Номерът на болничния лист се поставя от програмата когато натиснете бутона 'Запис' в амбулаторния лист. Ако "
    "желаете да поставите друг номер внимавайте да не дублирате листи!";
// Shared by the nine REP_NUM fields. It warns about duplicate prescriptions ("рецепти"), where the
// messages above it speak of sheets.
const char* const kPrescriptionNumber =
    "Номерът на рецептата се поставя от програмата когато натиснете бутона 'Запис' в амбулаторния лист. Ако желаете "
    "да поставите друг номер внимавайте да не дублирате рецепти!";
// Unlike the texts above, this one sends the user to the patient's personal data, because the save
// does not assign this number. That is why its row below is the one that does not depend on a new
// sheet.
const char* const kPrescriptionBook =
    "Номерът на рецептурната книжка се поставя в личните данни на пациента. За целта щракнете върху бутона с "
    "въпросителен знак намиращ се зад полето ЕГН. В новопоявилия се прозорец въведете номера на книжката.";

}  // namespace

// The layout is a short code, "En" or "Bg", and each control has a single row, so the order of the
// rows does not matter. A control without a row has no layout of its own here.
const std::vector<KeyboardField>& keyboardFields()
{
    // The six "En" rows come first and the rest are "Bg". The prefix of a control name does not
    // decide the layout: DBLookupComboBox14 is "En" and DBLookupComboBox15 is "Bg", so a new box
    // needs its row chosen by what is typed into it.
    static const std::vector<KeyboardField> list = {
        {"DBLookupComboBox14", "En"}, {"DBLookupComboBox10", "En"}, {"DBLookupComboBox11", "En"},
        {"DBLookupComboBox12", "En"}, {"DBLookupComboBox13", "En"}, {"DBLookupComboBox20", "En"},
        {"Edit2", "Bg"},  {"Edit3", "Bg"},  {"Edit4", "Bg"},
        {"DBMemo1", "Bg"}, {"DBMemo2", "Bg"}, {"DBMemo3", "Bg"}, {"DBMemo4", "Bg"}, {"DBMemo5", "Bg"},
        {"DBLookupComboBox15", "Bg"}, {"DBLookupComboBox16", "Bg"}, {"DBLookupComboBox19", "Bg"},
        {"DBLookupComboBox21", "Bg"}, {"DBLookupComboBox17", "Bg"}, {"DBLookupComboBox34", "Bg"},
        {"DBLookupComboBox7", "Bg"},  {"DBLookupComboBox8", "Bg"},  {"DBLookupComboBox9", "Bg"},
        {"DBLookupComboBox39", "Bg"}, {"DBLookupComboBox1", "Bg"},  {"DBLookupComboBox2", "Bg"},
        {"DBLookupComboBox3", "Bg"},  {"DBLookupComboBox4", "Bg"},  {"DBLookupComboBox5", "Bg"},
    };
    return list;
}

// Ties a control to its sheet column, its warning and the two conditions under which the warning
// applies. The messages are pointers to the string literals above, which live for the whole run,
// so copying a row is harmless.
const std::vector<NumberedField>& numberedFields()
{
    // The two flags close each row: first onNewSheetOnly, then newUsersOnly. Only DBEdit16 has
    // both set, so only its warning is withheld from experienced users. Only DBEdit1 has both
    // clear. The digit in a column name does not give the kind of document: MED_NAP_2 is a
    // consultation, MED_NAP_3 takes the ВСД message and MED_NAP_5 is a consultation again.
    static const std::vector<NumberedField> list = {
        {"DBEdit16", "AMBULATLIST_NUM", kSheetNumber, true, true},
        {"DBEdit27", "MED_NAP_1", kConsultationNumber, true, false},
        {"DBEdit28", "MED_NAP_2", kConsultationNumber, true, false},
        {"DBEdit20", "MED_NAP_5", kConsultationNumber, true, false},
        {"DBEdit21", "MED_NAP_6", kConsultationNumber, true, false},
        {"DBEdit30", "NAP_OBSERV_1", kTestNumber, true, false},
        {"DBEdit31", "NAP_OBSERV_2", kTestNumber, true, false},
        {"DBEdit10", "NAP_OBSERV_3", kTestNumber, true, false},
        {"DBEdit17", "NAP_OBSERV_4", kTestNumber, true, false},
        {"DBEdit18", "NAP_OBSERV_5", kTestNumber, true, false},
        {"DBEdit19", "NAP_OBSERV_6", kTestNumber, true, false},
        {"DBEdit29", "MED_NAP_3", kHighSpecNumber, true, false},
        {"DBEdit44", "MED_NAP_4", kHighSpecNumber, true, false},
        {"DBEdit25", "LKK_NUM", kExpertiseNumber, true, false},
        {"DBEdit14", "HOSPLIST_NUM", kSickLeaveNumber, true, false},
        {"DBEdit33", "REP_NUM_1", kPrescriptionNumber, true, false},
        {"DBEdit34", "REP_NUM_2", kPrescriptionNumber, true, false},
        {"DBEdit35", "REP_NUM_3", kPrescriptionNumber, true, false},
        {"DBEdit36", "REP_NUM_4", kPrescriptionNumber, true, false},
        {"DBEdit37", "REP_NUM_5", kPrescriptionNumber, true, false},
        {"DBEdit45", "REP_NUM_6", kPrescriptionNumber, true, false},
        {"DBEdit46", "REP_NUM_7", kPrescriptionNumber, true, false},
        {"DBEdit47", "REP_NUM_8", kPrescriptionNumber, true, false},
        {"DBEdit48", "REP_NUM_9", kPrescriptionNumber, true, false},
        {"DBEdit1", "RCBOOK_NUM", kPrescriptionBook, false, false},
    };
    return list;
}

// The columns are a list because some boxes stand for two columns of the sheet. Both have to be
// emptied together, or the sheet would keep half of an entry.
const std::vector<RightClickClear>& rightClickClears()
{
    // The numbers within a pair need not agree, so a row cannot be derived from its neighbour.
    // DBLookupComboBox19, for instance, clears SIMP_NUM_5 together with SIMP_NAP3_ID, and
    // DBLookupComboBox17 clears SIMP_NUM_3 together with VSD_NAP1_ID.
    static const std::vector<RightClickClear> list = {
        {"DBLookupComboBox1", {"LKK_SIMP_1"}},
        {"DBLookupComboBox2", {"LKK_SIMP_2"}},
        {"DBLookupComboBox3", {"LKK_SIMP_3"}},
        {"DBLookupComboBox4", {"LKK_SIMP_4"}},
        {"DBLookupComboBox5", {"LKK_SIMP_5"}},
        {"Cbox1", {"COMMPROG_NUM"}},
        {"DBLookupComboBox6", {"IMMUNTYPE_ID"}},
        {"DBLookupComboBox30", {"IMMUNTYPE_ID1"}},
        {"DBLookupComboBox31", {"IMMUNTYPE_ID2"}},
        {"DBLookupComboBox18", {"IMMUNTYPE_ID3"}},
        {"DBLookupComboBox7", {"C_SIMP_1_ID", "PROCED_SIMP_1"}},
        {"DBLookupComboBox8", {"C_SIMP_2_ID", "PROCED_SIMP_2"}},
        {"DBLookupComboBox9", {"C_SIMP_3_ID", "PROCED_SIMP_3"}},
        {"DBLookupComboBox39", {"C_SIMP_4_ID", "PROCED_SIMP_4"}},
        {"DBLookupComboBox15", {"SIMP_NUM_1", "SIMP_NAP1_ID"}},
        {"DBLookupComboBox16", {"SIMP_NUM_2", "SIMP_NAP2_ID"}},
        {"DBLookupComboBox19", {"SIMP_NUM_5", "SIMP_NAP3_ID"}},
        {"DBLookupComboBox21", {"SIMP_NUM_6", "SIMP_NAP4_ID"}},
        {"DBLookupComboBox17", {"SIMP_NUM_3", "VSD_NAP1_ID"}},
        {"DBLookupComboBox20", {"HOSPIT_MKB"}},
        {"DBEdit5", {"OPL_NUM"}},
        {"DBEdit6", {"AMBLIST_FIRSTVISIT_NUM"}},
    };
    return list;
}

// The pairing is one to one: no label and no icon occurs twice, so a row can be found from either
// side.
const std::vector<HoverPair>& hoverPairs()
{
    // The icons run from Image1 to Image25 in order, but the label numbers jump (Label68 is
    // followed by Label72, Label96 by Label78). The pairs have to be listed and cannot be
    // computed.
    static const std::vector<HoverPair> list = {
        {"Label65", "Image1"},  {"Label66", "Image2"},  {"Label67", "Image3"},  {"Label68", "Image4"},
        {"Label72", "Image5"},  {"Label73", "Image6"},  {"Label74", "Image7"},  {"Label75", "Image8"},
        {"Label76", "Image9"},  {"Label77", "Image10"}, {"Label94", "Image11"}, {"Label95", "Image12"},
        {"Label96", "Image13"}, {"Label78", "Image14"}, {"Label60", "Image15"}, {"Label44", "Image16"},
        {"Label45", "Image17"}, {"Label41", "Image18"}, {"Label43", "Image19"}, {"Label86", "Image20"},
        {"Label88", "Image21"}, {"Label90", "Image22"}, {"Label97", "Image23"}, {"Label53", "Image24"},
        {"Label51", "Image25"},
    };
    return list;
}

// Several controls may share a topic, but a control has one topic. In the hash that helpTopicOf
// builds, a second row for the same control would replace the first.
const std::vector<HelpTopic>& helpTopics()
{
    // The topic is an identifier and not a position: the numbers have gaps (35 is followed by 37)
    // and the last rows go back to lower ones. All of them are above 0, which leaves 0 free to
    // mean "no topic" in helpTopicOf.
    static const std::vector<HelpTopic> list = {
        {"DBEdit16", 1}, {"DateTimePicker1", 2}, {"DateTimePicker2", 3}, {"DBCheckBox2", 4}, {"DBCheckBox3", 5},
        {"DBCheckBox7", 6}, {"DBCheckBox36", 6}, {"DBCheckBox35", 6}, {"DBCheckBox25", 7}, {"PanelOPL", 8},
        {"VisitLabel", 9}, {"DBEdit5", 10}, {"BitBtn3", 11}, {"DBEdit9", 12}, {"DBLookupComboBox33", 13},
        {"DBCheckBox30", 14}, {"DBCheckBox31", 15}, {"DBEdit8", 16}, {"DateTimePicker4", 17}, {"DBComboBox1", 18},
        {"DBLookupComboBox36", 19}, {"DBEdit6", 20}, {"DateTimePicker3", 21}, {"DBEdit41", 22}, {"Edit1", 23},
        {"Edit2", 24}, {"Edit3", 25}, {"Edit4", 26}, {"DBLookupComboBox29", 27}, {"PanelLeadDiag", 28},
        {"ProgrLabel", 29}, {"DBLookupComboBox14", 30}, {"Label93", 31}, {"Label50", 31}, {"Label20", 31},
        {"Label21", 31}, {"Label47", 31}, {"Label48", 31}, {"Image28", 32}, {"DBLookupComboBox35", 33},
        {"Label110", 34}, {"DBMemo5", 35}, {"DBLookupComboBox10", 37}, {"DBLookupComboBox11", 37},
        {"DBLookupComboBox12", 37}, {"DBLookupComboBox13", 37}, {"DBLookupComboBox22", 38},
        {"DBLookupComboBox23", 38}, {"DBLookupComboBox37", 38}, {"DBLookupComboBox38", 38}, {"DBEdit2", 39},
        {"DBEdit3", 39}, {"DBEdit4", 39}, {"DBEdit7", 39}, {"PanelAnamnez", 40}, {"DBMemo1", 41}, {"BitBtn31", 42},
        {"BitBtn76", 43}, {"DBMemo2", 44}, {"BitBtn32", 45}, {"BitBtn75", 46}, {"DBMemo3", 47}, {"BitBtn46", 48},
        {"BitBtn78", 49}, {"DBMemo4", 50}, {"BitBtn34", 51}, {"BitBtn77", 52}, {"DBCheckBox6", 53},
        {"DBComboBox2", 54}, {"DBComboBox3", 56}, {"DBLookupComboBox6", 58}, {"DBLookupComboBox31", 58},
        {"DBLookupComboBox30", 59}, {"DBLookupComboBox18", 59}, {"ImunDel1", 59}, {"ImunDel2", 59},
        {"ImunDel3", 59}, {"ImunDel4", 59}, {"DBCheckBox12", 60}, {"DBCheckBox11", 61}, {"DBCheckBox1", 62},
        {"DBCheckBox33", 63}, {"Cbox1", 64}, {"DBEdit43", 65}, {"DBCheckBox9", 66}, {"DBCheckBox8", 67},
        {"DBCheckBox10", 68}, {"DBCheckBox13", 69}, {"DBEdit23", 70}, {"DBCheckBox14", 72}, {"DBEdit22", 74},
        {"DBEdit1", 75}, {"DBEdit33", 77}, {"DBEdit34", 77}, {"DBEdit35", 77}, {"DBEdit36", 77}, {"DBEdit37", 77},
        {"DBEdit46", 77}, {"DBEdit47", 77}, {"DBEdit48", 77}, {"DBEdit45", 77}, {"DBEdit24", 79}, {"DBEdit26", 80},
        {"PanelNaprawlenia", 83}, {"DBLookupComboBox15", 85}, {"DBLookupComboBox16", 85},
        {"DBLookupComboBox19", 85}, {"DBLookupComboBox21", 85}, {"DBEdit27", 87}, {"DBEdit28", 87},
        {"DBEdit20", 87}, {"DBEdit21", 87}, {"DBEdit30", 90}, {"DBEdit31", 90}, {"DBEdit10", 90}, {"DBEdit18", 90},
        {"DBEdit19", 90}, {"DBLookupComboBox17", 93}, {"DBLookupComboBox34", 93}, {"DBEdit29", 95},
        {"DBEdit44", 95}, {"DBLookupComboBox7", 97}, {"DBLookupComboBox8", 97}, {"DBLookupComboBox9", 97},
        {"DBLookupComboBox39", 97}, {"PanelTELK", 98}, {"DBCheckBox34", 99}, {"DBEdit25", 101},
        {"DBLookupComboBox1", 102}, {"DBLookupComboBox2", 103}, {"DBLookupComboBox3", 104},
        {"DBLookupComboBox4", 105}, {"DBLookupComboBox5", 106}, {"DBCheckBox28", 107}, {"DBCheckBox27", 108},
        {"DBCheckBox32", 109}, {"DBCheckBox17", 110}, {"DBCheckBox26", 111}, {"DBEdit38", 112}, {"DBCheckBox4", 113},
        {"DBCheckBox5", 114}, {"DBEdit40", 115}, {"DBEdit14", 117}, {"DateTimePicker5", 118},
        {"DateTimePicker6", 119}, {"DBEdit15", 120}, {"DBLookupComboBox20", 121}, {"DBCheckBox19", 122},
        {"DBCheckBox20", 123}, {"DBCheckBox21", 125}, {"DBCheckBox22", 126}, {"AstmaBtn", 137}, {"BitBtn70", 218},
        {"AnketLabel", 219}, {"PanelPridZabol", 220},
        // The window's own buttons and boxes.
        {"BitBtn1", 127}, {"BitBtn2", 138}, {"BitBtn5", 139}, {"BitBtn30", 140}, {"CheckBox6", 100},
        {"DBCheckBox23", 84}, {"DBCheckBox24", 88},
    };
    return list;
}

// The length has to follow the declared column: a larger number here would let the user type a
// text that the save cannot store.
const std::vector<MemoField>& memoFields()
{
    // As long as the AMBULATLIST columns are declared.
    static const std::vector<MemoField> list = {
        {"DBMemo1", "ANAMNEZA", 348}, {"DBMemo2", "REAL_CONDIT", 348}, {"DBMemo3", "OBSERV_DESCR", 348},
        {"DBMemo4", "TERAPY", 348},   {"DBMemo5", "LEADING_DIAG", 264},
    };
    return list;
}

// The 0 for an unknown control means "no limit known", not "no characters allowed", so a caller
// has to test for it before using the result as a limit. For example "DBMemo5" gives 264 and
// "Edit2" gives 0. As 264 is below kLongTextLength (276), a text that fits DBMemo5 is never a long
// one, while the other four memos can hold long texts of 276 to 348 characters.
int memoLengthOf(const QString& control)
{
    // Five rows, so a plain scan is enough. Names are unique and the first match ends it.
    for (const MemoField& m : memoFields())
        if (control == QLatin1String(m.control)) return m.length;
    return 0;
}

// Takes the object name of the control, so "DBEdit5" gives 10 and a control without a row gives 0.
int helpTopicOf(const QString& control)
{
    // Filled once, on the first call, from helpTopics(). The table is constant, so the copy cannot
    // go out of date.
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> h;
        for (const HelpTopic& t : helpTopics()) h.insert(QLatin1String(t.control), t.topic);
        return h;
    }();
    // The default of 0 is returned without adding the unknown name to the hash.
    return byName.value(control, 0);
}

}  // namespace quorvel::FieldConventions
