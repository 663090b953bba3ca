// The insurance-status check as values: the exact request text the service reads, the reading of its answers
// with the texts the user sees, the one repeat, and the reply file in the user-data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <deque>

#include "fixtures/TestEnv.h"
#include "status/HealthStatus.h"
#include "platform/core/Folders.h"
#include "platform/text/Cp1251.h"

using namespace quorvel;
using namespace quorvel::online;

namespace {

// The values here stand literally in kFirstBody and kRepeatBody, so a change to one needs the same
// change in both texts.
HealthStatusRequest sampleRequest()
{
    HealthStatusRequest r;
    r.personalNumber = QStringLiteral("7501020018");
    r.rczNumber = QStringLiteral("2201123456");
    r.userName = QStringLiteral("123456789");
    r.password = QStringLiteral("ABCDEFGH1234567");
    // Every part below ten shows the zero padding: 9:07:04 on 5 March must come out as
    // 2026-03-05T09:07:04.0Z. The time is a local one, and the expected text carries the same
    // clock digits, not digits converted to UTC.
    r.requestTime = QDateTime(QDate(2026, 3, 5), QTime(9, 7, 4));
    return r;
}

// The adjacent literals join with nothing between them, so the blank before a closing quote is the
// one that separates two attributes. ChkDt is a constant of the request text and does not follow
// requestTime.
const QByteArray kFirstBody =
    R"(<?xml version="1.0" encoding="UTF-8"?><PIS_Request ReqDate="2026-03-05T09:07:04.0Z" Ver="4.0" )"
    R"(UserPassword="ABCDEFGH1234567" RespType="0" UserName="123456789" RCZNo="2201123456" )"
    R"(xsi:schemaLocation="request.ws.nhif pis_req.xsd" xmlns="request.ws.nhif" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><Patient><PIN>7501020018</PIN><PINType>0</PINType>)"
    R"(<ChkDt>2010-02-17T20:28:19.183+02:00</ChkDt></Patient></PIS_Request>)";

// Differs from kFirstBody in two places: Ver is 3.0 instead of 4.0 and PINType is 1 instead of 0.
const QByteArray kRepeatBody =
    R"(<?xml version="1.0" encoding="UTF-8"?><PIS_Request ReqDate="2026-03-05T09:07:04.0Z" Ver="3.0" )"
    R"(UserPassword="ABCDEFGH1234567" RespType="0" UserName="123456789" RCZNo="2201123456" )"
    R"(xsi:schemaLocation="request.ws.nhif pis_req.xsd" xmlns="request.ws.nhif" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><Patient><PIN>7501020018</PIN><PINType>1</PINType>)"
    R"(<ChkDt>2010-02-17T20:28:19.183+02:00</ChkDt></Patient></PIS_Request>)";

// The names go in as ready-made elements without escaping, so a caller passes complete tags. Left
// out, they give an answer with a status and no name elements.
QByteArray answer(const char* status, const QString& names = {})
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ns0:PisAnswer xmlns:ns0=\"response.ws.nhif\">\n"
                      "<ns0:Status>") +
           status + "</ns0:Status>\n" + names.toUtf8() + "</ns0:PisAnswer>\n";
}

// GN, SN and FN are read into given, second and family, in that order.
const QString kThreeNames = QStringLiteral("<ns0:GN>Иван</ns0:GN><ns0:SN>Петров</ns0:SN><ns0:FN>Георгиев</ns0:FN>\n");

// Hands out the scripted answers in turn (nullopt: the exchange failed) and keeps every body posted.
struct ScriptedService {
    // An engaged optional holding an empty QByteArray is an answer with no body, which is
    // different from nullopt.
    std::deque<std::optional<QByteArray>> answers;
    QList<QByteArray> bodies;
    // The returned function holds a pointer to this object and changes its members, so the service
    // must stay alive and in place while the function is in use.
    StatusPost post()
    {
        return [this](const QByteArray& body) -> std::optional<QByteArray> {
            // Recorded before the outcome is decided, so failed posts count in bodies.size() too.
            bodies << body;
            // A script that has run out also reads as a failed exchange, so a post too many ends
            // in a wrong count and not in a read of an empty deque.
            if (answers.empty() || !answers.front()) {
                if (!answers.empty()) answers.pop_front();
                return std::nullopt;
            }
            // Copied out first, because pop_front destroys the element that front() refers to.
            const QByteArray a = *answers.front();
            answers.pop_front();
            return a;
        };
    }
};

