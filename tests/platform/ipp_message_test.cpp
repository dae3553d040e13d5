// Reading IPP messages byte by byte: what a well-formed answer holds, and the refusal of every malformed one.
#include "platform/CupsJobs.h"
#include "platform/IppMessage.h"
#include "support/IppBytes.h"

#include <QByteArray>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <string>

namespace tv {
namespace {

// Message bytes written by hand, so that the malformed ones can be written at all.
struct Bytes {
    std::string s;
    // Appends the low byte of v. Returning *this lets a message be written as one chain; a chain
    // begun on a temporary must have its s copied within the same expression, as the cases below
    // do.
    Bytes& u8(int v) {
        s += char(v);
        return *this;
    }
    // High byte first, the byte order IPP uses: 200 becomes 00 C8.
    Bytes& u16(int v) { return u8(v >> 8).u8(v & 0xFF); }
    // Adds no length of its own, so a test can write a length that does not match the bytes that
    // follow.
    Bytes& raw(std::string_view v) {
        s += v;
        return *this;
    }
    // One item: tag, name, value, each length as written.
    Bytes& item(int tag, std::string_view name, std::string_view value) {
        // The lengths are taken from the views and therefore right. An integer named "job-id"
        // takes 1 + 2 + 6 + 2 + 4 = 15 bytes. An empty name marks a further value of the attribute
        // before, or an item within a collection.
        return u8(tag).u16(int(name.size())).raw(name).u16(int(value.size())).raw(value);
    }
    Bytes& integer(std::string_view name, int32_t v) {
        // Shifting the unsigned value keeps the sign out of the upper bytes: -5 becomes FF FF FF
        // FB.
        const char b[4] = {char(uint32_t(v) >> 24), char(uint32_t(v) >> 16), char(uint32_t(v) >> 8), char(v)};
        // The size is given because the array has no terminator and may hold zero bytes.
        return item(ipptag::Integer, name, std::string_view(b, 4));
    }
    // The header of a successful answer, version 2.0, request 1.
    static Bytes answer() { return Bytes().u8(2).u8(0).u16(0).u16(0).u16(1); }
};

TEST(IppMessageTest, AWellFormedMessageGivesItsGroupsAttributesAndValues) {
    // Written by libcups: what the decoder reads must be what a scheduler means.
    ipp_t* r = ippNew();
    // Version 1.1, a success code other than plain OK and the id 77 show that the header is read
    // and not assumed.
    ippSetVersion(r, 1, 1);
    ippSetStatusCode(r, IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED);
    ippSetRequestId(r, 77);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", -5);
    const char* const sides[] = {"one-sided", "two-sided-long-edge"};
    ippAddStrings(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, "sides-supported", 2, nullptr, sides);
    // This value carries its language inside it, with lengths of its own; the check below expects
    // the text alone.
    ippAddString(r, IPP_TAG_JOB, IPP_TAG_TEXTLANG, "job-name", "de", "Brief an Müller");
    ippAddBoolean(r, IPP_TAG_JOB, "color-supported", 1);
    // Starts a second group with the same tag. Without it job-state and what follows would join
    // the first job.
    ippAddSeparator(r);
    ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_COMPLETED);
    ipp_t* col = ippNew();
    ipp_t* size = ippNew();
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", 21000);
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", 29700);
    ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
    const char* const trays[] = {"tray-1", "tray-2"};
    ippAddStrings(col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-source", 2, nullptr, trays);
    ippAddCollection(r, IPP_TAG_JOB, "media-col", col);
    // libcups counts references to a collection: the message keeps its own, so this drops only the
    // one held here.
    ippDelete(size);
    ippDelete(col);
    ippAddResolution(r, IPP_TAG_JOB, "printer-resolution", IPP_RES_PER_CM, 118, 236);
    // Bytes after the end tag are document data; they must come back from data() and not be taken
    // for attributes.
    const QByteArray bytes = TakeIppBytes(r) + QByteArray("%!PS");

    IppMessage m;
    ASSERT_TRUE(m.read(std::string_view(bytes.constData(), size_t(bytes.size())))) << m.error().toStdString();
    EXPECT_EQ(m.versionMajor(), 1);
    EXPECT_EQ(m.versionMinor(), 1);
    EXPECT_EQ(m.code(), IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED);
    EXPECT_EQ(m.requestId(), 77);
    EXPECT_EQ(m.data(), "%!PS");
    // The operation group and two job groups: equal tags must not merge them.
    ASSERT_EQ(m.groups().size(), 3u);
    EXPECT_EQ(m.groups()[0].tag, ipptag::OperationGroup);
    const IppGroup& job = m.groups()[1];
    EXPECT_EQ(job.tag, ipptag::JobGroup);
    // job-id, sides-supported, job-name and color-supported. The second value of sides-supported
    // is not an attribute of its own.
    EXPECT_EQ(job.attributeCount, 4u);
    EXPECT_EQ(m.firstValue(*m.find(job, "job-id")).integer(), -5);
    const IppAttribute* supported = m.find(job, "sides-supported");
    ASSERT_EQ(supported->valueCount, 2u);
    // Values are addressed by index in the message, and an attribute holds the index of its first
    // and their count, so the second is at firstValue + 1.
    EXPECT_EQ(m.value(supported->firstValue + 1).text(), "two-sided-long-edge");
    EXPECT_EQ(m.firstValue(*m.find(job, "job-name")).text(), "Brief an Müller");
    EXPECT_TRUE(m.firstValue(*m.find(job, "color-supported")).boolean());
    // job-state stands in the second job group, so a search must stay within the group it is
    // given.
    EXPECT_EQ(m.find(job, "job-state"), nullptr);

    const IppGroup& second = m.groups()[2];
    EXPECT_EQ(second.tag, ipptag::JobGroup);
    int32_t x = 0, y = 0;
    uint8_t units = 0;
    // Numbers that differ show that the two directions are not swapped, and per centimetre that
    // the unit is read and not taken to be per inch.
    ASSERT_TRUE(m.firstValue(*m.find(second, "printer-resolution")).resolution(x, y, units));
    EXPECT_EQ(x, 118);
    EXPECT_EQ(y, 236);
    EXPECT_EQ(units, ipptag::DotsPerCm);
    IppMessage c;
    // A collection is read into an IppMessage of its own, where its members stand as the
    // attributes of a group and are found with the same calls.
    ASSERT_TRUE(c.readCollection(m.firstValue(*m.find(second, "media-col"))));
    const IppGroup& members = c.groups().front();
    // media-size and media-source: neither the second tray nor the dimensions inside media-size
    // count as members here.
    ASSERT_EQ(members.attributeCount, 2u);
    const IppAttribute* tray = c.find(members, "media-source");
    ASSERT_EQ(tray->valueCount, 2u);
    EXPECT_EQ(c.value(tray->firstValue + 1).text(), "tray-2");
    IppMessage s;
    // The nested collection takes one more readCollection, this time on a value of c and not of m.
    ASSERT_TRUE(s.readCollection(c.firstValue(*c.find(members, "media-size"))));
    EXPECT_EQ(s.firstValue(*s.find(s.groups().front(), "y-dimension")).integer(), 29700);
}

TEST(IppMessageTest, MalformedMessagesAreRefused) {
    // The length is needed because the literal begins with zero bytes; without it the string would
    // be empty.
    const std::string four("\0\0\0\1", 4);
    // "c" { m { m { ... } } }, seventeen collections deep.
    std::string deep = Bytes().item(ipptag::BeginCollection, "c", "").s;
    // The collection opened above and these 16 make 17 levels.
    for (int i = 0; i < 16; ++i)
        deep += Bytes().item(ipptag::MemberAttrName, "", "m").item(ipptag::BeginCollection, "", "").s;
    deep += Bytes().item(ipptag::MemberAttrName, "", "m").integer("", 1).s;
    // All 17 are closed again, so that the depth is the one thing wrong with this case.
    for (int i = 0; i < 17; ++i)
        deep += Bytes().item(ipptag::EndCollection, "", "").s;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"a header cut short", Bytes::answer().s.substr(0, 7)},
        {"an HTTP page", "HTTP/1.1 404 Not Found\r\n\r\n"},
        {"version 3", Bytes().u8(3).u8(0).u16(0).u16(0).u16(1).u8(ipptag::EndOfAttributes).s},
        {"no end of the attributes", Bytes::answer().u8(ipptag::JobGroup).integer("job-id", 1).s},
        {"a reserved delimiter", Bytes::answer().u8(0).u8(ipptag::EndOfAttributes).s},
        {"an attribute before any group", Bytes::answer().integer("job-id", 1).u8(ipptag::EndOfAttributes).s},
        {"a name longer than the message",
         Bytes::answer().u8(ipptag::JobGroup).u8(ipptag::Integer).u16(200).raw("job-id").s},
        {"a value longer than the message",
         Bytes::answer().u8(ipptag::JobGroup).u8(ipptag::Keyword).u16(1).raw("a").u16(0xFFFF).raw("xyz").s},
        {"a value length cut in half",
         Bytes::answer().u8(ipptag::JobGroup).u8(ipptag::Keyword).u16(1).raw("a").u8(0).s},
        {"a short integer",
         Bytes::answer().u8(ipptag::JobGroup).item(ipptag::Integer, "job-id", "\1\2").u8(ipptag::EndOfAttributes).s},
        {"a long enum", Bytes::answer()
                            .u8(ipptag::JobGroup)
                            .item(ipptag::Enum, "job-state", four + "x")
                            .u8(ipptag::EndOfAttributes)
                            .s},
        {"a boolean of two octets",
         Bytes::answer().u8(ipptag::JobGroup).item(ipptag::Boolean, "b", "\1\1").u8(ipptag::EndOfAttributes).s},
        {"a resolution of eight octets",
         Bytes::answer().u8(ipptag::JobGroup).item(ipptag::Resolution, "r", four + four).u8(ipptag::EndOfAttributes).s},
        {"an additional value right after a group",
         Bytes::answer().u8(ipptag::JobGroup).integer("", 1).u8(ipptag::EndOfAttributes).s},
        {"a text with language whose lengths overrun",
         Bytes::answer()
             .u8(ipptag::JobGroup)
             .item(ipptag::TextWithLanguage, "job-name", Bytes().u16(2).raw("en").u16(9).raw("abc").s)
             .u8(ipptag::EndOfAttributes)
             .s},
        {"a text with language with bytes left over",
         Bytes::answer()
             .u8(ipptag::JobGroup)
             .item(ipptag::NameWithLanguage, "n", Bytes().u16(2).raw("en").u16(1).raw("abc").s)
             .u8(ipptag::EndOfAttributes)
             .s},
        {"a collection that never ends", Bytes::answer()
                                             .u8(ipptag::JobGroup)
                                             .item(ipptag::BeginCollection, "media-col", "")
                                             .item(ipptag::MemberAttrName, "", "media-source")
                                             .item(ipptag::Keyword, "", "tray-1")
                                             .u8(ipptag::EndOfAttributes)
                                             .s},
        {"a collection cut short",
         Bytes::answer().u8(ipptag::JobGroup).item(ipptag::BeginCollection, "media-col", "").s},
        {"an end of collection outside one",
         Bytes::answer().u8(ipptag::JobGroup).item(ipptag::EndCollection, "", "").u8(ipptag::EndOfAttributes).s},
        {"a member name outside a collection",
         Bytes::answer().u8(ipptag::JobGroup).item(ipptag::MemberAttrName, "", "x").u8(ipptag::EndOfAttributes).s},
        {"a collection value before any member name", Bytes::answer()
                                                          .u8(ipptag::JobGroup)
                                                          .item(ipptag::BeginCollection, "media-col", "")
                                                          .item(ipptag::Keyword, "", "tray-1")
                                                          .item(ipptag::EndCollection, "", "")
                                                          .u8(ipptag::EndOfAttributes)
                                                          .s},
        {"a member without a value", Bytes::answer()
                                         .u8(ipptag::JobGroup)
                                         .item(ipptag::BeginCollection, "media-col", "")
                                         .item(ipptag::MemberAttrName, "", "media-source")
                                         .item(ipptag::EndCollection, "", "")
                                         .u8(ipptag::EndOfAttributes)
                                         .s},
        {"a named value inside a collection", Bytes::answer()
                                                  .u8(ipptag::JobGroup)
                                                  .item(ipptag::BeginCollection, "media-col", "")
                                                  .item(ipptag::MemberAttrName, "", "media-source")
                                                  .item(ipptag::Keyword, "media-source", "tray-1")
                                                  .item(ipptag::EndCollection, "", "")
                                                  .u8(ipptag::EndOfAttributes)
                                                  .s},
        {"collections nested seventeen deep",
         Bytes::answer().u8(ipptag::JobGroup).raw(deep).u8(ipptag::EndOfAttributes).s},
    };
    for (const auto& c : cases) {
        IppMessage m;
        EXPECT_FALSE(m.read(c.bytes)) << c.what;
        // A refusal must give its reason, even for an empty message.
        EXPECT_FALSE(m.error().isEmpty()) << c.what;
        // Groups read before the fault was met must not stay visible, or a caller could take half
        // a message for a whole one.
        EXPECT_TRUE(m.groups().empty()) << c.what;
        std::vector<CupsJob> jobs;
        QString error;
        // The same bytes go through the job reader, which must pass the refusal on with a reason
        // and not report an answer without jobs.
        EXPECT_FALSE(ParseCupsJobsAnswer({QByteArray::fromStdString(c.bytes)}, jobs, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // Sixteen deep is still read.
    std::string sixteen = Bytes().item(ipptag::BeginCollection, "c", "").s;
    // One and 15 make 16 levels, built just like the refused message, so that only the depth tells
    // the two apart.
    for (int i = 0; i < 15; ++i)
        sixteen += Bytes().item(ipptag::MemberAttrName, "", "m").item(ipptag::BeginCollection, "", "").s;
    sixteen += Bytes().item(ipptag::MemberAttrName, "", "m").integer("", 1).s;
    for (int i = 0; i < 16; ++i)
        sixteen += Bytes().item(ipptag::EndCollection, "", "").s;
    IppMessage m;
    EXPECT_TRUE(m.read(Bytes::answer().u8(ipptag::JobGroup).raw(sixteen).u8(ipptag::EndOfAttributes).s))
        << m.error().toStdString();
}

TEST(IppMessageTest, EveryCutOfAnAnswerIsRefusedWithoutJobs) {
    ipp_t* r = ippNew();
    ippSetVersion(r, 2, 0);
    ippSetStatusCode(r, IPP_STATUS_OK);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    for (int id = 1; id <= 2; ++id) {
        // Without a separator between them, the attributes of both jobs would go out as a single
        // job group.
        ippAddSeparator(r);
        ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", id);
        ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_COMPLETED);
        ippAddString(r, IPP_TAG_JOB, IPP_TAG_NAME, "job-originating-user-name", nullptr, "ann");
        ippAddString(r, IPP_TAG_JOB, IPP_TAG_TEXTLANG, "job-name", "en", "Plan.pdf");
        ipp_t* col = ippNew();
        ipp_t* size = ippNew();
        ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", 21000);
        ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
        ippAddCollection(r, IPP_TAG_JOB, "media-col", col);
        ippDelete(size);
        ippDelete(col);
        ippAddResolution(r, IPP_TAG_JOB, "printer-resolution", IPP_RES_PER_INCH, 600, 600);
    }
    const QByteArray whole = TakeIppBytes(r);
    std::vector<CupsJob> jobs;
    ASSERT_TRUE(ParseCupsJobsAnswer({whole}, jobs));
    ASSERT_EQ(jobs.size(), 2u);
    // The width lies two collections deep, as x-dimension in media-size in media-col.
    EXPECT_EQ(jobs[0].mediaWidth, 21000);
    // Only the text is taken from the value with language, not its "en".
    EXPECT_EQ(jobs[1].name, QStringLiteral("Plan.pdf"));
    // Cut anywhere before its end tag, the answer is refused as a whole, even after a good page.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        QString error;
        EXPECT_FALSE(ParseCupsJobsAnswer({whole, whole.left(n)}, jobs, &error)) << n;
        // On the first pass jobs still holds the two read above, so a refusal must also clear what
        // the caller passed in.
        EXPECT_TRUE(jobs.empty()) << n;
        EXPECT_FALSE(error.isEmpty()) << n;
    }
}

TEST(IppMessageTest, ARefusalIsNoAnswerOfJobs) {
    ipp_t* r = ippNew();
    ippSetVersion(r, 2, 0);
    // The message itself is well formed; the status alone makes it a refusal.
    ippSetStatusCode(r, IPP_STATUS_ERROR_NOT_AUTHORIZED);
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr, "Nicht erlaubt");
    std::vector<CupsJob> jobs;
    QString error;
    EXPECT_FALSE(ParseCupsJobsAnswer({TakeIppBytes(r)}, jobs, &error));
    // The scheduler's own words must reach the caller, so that the reason for the refusal is not
    // lost.
    EXPECT_TRUE(error.contains(QStringLiteral("Nicht erlaubt"))) << error.toStdString();
}

} // namespace
} // namespace tv
