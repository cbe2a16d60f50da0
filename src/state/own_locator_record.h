// The stub's own locator record (its layout: formats/locator_record.h). The
// build step (mksfx) fills it in the file; the stub only reads it from its
// own loaded data.
#pragma once

#include "formats/locator_record.h"

// The stub's own record. Read through a volatile view so that the compiler
// never folds the placeholder values into the code.
const volatile LocatorRecord& OwnLocatorRecord();
