#pragma once
// Where the examination window reaches the referral editors, which are built in a library of their own on top of
// the examination window. The referrals library installs the hook when the program starts; until then the slots'
// open buttons open nothing.

#include <QWidget>
#include <functional>

namespace quorvel {

class TMDIChild;

namespace referralhooks {

// The three groups of referral slots of the examination window.
enum class Group { Tests, Specialist, HighSpec };

// Opens the editor of slot n (1 to 6, 4 or 2) of a group for the window's record: the editor window (owned by the
// window, already shown), or null when the record does not allow it (the editor then told the doctor why).
inline std::function<QWidget*(TMDIChild& owner, Group group, int slot)> OpenEditor;

// Prints the referral of slot n of the tests (1 to 6), the specialist referrals (1 to 4) or the highly
// specialised activities (1 to 2) on the fund's blank.
inline std::function<void(TMDIChild& owner, Group group, int slot)> PrintReferral;

// The referral for hospitalisation of the window's saved sheet, shown in the preview.
inline std::function<void(TMDIChild& owner)> PrintHospitalisation;

// The record's one referral for a clinical procedure: its editor (brought forward when it is open already) and
// its printed form.
inline std::function<void(TMDIChild& owner)> OpenClinicProcedure;
inline std::function<void(TMDIChild& owner)> PrintClinicProcedure;

// "Бланка": the dialog of the record's sick-leave sheet.
inline std::function<void(TMDIChild& owner)> OpenSickLeave;
// "Болничен": the sheet printed on its pre-printed blank.
inline std::function<void(TMDIChild& owner)> PrintSickLeave;
// "П-т ЛКК": the talon for medical expertise; "Членове на ЛКК": the window of the commission's two members.
inline std::function<void(TMDIChild& owner)> PrintCommissionTalon;
inline std::function<void(TMDIChild& owner)> OpenCommissionMembers;

// "ДК", "ЖК" and "Предходни прегледи": the patient's earlier examinations of the child-health programme, of the
// maternal-health programme, or all of them with the dispensary ones.
enum class History { Children, Mothers, All };
inline std::function<void(TMDIChild& owner, History which)> ShowEarlierExaminations;
// The months of this and last year with the patient's prophylactic (false) or dispensary (true) examinations.
inline std::function<void(TMDIChild& owner, bool dispensary)> ShowExaminationMonths;

}  // namespace referralhooks

}  // namespace quorvel
