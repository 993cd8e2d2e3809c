#pragma once
// The start-up check of the product definition: every wizard page, browse
// or info view, tool and convert type the definition names must have a
// registered implementation.

#include "Converter/Core/dmProject.h"

#include <functional>

class TxmlNode;

// Where the check looks things up. A lookup left empty stands for a
// registry the program does not have yet; the parts of the check that need
// it are skipped.
struct TDefinitionRegistries {
    std::function<bool(const QString& PageClass)> PageExists;   // wizard pages
    std::function<bool(const QString& ClassName)> ClassExists;  // class manager
    std::function<bool(int TaskNumber)> TaskExists;             // converter manager
    std::function<TPropertiesClass()> Properties;               // the options class
};

// Wizard, views and tools: a failure is shown to the user and the
// application is told to end; the check goes on. Report pages and task,
// convert types: a failure raises EDefinitionError.
void CheckDefinition(TxmlNode* Scheme, const TDefinitionRegistries& Registries);

WENDLORE_EXCEPTION(EDefinitionError, Exception)

// Start-up: installs the check as the project data module's definition
// check, over the registries of the program.
void RegisterDefinitionCheck(const TDefinitionRegistries& Registries);