const QString kInsuredCaption = QStringLiteral("Пациентът е здравно осигурен!");
// The box text is the same for both forms; the worker form shows it as its caption as well.
const QString kNoStatusBox = QStringLiteral("Липсва информация за осигурителния статус на пациента!");

}  // namespace

TEST(HealthStatusRequestText, FirstAndRepeatAreTheServicesOneLineForm)
{
    const auto r = sampleRequest();
    EXPECT_EQ(r.body(StatusRequestKind::First), kFirstBody);
    EXPECT_EQ(r.body(StatusRequestKind::Repeat), kRepeatBody);
    EXPECT_FALSE(r.body(StatusRequestKind::First).contains('\n'));
}

TEST(HealthStatusRequestText, AccountValuesCannotBreakOutOfTheirAttributes)
{
    auto r = sampleRequest();
    // Put in unescaped, this name would close its own attribute and add a second RespType.
    r.userName = QStringLiteral("1\" RespType=\"9");
    r.password = QStringLiteral("A<B&C");
    const QByteArray body = r.body(StatusRequestKind::First);
    EXPECT_TRUE(body.contains(R"(UserName="1&quot; RespType=&quot;9")"));
    EXPECT_TRUE(body.contains(R"(UserPassword="A&lt;B&amp;C")"));
    // The escaped name contains RespType=&quot; and so does not match; the one hit is the
    // request's own attribute.
    EXPECT_EQ(body.count("RespType=\""), 1);
}

TEST(HealthStatusUrl, DefaultPortOrTheSettingsOwn)
{
    EXPECT_EQ(statusServiceUrl("status.example.bg"), "https://status.example.bg:4445/nhif/NhifStatus5Port");
    // Blanks around the setting and a slash at its end are dropped, and 8443 takes the place of
    // the default 4445.
    EXPECT_EQ(statusServiceUrl(" 127.0.0.1:8443/ "), "https://127.0.0.1:8443/nhif/NhifStatus5Port");
    // The colons inside the brackets belong to the address and are not read as the start of a
    // port.
    EXPECT_EQ(statusServiceUrl("[::1]"), "https://[::1]:4445/nhif/NhifStatus5Port");
    EXPECT_TRUE(statusServiceUrl("  ").isEmpty());
}

