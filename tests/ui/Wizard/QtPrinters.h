#pragma once
// The shared printers of Qt strings (every test executable includes this).
#include "tests/QtPrinters.h"
