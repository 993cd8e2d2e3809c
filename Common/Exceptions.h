#pragma once
// The program's failures: one base class carrying the message text, and the
// kinds that callers tell apart. A unit that needs a kind of its own derives it
// from Exception next to the code that raises it.

#include <QString>
#include <QByteArray>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const QString& message) : FMessage(message), FUtf8(message.toUtf8()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

#define WENDLORE_EXCEPTION(Name, Base) \
    class Name : public Base { \
    public: \
        using Base::Base; \
    };

WENDLORE_EXCEPTION(EInvalidParam, Exception)
WENDLORE_EXCEPTION(ENotImplemented, Exception)
WENDLORE_EXCEPTION(EListError, Exception)
WENDLORE_EXCEPTION(EInOutError, Exception)
WENDLORE_EXCEPTION(EFCreateError, EInOutError)
WENDLORE_EXCEPTION(EFOpenError, EInOutError)
// An output whose bytes could not all be written (a full disk, a file-size
// limit): the message names it and gives the system's reason.
WENDLORE_EXCEPTION(EOutputWriteError, EInOutError)
WENDLORE_EXCEPTION(EFileNotFound, Exception)
// A source that was found and opened but holds nothing to convert (an
// archive without items): a run of it has no source.
WENDLORE_EXCEPTION(ENothingToConvert, EFileNotFound)
WENDLORE_EXCEPTION(ECanNotConvert, Exception)
// A text that is not a number of the kind asked for.
WENDLORE_EXCEPTION(EConvertError, Exception)
