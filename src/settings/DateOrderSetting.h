#pragma once
// The order dates are shown and typed in (the Defaults window's setting).
// It lives in a line file of its own in the data folder, DateOrder.dat: one
// line, "mm/dd/yyyy" (month/day/year) or "yyyy-mm-dd" (year-month-day), then
// an empty last line. A missing file, an empty line or any other text means
// the locale's order. The program reads it into ProgramState::dateOrder at
// start-up and after a restore; CodeMod::WritersDateForm applies it.
#include "base/CodeMod.h"

namespace Settings {

inline constexpr const char* DateOrderCfgFile = "DateOrder.dat";

// The stored choice.
CodeMod::DateOrderChoice StoredDateOrder();
// Reads the stored choice into the program's state.
void LoadDateOrder();
// Writes the file (through the atomic writer; inside a FileGroup it joins
// the group). Raises QbxError when it can't be written. The program's state
// is the caller's to change once the write is final.
void StoreDateOrder(CodeMod::DateOrderChoice choice);

} // namespace Settings
