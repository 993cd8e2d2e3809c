#pragma once
// Test programs make project modules without the program's registrations:
// the definition check they install accepts every definition (a test that
// wants the program's own check installs it).

#include "Converter/Core/dmProject.h"

inline const bool GTestDefinitionCheckInstalled = [] {
    if (!DefinitionCheck()) DefinitionCheck() = [](TxmlNode*) {};
    return true;
}();
