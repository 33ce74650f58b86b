// The command line's reading of a command's options from its option table.
#include <stdexcept>

#include "cli/cli.h"

namespace tamboril::cli {

const TOptionValues::TEntry& TOptionValues::Find(const std::string& name) const {
  for (const TEntry& e : entries_)
    if (name == e.Spec->Name) return e;
  throw std::logic_error("option " + name + " is not in the command's table");
}

bool TOptionValues::Given(const std::string& name) const { return Find(name).Given; }

const std::string& TOptionValues::Text(const std::string& name) const {
  const TEntry& e = Find(name);
  return e.Given ? e.Value.Text : e.Spec->Default.Text;
}

int64_t TOptionValues::Int(const std::string& name) const {
  const TEntry& e = Find(name);
  return e.Given ? e.Value.Int : e.Spec->Default.Int;
}

TOptionValues TCliArgs::Take(const TOptionTable& table) {
  TOptionValues values;
  for (const auto* list : {&table.Shown, &table.Other})
    for (const TOptionSpec* spec : *list) {
      TOptionValues::TEntry e{spec};
      const bool flag = spec->Kind == TOptionKind::Flag;
      if (!spec->Exists) {
        if (flag ? Flag(spec->Name) : Value(spec->Name).has_value())
          throw EUsage(std::string("option ") + spec->Name + " does not exist in this configuration");
      } else if (flag) {
        e.Given = Flag(spec->Name);
      } else {
        std::optional<std::string> v = Value(spec->Name);
        if (!v && spec->Alias != nullptr) v = Value(spec->Alias);
        if (v) {
          try {
            e.Value = CheckOptionValue(*spec, *v);
          } catch (const EOptionValue& error) {
            throw EUsage(error.what());
          }
          e.Given = true;
        }
      }
      values.entries_.push_back(std::move(e));
    }
  return values;
}

std::string HelpWithOptions(const std::string& command, const std::string& before, const std::string& after) {
  return before + OptionsHelp(OptionTableOf(command)) + after;
}

}  // namespace tamboril::cli
