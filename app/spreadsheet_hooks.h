// spreadsheet_hooks: binds the spreadsheet library's start and exit hooks by name.
//
// The library "libplanillas.so" is looked for next to the executable, then
// on the default search path (which includes the executable's RUNPATH). A
// missing library or symbol does not stop the program: the hook is skipped.
#pragma once

#include <string>

class TPlanillas {
 public:
  TPlanillas() = default;
  ~TPlanillas();
  TPlanillas(const TPlanillas&) = delete;
  TPlanillas& operator=(const TPlanillas&) = delete;

  /// Loads the library (from `dir` first when not empty) and looks up both
  /// hooks; true when the library was loaded.
  bool Bind(const std::string& dir);
  /// Whether each hook was found.
  bool HasInicio() const { return inicio_ != nullptr; }
  bool HasFinal() const { return final_ != nullptr; }
  /// Calls xf_alinicio / xf_alfinal when bound; nothing otherwise.
  void CallInicio() const;
  void CallFinal() const;

 private:
  void* handle_ = nullptr;
  void (*inicio_)() = nullptr;
  void (*final_)() = nullptr;
};