TEST(HealthStatusAnswers, AnswersAsTheUserSeesThem)
{
    struct Case {
        const char* name;
        CheckForm form;
        // Needs at least one entry, since the loop below looks at front().
        std::deque<std::optional<QByteArray>> answers;
        int posts;
        InsuranceStatus status;
        // What the last post brought: empty when the repeat failed, even though the first post had
        // an answer.
        QByteArray kept;
        QString caption;
        QString box;
        InsuredNames names;
    };
    const QByteArray html = "<html><body><h1>502 Bad Gateway</h1></body></html>\r\n";
    const QByteArray insuredTwoNames =
        answer("1", QStringLiteral("<ns0:GN>Мария</ns0:GN><ns0:FN>Димова</ns0:FN>"));
    // A check makes a second post in two cases: the first post failed, or its answer had status 5.
    // A second 5 is not followed by a third post and ends as NoStatus.
    const std::vector<Case> cases = {
        {"insured with three names", CheckForm::Window, {answer("1", kThreeNames)}, 1, InsuranceStatus::Insured,
         answer("1", kThreeNames), kInsuredCaption, {},
         {text::toCp1251("Иван"), text::toCp1251("Петров"), text::toCp1251("Георгиев")}},
        {"insured without the second name", CheckForm::Window, {insuredTwoNames}, 1, InsuranceStatus::Insured,
         insuredTwoNames, kInsuredCaption, {}, {text::toCp1251("Мария"), {}, text::toCp1251("Димова")}},
        {"not insured", CheckForm::Worker, {answer("2")}, 1, InsuranceStatus::NotInsured, answer("2"),
         QStringLiteral("Неосигурен! Неосигурен! Неосигурен!"), QStringLiteral("Пациентът не е здравно осигурен!"),
         {}},
        {"first post fails, second answers", CheckForm::Worker, {std::nullopt, answer("2")}, 2,
         InsuranceStatus::NotInsured, answer("2"), QStringLiteral("Неосигурен! Неосигурен! Неосигурен!"),
         QStringLiteral("Пациентът не е здравно осигурен!"), {}},
        {"repeat then insured", CheckForm::Window, {answer("5"), answer("1", kThreeNames)}, 2,
         InsuranceStatus::Insured, answer("1", kThreeNames), kInsuredCaption, {},
         {text::toCp1251("Иван"), text::toCp1251("Петров"), text::toCp1251("Георгиев")}},
        {"repeat failing, window", CheckForm::Window, {answer("5"), std::nullopt}, 2, InsuranceStatus::NoStatus, {},
         QStringLiteral("Липсва информация за осигурителния статус!"), kNoStatusBox, {}},
        {"repeat failing, worker", CheckForm::Worker, {answer("5"), std::nullopt}, 2, InsuranceStatus::NoStatus, {},
         kNoStatusBox, kNoStatusBox, {}},
        {"repeat asks again", CheckForm::Worker, {answer("5"), answer("5")}, 2, InsuranceStatus::NoStatus,
         answer("5"), kNoStatusBox, kNoStatusBox, {}},
        {"an HTML error page", CheckForm::Window, {html}, 1, InsuranceStatus::NoStatus, html,
         QStringLiteral("Липсва информация за осигурителния статус!"), kNoStatusBox, {}},
        {"an empty body", CheckForm::Worker, {QByteArray()}, 1, InsuranceStatus::NoStatus, {}, kNoStatusBox,
         kNoStatusBox, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's script is copied, because post() uses up its own queue.
        ScriptedService service{c.answers, {}};
        const auto result = runStatusCheck(sampleRequest(), c.form, service.post());
        // Holds for a failing repeat as well: one answered post is enough to count as connected.
        EXPECT_TRUE(result.connected);
        // Stops the test before front() and back() could be called on an empty list.
        ASSERT_EQ(service.bodies.size(), c.posts);
        EXPECT_EQ(service.bodies.front(), kFirstBody);
        // After a failed post the first text is sent again unchanged; the repeat text follows a
        // status of 5. The closing bracket in the pattern keeps a longer value such as 50 from
        // matching.
        const bool repeated = c.answers.front() && c.answers.front()->contains("<ns0:Status>5<");
        EXPECT_EQ(service.bodies.back(), repeated ? kRepeatBody : kFirstBody);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.answer, c.kept);
        EXPECT_EQ(result.messages.caption, c.caption);
        EXPECT_EQ(result.messages.box, c.box);
        EXPECT_FALSE(result.messages.askToStop);
        // Compared as hex so that a mismatch prints readable digits instead of code page bytes.
        EXPECT_EQ(result.names.given.toHex(), c.names.given.toHex());
        EXPECT_EQ(result.names.second.toHex(), c.names.second.toHex());
        EXPECT_EQ(result.names.family.toHex(), c.names.family.toHex());
    }
}

TEST(HealthStatusAnswers, BothPostsFailedAsksWhetherToStopChecking)
{
    // The third answer is there to be left over: a third post would receive it and turn the result
    // into a connected one.
    ScriptedService service{{std::nullopt, std::nullopt, answer("1")}, {}};
    const auto result = runStatusCheck(sampleRequest(), CheckForm::Window, service.post());
    EXPECT_FALSE(result.connected);
    EXPECT_EQ(service.bodies.size(), 2);
    EXPECT_EQ(result.messages.caption,
              QStringLiteral("Липсва връзка със сървъра на НАП! Проверката за осигурителен статус не е извършена!"));
    EXPECT_TRUE(result.messages.box.startsWith(QStringLiteral("Липсва връзка с НАП. Това води до забавяне")));
    EXPECT_TRUE(result.messages.askToStop);
    EXPECT_EQ(boxCaption(), QStringLiteral("Внимание!"));
    EXPECT_TRUE(offlineMessages().box.isEmpty());
}

