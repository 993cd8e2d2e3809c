#pragma once
// Colour names of the definition's texts ("clNavy", the makers' colour
// constants) in the HTML the windows show, made names that HTML knows.

#include <QString>

// Every color="clName" (quoted or not) with the HTML name or number of that
// colour; a name no one knows loses the attribute.
QString MapColorNames(const QString& Html);
