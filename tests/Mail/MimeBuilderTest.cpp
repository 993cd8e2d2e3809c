// An attached message carried as its source holds it: byte for byte, with
// the transfer encoding its bytes need, and no boundary of the new message
// found in its bytes.
#include "Platform/Mime/MimeBuilder.h"
#include "Platform/Mime/MimeMessage.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QByteArray WithStoredMessage(const QByteArray& Stored)
{
    TMimeBuilder B;
    B.SetSubject(QStringLiteral("Forwarded"));
    B.SetBodies(QStringLiteral("See the attached message."), QString());
    TMimeBuilder::TAttachment A;
    A.FileName = QStringLiteral("order.eml");
    A.Bytes = Stored;
    A.Stored = true;
    B.AddAttachment(std::move(A));
    return B.ToBytes();
}

QByteArray OuterBoundary(const QByteArray& Message)
{
    static const QRegularExpression Boundary(QStringLiteral("boundary=\"([^\"]+)\""));
    return Boundary.match(QString::fromLatin1(Message)).captured(1).toLatin1();
}

} // namespace

TEST(MimeBuilder, StoredMessageIsWrittenByteForByte)
{
    const struct {
        QByteArray Stored;
        const char* Encoding;
    } Cases[] = {
        {"From: a@b.example\r\nDate: Tue, 02 Mar 2021 08:30:00 -0700\r\nSubject: x\r\n\r\nBody.\r\n", "7bit"},
        {"From: a@b.example\r\nSubject: caf\xc3\xa9\r\n\r\nBody.\r\n", "8bit"},
        {"From: a@b.example\nSubject: bare line feeds\n\nBody.\n", "binary"},
        {"From: a@b.example\r\n\r\nNo line end at the end", "7bit"},
    };
    for (const auto& C : Cases) {
        const QByteArray Out = WithStoredMessage(C.Stored);
        EXPECT_TRUE(Out.contains("Content-Transfer-Encoding: " + QByteArray(C.Encoding) + "\r\n")) << C.Stored.data();
        // The part's body is the bytes, then the line end of the boundary after them.
        EXPECT_TRUE(Out.contains("\r\n\r\n" + C.Stored + "\r\n--" + OuterBoundary(Out) + "--")) << Out.data();
        const auto Parsed = TMimeMessage::Parse(Out);
        qsizetype Messages = 0;
        for (const TMimePart& P : Parsed->Parts()) Messages += P.ContentType == QLatin1String("message/rfc822");
        EXPECT_EQ(Messages, 1);
    }
}

TEST(MimeBuilder, NoBoundaryFoundInStoredBytes)
{
    const QByteArray Stored = "From: a@b.example\r\nSubject: x\r\n\r\n" + QByteArray(60, 'x') + "\r\n";
    const QByteArray Boundary = OuterBoundary(WithStoredMessage(Stored));
    ASSERT_FALSE(Boundary.isEmpty());
    // The same message whose attached bytes (of the same size) hold the
    // boundary it would have had: a reader would end the part there.
    QByteArray Hostile = Stored;
    const QByteArray Line = "--" + Boundary + "--";
    Hostile.replace(Stored.size() - 2 - Line.size(), Line.size(), Line);
    ASSERT_EQ(Hostile.size(), Stored.size());
    const QByteArray Out = WithStoredMessage(Hostile);
    EXPECT_NE(OuterBoundary(Out), Boundary);
    EXPECT_FALSE(Hostile.contains(OuterBoundary(Out)));
    EXPECT_TRUE(Out.contains("\r\n\r\n" + Hostile + "\r\n--" + OuterBoundary(Out) + "--"));
}