TEST(HealthStatusAnswers, CyrillicNamesComeOutInWindows1251)
{
    // "Йордан" in UTF-8 arrives as 6 two-byte characters and leaves as 6 single bytes of the code page.
    const QByteArray a = answer("1", QStringLiteral("<ns0:GN>Йордан</ns0:GN><ns0:SN>Щерев</ns0:SN><ns0:FN>Ъглов-Юнева</ns0:FN>"));
    const auto names = readNames(a);
    // Literal bytes check the conversion without relying on toCp1251.
    EXPECT_EQ(names.given.toHex(), QByteArray("c9eef0e4e0ed"));
    EXPECT_EQ(text::fromCp1251(names.second), QStringLiteral("Щерев"));
    EXPECT_EQ(text::fromCp1251(names.family), QStringLiteral("Ъглов-Юнева"));
    // A name already in the code page is not UTF-8: the field stays empty rather than holding broken letters.
    const QByteArray cp = "<ns0:GN>" + text::toCp1251(QStringLiteral("Иван")) + "</ns0:GN>";
    // The bytes are c8 e2 e0 ed, and c8 would need a continuation byte from 80 to bf after it.
    EXPECT_TRUE(answerElement(cp, "GN").isEmpty());
    // First opening tag to the first closing tag after it; a missing closing tag clears the name.
    EXPECT_EQ(answerElement("<ns0:GN>A</ns0:GN><ns0:GN>B</ns0:GN>", "GN"), "A");
    EXPECT_TRUE(answerElement("<ns0:GN>A", "GN").isEmpty());
}

TEST(HealthStatusReplyFile, LinesEndedByCrLfThenOneMore)
{
    // LF, CRLF and a lone CR each become one CRLF; the pair is not counted twice.
    EXPECT_EQ(replyFileContent("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd\r\n\r\n");
    // The line end after b is already there, so just the extra one is added, and the empty line in
    // the middle stays.
    EXPECT_EQ(replyFileContent("a\n\nb\n"), "a\r\n\r\nb\r\n\r\n");
    // A failed repeat leaves the file one empty line.
    EXPECT_EQ(replyFileContent({}), "\r\n");
    // The date part is day, month, year without separators.
    EXPECT_EQ(replyFileName("7501020018", QDate(2026, 3, 5)), "7501020018_05032026.xml");
}

TEST(HealthStatusReplyFile, WrittenInOsigurovkiAndOverwrittenTheSameDay)
{
    test::TempHome home;
    const QString folder = replyFolder();
    EXPECT_EQ(folder, Folders::join(Folders::userDataDir(), "Osigurovki"));
    // With no folder yet, the first write below has to create it.
    ASSERT_FALSE(QDir(folder).exists());
    const QString name = replyFileName("7501020018", QDate(2026, 3, 5));

    ScriptedService first{{answer("5"), answer("2")}, {}};
    auto r = runStatusCheck(sampleRequest(), CheckForm::Worker, first.post());
    ASSERT_TRUE(writeReplyFile(folder, name, r.answer));
    // This check keeps a different answer from the first, so the content read back tells which
    // write the file holds.
    ScriptedService second{{answer("1", kThreeNames)}, {}};
    r = runStatusCheck(sampleRequest(), CheckForm::Worker, second.post());
    ASSERT_TRUE(writeReplyFile(folder, name, r.answer));

    QFile f(Folders::join(folder, name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), replyFileContent(answer("1", kThreeNames)));
    // Only the reply itself is there: no request copy, so the account password never reaches the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{name});

    // A name that leads out of the folder is refused, not shortened to its last part.
    EXPECT_FALSE(writeReplyFile(folder, "../7501020018_05032026.xml", "x"));
    EXPECT_FALSE(writeReplyFile(folder, "..", "x"));
    // The reply folder lies directly under the user-data folder, so this is where the refused name
    // would have landed.
    EXPECT_FALSE(QFile::exists(Folders::join(Folders::userDataDir(), "7501020018_05032026.xml")));
}
