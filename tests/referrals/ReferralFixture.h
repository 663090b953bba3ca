#pragma once
// A practice for the referral tests: the examination practice with a second diagnosis set, test groups and tests
// with prices (one disabled), a typical set, ВСД activities, the doctor's speciality, and an examination window on
// a new sheet of the registered patient with its lead diagnosis chosen. The referral hook is installed for each
// test and forgotten after it.

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "examination/ExamFixture.h"
#include "examination/ExamWindow.h"
#include "examination/ReferralHooks.h"
#include "referrals/Registration.h"

namespace quorvel::test {

inline const QString kReferralEgn = QStringLiteral("8512151234");

class ReferralTest : public ExamWindowTestBase {
protected:
    void SetUp() override
    {
        ExamWindowTestBase::SetUp();
        seedPracticeWithPatient(kReferralEgn);
        execute("UPDATE MKB_CODE SET DESEAS_NAME = ? WHERE MKB_ID = 11", {QStringLiteral("Остра инфекция")});
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (12, 'I10', ?, 'Д')",
                {QStringLiteral("Хипертония")});
        execute("INSERT INTO MKB_CODE (MKB_ID, MKB_CODE, DESEAS_NAME, ACTIVE_MKB) VALUES (13, 'E11', ?, 'Д')",
                {QStringLiteral("Диабет")});
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (1, '00', ?)", {QStringLiteral("ОПЛ")});
        execute("INSERT INTO CODEDOCTORS (DOCT_ID, DOCT_CODE, DOCTSPEC_NAME) VALUES (2, '05', ?)",
                {QStringLiteral("Кардиология")});
        execute("UPDATE DOCTORS SET SIMP_ID = 1 WHERE PROFF_ID = 3");
        execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (1, '01', ?, 'Д')",
                {QStringLiteral("Хематология")});
        execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (2, '02', ?, 'Д')",
                {QStringLiteral("Биохимия")});
        execute("INSERT INTO CODEOBSERVPACKET (OBSERV_ID, OBSERV_CODE, OBSERV_NAME, ENABLED_YN) VALUES (3, '10', ?, 'Д')",
                {QStringLiteral("Образна диагностика")});
        const struct {
            int group;
            const char *code, *name;
            QVariant price;
            const char* enabled;
        } tests[] = {{1, "01", "ПКК", 2.5, "Д"},  {1, "02", "СУЕ", 1.2, "Д"},  {1, "03", "Стар", 9.0, "Н"},
                     {2, "06", "Глюкоза", 1.8, "Д"}, {2, "07", "Без цена", QVariant(), "Д"}, {3, "01", "ЯМР", 120.0, "Д"}};
        for (const auto& t : tests)
            execute("INSERT INTO SUB_OBS_CODE (SUB_ID, OBS_ID, OBS_SUB_CODE, OBS_NAME, PRICE, ENABLED_YN) "
                    "VALUES (0, ?, ?, ?, ?, ?)",
                    {t.group, QString::fromUtf8(t.code), QString::fromUtf8(t.name), t.price, QString::fromUtf8(t.enabled)});
        execute("INSERT INTO TIPIZ_OBSEV (TPOB_ID, GROUP_NAME, OBSERV_ID1, OBS_SUB_CODE1, OBSERV_ID2, OBS_SUB_CODE2) "
                "VALUES (0, ?, 1, '01', 2, '06')",
                {QStringLiteral("Профилактика")});
        execute("INSERT INTO VSD_CODE (VSD_ID, VSD_OBS_CODE, VSD_NAME) VALUES (0, '02.13', ?)", {QStringLiteral("Ехокардиография")});
        execute("INSERT INTO VSD_CODE (VSD_ID, VSD_OBS_CODE, VSD_NAME) VALUES (0, '05.31', ?)", {QStringLiteral("Холтер")});
        refillLocalCache();
        registerReferralsObjects();
    }
    void TearDown() override
    {
        referralhooks::OpenEditor = nullptr;
        ExamWindowTestBase::TearDown();
    }

    // A new sheet of the registered patient with the lead diagnosis J06.9 and I10 as the second set's lead.
    TMDIChild* sheet()
    {
        TMDIChild* w = TMDIChild::CreateExamWindow(nullptr, &dm);
        typeInto(child<QLineEdit>(w, "Edit1"), kReferralEgn);
        child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(QStringLiteral("Кашлица"));
        child<QPlainTextEdit>(w, "DBMemo2")->setPlainText(QStringLiteral("Добро общо състояние"));
        auto* lead = child<QComboBox>(w, "DBLookupComboBox14");
        lead->setCurrentIndex(lead->findText(QStringLiteral("J06.9")));
        w->setFieldValue("SEC_LEAD_MKB", 12);
        return w;
    }
    // The editor of a slot, of its class.
    template <class T>
    static T* editorOf(TMDIChild* w, int group, int slot)
    {
        return qobject_cast<T*>(w->referralEditor(group, slot));
    }
    static void choose(QComboBox* box, const QString& text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString() << " in " << box->objectName().toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
};

}  // namespace quorvel::test
