#pragma once
// The archive product's options class: the mail options as they are.

#include "Converter/Core/MailProp.h"

class TOLMProperties : public TMailProperties {
    WENDLORE_PUBLISHED()
};
