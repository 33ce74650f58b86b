// The command line's reading of a command's options from its option table.
#include <stdexcept>

#include "cli/cli.h"
#include "text/translation.h"

namespace tamboril::cli {

const TOptionValues::TEntry& TOptionValues::Find(const std::string& name) const {
  for (const TEntry& e : entries_)
    if (name == e.Declaration->Name) return e;
  throw std::logic_error("option " + name + " is not in the command's table");
}

bool TOptionValues::Given(const std::string& name) const { return Find(name).Given; }

const std::string& TOptionValues::Text(const std::string& name) const {
  const TEntry& e = Find(name);
  return e.Given ? e.Value.Text : e.Declaration->Default.Text;
}

int64_t TOptionValues::Int(const std::string& name) const {
  const TEntry& e = Find(name);
  return e.Given ? e.Value.Int : e.Declaration->Default.Int;
}

TOptionValues TCliArgs::Take(const TOptionTable& table) {
  TOptionValues values;
  for (const auto* list : {&table.Shown, &table.Other})
    for (const TOptionDeclaration* decl : *list) {
      TOptionValues::TEntry e{decl};
      const bool flag = decl->Kind == TOptionKind::Flag;
      if (!decl->Exists) {
        if (flag ? Flag(decl->Name) : Value(decl->Name).has_value())
          throw EUsage(TrFormat("option %1 does not exist in this configuration", {decl->Name}));
      } else if (flag) {
        e.Given = Flag(decl->Name);
      } else {
        std::optional<std::string> v = Value(decl->Name);
        if (!v && decl->Alias != nullptr) v = Value(decl->Alias);
        if (v) {
          try {
            e.Value = CheckOptionValue(*decl, *v);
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

// The help is kept in its parts, the options part named by its command
// between two kHelpPart characters, and put together when it is printed:
// the description and the options' lines are looked up then, in the
// language chosen at the start.
namespace {
constexpr char kHelpPart = '\x1f';
}

std::string HelpWithOptions(const std::string& command, const std::string& before, const std::string& after) {
  return before + kHelpPart + command + kHelpPart + after;
}

std::string ShownHelp(const std::string& help) {
  const size_t open = help.find(kHelpPart);
  const size_t close = open == std::string::npos ? open : help.find(kHelpPart, open + 1);
  if (close == std::string::npos) return Tr(help);
  return Tr(help.substr(0, open)) + OptionsHelp(OptionTableOf(help.substr(open + 1, close - open - 1))) +
         Tr(help.substr(close + 1));
}

}  // namespace tamboril::cli
