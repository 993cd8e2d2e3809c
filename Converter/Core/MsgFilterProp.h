#pragma once
// The conditions a message must meet to be converted, with a one-text form
// for the command line: sender=..,rcpt=..,subject=..,body=..,attach=include.

#include "Converter/Core/PropInfo.h"

#include <QString>

enum TMsgFilterAttachments {
    mfaAll,     // attachments do not matter
    mfaInclude, // only messages with attachments
    mfaExclude, // only messages without attachments
};
WENDLORE_ENUM_NAMES(TMsgFilterAttachments, "mfaAll", "mfaInclude", "mfaExclude")

class TMsgFilterProperties : public TPersistent {
    WENDLORE_PUBLISHED()

public:
    const QString& Sender() const { return FSender; }
    void SetSender(const QString& Value) { FSender = Value; }
    const QString& Recipient() const { return FRecipient; }
    void SetRecipient(const QString& Value) { FRecipient = Value; }
    const QString& Subject() const { return FSubject; }
    void SetSubject(const QString& Value) { FSubject = Value; }
    const QString& Body() const { return FBody; }
    void SetBody(const QString& Value) { FBody = Value; }
    TMsgFilterAttachments Attachments() const { return FAttachments; }
    void SetAttachments(TMsgFilterAttachments Value) { FAttachments = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    // The whole filter as one text; empty while disabled.
    QString Cmd() const;
    // A blank text disables the filter; any other enables it and sets the
    // conditions it names (items split at ",", a double-quoted item may hold
    // commas and "" for a quote).
    void SetCmd(const QString& Value);

private:
    QString FBody;
    QString FSubject;
    QString FRecipient;
    QString FSender;
    bool FEnabled = false;
    TMsgFilterAttachments FAttachments = mfaAll;
};
