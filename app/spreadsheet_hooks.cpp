/*
 * Bind loads the library and fills the hook pointers, which stay valid until the destructor closes
 * the handle; before Bind, both calls do nothing.
 */
#include "app/spreadsheet_hooks.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace {
constexpr const char* kLibraryName = "libplanillas.so";
}

TPlanillas::~TPlanillas() {
  if (handle_) dlclose(handle_);
}

bool TPlanillas::Bind(const std::string& dir) {
  if (handle_) return true;
  if (!dir.empty()) handle_ = dlopen((std::filesystem::path(dir) / kLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
  // Runs for an empty `dir` and also when the load from `dir` failed.
  if (!handle_) handle_ = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) return false;
  inicio_ = reinterpret_cast<void (*)()>(dlsym(handle_, "xf_alinicio"));
  final_ = reinterpret_cast<void (*)()>(dlsym(handle_, "xf_alfinal"));
  return true;
}

void TPlanillas::CallInicio() const {
  if (inicio_) inicio_();
}

void TPlanillas::CallFinal() const {
  if (final_) final_();
}
