// Printing straight to a PDF file, without the print dialog, for tests that check what was
// printed. Off unless the environment names a folder in DESKTOP_PRINT_TO_PDF.
#pragma once

#include <webkit2/webkit2.h>

namespace desktop {

// True when printing goes to files instead of the dialog.
bool print_to_file_requested();

// Prints the operation's page as the next file "print-N.pdf" (N from 1) in that folder, on A4
// without page margins. The operation's "finished" or "failed" signal follows as usual.
void print_to_file(WebKitPrintOperation* operation);

}  // namespace desktop
