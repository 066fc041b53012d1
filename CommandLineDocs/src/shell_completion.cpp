#include "shell_completion.h"

#include <functional>
#include <sstream>
#include <vector>

#include "command_tree.h"

namespace dvk_docs {
namespace {

// What can be typed at one level of the command line.
struct Level {
  std::string words;  // "assets list"
  std::vector<const CLI::App*> subcommands;
  std::vector<const CLI::Option*> options;
};

std::vector<Level> Levels(const CLI::App& app) {
  std::vector<Level> levels;
  std::function<void(const CLI::App&)> visit = [&](const CLI::App& level) {
    levels.push_back({CommandWords(level), ShownSubcommands(level), OptionsInReach(level)});
    for (const CLI::App* sub : ShownSubcommands(level)) visit(*sub);
  };
  visit(app);
  return levels;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The option names of level: all, those followed by a value, those whose value is a file.
std::vector<std::string> Names(const Level& level, int which) {
  std::vector<std::string> names;
  for (const CLI::Option* option : level.options) {
    if (which == 1 && !TakesValue(*option)) continue;
    if (which == 2 && ValueName(*option) != "FILE") continue;
    for (const std::string& name : OptionNames(*option)) names.push_back(name);
  }
  return names;
}

std::string FunctionName(const std::string& program) { return "_" + program; }

// A text in single quotes for either shell.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// zsh's _describe reads NAME:DESCRIPTION; a colon in the name is escaped.
std::string Described(const std::string& name, const std::string& description) {
  std::string escaped;
  for (char c : name) escaped += c == ':' ? std::string("\\:") : std::string(1, c);
  std::string line = description.substr(0, description.find('\n'));
  return Quoted(escaped + ":" + line);
}

// The shell code that sets subcommands, options, valued and files for the level named by
// the words in "$1"; the same in both shells.
void LevelFunction(std::ostream& out, const std::string& function,
                   const std::vector<Level>& levels) {
  out << function << "_level() {\n  case \"$1\" in\n";
  for (const Level& level : levels) {
    std::vector<std::string> subcommands;
    for (const CLI::App* sub : level.subcommands) subcommands.push_back(sub->get_name());
    out << "    " << Quoted(level.words) << ")\n"
        << "      subcommands=" << Quoted(Joined(subcommands)) << "\n"
        << "      options=" << Quoted(Joined(Names(level, 0))) << "\n"
        << "      valued=" << Quoted(Joined(Names(level, 1))) << "\n"
        << "      files=" << Quoted(Joined(Names(level, 2))) << " ;;\n";
  }
  out << "    *) subcommands='' options='' valued='' files='' ;;\n  esac\n}\n\n";
}

constexpr char kHeader[] =
    "# Made from the program's command line by DvkCommandLineDocs; do not edit.\n";

// The body of the loop over the words before the cursor, and the level it ends at: both
// shells walk the words alike, each from its own array (the loop's head is the caller's).
void WalkToLevel(std::ostream& out, const std::string& function) {
  out << "    if ((skip)); then skip=0; continue; fi\n"
      << "    " << function << "_level \"$path\"\n"
      << "    if [[ $word == -* ]]; then\n"
      << "      [[ $word != *=* && \" $valued \" == *\" $word \"* ]] && skip=1 && prev=$word\n"
      << "    elif [[ \" $subcommands \" == *\" $word \"* ]]; then\n"
      << "      path=${path:+$path }$word\n"
      << "    fi\n"
      << "  done\n"
      << "  " << function << "_level \"$path\"\n";
}

}  // namespace

std::string BashCompletion(const CLI::App& app, const std::string& program) {
  const std::string function = FunctionName(program);
  std::ostringstream out;
  out << "# bash completion for " << program << "\n" << kHeader << "\n";
  LevelFunction(out, function, Levels(app));
  // The words before the cursor lead to a level: a subcommand word goes one level down, an
  // option that takes a value takes the next word with it.
  out << function << "() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev='' path='' word i skip=0\n"
      << "  local subcommands options valued files\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    word=${COMP_WORDS[i]}\n";
  WalkToLevel(out, function);
  out << "  if ((skip)); then\n"
      << "    COMPREPLY=()\n"
      << "    [[ \" $files \" == *\" $prev \"* ]] && COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      << "  elif [[ $cur == -* ]]; then\n"
      << "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      << "  else\n"
      << "    COMPREPLY=($(compgen -W \"$subcommands\" -- \"$cur\"))\n"
      << "  fi\n"
      << "  return 0\n"
      << "}\n"
      << "complete -F " << function << " " << program << "\n";
  return out.str();
}

std::string ZshCompletion(const CLI::App& app, const std::string& program) {
  const std::string function = FunctionName(program);
  const std::vector<Level> levels = Levels(app);
  std::ostringstream out;
  out << "#compdef " << program << "\n" << kHeader << "\n";
  LevelFunction(out, function, levels);
  // The same levels with the help's descriptions, for _describe.
  out << function << "_described() {\n  case \"$1\" in\n";
  for (const Level& level : levels) {
    out << "    " << Quoted(level.words) << ")\n      described_subcommands=(";
    for (const CLI::App* sub : level.subcommands) {
      out << " " << Described(sub->get_name(), sub->get_description());
    }
    out << " )\n      described_options=(";
    for (const CLI::Option* option : level.options) {
      for (const std::string& name : OptionNames(*option)) {
        out << " " << Described(name, option->get_description());
      }
    }
    out << " ) ;;\n";
  }
  out << "    *) described_subcommands=() described_options=() ;;\n  esac\n}\n\n";
  out << function << "() {\n"
      << "  local path='' word prev='' i skip=0 subcommands options valued files\n"
      << "  local -a described_subcommands described_options\n"
      << "  for ((i = 2; i < CURRENT; i++)); do\n"
      << "    word=${words[i]}\n";
  WalkToLevel(out, function);
  out << "  " << function << "_described \"$path\"\n"
      << "  if ((skip)); then\n"
      << "    [[ \" $files \" == *\" $prev \"* ]] && _files\n"
      << "  elif [[ $PREFIX == -* ]]; then\n"
      << "    _describe -t options option described_options\n"
      << "  else\n"
      << "    _describe -t commands command described_subcommands\n"
      << "  fi\n"
      << "}\n\n"
      << function << " \"$@\"\n";
  return out.str();
}

}  // namespace dvk_docs
