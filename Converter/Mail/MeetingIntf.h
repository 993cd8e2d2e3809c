#pragma once
// A message that is a meeting: its appointment's times and place.

#include "Common/DateTime.h"

#include <QString>

class IMeeting {
public:
    virtual ~IMeeting() = default;
    virtual TDateTime AppoitmentStart() = 0;
    virtual TDateTime AppoitmentEnd() = 0;
    virtual QString Location() = 0;
};
