// planillas: the spreadsheet library's start and exit hooks. The program
// binds both by name (dlsym) and calls xf_alinicio once while it starts and
// xf_alfinal once while it ends; it relies on no result of either. This
// replacement keeps no spreadsheet state, so both have nothing to do.

#define PLANILLAS_EXPORT extern "C" __attribute__((visibility("default")))

/// Start hook: called once before the main window is created.
PLANILLAS_EXPORT void xf_alinicio() {}

/// Exit hook: called once after the window's event loop has finished.
PLANILLAS_EXPORT void xf_alfinal() {}
